// Metafiles from the command line, for the checks that read them from outside:
//   metafile_tool census FILE          prints "census UNUSED DRAW TEXT BLT" of an EMF file
//   metafile_tool record emf|wmf FILE  records a small drawing (4 x 3 cm) as EMF or placeable WMF
// Exit status 1 when the file cannot be read or written.
#include <cstdio>
#include <string>

#include "platform/gfx/emf_reader.h"
#include "platform/gfx/metafile_recorder.h"

namespace gfx = quorin::gfx;

namespace {

int Census(const std::string& path) {
    std::string error;
    const auto doc = gfx::emf::Document::ReadFile(path, error);
    if (!doc) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    const gfx::emf::RecordCensus c = gfx::emf::CountRecordKinds(*doc);
    std::printf("census %u %u %u %u\n", c.unused, c.draw, c.text, c.blt);
    return 0;
}

int Record(const std::string& kind, const std::string& path) {
    std::string error;
    auto surface = gfx::OpenMetafile(
        kind == "wmf" ? gfx::MetafileFormat::placeable_wmf : gfx::MetafileFormat::emf, path, {4, 3},
        error);
    if (!surface) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    gfx::Canvas& canvas = surface->GetCanvas();
    gfx::Pen pen;
    pen.color = {200, 30, 30};
    pen.width = 3;
    canvas.SetPen(pen);
    canvas.Line({10, 10}, {140, 100});
    gfx::Brush brush;
    brush.color = {30, 60, 200};
    canvas.SetBrush(brush);
    canvas.Ellipse({20, 50, 60, 40});
    const gfx::Point triangle[] = {{90, 20}, {140, 20}, {115, 60}};
    canvas.Polygon(triangle);
    canvas.Text({10, 90}, "Index");
    if (!surface->Finish()) {
        std::fprintf(stderr, "%s\n", surface->Error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "census") return Census(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "record") return Record(argv[2], argv[3]);
    std::fprintf(stderr, "usage: metafile_tool census FILE | record emf|wmf FILE\n");
    return 2;
}
