// The worksheet commands EXTRACT, INSERT and WORKSHEET: their options, the workspace kept
// across the commands of one group run, the names of a worksheet turned into bank targets,
// and the write-back of a changed worksheet. A worksheet file is never changed in place: an
// update or a new worksheet is written to a temporary file beside it and renamed over it, so a
// failure leaves the old file as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "datacmd/worksheet_layout.h"
#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

struct sheet_options_type {
    Name16 NAMES = MakeName16("NAMES");
    Name16 DATES = MakeName16("DATES");
    bool LOCK = false;
};

enum SheetFormatChoice : std::uint8_t { SheetCOLUMNS = 1, SheetROWS = 2 };
enum SheetViewChoice : std::uint8_t { SheetFLAT = 1, SheetHORIZ = 2, SheetVERTICAL = 3 };

struct cc_worksheet_type {
    std::uint8_t FORMAT = SheetCOLUMNS;
    std::uint8_t VIEW = SheetFLAT;
    Name16 NAMES = MakeName16("NAMES");
    Name16 DATES = MakeName16("DATES");
    bool LOTUS3 = false;
    bool OVER = false;
    bool LOCK = true;
    filename WORKNAME;  // empty name: QUORIN.WKS (QUORIN.WK3 under LOTUS3)
};

struct worksheet_unit_type {
    sheet_options_type extract;
    sheet_options_type insert;
    cc_worksheet_type worksheet;
    worksheet_workspace ws;
    std::string path;  // the worksheet in the workspace
    std::string names_name;
    std::string dates_name;
    bool opened_for_extracting = false;
    bool over = false;  // a new worksheet may replace a file of its name
    // Tests: the write-back fails after this many blocks (negative: never), and a routine runs
    // just before the written file is put in place.
    int fail_after_blocks = -1;
    std::function<void()> before_rename;
};
extern worksheet_unit_type Worksheets;

void DefineExtractOptions(settings_request_type& request);
void DefineInsertOptions(settings_request_type& request);
void DefineWorksheetOptions(settings_request_type& request);
void ResetWorksheetOptions();

void RunExtractCommand();
void RunInsertCommand();
void RunCreateWorksheetCommand();
// The end of a run of worksheet commands: the workspace is dropped (written when changed).
void EndWorksheetGroup();
// Writes the workspace back when it is present and changed, then forgets it.
void DropWorksheet();

}  // namespace quorin
