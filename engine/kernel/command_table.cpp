// The command table and what is built from it: the command sets and the class routing.
// Which routine runs a command and which serves a class's settings is decided here alone.
#include "kernel/command_table.h"

#include <cassert>

#include "banks/bank_commands.h"
#include "banks/bank_maintenance.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "datacmd/analyse_command.h"
#include "datacmd/function_command.h"
#include "datacmd/group_handlers.h"
#include "datacmd/index_command.h"
#include "datacmd/interchange.h"
#include "datacmd/interchange_command.h"
#include "datacmd/matrix_command.h"
#include "datacmd/object_search.h"
#include "datacmd/predict_command.h"
#include "datacmd/series_command.h"
#include "datacmd/simulation_files.h"
#include "datacmd/structures.h"
#include "datacmd/worksheet_commands.h"
#include "datacmd/write_listing.h"
#include "estim/autobj_command.h"
#include "estim/equation_workspace.h"
#include "estim/fit_options.h"
#include "estim/group_handlers.h"
#include "estim/pool_command.h"
#include "estim/show_command.h"
#include "estim/system_estimate.h"
#include "estim/var_command.h"
#include "kernel/base_settings.h"
#include "kernel/control_commands.h"
#include "kernel/display.h"
#include "kernel/keywords.h"
#include "kernel/language_setup.h"
#include "kernel/procedures.h"
#include "kernel/session_files.h"
#include "kernel/settings_commands.h"
#include "kernel/system_command.h"
#include "model/group_handlers.h"
#include "model/model_build.h"
#include "model/model_settings.h"
#include "model/update_command.h"
#include "report/graph_command.h"
#include "report/group_handlers.h"
#include "report/print_command.h"
#include "report/table_options.h"
#include "report/tabulate_command.h"
#include "server/host_communicate.h"
#include "server/host_link.h"

namespace quorin {

namespace {

// A table row has room for one settings routine per code, so a class whose options come from two
// units needs a wrapper that calls both. The DATABANK row, code 120, points here.
void DatabankSettings(settings_request_type& request) {
    // Both calls get the same request by reference, so anything this first call changes in it is
    // what the second one sees.
    DefineDatabankOptions(request);
    DefineDatabankLimitOption(request);
}

// Joins two settings routines for the SYNTAX class, the last row (code 127), in the same way as
// DatabankSettings does for its class. A further option unit for the class would be called from
// here, since the row can't name a second routine.
void SyntaxSettings(settings_request_type& request) {
    ArgfailSetting(request);
    LanguageSettings(request);
}

// Rows in code order. The control, display and session-file commands, SET and QUERY run
// inside the command reader; STOP in the command loop; the others in the group loop, a
// run of one group at a time. EDIT, FS, FSINDEX, GPRINT and PIECHART have words but no
// routine and are answered SORRY. The classes of commands not
// built yet get their settings routines with the units that run them.
constexpr command_row_type CommandTable[CommandCodeCount] = {
    {CmdABORT, SetControl, false, RunControlCommand, nullptr},
    {CmdAUTOBJ, SetEstimation, true, RunEstimationCommand, DefineAutobjOptions},
    {CmdACCEPT, SetControl, false, RunControlCommand, nullptr},
    {CmdADD, SetEquation, false, RunEquationCommand, DefineAddOptions},
    {CmdADORN, SetSeriesConversion, true, RunSeriesConversionCommand, nullptr},
    {CmdANALYSE, SetAnalysis, false, RunAnalysisCommand, DefineAnalyseOptions},
    {CmdASSIGN, SetControl, false, RunControlCommand, AssignSettings},
    {CmdBACKUP, SetBankMaintenance, true, RunBankMaintenanceCommand, DefineBackupOptions},
    {CmdCALL, SetSystem, false, RunSystemGroup, nullptr},
    {CmdCHANGE, SetSimulation, false, RunSimulationCommand, DefineChangeOptions},
    {CmdCHECK, SetAnalysis, true, RunAnalysisCommand, DefineCheckOptions},
    {CmdCLEAR, SetBank, false, RunBankCommand, nullptr},
    {CmdCLOSE, SetBank, true, RunBankCommand, nullptr},
    {CmdCOLLAPSE, SetSeriesConversion, false, RunSeriesConversionCommand, DefineCollapseOptions},
    {CmdCOMMUNICATE, SetCommunicate, false, RunCommunicateCommand, DefineCommunicateOptions},
    {CmdCOMPARE, SetSimulation, false, RunSimulationCommand, nullptr},
    {CmdCOMPILE, SetModelBuild, false, RunModelBuildCommand, DefineCompileOptions},
    {CmdCOMPRESS, SetBankMaintenance, false, RunBankMaintenanceCommand, DefineCompressOptions},
    {CmdCONNECT, SetHostLink, false, RunHostLinkCommand, DefineConnectOptions},
    {CmdCOPY, SetBank, true, RunBankCommand, CopySettings},
    {CmdCOUNT, SetBankMaintenance, true, RunBankMaintenanceCommand, DefineCountOptions},
    {CmdDATAFILE, SetAnalysis, false, RunAnalysisCommand, DefineDatafileOptions},
    {CmdDBREAD, SetDocument, false, RunDocumentCommand, DefineDbreadOptions},
    {CmdDBWRITE, SetDocument, true, RunDocumentCommand, DefineDbwriteOptions},
    {CmdDELETE, SetBank, true, RunBankCommand, DeleteSettings},
    {CmdDISCONN, SetHostLink, false, RunHostLinkCommand, DefineDisconnOptions},
    {CmdDISPLAY, SetDisplay, true, RunDisplayGroup, nullptr},
    {CmdDOCUMENT, SetDocument, true, RunDocumentCommand, DefineDocumentOptions},
    {CmdDROP, SetEquation, false, RunEquationCommand, DefineDropOptions},
    {CmdDUMP, SetInterchange, true, RunInterchangeCommand, DefineDumpOptions},
    {CmdEDIT, SetEdit, false, nullptr, nullptr},
    {CmdELSE, SetControl, false, RunControlCommand, nullptr},
    {CmdEND, SetControl, false, RunControlCommand, nullptr},
    {CmdEQUATION, SetEquation, false, RunEquationCommand, DefineEquationOptions},
    {CmdERROR, SetControl, false, RunControlCommand, nullptr},
    {CmdESTIMATE, SetEstimation, true, RunEstimationCommand, DefineEstimateOptions},
    {CmdEXCLUDE, SetSimulation, true, RunSimulationCommand, nullptr},
    {CmdEXEC, SetControl, false, RunControlCommand, ExecSettings},
    {CmdEXPORT, SetInterchange, true, RunInterchangeCommand, DefineExportOptions},
    {CmdEXPTABLE, SetTable, false, RunTableCommand, DefineExptableOptions},
    {CmdEXTRACT, SetWorksheet, false, RunWorksheetCommand, DefineExtractOptions},
    {CmdFIT, SetEquation, false, RunEquationCommand, DefineFitOptions},
    {CmdFOR, SetControl, false, RunControlCommand, nullptr},
    {CmdFS, SetFs, false, nullptr, nullptr},
    {CmdFSINDEX, SetFsindex, true, nullptr, nullptr},
    {CmdFUNCTION, SetAnalysis, false, RunAnalysisCommand, DefineFunctionOptions},
    {CmdGENERATE, SetGenerate, true, RunGenerateCommand, nullptr},
    {CmdGOTO, SetControl, false, RunControlCommand, nullptr},
    {CmdGPRINT, SetGprint, false, nullptr, nullptr},
    {CmdGRAPH, SetGraph, false, RunGraphCommand, DefineGraphOptions},
    {CmdHELP, SetDisplay, false, RunDisplayGroup, HelpSettings},
    {CmdIF, SetControl, false, RunControlCommand, nullptr},
    {CmdIMPORT, SetInterchange, false, RunInterchangeCommand, DefineImportOptions},
    {CmdIMPOSE, SetEquation, false, RunEquationCommand, nullptr},
    {CmdINCLUDE, SetSimulation, true, RunSimulationCommand, nullptr},
    {CmdINDEX, SetIndex, true, RunIndexCommand, DefineIndexOptions},
    {CmdINSERT, SetWorksheet, false, RunWorksheetCommand, DefineInsertOptions},
    {CmdINTERFACE, SetSystem, false, RunSystemGroup, nullptr},
    {CmdINTERPOLATE, SetSeriesConversion, false, RunSeriesConversionCommand, nullptr},
    {CmdLINK, SetHostLink, false, RunHostLinkCommand, DefineLinkOptions},
    {CmdLIST, SetDisplay, false, RunDisplayGroup, ListSettings},
    {CmdLOAD, SetAnalysis, true, RunAnalysisCommand, nullptr},
    {CmdMATRIX, SetMatrix, false, RunMatrixCommand, DefineMatrixOptions},
    {CmdMETRIC, SetEquation, false, RunEquationCommand, DefineMetricOptions},
    {CmdMODEL, SetModelBuild, true, RunModelBuildCommand, DefineModelOptions},
    {CmdNORMALIZE, SetEquation, false, RunEquationCommand, nullptr},
    {CmdOBEY, SetSessionFile, false, RunSessionFileCommand, ObeySettings},
    {CmdOPEN, SetBank, false, RunBankCommand, OpenSettings},
    {CmdPAUSE, SetDisplay, false, RunDisplayGroup, nullptr},
    {CmdPIECHART, SetGprint, false, nullptr, nullptr},
    {CmdPLOT, SetPlot, false, RunPlotCommand, nullptr},
    {CmdPOOL, SetEstimation, false, RunEstimationCommand, DefinePoolOptions},
    {CmdPREDICT, SetAnalysis, true, RunAnalysisCommand, DefinePredictOptions},
    {CmdPRINT, SetPrint, false, RunPrintCommand, DefinePrintOptions},
    {CmdPROCEDURE, SetControl, false, RunControlCommand, ProcedureSettings},
    {CmdQUERY, NoCommandSet, false, QueryCommand, nullptr},
    {CmdRANK, SetIndex, false, RunIndexCommand, DefineRankOptions},
    {CmdRECEIVE, SetHostLink, true, RunHostLinkCommand, DefineReceiveOptions},
    {CmdREMOTE, SetHostLink, false, RunHostLinkCommand, nullptr},
    {CmdRENAME, SetBank, false, RunBankCommand, RenameSettings},
    {CmdREPEAT, SetControl, false, RunControlCommand, nullptr},
    {CmdRESTORE, SetSessionFile, false, RunSessionFileCommand, nullptr},
    {CmdRESUME, SetControl, false, RunControlCommand, nullptr},
    {CmdRETURN, SetControl, false, RunControlCommand, nullptr},
    {CmdSCATTER, SetPlot, false, RunPlotCommand, nullptr},
    {CmdSEARCH, SetDocument, true, RunDocumentCommand, DefineSearchOptions},
    {CmdSEND, SetHostLink, true, RunHostLinkCommand, DefineSendOptions},
    {CmdSERIES, SetSeriesConversion, false, RunSeriesConversionCommand, DefineSeriesOptions},
    {CmdSET, NoCommandSet, false, SetCommand, nullptr},
    {CmdSHOW, SetEquation, false, RunEquationCommand, DefineShowOptions},
    {CmdSMOOTH, SetSeriesConversion, false, RunSeriesConversionCommand, nullptr},
    {CmdSOLVE, SetSimulation, false, RunSimulationCommand, DefineSolveOptions},
    {CmdSPECIFY, SetDisplay, false, RunDisplayGroup, nullptr},
    {CmdSPLICE, SetAnalysis, false, RunAnalysisCommand, nullptr},
    {CmdSTORE, SetSessionFile, false, RunSessionFileCommand, StoreSettings},
    {CmdSTOP, NoCommandSet, false, RunSessionFileCommand, StopSettings},
    {CmdSTRUCTURE, SetDocument, false, RunDocumentCommand, DefineStructureOptions},
    {CmdSUSPEND, SetControl, false, RunControlCommand, nullptr},
    {CmdSYSTEM, SetSystem, false, RunSystemGroup, nullptr},
    {CmdTABLE, SetTable, false, RunTableCommand, DefineTableOptions},
    {CmdTABULATE, SetPrint, false, RunPrintCommand, DefineTabulateOptions},
    {CmdTARGET, SetControl, false, RunControlCommand, nullptr},
    {CmdTELL, SetControl, false, RunControlCommand, nullptr},
    {CmdTEST, SetEquation, false, RunEquationCommand, DefineTestOptions},
    {CmdTRACE, SetSimulation, false, RunSimulationCommand, DefineTraceOptions},
    {CmdUNASSIGN, SetControl, true, RunControlCommand, UnassignSettings},
    {CmdUNLINK, SetHostLink, false, RunHostLinkCommand, DefineUnlinkOptions},
    {CmdUNLOAD, SetAnalysis, true, RunAnalysisCommand, nullptr},
    {CmdUNTIL, SetControl, false, RunControlCommand, nullptr},
    {CmdUPDATE, SetGenerate, false, RunGenerateCommand, DefineUpdateOptions},
    {CmdVAR, SetEstimation, false, RunEstimationCommand, DefineVarOptions},
    {CmdVIEW, SetDisplay, false, RunDisplayGroup, nullptr},
    {CmdWHILE, SetControl, false, RunControlCommand, nullptr},
    {CmdWORKSHEET, SetWorksheet, false, RunWorksheetCommand, DefineWorksheetOptions},
    {CmdWRITE, SetDocument, true, RunDocumentCommand, DefineWriteOptions},
    {ClassGLOBAL, SetOptionClasses, false, nullptr, GlobalSettings},
    {ClassFORMAT, SetOptionClasses, false, nullptr, FormatSettings},
    {ClassCALENDAR, SetOptionClasses, false, nullptr, CalendarSettings},
    {ClassGOAL, SetOptionClasses, false, nullptr, DefineGoalOptions},
    {ClassNONLINEAR, SetOptionClasses, false, nullptr, DefineNonlinearOptions},
    {ClassDATABANK, SetOptionClasses, false, nullptr, DatabankSettings},
    {ClassCALCULATE, SetOptionClasses, false, nullptr, CalculateSettings},
    {ClassCHART, SetOptionClasses, false, nullptr, ChartSettings},
    {ClassFILE, SetOptionClasses, false, nullptr, FileSettings},
    {ClassREPORT, SetOptionClasses, false, nullptr, ReportSettings},
    {ClassSAVEFILE, SetOptionClasses, false, nullptr, SaveFileSettings},
    {ClassSCREEN, SetOptionClasses, false, nullptr, ScreenSettings},
    {ClassSYNTAX, SetOptionClasses, false, nullptr, SyntaxSettings},
};

// The groups whose state lives across the commands of one run.
constexpr command_group_type CommandGroups[] = {
    {SetWorksheet, nullptr, EndWorksheetGroup},
    {SetModelBuild, StartModelBuildGroup, EndModelBuildGroup},
    {SetSimulation, StartSimulationGroup, EndSimulationGroup},
    {SetHostLink, StartHostLinkGroup, EndHostLinkGroup},
};

// Checks at compile time that the position of each row equals its code. The lookups below index
// the table by code and never search it, so a row out of place would give a command the handler,
// group and settings of another.
constexpr bool TableInCodeOrder() {
    // The bound also catches a missing row. Leave out ACCEPT (code 2) and ADD (code 3) moves to
    // index 2, where 3 != 2 makes the result false. Leave out the last row and index 127 is filled
    // with zeros, so its code 0 fails against 127. A row too many does not compile, because the
    // array has a fixed size of 128.
    for (int i = 0; i < CommandCodeCount; ++i)
        if (CommandTable[i].code != i) return false;
    return true;
}
// A new, removed or moved row must agree with the code constants in kernel/keywords.h, or the
// build stops here.
static_assert(TableInCodeOrder());

// The settings that belong to no class: the SERIES and COLLAPSE options, whose unit keeps
// the session's default SERIES version among them.
void CommandDefaults() {
    // Each call takes no arguments and returns nothing, so the options it resets are held by the
    // unit that owns them. A unit whose options belong to no class gets its defaults through this
    // list: when such a unit is added, its reset has to be called here too. The function is local
    // to this file and is reached from outside through the settings port filled in
    // ConnectClassSettings.
    ResetSeriesConversionOptions();
    ResetDocumentOptions();
    ResetIndexOptions();
    ResetSearchOptions();
    ResetWriteOptions();
    ResetEquationOptions();
    ResetFitOptions();
    ResetEstimationOptions();
    ResetVarOptions();
    ResetPoolOptions();
    ResetAnalysisOptions();
    ResetWorksheetOptions();
    ResetTableOptions();
    ResetPrintOptions();
    ResetModelBuildOptions();
    ResetGenerateOptions();
    ResetGraphOptions();
}

}  // namespace

// Finds the hooks by a linear search through the short list of groups that have some, and returns
// a copy, so the caller can keep the result. For SetWorksheet it gives a null start and
// EndWorksheetGroup as end, which is why a caller has to test the two pointers separately.
command_group_type CommandGroupHooks(int set) {
    for (const command_group_type& group : CommandGroups)
        if (group.set == set) return group;
    // A group that is not listed is an ordinary case and no error. SetPrint, for example, comes
    // back as {21, nullptr, nullptr}: the set that was asked for, with nothing to run around it.
    return {set, nullptr, nullptr};
}

// Returns a reference into the constant table, which stays valid for the whole run of the program.
// The row can be used without further checks on its code, but its handler may be null, as for EDIT
// or any option class, and must be tested before it is called.
const command_row_type& CommandRow(std::uint8_t code) {
    // A std::uint8_t can hold values up to 255 while the table ends at 127. Keeping the code in
    // range is the caller's duty; the assert checks it only in builds without NDEBUG.
    assert(code < CommandCodeCount);
    return CommandTable[code];
}

// Routes a settings request to the row of its code, for commands as well as option classes: code
// 19 reaches CopySettings, code 120 reaches DatabankSettings. Its signature has to match the
// class_settings member of the port, through which kernel/settings gets hold of it.
void RunClassSettings(std::uint8_t code, settings_request_type& request) {
    // Unlike CommandRow, a code of 128 or more is accepted here and ignored, leaving the request
    // as it was.
    if (code >= CommandCodeCount) return;
    // Many rows have no settings routine, ABORT and PLOT among them. For these the request is left
    // untouched, and the caller gets no sign that nothing was run.
    if (settings_routine_type routine = CommandTable[code].settings) routine(request);
}

// Can be run again at any time with the same result, since the sets depend on nothing but the
// constant table.
void InitCommandSets() {
    // The loop over the rows only switches bits on. Without this reset, a bit set earlier, such as
    // STOP in the SetBank set, would survive the rebuild.
    for (command_set_type& set : CommandLoop.sets)
        set.reset();
    for (const command_row_type& row : CommandTable) {
        // NoCommandSet is -1 and would index before the start of the array, so SET, QUERY and STOP
        // have to be skipped here. InCommandSet has no such test and must not be given
        // NoCommandSet either.
        if (row.set != NoCommandSet) CommandLoop.sets[row.set].set(row.code);
        // Wildcard reading is independent of the group, so one command can be in two sets. CLOSE,
        // code 12, sets bit 12 in SetBank (0) and again in SetWildcard (30), while CLEAR, code 11,
        // sets only its bit in SetBank.
        if (row.wildcard) CommandLoop.sets[SetWildcard].set(row.code);
    }
    // Whoever builds the sets gets the settings routing connected as well and needs no second
    // call.
    ConnectClassSettings();
}

// Separate from InitCommandSets so that code which needs only settings can connect them without
// touching the command sets in CommandLoop.
void ConnectClassSettings() {
    settings_port_type port;
    // The port carries plain function pointers, so kernel/settings can call into the table through
    // them without naming the routines of the units listed there.
    port.class_settings = RunClassSettings;
    port.command_defaults = CommandDefaults;
    SetSettingsPort(port);
}

}  // namespace quorin
