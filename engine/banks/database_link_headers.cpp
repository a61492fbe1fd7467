// The header lists of the database link and the checks of a header a target points at.
#include "banks/database_link_headers.h"

#include "banks/bank_format.h"
#include "banks/database_link_texts.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"

namespace quorin {

// Keeps the headers that searches of database banks found and gives them back by 1-based index.
// SetGenericPoint and SetGenericObjectPoint append a copy of a header and return the number a
// target keeps in its record. SeriesHeaderOf and ObjectHeaderOf turn that number back into a
// pointer through the At lookups, and fail the command when it points at nothing. An index stays
// good only while the lists in DatabaseLink keep their order and are not cleared.
database_link_type DatabaseLink;

const series_header_record* SeriesHeaderAt(std::int32_t index) {
    // The test for less than 1 comes before the cast, which would turn a negative index into a
    // huge size. With 3 headers, 1 to 3 pass; 0 and 4 give nullptr.
    if (index < 1 || static_cast<std::size_t>(index) > DatabaseLink.series_headers.size())
        return nullptr;
    return &DatabaseLink.series_headers[static_cast<std::size_t>(index - 1)];
}

const object_header_record* ObjectHeaderAt(std::int32_t index) {
    if (index < 1 || static_cast<std::size_t>(index) > DatabaseLink.object_headers.size())
        return nullptr;
    return &DatabaseLink.object_headers[static_cast<std::size_t>(index - 1)];
}

namespace dblink {

// The result holds pointers into r, so r must stay in place until the driver has filled it.
CvnObjectHeader BindObjectHeaderFields(object_header_record& r) {
    return CvnObjectHeader{r.name,    r.version,        r.type_name, &r.release, r.label,   256,
                           &r.update, &r.object_number, &r.elements, &r.rows,    &r.columns};
}

std::int32_t SetGenericPoint(const series_header_record& record) {
    DatabaseLink.series_headers.push_back(record);
    // The size after the push is the new record's 1-based index: the first gets 1, so 0 never
    // names a header.
    return static_cast<std::int32_t>(DatabaseLink.series_headers.size());
}

std::int32_t SetGenericObjectPoint(const object_header_record& record) {
    DatabaseLink.object_headers.push_back(record);
    return static_cast<std::int32_t>(DatabaseLink.object_headers.size());
}

// Abandons the rest of a search so that the connection takes the next statement.
void ResetSearch(const cvn_routines& r, std::int32_t connection) {
    message_buffer messages;
    const std::int32_t result = r.reset(connection, messages.data(), messages.size());
    // The answer is dropped: a failed reset shows up only as reported lines and a cleared
    // CommandStatus.
    Succeeded("CvnResetConnection", result, messages);
}

bool CheckRelease(std::int32_t release, std::uint8_t type, const target_node& target) {
    // A release equal to the current version still passes.
    if (release <= CurrentFormatVersion(type)) return true;
    ReportErrorLine({" ** ", Trimmed(ObjectName(target))});
    ReportErrorLine({" ** ", "Incompatible with this Quorin"});
    if (const bank_type* bank = BankAt(target.bank_slot))
        ReportErrorLine({" ** ", Trimmed(bank->bank_name)});
    CommandStatus = 0;
    return false;
}

const object_header_record* ObjectHeaderOf(const target_node& target) {
    const object_header_record* header = ObjectHeaderAt(target.record);
    if (header == nullptr) {
        ReportErrorLine({" ** Internal error, SetGenericObjectPoint... "});
        ReportErrorLine({" ** Attempt to set link for old point=", std::to_string(target.record)});
        CommandStatus = 0;
    }
    return header;
}

const series_header_record* SeriesHeaderOf(const target_node& target) {
    const series_header_record* header = SeriesHeaderAt(target.record);
    if (header == nullptr) {
        ReportErrorLine({" ** Internal error, SetGenericPoint... "});
        ReportErrorLine({" ** Attempt to set link for old point=", std::to_string(target.record)});
        CommandStatus = 0;
    }
    return header;
}

}  // namespace dblink
}  // namespace quorin
