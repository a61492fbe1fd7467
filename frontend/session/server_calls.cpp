// The server call wrappers and the file operations over the transfer loops.
#include "frontend/session/server_calls.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_transfer.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend {

namespace {

// The libzolt32s data calls write up to 32,000 characters and a NUL.
constexpr std::size_t WrapperTextRoom = 32001;

// The text of a wrapper's buffer, or empty with the stub's result in the status.
std::string Answer(SrvResultCode result, std::int16_t& status, const std::vector<char>& buffer,
                   bool upper) {
    // A nonzero result of the call itself replaces the engine's status, so callers have one value
    // to test. Any nonzero status, positive or negative, gives an empty text.
    if (result != 0) status = static_cast<std::int16_t>(result);
    if (result != 0 || status != 0) return "";
    // strnlen stops at the buffer's end should the call have written no NUL.
    std::string text = Trim(std::string(buffer.data(), strnlen(buffer.data(), buffer.size())));
    return upper ? UpperCase(text) : text;
}

// One zero byte more than the size told to the call, so a text that fills the whole size still
// ends in a NUL.
std::vector<char> Buffer(std::size_t size) {
    return std::vector<char>(size + 1, '\0');
}

transfer_settings_type Settings(const ServerSession& session, bool text_mode) {
    transfer_settings_type settings;
    settings.text_mode = text_mode;
    settings.unix_engine = IsUnixServer(session);
    return settings;
}

// The contents are replaced, not added to. An empty file is a success with empty contents, so
// callers that need text must test for it themselves.
bool ReadClientFile(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A scratch file of this call alone in the user's private scratch folder: made empty and
// owner-only under a name no other run or user can take, removed when the holder goes. No
// path when the folder cannot be had.
class PrivateScratchFile {
  public:
    PrivateScratchFile(const std::string& stem, const std::string& suffix) {
        const std::string folder = TempDirectory();
        // The path stays empty on each early return, and the holder's user must test for that
        // before using it.
        if (folder.empty()) return;
        // Folder and stem are joined without a separator, so the folder's name must already end in
        // one. mkstemps wants the six X's directly before the suffix.
        std::string pattern = folder + stem + "XXXXXX" + suffix;
        // The call replaces the X's in the pattern itself, which is then the file's real name.
        const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
        if (fd < 0) return;
        ::close(fd);
        // Set only once the file exists, so the destructor never unlinks a name that this object
        // did not create.
        path_ = pattern;
    }
    ~PrivateScratchFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // A copy would unlink the same file a second time, and the first holder to go would take it
    // from the other.
    PrivateScratchFile(const PrivateScratchFile&) = delete;
    PrivateScratchFile& operator=(const PrivateScratchFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Hourglass for the length of a transfer.
class Hourglass {
  public:
    Hourglass() { ShowHourglass(); }
    // Tying the cursor to an object's life brings it back on every return from a transfer, failed
    // ones included.
    ~Hourglass() { ShowDefaultCursor(); }
};

}  // namespace

// The wrappers down to ServerStamp share this pattern: a zeroed buffer, a call told one byte less
// than the buffer holds, then Answer to join result and status and trim the text. The last
// argument of Answer chooses whether the text is raised to upper case.
std::string ServerAssign(ServerSession& s, const std::string& text, std::int16_t& status) {
    auto b = Buffer(4000);
    // Answer takes the status and the buffer by reference, so it sees what the call wrote whatever
    // the order in which the arguments are evaluated.
    return Answer(SrvAssign(&s.handle, text.c_str(), 4000, b.data(), &status), status, b, false);
}

std::string ServerDownload(ServerSession& s, const std::string& file, std::int16_t& status) {
    auto b = Buffer(20000);
    return Answer(SrvDownload(&s.handle, file.c_str(), 20000, b.data(), &status), status, b, false);
}

std::string ServerIndex(ServerSession& s, const std::string& command, std::int16_t& status) {
    auto b = Buffer(1000);
    return Answer(SrvIndex(&s.handle, command.c_str(), 1000, b.data(), &status), status, b, false);
}

std::string ServerOptions(ServerSession& s, const std::string& query, std::int16_t& status) {
    auto b = Buffer(2000);
    return Answer(SrvOptions(&s.handle, query.c_str(), 2000, b.data(), &status), status, b, false);
}

std::string ServerModel(ServerSession& s, const std::string& text, std::uint8_t flag,
                        std::int16_t& value, std::int16_t& status) {
    auto b = Buffer(4096);
    return Answer(SrvModel(&s.handle, text.c_str(), flag, 4096, b.data(), &value, &status), status,
                  b, false);
}

// The members come back in upper case, and as one text: SessionSendDataSource passes it on and
// RunSendData cuts it at the commas. The count is handed through untested.
std::string ServerEnumList(ServerSession& s, const std::string& list, std::int16_t& count,
                           std::int16_t& status) {
    auto b = Buffer(10000);
    return Answer(SrvEnumList(&s.handle, list.c_str(), 10000, b.data(), &count, &status), status, b,
                  true);
}

// ServerBank takes the first comma-separated field of this answer as the default bank, so the
// order of the items matters.
std::string ServerEnumItem(ServerSession& s, std::uint8_t kind, std::int16_t& count,
                           std::int16_t& first_is_user, std::int16_t& status) {
    auto b = Buffer(500);
    return Answer(SrvEnumItem(&s.handle, kind, 500, b.data(), &count, &first_is_user, &status),
                  status, b, true);
}

std::string ServerEnumBank(ServerSession& s, std::uint8_t kind, const std::string& bank,
                           const std::string& mask, std::int16_t& count, std::int16_t& status) {
    auto b = Buffer(10000);
    return Answer(
        SrvEnumBank(&s.handle, kind, bank.c_str(), mask.c_str(), 10000, b.data(), &count, &status),
        status, b, true);
}

std::string ServerLabel(ServerSession& s, std::int16_t kind, const std::string& name, int size,
                        std::int16_t& status) {
    // A size of zero or less asks for the usual 255. The upper bound keeps the room within 16
    // bits: 100000 becomes 65534, with a buffer of 65535.
    const auto room = static_cast<std::uint16_t>(size <= 0 ? 255 : std::min(size, 65534));
    auto b = Buffer(room);
    return Answer(SrvLabel(&s.handle, kind, name.c_str(), room, b.data(), &status), status, b,
                  false);
}

std::string ServerEqnHeader(ServerSession& s, const std::string& name, std::int32_t& long1,
                            std::int32_t& long2, std::int32_t& long3, std::int16_t* words,
                            std::int16_t& status) {
    auto b = Buffer(1000);
    // A caller that does not want the words passes null, and they land here and are dropped. A
    // caller's own array takes this one's place in the call and needs the same nine places.
    std::int16_t own[9] = {};
    return Answer(SrvEqnHeader(&s.handle, name.c_str(), 1000, b.data(), &long1, &long2, &long3,
                               words != nullptr ? words : own, &status),
                  status, b, false);
}

std::string ServerFrequency(ServerSession& s, std::int32_t frequency, std::int16_t& status) {
    auto b = Buffer(100);
    return Answer(SrvFrequency(&s.handle, frequency, 100, b.data(), &status), status, b, true);
}

std::string ServerPeriod(ServerSession& s, std::int32_t frequency, std::int32_t period,
                         std::int16_t first_day, std::int16_t& status) {
    auto b = Buffer(100);
    return Answer(SrvPeriod(&s.handle, frequency, period, first_day, 100, b.data(), &status),
                  status, b, true);
}

std::string ServerStamp(ServerSession& s, std::int32_t stamp, std::int16_t& status) {
    auto b = Buffer(300);
    return Answer(SrvStamp(&s.handle, stamp, 300, b.data(), &status), status, b, true);
}

// The session wrapper's calls report through the status alone.
std::string ServerMatrix(ServerSession& s, const std::string& name, const std::string& missing,
                         std::int16_t decimals, std::int16_t& rows, std::int16_t& columns,
                         std::int16_t& status) {
    // The call is not told how large the buffer is, so this must hold the longest text it can
    // write; a smaller one would be overrun.
    std::vector<char> b(WrapperTextRoom, '\0');
    // Answer is given 0 as the result, so the status is the only sign of failure. A nonzero value
    // left in it by the caller could make a good answer come back empty.
    status = 0;
    WQMatrixEx(&s.handle, &s.block, name.c_str(), missing.c_str(), decimals, &rows, &columns,
               &status, b.data());
    return Answer(0, status, b, false);
}

std::string ServerExport(ServerSession& s, const std::string& series, const std::string& missing,
                         std::int16_t decimals, std::int16_t flags, std::int32_t frequency,
                         std::int32_t first, std::int32_t last, std::int32_t& out_frequency,
                         std::int32_t& out_first, std::int32_t& out_last, std::int16_t& status) {
    // This call gets no size either, so the room must not be cut without knowing the longest
    // export.
    std::vector<char> b(64000, '\0');
    status = 0;
    WQExportEx(&s.handle, &s.block, series.c_str(), missing.c_str(), decimals, flags, frequency,
               first, last, &out_frequency, &out_first, &out_last, &status, b.data());
    return Answer(0, status, b, false);
}

std::string ServerCompute(ServerSession& s, const std::string& expression,
                          const std::string& missing, std::int16_t decimals, std::int32_t frequency,
                          std::int32_t first, std::int32_t last, std::int32_t& out_frequency,
                          std::int32_t& session_first, std::int32_t& session_last,
                          std::int16_t& first_index, std::int16_t& last_index, std::int16_t& count,
                          std::int16_t& status) {
    // As in ServerExport, the call is not told the room. The frequency, first and last passed by
    // value are the request; the references that follow them receive the answers.
    std::vector<char> b(64000, '\0');
    status = 0;
    WQComputeEx(&s.handle, &s.block, expression.c_str(), missing.c_str(), decimals, frequency,
                first, last, &out_frequency, &session_first, &session_last, &first_index,
                &last_index, &count, &status, b.data());
    return Answer(0, status, b, false);
}

std::int16_t ServerBank(ServerSession& s, const std::string& bank, std::int16_t& status) {
    std::string name = bank;
    // A blank name means the first item that ServerEnumItem lists for kind 0. That query has a
    // status of its own, because the caller's status reports on SrvBank alone.
    if (Trim(name).empty()) {
        std::int16_t count = 0;
        std::int16_t first_is_user = 0;
        std::int16_t item_status = 0;
        name = NthField(1, ServerEnumItem(s, 0, count, first_is_user, item_status), ',');
    }
    // The state stays -1 when the call writes nothing, so the caller can tell that from an answer
    // of 0.
    std::int16_t state = -1;
    status = static_cast<std::int16_t>(SrvBank(&s.handle, name.c_str(), &state));
    return state;
}

// Unlike the plain wrappers this one tells the user about a failure. An empty answer can mean a
// failed query or one without text, and the caller does not learn which.
std::string GetOptionSetting(ServerSession& s, const std::string& command_name) {
    std::int16_t status = 0;
    std::string text = ServerOptions(s, command_name, status);
    if (status != 0) {
        platform::ShowMessageBox("Could not get Option Settings for \"" + command_name +
                                     "\" command.   Default settings will be used.",
                                 s.message_title, platform::BoxOk | platform::BoxIconWarning);
        return "";
    }
    return text;
}

// Kind 2, name GDP and file dump41.tmp give "DUMP <RESPECT=NO> SERIES GDP dump41.tmp;". A kind not
// in the switch leaves out the type word. Name and file go in as they are, so a path that needs
// quotes must arrive with them.
std::string DumpCommand(int kind_code, const std::string& name, const std::string& file) {
    const char* word = " ";
    switch (kind_code) {
        case 2:
            word = " SERIES ";
            break;
        case 4:
            word = " MATRIX ";
            break;
        case 6:
            word = " MODEL ";
            break;
        case 8:
            word = " EQUATION ";
            break;
        case 12:
            word = " LIST ";
            break;
        case 14:
            word = " PROCEDURE ";
            break;
        case 16:
            word = " FUNCTION ";
            break;
        default:
            break;
    }
    return std::string("DUMP <RESPECT=NO>") + word + name + " " + file + ";";
}

// Gets an object's text by having the engine dump it into a file and reading that file back. An
// empty dump counts as a failure with status -1, so callers can go by the status alone.
std::string DumpObjectText(ServerSession& s, int kind_code, const std::string& name,
                           std::int16_t& status) {
    std::int16_t mode = 0;
    SrvResultCode result = 0;
    status = 0;
    if (s.windows_login) {
        // The engine shares this file system: it writes straight into a private file of ours.
        PrivateScratchFile scratch("dump", ".tmp");
        // Without a file the command would go out with no target, so it ends before the engine is
        // asked.
        if (scratch.path().empty()) {
            status = -1;
            return "";
        }
        // The scratch file lives until this block is left, so the engine's writing and the reading
        // below must both stay inside it.
        ExecuteLoop(s, DumpCommand(kind_code, name, QuotePathIfNeeded(scratch.path())), mode,
                    result);
        // The command can fail in two ways, in the call (result) or in the engine (mode). When
        // both are set the call's result becomes the status.
        if (result != 0 || mode != 0) {
            status = result != 0 ? static_cast<std::int16_t>(result) : mode;
            return "";
        }
        std::string contents;
        // An unreadable dump is treated like an empty one and ends with status -1.
        if (!ReadClientFile(scratch.path(), contents)) contents.clear();
        std::string text = Trim(contents);
        if (text.empty()) status = -1;
        return text;
    }
    // A remote engine writes in its own folder, under a name of this run; the file goes
    // once read.
    const std::string file = "dump" + std::to_string(::getpid()) + ".tmp";
    // A dump left by an earlier call must not pass for this object's when this one fails.
    DeleteServerFile(s, file);
    ExecuteLoop(s, DumpCommand(kind_code, name, file), mode, result);
    if (result != 0 || mode != 0) {
        status = result != 0 ? static_cast<std::int16_t>(result) : mode;
        // A failed command may still have left part of a file behind.
        DeleteServerFile(s, file);
        return "";
    }
    // ServerDownload asks for at most 20000 characters and sets the status that the caller gets.
    std::string text = Trim(ServerDownload(s, file, status));
    // Deleted before the text is judged, so the file goes whether or not the download worked.
    // DeleteServerFile keeps its own status and leaves the download's alone.
    DeleteServerFile(s, file);
    // A status the download has set is more telling than -1 and is kept.
    if (text.empty() && status == 0) status = -1;
    return text;
}

int UploadServerFile(ServerSession& s, const std::string& client_path,
                     const std::string& server_name, bool text_mode) {
    // The engine opens an existing file for writing without emptying it, so a shorter copy
    // would keep the old file's tail: the old file goes, but only once the client's data are
    // held here in full.
    std::string contents;
    if (!ReadClientFile(client_path, contents)) return TransferFailed;
    // Every CR goes, not just those before an LF: "a", CR, LF, "b" is sent as "a", LF, "b". With
    // text_mode false the bytes go unchanged.
    if (text_mode && IsUnixServer(s))
        contents.erase(std::remove(contents.begin(), contents.end(), '\r'), contents.end());
    // The answer is not tested, so a first upload, with nothing to erase, still goes on to the
    // write.
    DeleteServerFile(s, server_name);
    return WriteServerFile(&s.handle, server_name, contents);
}

int DownloadServerFile(ServerSession& s, const std::string& server_name,
                       const std::string& client_path, bool text_mode) {
    return DownloadFile(&s.handle, server_name, client_path, Settings(s, text_mode));
}

// Copies byte for byte, as text_mode is false; SendFileToServer lets its caller choose.
int CopyFileToServer(ServerSession& s, const std::string& client_path,
                     const std::string& server_name) {
    Hourglass hourglass;
    return UploadServerFile(s, client_path, server_name, false);
}

int CopyFileFromServer(ServerSession& s, const std::string& server_name,
                       const std::string& client_path) {
    Hourglass hourglass;
    return DownloadServerFile(s, server_name, client_path, false);
}

// Folds result and status into 0 or TransferFailed and shows no message. The callers here ignore
// the answer, since the file may well not exist.
int DeleteServerFile(ServerSession& s, const std::string& server_name) {
    std::int16_t status = 0;
    const SrvResultCode r = SrvFileErase(&s.handle, server_name.c_str(), &status);
    return r == 0 && status == 0 ? 0 : TransferFailed;
}

int ServerFileToClipboard(ServerSession& s, const std::string& server_name) {
    transfer_settings_type settings = Settings(s, true);
    std::string text;
    // The text is read in full before the clipboard is touched, so a failed transfer leaves the
    // user's clipboard as it was.
    if (ReadServerFile(&s.handle, server_name, text, settings) != 0) return TransferFailed;
    ui::TheClipboard().Clear();
    ui::TheClipboard().SetText(text);
    return 0;
}

int ClipboardToServerFile(ServerSession& s, const std::string& server_name) {
    std::string text = ui::TheClipboard().GetText();
    // An empty clipboard ends here without a message, and the server's file is kept.
    if (text.empty()) return TransferFailed;
    // Each TAB becomes one blank and is not widened to a tab stop, so the length stays the same.
    std::replace(text.begin(), text.end(), '\t', ' ');
    // Done before the length test, so the limit applies to the text that is really sent.
    if (IsUnixServer(s)) text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    // A text of exactly the limit still passes.
    if (text.size() > ClipboardPasteLimit) {
        ShowErrorMessage(s.message_title, "File Paste Error", "The clipboard text is too long.");
        return TransferFailed;
    }
    // The engine's file goes only once the new text is in hand.
    DeleteServerFile(s, server_name);
    return WriteServerFile(&s.handle, server_name, text);
}

// The name goes in as asked and comes back as the engine gives it, but only on success; after a
// failure the caller still has its own.
int ServerFileCheck(ServerSession& s, std::string& name, std::int16_t flag, std::uint8_t& found,
                    std::uint8_t& not_writable) {
    // One byte more than the 128 told to the call, zeroed, so a name that fills the room still
    // ends.
    std::vector<char> text(129, '\0');
    std::int16_t status = 0;
    const SrvResultCode r = SrvFileCheck(&s.handle, name.c_str(), flag, 128, text.data(), &found,
                                         &not_writable, &status);
    if (r != 0 || status != 0) return TransferFailed;
    name = std::string(text.data(), strnlen(text.data(), 128));
    return 0;
}

// The request is cut at "$": piece 2 is the client's path and piece 3 the server's name, which may
// be empty. The answer is the server name used, or "" for any failure.
std::string SendFileToServer(ServerSession& s, const std::string& request, bool text_mode) {
    const std::string client = NthPiece(request, 2, "$");
    std::string server = NthPiece(request, 3, "$");
    if (client.empty() || !FileExists(client)) return "";
    // Without a server name the file keeps its own, so a client path /home/x/a.txt is stored as
    // a.txt.
    if (server.empty()) server = FileNamePart(client);
    // Made after the checks, so a request that is refused at once never changes the cursor.
    Hourglass hourglass;
    return UploadServerFile(s, client, server, text_mode) == 0 ? server : "";
}

// Reads the request as SendFileToServer does, but answers with the client path. The client file
// need not exist, as it is the target here.
std::string FetchFileFromServer(ServerSession& s, const std::string& request, bool text_mode) {
    const std::string client = NthPiece(request, 2, "$");
    std::string server = NthPiece(request, 3, "$");
    if (client.empty()) return "";
    if (server.empty()) server = FileNamePart(client);
    Hourglass hourglass;
    // The download replaces the client file only once it is complete.
    return DownloadServerFile(s, server, client, text_mode) == 0 ? client : "";
}

}  // namespace quorin::frontend
