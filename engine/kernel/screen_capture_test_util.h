// Test-only: catches what the output writer sends to the client console, so that tests
// can check the report lines word for word. Included by tests only.
#pragma once

#include <stdio.h>

#include <cstdlib>
#include <string>

#include "server/client_console.h"
#include "server/server.h"

namespace quorin::fixture {

class ScreenCapture {
  public:
    ScreenCapture() {
        InstallClientPort();
        stream_ = open_memstream(&buffer_, &size_);
        saved_output_ = ClientConsole.output;
        saved_active_ = ClientConsole.active;
        ClientConsole.output = stream_;
        ClientConsole.active = true;
    }
    ~ScreenCapture() {
        ClientConsole.output = saved_output_;
        ClientConsole.active = saved_active_;
        std::fclose(stream_);
        std::free(buffer_);
    }
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // What was written since the last clear.
    std::string str() {
        std::fflush(stream_);
        return std::string(buffer_ + start_, size_ - start_);
    }
    void clear() {
        std::fflush(stream_);
        start_ = size_;
    }

  private:
    std::FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::size_t start_ = 0;
    std::FILE* saved_output_ = nullptr;
    bool saved_active_ = false;
};

}  // namespace quorin::fixture
