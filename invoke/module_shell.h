// Starting programs for the client commands: with or without waiting, with files as standard
// input and output, opening documents, and showing or closing our programs' windows by title.
// Programs start from an argument vector (posix_spawn), never through a shell, unless running
// a shell line is the job. While a command waits, the client's windows keep their events.
#pragma once

#include <string>
#include <vector>

namespace quorin::invoke {

// "MAX" 3, "MIN" 2 (in any case), anything else 1: the show command for an existing window of
// our programs. A new program cannot be told a show state here; it chooses its own.
int WindowStyleCode(const std::string& style);

// Whether one of our programs registered a window whose title holds the text (any case).
bool TitledWindowExists(const std::string& title);
// Asks the first such window to close and pauses 500 ms; true when one was found and asked.
bool CloseTitledWindow(const std::string& title);

// The argument vector of a command line: the program, then the words of `arguments`.
std::vector<std::string> CommandLine(const std::string& program, const std::string& arguments);

// Starts the program and returns at once; false for an empty vector or a failed start.
bool StartProgram(const std::vector<std::string>& argv, int style);
// Starts it (in `folder` when not empty) and waits until it has ended, polling every 100 ms;
// false when it cannot start.
bool RunAndWait(const std::vector<std::string>& argv, int style, const std::string& folder = "");
// Opens the file with the desktop's program for its kind; false for an empty name or a
// failed start.
bool OpenDocument(const std::string& file, int style);
// Shows the window titled `title` when there is one; else starts the program (found with
// SearchFile) and tells whether such a window appeared.
bool StartOrShowProgram(const std::string& file, const std::string& arguments,
                        const std::string& title, int style);
// Runs the program with standard input read from `input` and standard output and error
// written to `output`, and waits. Neither file is opened through a link; the output file is
// replaced only once the program has ended (a program that cannot start leaves it as it was).
bool RunWithRedirection(const std::vector<std::string>& argv, const std::string& input,
                        const std::string& output, int style);
// Runs `/bin/sh -c text` with its standard output replacing the file `output` once the shell
// has ended; false when it cannot start.
bool RunShellLine(const std::string& text, const std::string& output);
// The shell that stands in for the command interpreter, and the terminal program of
// SHELLPROMPT; empty when absent.
std::string CommandInterpreter();
std::string TerminalProgram();

// Lets the client's pending window events run, sleeps, and lets them run again.
void PauseWithEvents(int milliseconds);

}  // namespace quorin::invoke
