// Fuzzes the worksheet scan with arbitrary bytes: whatever the file holds, the scan must end
// in a key or a filled workspace, never in a crash, an overrun, a huge allocation or a hang.
// A filled workspace is written back, as an update would, so the writer meets it too.
//
// Input: the first byte chooses the session frequency and whether the range names are the
// defaults; the rest is the worksheet file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datacmd/worksheet_layout.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/session.h"
#include "kernel/texts.h"

namespace {

using namespace quorin;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        InitCharTables();
        InitDates();
        return true;
    }();
    (void)started;
    if (size < 1) return 0;
    Settings = settings_unit_type{};
    CommandStatus = 1;
    static constexpr std::int32_t Codes[] = {100, 200, 300, 462, 402};
    SetFrequency(Codes[data[0] % 5]);
    const bool other_names = (data[0] & 0x80) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    memory_block_source source(bytes);
    worksheet_reader reader(source, static_cast<std::int64_t>(bytes.size()));
    worksheet_workspace ws;
    std::vector<std::string> messages;
    const std::string key = ScanWorksheet(ws, reader, other_names ? "N" : "NAMES",
                                          other_names ? "D" : "DATES", messages);
    if (key.empty()) {
        memory_block_sink sink;
        worksheet_writer writer(sink, ws.format);
        std::vector<std::string> cut;
        WriteWorksheetRecords(ws, writer, true, cut);
        writer.Flush();
    }
    return 0;
}
