// Group handlers of the data and interchange commands.
// Until the commands of a group are built each answers SORRY.
#include "datacmd/group_handlers.h"

#include "datacmd/analyse_command.h"
#include "datacmd/function_command.h"
#include "datacmd/index_command.h"
#include "datacmd/object_search.h"
#include "datacmd/predict_command.h"
#include "datacmd/series_command.h"
#include "datacmd/series_conversion_commands.h"
#include "datacmd/simulation_files.h"
#include "datacmd/splice_command.h"
#include "datacmd/structures.h"
#include "datacmd/worksheet_commands.h"
#include "datacmd/write_listing.h"
#include "kernel/command_state.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"

namespace quorin {

// Routes the commands of the data and interchange groups to the routines that run them, one
// handler per group. The handlers take no arguments and choose by CommandLoop.current_code, which
// must therefore be set before the call. The analysis, conversion and document handlers answer
// SORRY to a code they do not list, while the worksheet and index handlers treat it as their
// remaining command.
void RunAnalysisCommand() {
    switch (CommandLoop.current_code) {
        case CmdANALYSE:
            RunAnalyseCommand();
            break;
        case CmdSPLICE:
            RunSpliceCommand();
            break;
        case CmdFUNCTION:
            RunFunctionCommand();
            break;
        case CmdDATAFILE:
            RunDatafileCommand();
            break;
        case CmdLOAD:
            RunLoadCommand();
            break;
        case CmdUNLOAD:
            RunUnloadCommand();
            break;
        case CmdPREDICT:
            RunPredictCommand();
            break;
        case CmdCHECK:
            RunCheckCommand();
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
}
// A command added to this group answers SORRY until it has a case of its own here.
void RunSeriesConversionCommand() {
    switch (CommandLoop.current_code) {
        case CmdSERIES:
            RunSeriesCommand();
            break;
        case CmdCOLLAPSE:
            RunCollapseCommand();
            break;
        case CmdINTERPOLATE:
            RunInterpolateCommand();
            break;
        case CmdSMOOTH:
            RunSmoothCommand();
            break;
        default:
            // ADORN is declared only.
            ReportCommandError("SORRY");
            break;
    }
}
// DOCUMENT, STRUCTURE, SEARCH and WRITE share this entry, so the code alone decides which of them
// runs.
void RunDocumentCommand() {
    switch (CommandLoop.current_code) {
        case CmdDOCUMENT:
            RunDocument();
            break;
        case CmdSTRUCTURE:
            RunStructure();
            break;
        case CmdSEARCH:
            RunSearch();
            break;
        case CmdWRITE:
            RunWrite();
            break;
        default:
            // DBREAD and DBWRITE are declared only.
            ReportCommandError("SORRY");
            break;
    }
}
void RunWorksheetCommand() {
    switch (CommandLoop.current_code) {
        case CmdEXTRACT:
            RunExtractCommand();
            break;
        case CmdINSERT:
            RunInsertCommand();
            break;
        // Takes every code except EXTRACT and INSERT, so a further command in this group needs its
        // case above or it would create a worksheet.
        default:
            RunCreateWorksheetCommand();
            break;
    }
}
void RunIndexCommand() {
    // Only RANK is tested; any other code sent here runs the index routine, with no SORRY branch.
    if (CommandLoop.current_code == CmdRANK) {
        RunRank();
    } else {
        RunIndex();
    }
}

}  // namespace quorin
