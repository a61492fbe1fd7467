// Shared by the document core's tests: the renderer's built-in defaults and font table as the
// graph routines take them, and a scratch folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/spec/graph_file.h"

namespace quorin::chart::testing {

// Needs no renderer session. The order of the names matters, because a font number is an index
// into this table: 1 is "Arial" and 2 is "Times New Roman".
inline GraphDefaultsSource TestSource() {
    GraphDefaultsSource s;
    s.fontTableNames = {"Courier New",        "Arial",  "Times New Roman",
                        "Wingdings",          "Symbol", "Clarendon Condensed",
                        "Albertus Extra Bold"};
    return s;
}

inline GraphSpecType DefaultSpec() {
    GraphSpecType spec;
    setGraphSpecDefaults(spec, TestSource());
    return spec;
}

class ScratchFolder {
  public:
    ScratchFolder() {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and path_ can
        // be taken from it only after the call.
        std::string t = (std::filesystem::temp_directory_path() / "chartspec.XXXXXX").string();
        if (::mkdtemp(t.data()) == nullptr) ADD_FAILURE() << "no scratch folder";
        path_ = t;
    }
    ~ScratchFolder() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterator keeps whitespace bytes, which formatted reading would skip. A
    // file that can't be opened gives an empty vector, just like an empty file.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> Encode(const GraphSpecType& spec) {
    std::vector<std::uint8_t> bytes;
    const GraphFileResult r = encodeGraphFile(spec, bytes);
    // A failed encode marks the running test as failed with the result's message, but the test
    // goes on with the bytes as they are.
    EXPECT_TRUE(r.ok()) << r.graphFileMessage;
    return bytes;
}

}  // namespace quorin::chart::testing
