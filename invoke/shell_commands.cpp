// The program start commands: SHELL, SHELLWAIT, SHELLEXECUTE, SHELLSTART, SHELLCLOSE,
// SHELLPROMPT, SHELLCOMMAND and SHELLFILES, each assigning a status.
#include <string>

#include "frontend/session/profile_store.h"
#include "invoke/client_command_words.h"
#include "invoke/module_shell.h"
#include "invoke/shared_routines.h"

namespace quorin::invoke {

namespace {

std::string Parameter(const ClientCommand& command, const char* key, const char* default_value) {
    return GetParameter(key, command.request, default_value);
}

// An absent Style goes through WindowStyleCode as "Normal", so a default and a written style share
// one mapping.
int Style(const ClientCommand& command) {
    return WindowStyleCode(Parameter(command, "Style", "Normal"));
}

}  // namespace

// Nothing is started until SearchFile has found the file; an empty result assigns StatusNoFile and
// ends the command. After that, the bool from StartProgram alone picks between done and failed.
void RunShell(ClientCommand& command) {
    const std::string file = SearchFile(Parameter(command, "File", ""));
    if (file.empty()) return AssignResultNumber(command, StatusNoFile);
    const bool started =
        StartProgram(CommandLine(file, Parameter(command, "Arg", "")), Style(command));
    AssignResultNumber(command, started ? StatusDone : StatusFailed);
}

// Follows the steps of RunShell with RunAndWait in place of StartProgram. Only a bool comes back,
// so the status tells done from failed and carries no number from the program itself.
void RunShellWait(ClientCommand& command) {
    const std::string file = SearchFile(Parameter(command, "File", ""));
    if (file.empty()) return AssignResultNumber(command, StatusNoFile);
    const bool ran = RunAndWait(CommandLine(file, Parameter(command, "Arg", "")), Style(command));
    AssignResultNumber(command, ran ? StatusDone : StatusFailed);
}

// The found path goes to OpenDocument as it is. No command line is built, so an Arg in the request
// has no effect here.
void RunShellExecute(ClientCommand& command) {
    const std::string file = SearchFile(Parameter(command, "File", ""));
    if (file.empty()) return AssignResultNumber(command, StatusNoFile);
    AssignResultNumber(command, OpenDocument(file, Style(command)) ? StatusDone : StatusFailed);
}

void RunShellStart(ClientCommand& command) {
    const std::string file = Parameter(command, "File", "");
    const std::string title = Parameter(command, "Title", "");
    // The search is only a check: StartOrShowProgram below gets the name as the request wrote it,
    // not the path found. The file is tested before the title, so a request lacking both answers
    // StatusNoFile.
    if (SearchFile(file).empty()) return AssignResultNumber(command, StatusNoFile);
    if (title.empty()) return AssignResultNumber(command, StatusNoTitle);
    const bool shown =
        StartOrShowProgram(file, Parameter(command, "Arg", ""), title, Style(command));
    AssignResultNumber(command, shown ? StatusDone : StatusFailed);
}

void RunShellClose(ClientCommand& command) {
    const std::string title = Parameter(command, "Title", "");
    if (title.empty()) return AssignResultNumber(command, StatusNoTitle);
    AssignResultNumber(command, CloseTitledWindow(title) ? StatusDone : StatusFailed);
}

void RunShellPrompt(ClientCommand& command) {
    const std::string terminal = TerminalProgram();
    if (terminal.empty()) return AssignResultNumber(command, StatusNoFile);
    // The program list holds the terminal alone and the style is fixed at 1; the request's Style
    // and Arg are not read.
    AssignResultNumber(command, StartProgram({terminal}, 1) ? StatusDone : StatusFailed);
}

void RunShellCommand(ClientCommand& command) {
    // The interpreter is checked before the text, so without one even an empty Text answers
    // StatusNoFile.
    if (CommandInterpreter().empty()) return AssignResultNumber(command, StatusNoFile);
    const std::string text = Parameter(command, "Text", "");
    if (text.empty()) return AssignResultNumber(command, StatusNoText);
    // Without a View, "Shell.lst" has no folder part and becomes a scratch file; a View that names
    // a folder is used as given.
    std::string view = Parameter(command, "View", "Shell.lst");
    // A bare name lands in the scratch folder.
    if (!HasFolderPart(view)) view = frontend::TempFilePath(view);
    AssignResultNumber(command, RunShellLine(text, view) ? StatusDone : StatusFailed);
}

void RunShellFiles(ClientCommand& command) {
    const std::string file = SearchFile(Parameter(command, "File", ""));
    if (file.empty()) return AssignResultNumber(command, StatusNoFile);
    // The input must already exist, so it is searched for like the program. The output below is
    // passed on unsearched, since the run may be what creates it.
    const std::string input = SearchFile(Parameter(command, "Input", "WQUORIN.dat"));
    if (input.empty()) return AssignResultNumber(command, StatusNoInput);
    const std::string output = Parameter(command, "Output", "WQUORIN.lst");
    const bool ran = RunWithRedirection(CommandLine(file, Parameter(command, "Arg", "")), input,
                                        output, Style(command));
    AssignResultNumber(command, ran ? StatusDone : StatusFailed);
}

}  // namespace quorin::invoke
