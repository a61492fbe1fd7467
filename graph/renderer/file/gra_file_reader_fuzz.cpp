// Graph files come from outside: a header and items of every kind, in an order the input
// chooses, must be read without a crash or a read past the end, and a failed read must stay
// failed with its first code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "graph/renderer/file/gra_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::graph;
    if (size < 1) return 0;
    // The first byte picks the items; the rest is the file.
    const std::uint8_t plan = data[0];
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    GraFileReader r(file);
    r.ReadHeader();
    int first = r.Code();
    for (int i = 0; i < 64; ++i) {
        const std::size_t before = r.Offset();
        switch ((plan + i * 7 + r.Offset()) % 13) {
            case 0:
                r.Byte();
                break;
            case 1:
                r.Int16();
                break;
            case 2:
                r.Single();
                break;
            case 3:
                r.CountedString();
                break;
            case 4:
                r.FixedText();
                break;
            case 5:
                r.Boolean();
                break;
            case 6:
                r.Size();
                break;
            case 7:
                r.OptionalSize();
                break;
            case 8:
                r.Scale();
                break;
            case 9:
                r.OptionalBoolean();
                break;
            case 10:
                r.OptionalSingle();
                break;
            case 11:
                r.Date();
                break;
            default:
                r.Skip(r.Offset() % 5);
                break;
        }
        if (r.Offset() > file.size()) std::abort();
        if (first != kGraFileGood && r.Code() != first) std::abort();
        // Nothing is read after a failure.
        if (first != kGraFileGood && r.Offset() != before) std::abort();
        if (first == kGraFileGood) first = r.Code();
    }
    return 0;
}
