// Reads arbitrary bytes as a metafile: nothing may crash or read outside the file, and a file
// the reader takes must walk, count, give its texts and palette, and play onto a small frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/emf_player.h"
#include "platform/gfx/emf_reader.h"
#include "platform/gfx/surface.h"

using namespace quorin::gfx::emf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto doc = Document::Read(std::vector<std::uint8_t>(data, data + size), error);
    if (!doc) {
        if (error.empty()) std::abort();
        return 0;
    }
    const RecordCensus census = CountRecordKinds(*doc);
    if (census.unused + census.draw + census.text + census.blt > doc->RecordCount()) std::abort();
    for (std::size_t i = 0; i < doc->RecordCount(); ++i)
        TextsOf(doc->At(i));
    if (doc->Palette().size() % 4 != 0) std::abort();
    if (auto frame = quorin::gfx::OpenFrame(64, 48, error))
        PlayMetafile(*doc, frame->GetCanvas(), {0, 0, 64, 48}, error);
    return 0;
}
