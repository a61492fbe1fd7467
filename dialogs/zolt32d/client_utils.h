// Internal helpers behind the client utility exports that the bridge and the session share:
// the private scratch folder, scratch files opened without following links, and starting a
// program from a command line without a shell.
#pragma once

#include <string>
#include <vector>

namespace quorin::dialogs {

// The user's private scratch folder with a trailing "/"; false when it cannot be had.
bool TempFolder(std::string& folder);
// A file of that folder; false when the folder cannot be had.
bool TempFilePath(const std::string& name, std::string& path);
// Writes `text` to a scratch file: made anew (or appended to) with the owner's rights only,
// refused when the name is a symbolic link. False when it cannot be written.
bool WriteScratchFile(const std::string& path, const std::string& text, bool append);

// The words of a command line: blanks separate them, double quotes group blanks into a word
// and are dropped. No other character is special: nothing reaches a shell.
std::vector<std::string> SplitCommandLine(const std::string& line);
// Starts the program the line names with its words as arguments; false when the line is
// empty or the program cannot be started. The child is reaped in the background.
bool StartCommandLine(const std::string& line);

// Whether `path` (relative to the current folder) lies inside the current folder.
bool InsideWorkingFolder(const std::string& path);

}  // namespace quorin::dialogs
