// gra-tool: a graph file seen through the graph editor's reader.
//   gra-tool dump FILE.gra [--reduced]     prints the record, one "path = value" line a field,
//                                           its texts converted to UTF-8
//   gra-tool copy FILE.gra OUT.gra [--reduced]
//                                           reads FILE and writes it back in the current layout
//   gra-tool draw FILE.gra OUT.png          the picture the renderer makes of the file: the
//                                           graph is handed to the renderer's reader as the
//                                           editor hands it off
// "--reduced" reads old "2.00" files with 12 old series records instead of 20. Exit status 0
// on success, 1 for wrong arguments, 2 when the file cannot be read or written or the renderer
// cannot read it, 3 when the renderer cannot draw graph files.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graph/editor/spec/graph_dump.h"
#include "graph/editor/spec/graph_file.h"
#include "graph/editor/spec/renderer_defaults.h"
#include "graph/renderer/frame/plotcore.h"
#include "platform/ui/text_codec.h"

namespace {

using namespace quorin::chart;

int usage() {
    std::fputs(
        "usage: gra-tool dump FILE.gra [--reduced]\n"
        "       gra-tool copy FILE.gra OUT.gra [--reduced]\n"
        "       gra-tool draw FILE.gra OUT.png\n",
        stderr);
    return 1;
}

// The renderer's defaults and font table, as a new graph of the editor gets them.
GraphDefaultsSource rendererSource() {
    GraHandle session = 0;
    if (graBegin(&session) != 0) return GraphDefaultsSource{};
    GraphDefaultsSource source = graphDefaultsFromRenderer(session);
    graEnd(session);
    return source;
}

bool read(const std::string& path, bool reduced, GraphSpecType& spec) {
    const GraphFileResult r = readGraphFile(path, spec, reduced, rendererSource());
    for (const std::string& notice : r.notices)
        std::fprintf(stderr, "gra-tool: %s: %s\n", path.c_str(), notice.c_str());
    if (!r.ok()) {
        std::fprintf(stderr, "gra-tool: %s: %s (%d)\n", path.c_str(), r.graphFileMessage.c_str(),
                     r.error);
        return false;
    }
    return true;
}

// A temporary file of our own, removed when it goes.
class TemporaryFile {
  public:
    TemporaryFile() {
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/gra-tool.XXXXXX";
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) {
            path_.clear();
            return;
        }
        ::close(fd);
    }
    ~TemporaryFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// What the editor does before the renderer draws: the graph written in the current layout to
// a temporary file and read by the renderer's own reader.
bool handOff(const GraphSpecType& spec) {
    const TemporaryFile file;
    if (file.Path().empty()) {
        std::fputs("gra-tool: no temporary file for the renderer\n", stderr);
        return false;
    }
    const GraphFileResult w = writeGraphFile(file.Path(), spec);
    if (!w.ok()) {
        std::fprintf(stderr, "gra-tool: %s (%d)\n", w.graphFileMessage.c_str(), w.error);
        return false;
    }
    GraHandle session = 0;
    if (graBegin(&session) != 0) {
        std::fputs("gra-tool: the renderer does not start\n", stderr);
        return false;
    }
    GraHandle handle = 0;
    short result = graCreateSpec(session, &handle);
    if (result == 0) {
        result = graRead(session, handle, file.Path().c_str());
        graDeleteSpec(session, handle);
    }
    graEnd(session);
    if (result != 0) {
        char text[80] = {};
        graGetErrorMessage(result, text);
        std::fprintf(stderr, "gra-tool: the renderer cannot read the graph: %s (%d)\n", text,
                     result);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool reduced = false;
    std::erase_if(args, [&](const std::string& a) {
        if (a != "--reduced") return false;
        reduced = true;
        return true;
    });
    if (args.size() < 2) return usage();
    const std::string& command = args[0];
    if (command == "dump" && args.size() == 2) {
        GraphSpecType spec;
        if (!read(args[1], reduced, spec)) return 2;
        // The file's texts are in the model code page; the terminal shows UTF-8.
        std::fputs(quorin::ui::FromModelText(dumpGraphSpec(spec)).c_str(), stdout);
        return 0;
    }
    if (command == "copy" && args.size() == 3) {
        GraphSpecType spec;
        if (!read(args[1], reduced, spec)) return 2;
        const GraphFileResult w = writeGraphFile(args[2], spec);
        if (!w.ok()) {
            std::fprintf(stderr, "gra-tool: %s: %s (%d)\n", args[2].c_str(),
                         w.graphFileMessage.c_str(), w.error);
            return 2;
        }
        return 0;
    }
    if (command == "draw" && args.size() == 3) {
        GraphSpecType spec;
        if (!read(args[1], reduced, spec)) return 2;
        if (!handOff(spec)) return 2;
        std::fputs("gra-tool: the renderer cannot draw graph files yet\n", stderr);
        return 3;
    }
    return usage();
}
