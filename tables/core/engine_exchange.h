// The tables program's exchanges with its engine: one command run to its end while the
// engine's requests are answered (prompts, print and workbook requests of tables, file
// requests, invoke requests), the same table requests arriving as DDE execute strings from the
// front end, and the file copies between this machine and the engine's. The link and
// everything that needs a window come through ports, so every reply runs headless in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tables/core/table_document.h"
#include "tables/core/table_grid.h"

namespace quorin::tables {

// The reply modes of one exchange step.
enum EngineReply : int {
    ReplyDone = 0,
    ReplyPrompt = 1,
    ReplyError = 2,
    ReplyGraph = 4,
    ReplyOutputFull = 6,
    ReplyDataFile = 100,
    ReplyPrintText = 101,
    ReplyPrintTable = 102,
    ReplyFileRequest = 103,
    ReplyPresent = 104,
    ReplyWorkbook = 105,
    ReplyWorkbookValues = 106,
    ReplyInvoke = 255,
    ReplyGraphAlt = 257,
};

inline constexpr int ExchangeAreaSize = 2048;
inline constexpr int ExchangeReplySize = 1024;
inline constexpr int FileChunk = 1024;
inline constexpr int CopyFailed = -99;
// The link status of an exchange that never reached the engine or failed on this side.
inline constexpr int ExchangeBusy = 16;
inline constexpr int ExchangeBroken = -1;

inline constexpr const char* LastCommandFile = "$LASTCMD.OUT";
inline constexpr const char* PrintDataScratch = "PRI.TMP";
inline constexpr const char* PrintTableScratch = "TBL.TMP";
inline constexpr const char* RetrieveTableScratch = "TEMP.TBL";
inline constexpr const char* RetrieveDataScratch = "TEMP.PRI";
inline constexpr const char* SaveSeriesScratch = "SAVETEMP.TBL";
inline constexpr const char* InvokeProgId = "QuorinExcel.Invoke";
inline constexpr const char* InvokeRefusal = "Resume Error 'Cannot invoke object';";

// The engine's side of the client link: one exchange step and the file requests. Each file
// call is true only when both the request and the engine's status came back 0.
class EngineLink {
  public:
    virtual ~EngineLink() = default;
    struct Step {
        int status = 0;  // the link's result; non-zero: the step did not go through
        int mode = 0;
        std::string output;  // cut at its first NUL
        std::string reply;   // cut at its first NUL
    };
    // Sends command (a NUL is added) with the output and reply areas of an exchange.
    virtual Step Execute(const std::string& command) = 0;
    virtual bool OpenFile(const std::string& name, bool forWriting, std::int32_t& id) = 0;
    // Up to maximum bytes; fewer means the end was reached.
    virtual bool ReadFile(std::int32_t id, int maximum, std::string& bytes) = 0;
    virtual bool WriteFile(std::int32_t id, std::string_view bytes) = 0;
    virtual bool CloseFile(std::int32_t id) = 0;
    virtual bool EraseFile(const std::string& name) = 0;
};

// What the exchange asks of the program's windows.
struct ExchangePort {
    std::function<void(const std::string& text)> InfoBox;
    std::function<void(const std::string& text)> ErrorBox;
    // The typed answer, nullopt on Cancel.
    std::function<std::optional<std::string>(const std::string& prompt, const std::string& title)>
        InputBox;
    // Prints a text file of this machine; 0 when printed.
    std::function<int(const std::string& path)> PrintFile;
    // Loads the table file into a new document, fills it from the data file and prints it.
    std::function<bool(const std::string& dataFile, const std::string& tableFile)> PrintTable;
    // The same table written into a worksheet of a workbook (plain: values only).
    std::function<bool(const std::string& dataFile, const std::string& tableFile,
                       const std::string& workbook, const std::string& sheet, int row, int column,
                       bool plain)>
        TableToExcel;
    // A print (kind 2) or workbook (kind 1) request and whether it succeeded.
    std::function<void(const std::string& request, int kind, bool ok)> RecordBatchTransfer;
    // The invoke object's answer to an invoke request; nullopt when it cannot be had.
    std::function<std::optional<std::string>(const std::string& request)> Invoke;
    std::function<void()> BringToFront;
};

struct ExchangeSettings {
    bool SharesFiles = true;
    bool LfEngine = false;
    std::string Scratch;  // the program's owner-only scratch folder, ending with "/"
};

struct ExchangeOutcome {
    std::string Reply;  // the reply text of the last table reply (100 to 106), or empty
    int Mode = 0;
    int Status = 0;
    bool Succeeded() const { return Mode == 0 && Status == 0; }
};

class EngineExchange {
  public:
    EngineExchange(EngineLink& link, ExchangeSettings settings, ExchangePort port);

    // Runs command to its end. sendable: files of this machine that this command itself named
    // and that the engine may therefore ask for (reply 103); any other request is refused.
    ExchangeOutcome ExecuteEngineCommand(const std::string& command,
                                         const std::set<std::string>& sendable = {});
    // A DDE execute string of the table requests; false refuses it.
    bool RunTablesDdeCommand(const std::string& request);
    bool Busy() const { return busy_; }

    bool PrintServerTextFile(const std::string& arguments);
    bool PrintServerTable(const std::string& arguments);
    bool SendServerTableToExcel(bool plain, const std::string& arguments);

    int CopyFileFromServer(const std::string& engineName, const std::string& localPath,
                           bool convert);
    int FetchServerFile(const std::string& engineName, const std::string& localPath) {
        return CopyFileFromServer(engineName, localPath, false);
    }
    int CopyFileToServer(const std::string& localPath, const std::string& engineName, bool convert);
    int SendFileToEngine(const std::string& localPath, const std::string& engineName) {
        return CopyFileToServer(localPath, engineName, false);
    }
    int RemoveServerFile(const std::string& engineName);

    const ExchangeSettings& settings() const { return settings_; }
    std::string ScratchPath(const std::string& name) const { return settings_.Scratch + name; }

  private:
    // The data and table files of a request as files of this machine; false when they could
    // not be fetched. The engine's copies are deleted only after both arrived whole.
    bool LocalTableFiles(const std::string& dataFile, const std::string& tableFile,
                         std::string& localData, std::string& localTable);
    std::string AnswerFileRequest(const std::string& reply, const std::set<std::string>& sendable);

    EngineLink& link_;
    ExchangeSettings settings_;
    ExchangePort port_;
    bool busy_ = false;
};

// The outcome of the print (kind 2) and workbook (kind 1) requests of one batch run: the
// names of the request's table (field 1 of a print, field 3 of a workbook request; lower
// case, without folders and extension) that were loaded or failed.
inline constexpr int BatchExcel = 1;
inline constexpr int BatchPrint = 2;
struct BatchTransfers {
    std::vector<std::string> ExcelLoaded, ExcelFailed, PrintLoaded, PrintFailed;
    void Record(const std::string& request, int kind, bool ok);
    void Clear() { *this = {}; }
};
std::string BatchTransferName(const std::string& request, int kind);

// The engine's output of the last command as the Obey dialog shows it: lines ended by CR LF,
// at most 99; a 100th line becomes "See " + path. Empty when the file cannot be read.
std::string LastOutputText(const std::string& path);

// ---- the text routines the program's parts share (positions and fields 1-based)

// The n-th field of text split at separator; empty for n below 1 or past the last field.
std::string SplitField(std::string_view text, int n, std::string_view separator);
std::string SplitField(std::string_view text, int n, char separator);
// Occurrences of the separator + 1 (an empty text counts 1).
int CountSplitFields(std::string_view text, std::string_view separator);
std::string TextBeforeNul(std::string_view text);
// Every occurrence replaced, scanning on after each inserted replacement.
std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement);
bool LocalFileExists(const std::string& path);
// Both "/" and "\" separate folders here: the text up to and including the later of the first
// ":" and the last separator; empty when there is neither.
std::string PathFolder(std::string_view path);
std::string PathFolderOrTemp(std::string_view path, const std::string& scratch);
// The text after the first ":" and then after the last separator.
std::string PathFileName(std::string_view path);
// An engine prompt as it is shown: "\" a line break, "~\" a backslash.
std::string PromptText(std::string_view reply);

// Empties the data cells whose text holds the style's opening mark and, after it, its closing
// mark (1 "[]", 2 "{}", 3 "<>", 4 "||"); other styles do nothing.
void ClearBracketedCells(TableDocument& doc, int style);

// Puts TAB-separated text into grid rows 2 to 121 and columns 2 to 51 from the first data
// cell: each TAB moves one column on, each line end (CR LF, LF or CR) one row down; what lies
// beyond the block is dropped.
void PasteTextIntoData(std::string_view text, GridCells& grid);
// The engine's data file of this machine into the grid's data area, after the texts the engine
// produced for code cells before are emptied; false when it cannot be read (nothing cleared).
bool ImportTextFile(const std::string& path, TableDocument& doc, GridCells& grid);

// Opens a file of this machine for writing from its start, never through a symbolic link:
// the descriptor, or -1.
int OpenScratchForWriting(const std::string& path);

}  // namespace quorin::tables
