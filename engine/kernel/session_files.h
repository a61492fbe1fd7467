// OBEY files, options files and STOP: the nesting of OBEY files, the options files that
// STORE and STOP write and OBEY, RESTORE or start-up read back, and the settings of the
// OBEY, STORE and STOP classes. Reading the lines of an open OBEY file belongs to the input
// sources; the settings themselves to the units that own them.
#pragma once

#include <string>
#include <string_view>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

inline constexpr int MaxObeyDepth = 20;

struct cc_stop_type {
    std::string OPTDIR;  // folder of the session's options file; empty: the start-up folder
};

struct session_files_type {
    bool ECHO = false;    // OBEY
    bool OPTIONS = true;  // STORE
    bool ARGS = false;
    bool BANKS = false;
    cc_stop_type stop;
    // The folder the session started in: where the session's options file goes by default.
    std::string start_folder;
};
extern session_files_type SessionFiles;

// The handler the command table names for the session-file commands.
void RunSessionFileCommand();

// Starts the unit afresh: the class settings at their defaults.
void InitSessionFiles();

// Start-up: pushes the file NAME.EXTENSION as an OBEY source when it is found in the current
// folder, a folder of the FILE PATH setting or of APATH (never along PATH); a missing file
// is skipped silently.
void OpenObeyFile(std::string_view name, std::string_view extension, const Key8& key);
// Pushes the file (found along the search order) as an OBEY source with its scope. False
// when it is not found or cannot be opened (no message), or when MaxObeyDepth files are
// open already (BADOBEY).
bool OpenObeyFile(filename& file);
// OBEY sources on the input stack.
int ObeyDepth();
// Closes the current OBEY source's file and opens it again at its start, its line count
// back at 0. False when the current source is no OBEY file or the file cannot be opened.
bool RewindObeyFile();

// Writes the options file: the settings, the global variables and the open banks, each
// when asked. False when the file cannot be written (nothing is reported); an existing
// file is then left whole.
bool WriteOptionsFile(filename& file, bool variables, bool banks, bool settings);
// A text written between double quotes so that reading it back gives the same bytes.
std::string StoredQuotedText(std::string_view text);
// The name of the session's options file, in the OPTDIR folder.
filename SessionOptionsFile();

// The class settings routines.
void ObeySettings(settings_request_type& request);
void StoreSettings(settings_request_type& request);
void StopSettings(settings_request_type& request);

}  // namespace quorin
