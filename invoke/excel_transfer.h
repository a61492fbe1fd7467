// The Excel export and import objects (ProgIDs QuorinClient.Export and QuorinClient.Import) and
// the helper both hand themselves to, MExcel: it finds the running spreadsheet host or starts
// one (late bound, ProgID Excel.Application), opens or creates the request's workbook, selects
// or adds the sheet, moves series between the engine session and the cells one cell at a time,
// saves the workbook in the kind its extension names and closes it after a command-mode run.
// No failure leaves an object: each becomes the text of the answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace quorin::invoke {

inline constexpr const char* kExportProgId = "QuorinClient.Export";
inline constexpr const char* kImportProgId = "QuorinClient.Import";
inline constexpr const char* kExcelProgId = "Excel.Application";
inline constexpr const char* kExportForm = "frmExport";
inline constexpr const char* kImportForm = "frmImport";

// The period limits of a sheet: periods across columns, periods down rows.
inline constexpr int kExcelMaxColumns = 256;
inline constexpr int kExcelMaxRows = 16384;

// The file-format number SaveAs is given for a workbook of this name.
int ExcelFileFormat(const std::string& file);
// False for CSV, DIF and TXT names: their dates are written as text.
bool KeepsDateCells(const std::string& file);

// The settings of an export request.
struct Export {
    std::int32_t Hsrv = 0;
    std::string QuorinSeries;
    bool QuorinCommand = true;
    std::int16_t QuorinDecimals = 2;
    std::string ExcelFile;
    std::string ExcelSheet = "Sheet1";
    std::int16_t ExcelRow = 1;
    std::int16_t ExcelCol = 1;
    bool ExcelData = true;
    bool ExcelNames = true;
    bool ExcelDates = true;
    bool ExcelLabels = true;
    bool ExcelFormat = true;
    bool ExcelAcross = true;
    bool ExcelDisplay = false;
    bool ResumeFlag = true;
    std::string ResumeText;

    void Reset() {
        const std::int32_t session = Hsrv;
        *this = Export();
        Hsrv = session;
    }
};

// The settings of an import request.
struct Import {
    std::int32_t Hsrv = 0;
    std::string QuorinSeries;
    bool QuorinCommand = true;
    std::int16_t QuorinModify = 2;
    std::string ExcelFile;
    std::string ExcelSheet = "Sheet1";
    std::int16_t ExcelRow = 2;
    std::int16_t ExcelCol = 2;
    bool ExcelLabels = false;
    bool ExcelAcross = true;
    bool ExcelDisplay = false;
    bool ResumeFlag = true;
    std::string ResumeText;
    // The names read from the sheet, one a series, when QuorinSeries gave their count: a name
    // that holds a comma stays one name.
    std::vector<std::string> sheet_names;

    void Reset() {
        const std::int32_t session = Hsrv;
        *this = Import();
        Hsrv = session;
    }
};

// One request's session with the spreadsheet host.
class MExcel {
  public:
    com::DispatchPtr ExcelApp;
    std::string ExcelErr;
    std::string ExcelMsg;

    bool ExcelExport(Export& request);
    bool ExcelImport(Import& request);
    void CloseExcel();

    bool StartExcel(bool display);
    bool OpenWorkbook(const std::string& file);
    bool AddWorkbook();
    int FindOpenWorkbook(const std::string& file);
    bool SelectSheet(const std::string& sheet);
    int FindSheet(const std::string& sheet);
    bool AddSheet(const std::string& sheet);
    bool IsMultiSheetFormat();
    int ExcelPeriodCount(std::int32_t hsrv, bool across);
    bool SaveWorkbook(const std::string& file);
    bool CloseWorkbook(const std::string& file);
    void AppendExcelMessage(const std::string& text);

  private:
    com::CallResult ActiveSheet();
    bool SetCell(int row, int col, com::Variant value);
    com::Variant GetCell(int row, int col);
    bool WriteSeriesData(Export& e, int T, int N, int d, int n);
    bool WriteSeriesDates(Export& e, int T, int n);
    bool WriteSeriesLabels(Export& e, int T, int N, int d, int n);
    bool WriteSeriesNames(Export& e, int N, int d);
    bool WriteCornerTitles(Export& e, int T, int n);
    bool ReadNamesFromSheet(Import& i);
    bool ImportSeriesData(Import& i);
    com::DispatchPtr sheet_;  // the active sheet of the run, fetched again after each change
    com::Variant not_available_;
};

// The answer: "Resume" or "Resume Error", the text in apostrophes (its own apostrophes as
// blanks) when there is one, and ";".
std::string ResumeAnswer(bool flag, const std::string& text);

// The objects' answers to a request, with the dialogs shown when the request asks.
std::string ExportDoObject(Export& request, const std::string& text);
std::string ImportDoObject(Import& request, const std::string& text);

// The dialogs: true for OK, with the request filled from the form.
bool ShowExportDialog(Export& request);
bool ShowImportDialog(Import& request);

com::DispatchPtr MakeExportObject();
com::DispatchPtr MakeImportObject();

}  // namespace quorin::invoke
