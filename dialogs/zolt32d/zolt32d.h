// The command dialog library (libzolt32d.so): what a program without an engine session of its
// own calls to start or join an engine, run commands through the bridge that answers the
// engine's requests, use the small client utilities, and reach the command dialogs of
// libzolt32c.so. Results are 16-bit, 0 for success or "yes" and 1 for failure or "no"; texts
// are NUL-terminated caller buffers with their sizes.
#pragma once

#include <cstdint>

#include "client/srvlink.h"
#include "platform/com/dispatch.h"

extern "C" {

// Room of the session's texts.
inline constexpr int SessionPathSize = 256;
inline constexpr int SessionFieldSize = 128;

// A session of the library. The caller keeps the pointer and never reads the record. `Handle`
// comes first: every engine call of the library passes the address of this field, and the
// dialogs of libzolt32c.so pass the record's own address as the handle variable's.
struct ConnectType {
    SrvHandle* Handle = nullptr;
    char AppName[SessionPathSize] = {};
    char ProgramName[SessionPathSize] = {};
    char WorkDir[SessionPathSize] = {};
    std::int16_t Protocol = 0;
    char Host[SessionFieldSize] = {};
    char Location[SessionFieldSize] = {};
    char Key[SessionFieldSize] = {};
    std::uint8_t Attached = 0;
    std::uint8_t AutoStart = 0;
    std::uint8_t Windows = 0;
    // The batch graph object, made by the first graph request and kept for the session.
    quorin::com::DispatchPtr Graph;
    std::uint8_t Connected = 0;
    std::uint8_t Style = 0;
    std::uint8_t EraseWork = 0;
    std::uint8_t Sharing = 0;
    std::int16_t ServerType = -1;
    std::int16_t Timeout = 0;
    // The 32-bit token of &Handle that graph and invoke objects are given (0 until asked).
    std::int32_t HandleToken = 0;
    // 1 when this program started the engine as its own child (not joined, not remote).
    std::uint8_t LocalChild = 0;
};

// ---- session start-up and clean-up

std::int16_t DoStartUp(std::int16_t style, const char* name, ConnectType** session);
std::int16_t DoCleanUp(ConnectType** session);
std::int16_t GetAutoStart(ConnectType* session);
std::int16_t PutAutoStart(ConnectType* session);

// ---- the command bridge

// 0 the command ended; 1 failure; 2 a caller request ("$word") waits in the reply (flag set).
std::int16_t DialogCmd(ConnectType* session, const char* command, std::int16_t size, char* reply,
                       std::int16_t flag);
std::int16_t DoMuteCmd(ConnectType* session, const char* command);

// ---- profile path, stored attachment, dialog forwarders

void ProfileFile(const char* name, char* path);
std::int16_t GetAttachment(std::int16_t* protocol, char* host, char* location, char* key);
std::int16_t SetAttachment(std::int16_t protocol, const char* host, const char* location,
                           const char* key);

std::int16_t DoBackupBanks(ConnectType* session);
std::int16_t DoChange(ConnectType* session);
std::int16_t DoCheck(ConnectType* session);
std::int16_t DoClearBank(ConnectType* session);
std::int16_t DoCloseBanks(ConnectType* session);
std::int16_t DoCollapse(ConnectType* session);
std::int16_t DoCopy(ConnectType* session);
std::int16_t DoCountBanks(ConnectType* session);
std::int16_t DoDelete(ConnectType* session);
std::int16_t DoDump(ConnectType* session);
std::int16_t DoEdit(ConnectType* session, std::int32_t extra);
std::int16_t DoExclude(ConnectType* session);
std::int16_t DoInclude(ConnectType* session);
std::int16_t DoInterpolate(ConnectType* session);
std::int16_t DoModel(ConnectType* session);
std::int16_t DoOpenBanks(ConnectType* session);
std::int16_t DoPredict(ConnectType* session);
std::int16_t DoRename(ConnectType* session);
std::int16_t DoSaveList(ConnectType* session, std::int32_t extra);
std::int16_t DoSetEqn(ConnectType* session);
std::int16_t DoSetModel(ConnectType* session);
std::int16_t DoSetPeriod(ConnectType* session);
std::int16_t DoSmooth(ConnectType* session);

// ---- small dialogs (out texts hold 255 characters)

void DoAbout(std::int16_t style, const char* title);
void DoComboBox(std::int16_t style, const char* caption, const char* items, std::int16_t* index);
void DoListBox(std::int16_t style, const char* caption, const char* items, std::int16_t* index);
std::int16_t DoTextBox(std::int16_t style, const char* caption, const char* prompt, char* text);
std::int16_t DoFileOpen(std::int16_t style, const char* caption, const char* description,
                        const char* extension, char* path);
std::int16_t DoFileSave(std::int16_t style, const char* caption, const char* description,
                        const char* extension, char* path);
void DoView(ConnectType* session, const char* file);
// The modal command console.
void DoCommands(ConnectType* session);
void DoStatus(ConnectType* session);
std::int16_t DoList(ConnectType* session);

// ---- the object picker: 0 on OK with at least one name written (names in lower case,
// ","-separated, below `size` characters; qualified by `mode`: 0 the name, 1 bank:name,
// 2 name.version, 3 bank:name.version)

std::int16_t DoIndex(ConnectType* session, std::int16_t mode, std::int16_t multiple,
                     const char* types, std::int16_t size, char* names, char* type,
                     std::int16_t* count);

// ---- the series grid: the series text is comma-separated names or expressions, or "#" and a
// list name; column names (comma-separated) and a caption serve the first fill

std::int16_t DoSeries(ConnectType* session, const char* series);
std::int16_t DoEditSeries(ConnectType* session, const char* series, const char* names,
                          const char* caption, std::int16_t edit);
// 0 when the series was saved.
std::int16_t DoSaveSeries(ConnectType* session, const char* name, const char* label,
                          const char* source, std::int16_t count, const double* values);

// ---- engine dialogs (each shows a modal dialog; results as each names)

// 0.
std::int16_t DoEquation(ConnectType* session);
// 0 when the current equation's actual, predicted and residual values were shown.
std::int16_t DoEqnCompare(ConnectType* session);
// 0.
std::int16_t DoSolve(ConnectType* session);
// 0 after the dialog closed, 1 when the current model gives nothing to compare.
std::int16_t DoSolCompare(ConnectType* session);
// 0.
std::int16_t DoOptions(ConnectType* session);
// 0.
std::int16_t DoReceive(ConnectType* session);
// 0 when a link file was written.
std::int16_t DoMakeLink(ConnectType* session);

// ---- client utilities

std::int16_t GetAssign(ConnectType* session, const char* query, std::int16_t size, char* text);
std::int16_t GetList(ConnectType* session, const char* list, std::int16_t size, char* text,
                     std::int16_t* count);
std::int16_t GetSeries(ConnectType* session, const char* expression, std::int32_t capacity,
                       double* values, std::int32_t* count);
std::int16_t GetSeriesLabel(ConnectType* session, const char* name, std::int16_t size, char* text);
std::int16_t GetSeriesSource(ConnectType* session, const char* name, std::int16_t size, char* text);
std::int32_t GetDimension(ConnectType* session);
std::int16_t GetEqnLhs(ConnectType* session, const char* name, std::int16_t size, char* text);
std::int16_t PutSeries(ConnectType* session, const char* name, const char* label,
                       const char* source, std::int32_t count, const double* values);
std::int16_t GetServerType(ConnectType* session);
std::int16_t GetDate(ConnectType* session, std::int16_t offset, char* letter, std::int16_t* year,
                     std::int16_t* month, std::int16_t* day, std::int16_t* period);
std::int16_t GetDateFmt(ConnectType* session, std::int16_t offset, const char* format,
                        std::int16_t size, char* text);

std::int16_t GetServerFile(ConnectType* session, const char* client_file, const char* engine_file,
                           std::int16_t text_mode);
std::int16_t PutServerFile(ConnectType* session, const char* client_file, const char* engine_file,
                           std::int16_t text_mode);
std::int16_t EraseServerFile(ConnectType* session, const char* engine_file);
std::int16_t EraseClientFile(const char* file);
std::int16_t GetNetFile(ConnectType* session, const char* path, std::int16_t size, char* out);
std::int16_t GetTempDir(std::int16_t size, char* folder);
std::int16_t GetTempFile(const char* name, std::int16_t size, char* path);
std::int16_t ExecuteFile(const char* command_line);
std::int16_t ClipCopyFile(const char* file);
std::int16_t ClipPasteFile(const char* file);
std::int16_t CommonDialogOpen(const char* title, const char* extension, std::int16_t size,
                              char* path);
std::int16_t CommonDialogSave(const char* title, const char* extension, std::int16_t size,
                              char* path);

std::int32_t GetListCount(const char* list);
std::int16_t GetListItem(std::int32_t index, const char* list, std::int16_t size, char* item);
std::int16_t IsMissing(double value);
std::int16_t IsValid(double value);
std::int16_t IsAttached(ConnectType* session);
std::int16_t IsWindows(ConnectType* session);
std::int16_t IsUnix(ConnectType* session);
std::int16_t IsModuleActive(void);
std::int16_t GetStyle(void);
std::int16_t PutStyle(std::int16_t style);
void MsgEBox(std::int16_t style, const char* text);
void MsgIBox(std::int16_t style, const char* text);
std::int32_t GetHandles(std::int32_t value, std::int32_t* a, std::int32_t* b);
void GetHelpFileName(std::int16_t size, char* name);
void DoHelp(std::int16_t flag);

}  // extern "C"
