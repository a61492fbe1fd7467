// The data-source library behind database banks: libcorvane.so, loaded when the first
// database bank is opened (or a test's fake routines in its place), the message buffer every
// call passes, and how the driver's lines and a failed call's rc line are shown. What the
// calls do belongs to the other database_link units.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "banks/open_banks.h"
#include "dbdrivers/cvn_api.h"

namespace quorin {

// Every call passes a message buffer of this size.
inline constexpr int DatabaseMessageSize = 5000;

// The routines of the data-source library, looked up once. Tests put a fake in their place.
struct cvn_routines {
    decltype(&CvnConnect) connect = nullptr;
    decltype(&CvnDisconnect) disconnect = nullptr;
    decltype(&CvnQConnection) describe = nullptr;
    decltype(&CvnResetConnection) reset = nullptr;
    decltype(&CvnGetWriteable) writeable = nullptr;
    decltype(&CvnFindObject) find = nullptr;
    decltype(&CvnNextSeriesHeader) next_series = nullptr;
    decltype(&CvnNextObjectHeader) next_object = nullptr;
    decltype(&CvnGetSeriesObs) read_values = nullptr;
    decltype(&CvnPutNewSeries) put_new_series = nullptr;
    decltype(&CvnModifySeries) modify_series = nullptr;
    decltype(&CvnDeleteObject) delete_object = nullptr;
    decltype(&CvnRenameObject) rename_object = nullptr;
    decltype(&CvnRenameVersion) rename_version = nullptr;
    decltype(&CvnPutStructure) put_structure = nullptr;
    decltype(&CvnGetStructureFields2) read_structure = nullptr;
    decltype(&CvnPutDocument) put_document = nullptr;
    decltype(&CvnGetDocumentStrings2) read_document = nullptr;
    decltype(&CvnPutList) put_list = nullptr;
    decltype(&CvnGetListContents) read_list = nullptr;
    decltype(&CvnPutMatrix) put_matrix = nullptr;
    decltype(&CvnGetMatrixCells) read_matrix = nullptr;
    decltype(&CvnGetVersionList) version_list = nullptr;
    decltype(&CvnSqlExec) sql_exec = nullptr;
    decltype(&CvnSqlGetRow) sql_row = nullptr;
    decltype(&CvnGetStaticData) static_data = nullptr;
    decltype(&CvnGetStaticDataDated) static_data_dated = nullptr;
    // The transaction steps; nullptr when the library has none (each call is then a
    // transaction of its own).
    decltype(&CvnBeginTransaction) begin_transaction = nullptr;
    decltype(&CvnCommitTransaction) commit_transaction = nullptr;
};
// Tests only: these routines instead of the library's (nullptr: the library again).
void SetDatabaseRoutinesForTest(const cvn_routines* routines);

// Shows the driver's message text: " ** " lines when result is non-zero, else notices.
void ShowDatabaseMessage(std::int32_t result, const char* messages);
// The lines ShowDatabaseMessage would show, each with its lead.
std::vector<std::string> DatabaseMessageLines(std::int32_t result, const char* messages);
std::size_t TextLengthToNul(const char* text, std::size_t size);

// What the other units of the link share; not for callers of the link.
namespace dblink {

// The library's routines, loaded on first use; nullptr (with the reason reported as an
// error line) when it or one of its routines cannot be had.
const cvn_routines* Routines();

// A message buffer for one call, always ending in a NUL whatever the driver wrote.
struct message_buffer {
    std::array<char, DatabaseMessageSize> text{};
    char* data() { return text.data(); }
    static constexpr std::int32_t size() { return DatabaseMessageSize; }
    const char* ended() {
        text.back() = '\0';
        return text.data();
    }
};

void ShowMessages(std::int32_t result, message_buffer& messages);
// The " ** <routine> rc = <result>" line.
void RcLine(std::string_view routine, std::int32_t result);
// The rc line, and the command fails.
void Fail(std::string_view routine, std::int32_t result);
// The driver's messages shown; on a non-zero result the rc line, and the command fails.
// True when the routine answered 0.
bool Succeeded(std::string_view routine, std::int32_t result, message_buffer& messages);
// The connection of a database bank; nullptr (nothing reported) when slot is not one.
bank_type* DatabaseBank(int slot);

}  // namespace dblink
}  // namespace quorin
