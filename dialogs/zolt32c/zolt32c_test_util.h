// Test-only: an engine of scripted replies in place of the client stub, recording the
// commands it was sent, and a fixture with the headless forms driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/zolt32c/engine_link.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs::testing {

// Answers the dialogs' engine calls from scripted tables, so that their code can run in tests
// without an engine. From construction to destruction a FakeEngine is the installed engine port;
// the destructor puts the earlier one back, so nested objects must end in reverse order of
// creation. A test fills the tables, runs the code and then reads the recorded commands. The
// lookups report a missing key through the status, not the result code, and texts leave through
// Put. HeadlessTest adds the UI driver and a null session handle.
class FakeEngine : public engine_port {
  public:
    struct reply {
        std::string output;
        std::int16_t mode = 0;
        SrvResultCode result = 0;
    };
    FakeEngine() : previous_(SetEnginePort(this)) {}
    ~FakeEngine() override { SetEnginePort(previous_); }
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    // Replies to commands, in order; a command without one ends with mode 0 and no output.
    std::deque<reply> replies;
    // Replies for commands that start with a text (taken before the queue).
    std::map<std::string, reply> by_command;
    std::vector<std::string> commands;
    std::map<std::string, std::string> options;
    std::map<int, std::vector<std::string>> banks;
    std::map<int, std::vector<std::string>> model;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, std::string> assigns;

    SrvResultCode Execute(SrvHandle**, const char* command, std::uint16_t size1, char* output,
                          std::uint16_t, char* request, std::int16_t* mode) override {
        commands.push_back(command);
        reply r;
        // The key must equal the whole command. An entry here stays for later calls, while a
        // queued reply is used up.
        if (auto it = by_command.find(command); it != by_command.end()) {
            r = it->second;
        } else if (!replies.empty()) {
            r = replies.front();
            replies.pop_front();
        }
        Put(r.output, output, size1);
        // The request comes back empty whatever the mode, so a scripted prompt carries no text.
        Put("", request, 1);
        *mode = r.mode;
        return r.result;
    }
    SrvResultCode Options(SrvHandle**, const char* query, std::uint16_t size, char* text,
                          std::int16_t* status) override {
        auto it = options.find(query);
        *status = it == options.end() ? 1 : 0;
        // A missing query leaves the caller's buffer untouched; only the status of 1 tells of it.
        if (it != options.end()) Put(it->second, text, size);
        return 0;
    }
    SrvResultCode EnumItem(SrvHandle**, std::uint8_t kind, std::uint16_t size, char* text,
                           std::int16_t* count, std::int16_t*, std::int16_t* status) override {
        return Names(banks, kind, size, text, count, status);
    }
    SrvResultCode Model(SrvHandle**, const char*, std::uint8_t selection, std::uint16_t size,
                        char* text, std::int16_t* count, std::int16_t* status) override {
        return Names(model, selection, size, text, count, status);
    }
    SrvResultCode EnumList(SrvHandle**, const char* list, std::uint16_t size, char* text,
                           std::int16_t* count, std::int16_t* status) override {
        return Names(lists, std::string(list), size, text, count, status);
    }
    SrvResultCode Assign(SrvHandle**, const char* text, std::uint16_t size, char* result,
                         std::int16_t* status) override {
        auto it = assigns.find(text);
        *status = it == assigns.end() ? 1 : 0;
        if (it != assigns.end()) Put(it->second, result, size);
        return 0;
    }

  private:
    // Cuts the text to the buffer and terminates it: "ABCDE" with size 4 becomes "ABC". The early
    // return for size 0 also keeps size - 1 from wrapping.
    static void Put(const std::string& text, char* buffer, std::size_t size) {
        if (buffer == nullptr || size == 0) return;
        const std::size_t n = std::min(text.size(), size - 1);
        text.copy(buffer, n);
        buffer[n] = '\0';
    }
    // Joins the names under a key with commas: {"A", "B"} gives "A,B" and count 2. The count
    // covers all names even when Put cuts the text. A missing key gives status 1 and leaves the
    // text alone, while a key with no names gives status 0 and an empty text.
    template <typename Map, typename Key>
    static SrvResultCode Names(const Map& map, const Key& key, std::uint16_t size, char* text,
                               std::int16_t* count, std::int16_t* status) {
        auto it = map.find(key);
        *status = it == map.end() ? 1 : 0;
        *count = 0;
        if (it == map.end()) return 0;
        std::string joined;
        for (const std::string& name : it->second)
            joined += (joined.empty() ? "" : ",") + name;
        Put(joined, text, size);
        *count = static_cast<std::int16_t>(it->second.size());
        return 0;
    }
    engine_port* previous_;
};

class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_ = std::make_unique<ui::UiDriver>();
        // A driver failure is recorded as a non-fatal test failure, so the test runs on and can
        // report more than one.
        driver_->SetFailureSink(
            [](const std::string& what) { ADD_FAILURE() << "driver: " << what; });
    }
    void TearDown() override {
        driver_.reset();
        ui::App().Reset();
    }
    ui::UiDriver& driver() { return *driver_; }
    // The texts of the boxes shown so far.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& b : driver_->boxes())
            texts.push_back(b.text);
        return texts;
    }
    // Stays null because FakeEngine ignores the handle; session() only supplies the address that
    // the port's methods take.
    SrvHandle* handle_ = nullptr;
    SrvHandle** session() { return &handle_; }

  private:
    std::unique_ptr<ui::UiDriver> driver_;
};

}  // namespace quorin::dialogs::testing
