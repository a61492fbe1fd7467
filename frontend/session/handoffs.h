// The hand-offs of the engine's replies to other components: invoke requests to the invoke
// dispatcher object, command-line graphs to the batch graph object, table output to the tables
// program (a conversation on "GridBook|System") or to the text-file printer; and the companion
// programs, found, shown and closed by the window titles they register, and started from the
// paths of WQUORIN.INI [FILES]. Owns nothing beyond one call; the objects live in the session.
#pragma once

#include <string>

#include "frontend/session/server_session.h"
#include "platform/ui/ui_types.h"

namespace quorin::frontend {

inline constexpr const char* InvokeProgId = "QuorinClient.Invoke";
inline constexpr const char* GraphProgId = "QuorinGraph.QuorinBatchGraph";
inline constexpr const char* TablesTopic = "GridBook|System";
inline constexpr const char* TablesTitle = "QUORIN Tables";
// How long the tables program may take to answer, in tenths of a second.
inline constexpr int TablesLinkTimeout = 6000;

// Window styles of ShowWindowByTitle and RunProgram.
inline constexpr int ShowNormal = 1;
inline constexpr int ShowMinimized = 2;

// One companion program: the title its window carries, its key of WQUORIN.INI [FILES] and the
// default there.
struct companion_program_type {
    const char* title;
    const char* key;
    const char* default_path;
};
inline constexpr companion_program_type GraphProgram{"QUORIN Graph", "Graph", "CHARTAPP.EXE"};
inline constexpr companion_program_type TablesProgram{TablesTitle, "Tables", "GRIDBOOK.EXE"};
inline constexpr companion_program_type EditorProgram{"WQEDIT", "Editor", "WQEDIT32.EXE"};
inline constexpr companion_program_type ModelDriverProgram{"QUORIN Model Driver", "ModelDriver",
                                                           "SimDrv32.EXE"};
inline constexpr companion_program_type BackgroundProgram{"Background QUORIN", "Background",
                                                          "BQUOR32.EXE"};

// The answer of the invoke object (an engine command text); a single NUL after a failure.
std::string InvokeClientObject(ServerSession& session, const std::string& request);
// The answer of the batch graph object, cut at its first NUL; a single NUL after a failure.
std::string DrawCommandGraph(ServerSession& session, const std::string& graph_text, int mode);
// The code, "," and the argument executed on the tables program's System topic.
bool SendTablesRequest(ServerSession& session, const std::string& code,
                       const std::string& argument);
// Prints the file the argument's first TAB-separated field names.
void PrintTablesFile(ServerSession& session, const std::string& argument);
bool IsTablesRunning();

// The window of a running program whose title contains the text (any case).
bool FindWindowByTitle(const std::string& text);
bool ShowWindowByTitle(const std::string& text);
bool CloseWindowByTitle(const std::string& text);

bool StartCompanionProgram(ServerSession& session, const companion_program_type& program);
bool StartGraphProgram(ServerSession& session);
bool StartTablesProgram(ServerSession& session);
bool StartEditorProgram(ServerSession& session);
bool StartModelDriver(ServerSession& session);
bool StartBackgroundRunner(ServerSession& session);
// Starts the program of the path (looked for as LocateFile does); false when it is missing or
// does not start.
bool RunProgram(ServerSession& session, const std::string& path, int style);
// [FILES] `key`, else the default; a default names a program of ours by its target name.
std::string ToolProgramPath(const std::string& key, const std::string& default_path);

// The font text files are printed in; the output window's font is copied into it.
const ui::Font& PrinterFont();
void CopyOutputFontToPrinter(const ui::Font& output_font);

}  // namespace quorin::frontend
