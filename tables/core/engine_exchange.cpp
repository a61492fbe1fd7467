// The engine exchange of the tables program, its table requests and its file copies.
#include "tables/core/engine_exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <utility>

#include "tables/core/table_text.h"

namespace quorin::tables {
namespace {

// Only the space character counts as blank; tabs and line ends stay. "  ab " has first 2 and last
// 3, so two characters are kept. A text of spaces alone gives an empty one.
std::string TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// The number a text starts with, as an integer (no number: 0).
int LeadingNumber(const std::string& text) {
    // " 12abc" gives 12, since strtod stops at the first character that does not fit. Infinity,
    // NaN and magnitudes above 32767 give 0, which also keeps the cast to int in range. Halves
    // follow the current rounding mode, by default to the even neighbour: 2.5 becomes 2 and 3.5
    // becomes 4.
    const std::string trimmed = TrimBlanks(text);
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    if (end == trimmed.c_str() || !std::isfinite(value) || std::fabs(value) > 32767.0) return 0;
    return static_cast<int>(std::nearbyint(value));
}

// Owns one descriptor and closes it on every way out of a scope. A negative number means none is
// held, so a failed open can be stored and then tested with get(). Copying is off because two
// owners would close the same number twice.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool Close() {
        // The member becomes -1 before the close, so the destructor will not close a number that
        // may belong to another file by then. With nothing held the result is true.
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may accept only part of the bytes, so the rest is offered again until none is
        // left. On failure the part already written stays in the file.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

// ---- text routines

std::string SplitField(std::string_view text, int n, std::string_view separator) {
    if (n < 1) return {};
    // An empty separator would be found at every position without moving on, so the whole text
    // counts as field 1.
    if (separator.empty()) return n == 1 ? std::string(text) : std::string();
    std::size_t start = 0;
    for (int field = 1;; ++field) {
        const std::size_t at = text.find(separator, start);
        // The field is returned before the test for a missing separator, because the last field
        // has none after it. In "a,b,,c" field 3 is empty, field 4 is "c", and field 5 ends the
        // scan with an empty result.
        if (field == n)
            return std::string(
                text.substr(start, at == std::string_view::npos ? text.npos : at - start));
        if (at == std::string_view::npos) return {};
        start = at + separator.size();
    }
}

std::string SplitField(std::string_view text, int n, char separator) {
    // The view covers the one parameter character, so no terminator is needed and NUL itself can
    // separate. The result owns its text and does not depend on that view.
    return SplitField(text, n, std::string_view(&separator, 1));
}

int CountSplitFields(std::string_view text, std::string_view separator) {
    if (separator.empty()) return 1;
    int count = 1;
    // Matches do not overlap, which keeps the count in step with SplitField: "aaa" split at "aa"
    // counts 2, an empty field and "a".
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, at + separator.size()))
        ++count;
    return count;
}

std::string TextBeforeNul(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

std::string ReplaceText(std::string_view text, std::string_view find,
                        std::string_view replacement) {
    // An empty search text would match without advancing start, and the loop below would never
    // end.
    if (find.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(find); at != std::string_view::npos;
         at = text.find(find, start)) {
        out.append(text.substr(start, at - start)).append(replacement);
        // The scan resumes in the source text behind the match, so inserted text is not searched.
        // That is why "\n" can be replaced by "\r\n" without running forever.
        start = at + find.size();
    }
    out.append(text.substr(start));
    return out;
}

bool LocalFileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts; folders and devices do not.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string PathFolder(std::string_view path) {
    const std::size_t colon = path.find(':');
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (IsSeparator(path[i])) last = i;
    std::size_t end = std::string_view::npos;
    if (colon != std::string_view::npos) end = colon;
    // The later of the two positions wins: "C:\a\b.txt" gives "C:\a\", "C:b.txt" gives "C:", and
    // "a/b:c" gives "a/b:". PathFileName cuts at the same place, so folder plus name is the path
    // again.
    if (last != std::string_view::npos && (end == std::string_view::npos || last > end)) end = last;
    return end == std::string_view::npos ? std::string() : std::string(path.substr(0, end + 1));
}

std::string PathFolderOrTemp(std::string_view path, const std::string& scratch) {
    std::string folder = PathFolder(path);
    // A bare file name has no folder and gets scratch exactly as passed. Callers append the name
    // directly, so scratch must end with its separator.
    return TrimBlanks(folder).empty() ? scratch : folder;
}

std::string PathFileName(std::string_view path) {
    if (const std::size_t colon = path.find(':'); colon != std::string_view::npos)
        path.remove_prefix(colon + 1);
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) return std::string(path.substr(i));
    return std::string(path);
}

std::string PromptText(std::string_view reply) {
    // The order matters. "A\B~\C" first turns both backslashes into line breaks, then "~" with its
    // break goes back to a backslash: A, a line break, "B\C". The other way round, the restored
    // backslash would become a break too.
    return ReplaceText(ReplaceText(reply, "\\", "\r\n"), "~\r\n", "\\");
}

int OpenScratchForWriting(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The mode
    // 0600 applies only to a file created here; an existing one is emptied and keeps its
    // permissions. O_CLOEXEC keeps the descriptor out of programs started later.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// ---- batch runs

std::string BatchTransferName(const std::string& request, int kind) {
    std::string name = PathFileName(SplitField(request, kind == BatchExcel ? 3 : 1, '\t'));
    // Everything from the first point goes: "q1.2024.xls" is listed as "q1".
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) name.erase(dot);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return TrimBlanks(name);
}

void BatchTransfers::Record(const std::string& request, int kind, bool ok) {
    // A kind other than BatchExcel is filed as a print. Names are appended without a check, so a
    // table transferred twice appears twice.
    auto& list =
        kind == BatchExcel ? (ok ? ExcelLoaded : ExcelFailed) : (ok ? PrintLoaded : PrintFailed);
    list.push_back(BatchTransferName(request, kind));
}

std::string LastOutputText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::string line;
    for (int n = 1; in && std::getline(in, line); ++n) {
        // getline removes the LF only, so a CR before it is dropped here; otherwise the line would
        // end in CR CR LF. A last line without a line end still gets one.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (n == 100) {
            text += "See " + path;
            break;
        }
        text += line + "\r\n";
    }
    return text;
}

// ---- cells

void ClearBracketedCells(TableDocument& doc, int style) {
    static constexpr std::pair<char, char> Marks[] = {
        {'[', ']'}, {'{', '}'}, {'<', '>'}, {'|', '|'}};
    if (style < 1 || style > 4) return;
    const auto [open, close] = Marks[style - 1];
    for (int row = 1; row <= MaxTableRows; ++row) {
        for (int column = 1; column <= MaxTableColumns; ++column) {
            TableCell& cell = doc.Cell(row, column);
            const std::size_t at = cell.Text.find(open);
            // The closing mark is searched from behind the opening one. For style 4, where both
            // are "|", this demands two bars: "a|b" stays and "|b|" is emptied. ">x<" stays under
            // style 3.
            if (at == std::string::npos || cell.Text.find(close, at + 1) == std::string::npos)
                continue;
            cell.Text.clear();
            cell.TextEntered = false;
        }
    }
}

void PasteTextIntoData(std::string_view text, GridCells& grid) {
    // The block starts at row 2 and column 2, so the first row and column of the grid keep their
    // contents.
    PasteTextIntoBlock(text, grid, TextBlock{2, GridRows, 2, GridColumns});
}

bool ImportTextFile(const std::string& path, TableDocument& doc, GridCells& grid) {
    // What the engine produced for code cells before goes once the new data is in hand.
    return ImportTextFile(path, grid, std::nullopt, false,
                          [&doc, &grid] { ClearProducedTexts(doc, grid); })
        .ok;
}

// ---- the exchange

EngineExchange::EngineExchange(EngineLink& link, ExchangeSettings settings, ExchangePort port)
    : link_(link), settings_(std::move(settings)), port_(std::move(port)) {}

// Each turn of the loop sends next, and the reply mode decides what the following turn sends or
// whether the loop ends. It ends on mode 0, an engine error, an unknown mode, a non-zero link
// status or an exception. Mode and Status describe the last step, while Reply keeps the last table
// reply because other modes leave it alone.
ExchangeOutcome EngineExchange::ExecuteEngineCommand(const std::string& command,
                                                     const std::set<std::string>& sendable) {
    ExchangeOutcome outcome;
    // A second exchange on the same session would interleave with the one outstanding.
    if (busy_) {
        outcome.Status = ExchangeBusy;
        return outcome;
    }
    busy_ = true;
    // Clears the flag on every exit, including an exception thrown by a message box. Without it
    // the object would refuse all later commands.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{busy_};

    // Tabs and line ends in the command become spaces one for one, so its length is unchanged.
    // Answers sent in later steps are passed on as they are.
    std::string next = command;
    for (char& c : next)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';

    // Without the scratch folder there is no log, rather than one in the current folder.
    FileDescriptor log(
        settings_.Scratch.empty() ? -1 : OpenScratchForWriting(ScratchPath(LastCommandFile)));
    bool graphShown = false;
    for (;;) {
        EngineLink::Step step;
        try {
            step = link_.Execute(next);
            // The log gets the output of each step, with a line end even when it is empty. The
            // write result is ignored so that a full disk does not stop the command.
            if (log.get() >= 0) WriteAll(log.get(), TextBeforeNul(step.output) + "\r\n");
        } catch (const std::exception&) {
            // When Execute throws, step keeps its default mode 0, the same as a finished command.
            // Only this status keeps Succeeded() from returning true.
            step.status = ExchangeBroken;
        }
        outcome.Status = step.status;
        outcome.Mode = step.mode;
        if (step.status != 0) {
            port_.InfoBox("Critical Communications Error");
            break;
        }
        const std::string reply = TextBeforeNul(step.reply);
        // An empty text is the answer to modes that have nothing to send, so the previous command
        // must not remain here and be sent again.
        next.clear();
        // A break inside the switch leaves only the switch, so this flag carries the decision to
        // stop out to the loop.
        bool goesOn = true;
        try {
            switch (step.mode) {
                case ReplyDone:
                    goesOn = false;
                    break;
                case ReplyPrompt: {
                    std::optional<std::string> typed =
                        port_.InputBox(PromptText(reply), "Enter Value");
                    // Cancel and an empty answer look the same to the engine: both send an empty
                    // text.
                    next = typed.value_or("");
                    break;
                }
                case ReplyError: {
                    const std::string text = TrimBlanks(TextBeforeNul(step.output));
                    port_.InfoBox(text.empty() ? "Execution Error" : text);
                    goesOn = false;
                    break;
                }
                case ReplyGraph:
                case ReplyGraphAlt:
                    // An engine may send several graph replies during one command; the message is
                    // shown for the first one only, and the exchange continues.
                    if (!graphShown) port_.InfoBox("Cannot Execute Server Graph");
                    graphShown = true;
                    break;
                case ReplyOutputFull:
                    break;
                case ReplyDataFile:
                    outcome.Reply = reply;
                    break;
                case ReplyPrintText:
                    outcome.Reply = reply;
                    // The print runs while the arguments are evaluated, so its result is known
                    // when the transfer is recorded. A failed print is recorded but does not end
                    // the exchange.
                    port_.RecordBatchTransfer(reply, 2, PrintServerTextFile(reply));
                    break;
                case ReplyPrintTable:
                    outcome.Reply = reply;
                    port_.RecordBatchTransfer(reply, 2, PrintServerTable(reply));
                    break;
                case ReplyFileRequest:
                    next = AnswerFileRequest(reply, sendable);
                    break;
                case ReplyPresent:
                    outcome.Reply = reply;
                    // This mode is answered with the single byte 1, not with the empty text.
                    next = std::string(1, '\x01');
                    break;
                case ReplyWorkbook:
                case ReplyWorkbookValues:
                    outcome.Reply = reply;
                    port_.RecordBatchTransfer(
                        reply, 1, SendServerTableToExcel(step.mode == ReplyWorkbookValues, reply));
                    break;
                case ReplyInvoke: {
                    // Invoke may be left unset in the port. An unset function and an answer of
                    // nullopt both send the refusal text, so the engine gets a reply either way.
                    std::optional<std::string> answer =
                        port_.Invoke ? port_.Invoke(reply) : std::nullopt;
                    next = answer.value_or(InvokeRefusal);
                    break;
                }
                default:
                    port_.InfoBox("Possible Server Crash");
                    goesOn = false;
                    break;
            }
        } catch (const std::exception&) {
            // A step that failed on this side must not pass for a finished command.
            outcome.Status = ExchangeBroken;
            port_.InfoBox("Critical Communications Error");
            break;
        }
        if (!goesOn) break;
    }
    log.Close();
    if (port_.BringToFront) port_.BringToFront();
    return outcome;
}

std::string EngineExchange::AnswerFileRequest(const std::string& reply,
                                              const std::set<std::string>& sendable) {
    // With scratch "/tmp/q/" the request "data.prn" becomes "/tmp/q/data.prn", and exactly that
    // text must be in sendable; another spelling of the same path is refused. The engine receives
    // the file under its bare name. The returned text is empty in every case, so a failure is
    // reported only on this side.
    const std::string local = PathFolderOrTemp(reply, settings_.Scratch) + PathFileName(reply);
    // The engine may only have back what this command itself handed it.
    if (sendable.count(local) == 0) {
        port_.InfoBox("Error Copying File to Server");
        return {};
    }
    if (!LocalFileExists(local)) return {};
    if (SendFileToEngine(local, PathFileName(reply)) != 0)
        port_.InfoBox("Error Copying File to Server");
    return {};
}

bool EngineExchange::RunTablesDdeCommand(const std::string& request) {
    // A request can arrive while a command waits in a message box. It is refused because both
    // would use the same link and the same scratch files.
    if (busy_) return false;
    try {
        // Only the first comma splits, so "101,a,b.prn" has code "101" and arguments "a,b.prn".
        // The codes are the numbers of the matching reply modes; 104 is accepted without any work.
        const std::size_t comma = request.find(',');
        if (comma == std::string::npos) return false;
        const std::string code = TrimBlanks(request.substr(0, comma));
        const std::string arguments = TrimBlanks(request.substr(comma + 1));
        if (code.empty() || arguments.empty()) return false;
        busy_ = true;
        struct Release {
            bool& flag;
            ~Release() { flag = false; }
        } release{busy_};
        if (code == "101") return PrintServerTextFile(arguments);
        if (code == "102") return PrintServerTable(arguments);
        if (code == "104") return true;
        if (code == "105") return SendServerTableToExcel(false, arguments);
        if (code == "106") return SendServerTableToExcel(true, arguments);
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool EngineExchange::PrintServerTextFile(const std::string& arguments) {
    try {
        std::string file = SplitField(arguments, 1, '\t');
        if (!settings_.SharesFiles) {
            if (settings_.Scratch.empty()) return false;
            // Removing the old file first also removes a symbolic link of that name, which the
            // open for writing would refuse. It also means a failed copy cannot leave an earlier
            // text to be printed.
            const std::string local = ScratchPath(PrintDataScratch);
            ::unlink(local.c_str());
            if (CopyFileFromServer(file, local, true) != 0) return false;
            // The engine's file is deleted only after a complete copy, and before printing. The
            // result is ignored, so a file left behind there does not fail the print. Shared files
            // are printed in place and kept.
            RemoveServerFile(file);
            file = local;
        }
        const std::string name = TrimBlanks(file);
        const int printed = port_.PrintFile(name);
        if (printed != 0) port_.InfoBox("Print failed for " + name);
        return printed == 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool EngineExchange::LocalTableFiles(const std::string& dataFile, const std::string& tableFile,
                                     std::string& localData, std::string& localTable) {
    localData = dataFile;
    localTable = tableFile;
    if (settings_.SharesFiles) return true;
    if (settings_.Scratch.empty()) return false;
    localData = ScratchPath(PrintDataScratch);
    localTable = ScratchPath(PrintTableScratch);
    ::unlink(localData.c_str());
    ::unlink(localTable.c_str());
    // A failed first copy skips the second, and both engine files then stay where they are. The
    // copies are made without line end conversion, unlike the text file of a print.
    if (FetchServerFile(dataFile, localData) != 0 || FetchServerFile(tableFile, localTable) != 0)
        return false;
    RemoveServerFile(dataFile);
    RemoveServerFile(tableFile);
    return true;
}

bool EngineExchange::PrintServerTable(const std::string& arguments) {
    try {
        std::string data, table;
        if (!LocalTableFiles(SplitField(arguments, 1, '\t'), SplitField(arguments, 2, '\t'), data,
                             table))
            return false;
        return port_.PrintTable(data, table);
    } catch (const std::exception&) {
        return false;
    }
}

bool EngineExchange::SendServerTableToExcel(bool plain, const std::string& arguments) {
    try {
        const std::string dataFile = SplitField(arguments, 1, '\t');
        std::string workbook = SplitField(arguments, 3, '\t');
        // A bare workbook name goes into the folder of the data file as the engine named it:
        // "/srv/out/q1.prn" with "q1.xls" gives "/srv/out/q1.xls". It must use dataFile, since
        // data may point to the scratch folder.
        if (PathFolder(workbook).empty()) workbook = PathFolder(dataFile) + workbook;
        const int row = LeadingNumber(SplitField(arguments, 5, '\t'));
        const int column = LeadingNumber(SplitField(arguments, 6, '\t'));
        std::string data, table;
        if (!LocalTableFiles(dataFile, SplitField(arguments, 2, '\t'), data, table)) return false;
        return port_.TableToExcel(data, table, workbook, SplitField(arguments, 4, '\t'), row,
                                  column, plain);
    } catch (const std::exception&) {
        return false;
    }
}

// ---- file copies

int EngineExchange::CopyFileFromServer(const std::string& engineName, const std::string& localPath,
                                       bool convert) {
    std::int32_t id = 0;
    // The engine's file is opened first, so a name it does not have leaves an existing local file
    // untouched.
    if (!link_.OpenFile(engineName, false, id)) return CopyFailed;
    FileDescriptor local(OpenScratchForWriting(localPath));
    if (local.get() < 0) {
        link_.CloseFile(id);
        port_.ErrorBox("File Copy Error");
        return CopyFailed;
    }
    for (;;) {
        std::string bytes;
        if (!link_.ReadFile(id, FileChunk, bytes)) {
            local.Close();
            link_.CloseFile(id);
            return CopyFailed;
        }
        // The end is judged before conversion, which lengthens the text: a last piece of 1000
        // bytes with 30 line feeds grows to 1030 and would look like a full one. A file of exactly
        // 2048 bytes needs a third, empty read to end.
        const bool last = bytes.size() < static_cast<std::size_t>(FileChunk);
        if (convert && settings_.LfEngine) bytes = ReplaceText(bytes, "\n", "\r\n");
        if (!WriteAll(local.get(), bytes)) {
            link_.CloseFile(id);
            port_.ErrorBox("File Copy Error");
            return CopyFailed;
        }
        if (last) break;
    }
    // Both closes run before the results are combined; joined in one expression, a failed local
    // close would skip the engine's. A local close can still report a write error, so it counts
    // towards success.
    const bool closedHere = local.Close();
    const bool closedThere = link_.CloseFile(id);
    return closedHere && closedThere ? 0 : CopyFailed;
}

int EngineExchange::CopyFileToServer(const std::string& localPath, const std::string& engineName,
                                     bool convert) {
    std::int32_t id = 0;
    if (!link_.OpenFile(engineName, true, id)) return CopyFailed;
    FileDescriptor local(::open(localPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (local.get() < 0) {
        link_.CloseFile(id);
        port_.ErrorBox("File Copy Error");
        return CopyFailed;
    }
    std::string block(FileChunk, '\0');
    for (;;) {
        std::size_t filled = 0;
        // read may return less than asked before the end, so the block is filled up first. A short
        // block therefore means the end of the file.
        while (filled < block.size()) {
            const ssize_t n = ::read(local.get(), block.data() + filled, block.size() - filled);
            if (n < 0) {
                link_.CloseFile(id);
                port_.ErrorBox("File Copy Error");
                return CopyFailed;
            }
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        if (filled == 0) break;
        std::string bytes = block.substr(0, filled);
        // Every CR is removed, not just those before an LF. As it is a single byte, a CR LF pair
        // divided between two blocks converts correctly.
        if (convert && settings_.LfEngine) bytes = ReplaceText(bytes, "\r", "");
        if (!link_.WriteFile(id, bytes)) {
            link_.CloseFile(id);
            return CopyFailed;
        }
        // The test uses filled, not the size of bytes, because conversion may have shortened a
        // full block.
        if (filled < block.size()) break;
    }
    const bool closedHere = local.Close();
    const bool closedThere = link_.CloseFile(id);
    return closedHere && closedThere ? 0 : CopyFailed;
}

int EngineExchange::RemoveServerFile(const std::string& engineName) {
    try {
        // An exception from the link becomes CopyFailed, so a delete that throws does not turn a
        // request whose files have already arrived into a failure.
        return link_.EraseFile(engineName) ? 0 : CopyFailed;
    } catch (const std::exception&) {
        return CopyFailed;
    }
}

}  // namespace quorin::tables
