// Fuzz target of the object body readers of the host link: arbitrary bytes arrive as one
// message from the host and are read as the body of an object whose type and record
// version the first byte chooses. Nothing may crash, leak, hang or size anything beyond the
// engine's limits.
#include <cstdint>
#include <string>

#include "server/host_fields.h"
#include "server/host_fuzz_util.h"
#include "server/host_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin;
    if (size == 0) return 0;
    fuzz::ReceiveHostMessage(data, size);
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
