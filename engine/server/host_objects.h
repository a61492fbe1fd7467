// The bodies of the objects that travel to and from the remote host: series, matrix,
// equation, list, procedure, structure and documents, each described once and written or
// read by the field codec's direction. Works on plain records: taking values from the
// banks and the series pool, and storing what arrived, belongs to the transfers.
//
// A reader checks every count the host sends against the engine's limits before it sizes
// anything by it; an object beyond them, damaged or cut short reads as false, and the
// caller refuses it and drains the rest of the reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "banks/equation_bodies.h"
#include "banks/object_bodies.h"
#include "datacmd/dump_text.h"
#include "kernel/engine_types.h"

namespace quorin {

struct host_series_body {
    std::string text;  // the series' own text
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::vector<double> values;  // first..last
};

struct host_matrix_body {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<double> values;  // column after column
};

struct host_equation_body {
    equation_head_type head;
    equation_body_type body;
};

struct host_procedure_body {
    std::vector<procedure_argument_type> arguments;
    // The plain text below record version 4; the internal form (lines ended by 0, binary
    // runs) from 4.
    std::string text;
};

// Documents, lists and structures carry no more than these.
using host_document_body = std::vector<std::string>;
using host_structure_body = std::vector<structure_field>;

// Reads the series' values as doubles of the web link instead of singles.
bool FieldSeries(host_series_body& series, bool web_reals);
bool FieldMatrix(host_matrix_body& matrix);
// Laid out for TransferRecordVersion. Sending is false, with nothing sent, for an equation
// whose lags a member list cannot carry (beyond 99, or repeated).
bool FieldEquation(host_equation_body& equation);
bool FieldList(std::string& list);
// Sending is false, with nothing sent, for a text that has no escape.
bool FieldProcedure(host_procedure_body& procedure);
bool FieldStructure(host_structure_body& fields);
bool FieldDocument(host_document_body& lines);

// What sending an equation to a host that takes host_version lost, as SEND reports it:
// 0 nothing, 1 the moving-average lags an old host cannot take, plus 2 for estimation
// settings or texts that do not travel. Converts the record in place and gives the record
// version it now has.
int ConvertEquationForHost(host_equation_body& equation, int stored_version, int host_version,
                           int& transfer_version);

}  // namespace quorin
