// Fuzz target of the object body readers of the host link: arbitrary bytes arrive as one
// message from the host and are read as the body of an object whose type and record
// version the first byte chooses. Nothing may crash, leak, hang or size anything beyond the
// engine's limits.
#include <cstdint>
#include <string>

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/texts.h"
#include "server/client_console.h"
#include "server/host_datagrams.h"
#include "server/host_fields.h"
#include "server/host_objects.h"
#include "server/server.h"

namespace quorin {
namespace {

void StartUnits() {
    InstallClientPort();
    InitMemoryPools();
    InitStringMemory();
    InitOutput();
    InitMessages();
    ClientConsole.active = false;
    BreakFlag.store(0);
    CommandStatus = 1;
}

}  // namespace
}  // namespace quorin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin;
    static const bool started = (StartUnits(), true);
    (void)started;
    if (size == 0) return 0;
    CommandStatus = 1;
    HostCodec = host_codec_type{};
    ResetHostCodec();
    HostCodec.incoming.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    SetCodecDirection(false);
    HostFields.transfer_record_version = static_cast<std::uint8_t>(3 + (data[0] >> 4) % 3);
    switch (data[0] % 8) {
        case 0: {
            host_series_body series;
            FieldSeries(series, (data[0] & 8) != 0);
            break;
        }
        case 1: {
            host_matrix_body matrix;
            FieldMatrix(matrix);
            break;
        }
        case 2: {
            host_equation_body equation;
            FieldEquation(equation);
            break;
        }
        case 3: {
            std::string list;
            FieldList(list);
            break;
        }
        case 4: {
            host_procedure_body procedure;
            FieldProcedure(procedure);
            break;
        }
        case 5: {
            host_structure_body fields;
            FieldStructure(fields);
            break;
        }
        default: {
            host_document_body lines;
            FieldDocument(lines);
            break;
        }
    }
    FreeAllStrings();
    return 0;
}
