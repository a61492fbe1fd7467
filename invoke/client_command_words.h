// The handlers behind the word table of the client command object, one group a file: boxes
// and the clipboard, files, series texts, DDE, program starts and the web fetch.
#pragma once

#include "invoke/client_commands.h"

namespace quorin::invoke {

// box_commands.cpp
void RunClipGetText(ClientCommand& command);
void RunClipSetText(ClientCommand& command);
void RunGetChr(ClientCommand& command);
void RunInputBox(ClientCommand& command);
void RunListBox(ClientCommand& command);
void RunMultBox(ClientCommand& command);
void RunMsgBox(ClientCommand& command);

// exp_table.cpp
void RunExpTable(ClientCommand& command);

// htm_index_dialog.cpp
void RunHtmIndex(ClientCommand& command);

// object_index.cpp
void RunObjIndex(ClientCommand& command);

// file_commands.cpp
void RunFileCopy(ClientCommand& command);
void RunFileErase(ClientCommand& command);
void RunFileOpen(ClientCommand& command);
void RunFilePrint(ClientCommand& command);
void RunFileRead(ClientCommand& command);
void RunFileSave(ClientCommand& command);
void RunFileSearch(ClientCommand& command);
void RunFileWrite(ClientCommand& command);

// series_commands.cpp
void RunGetDates(ClientCommand& command);
void RunGetPeriodSize(ClientCommand& command);
void RunGetSeries(ClientCommand& command);
void RunPutSeries(ClientCommand& command);

// dde_commands.cpp
void RunDdeExecute(ClientCommand& command);
void RunDdePoke(ClientCommand& command);
void RunDdeRequestCommand(ClientCommand& command);

// shell_commands.cpp
void RunShell(ClientCommand& command);
void RunShellWait(ClientCommand& command);
void RunShellExecute(ClientCommand& command);
void RunShellStart(ClientCommand& command);
void RunShellClose(ClientCommand& command);
void RunShellPrompt(ClientCommand& command);
void RunShellCommand(ClientCommand& command);
void RunShellFiles(ClientCommand& command);

// web_fetch.cpp
void RunGetUrl(ClientCommand& command);

}  // namespace quorin::invoke
