// Structures, documents, lists and matrices of database banks; deleting and renaming.
#include "banks/database_link_objects.h"

#include <algorithm>
#include <array>

#include "banks/bank_notices.h"
#include "banks/database_link_headers.h"
#include "banks/database_link_library.h"
#include "banks/database_link_search.h"
#include "banks/database_link_texts.h"
#include "banks/database_link_transaction.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"

namespace quorin {

using namespace dblink;

namespace {

// A target that names no bank (slot 0) is written to the bank first in the search order, which is
// counted from 1. The writers ask this for the protection check, for the transaction and for the
// lookup after the write, so all three must get the same slot; the target's own slot is not set
// until FindWrittenObject has run.
int WriteSlotOf(const target_node& target) {
    return target.bank_slot != 0 ? target.bank_slot : BankTable.order[1];
}

// The bank a write goes to, refused when it is protected.
bank_type* WritableDatabaseBank(const target_node& target) {
    const int slot = WriteSlotOf(target);
    bank_type* bank = DatabaseBank(slot);
    if (bank == nullptr) {
        // Reported here because the writers do nothing but return when they get null.
        ReportExternalBank(slot);
        return nullptr;
    }
    // The flag is set at open, from the PROTECT option or from a source that says it cannot be
    // written. It is tested before the writers join the command's transaction, so a refused write
    // starts nothing in the database.
    if (bank->is_protected) {
        ReportErrorName(MakeKey8("BADWRITE"), bank->bank_name);
        return nullptr;
    }
    return bank;
}

// A put routine's result: 116 is the key (with the bank's name), another failure the
// messages and the rc line.
void PutResult(std::int32_t result, message_buffer& messages, std::string_view routine,
               const char* key_116, const bank_type& bank) {
    if (result == 116) {
        ReportErrorName(MakeKey8(key_116), bank.bank_name);
        return;
    }
    // The answer is not needed: the writers go on to FindWrittenObject, which does nothing once
    // the command has failed.
    Succeeded(routine, result, messages);
}

// An object header for a write: names, the type word, the counts and the label.
struct object_write {
    name_text object;
    name_text version;
    // Filled by the document writer alone; structures, lists and matrices leave it empty.
    char type_name[18] = {};
    std::int32_t release = 3;
    char label[256] = {};
    CvnTimestamp update{};
    std::int32_t number = 0;
    // What is counted depends on the object: fields of a structure, lines of a document,
    // characters of a list. A matrix leaves it 0 and sets rows and columns instead.
    std::int32_t elements = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;

    explicit object_write(const target_node& target)
        : object(Trimmed(ObjectName(target))), version(Trimmed(VersionName(target))) {}
    // The header owns nothing: it points into this object's members. The object_write must
    // therefore stay in place and alive until the put routine has returned, which is why each
    // writer keeps it as a local beside the header.
    CvnObjectHeader Header() {
        return CvnObjectHeader{object.data(), version.data(), type_name, &release, label,   256,
                               &update,       &number,        &elements, &rows,    &columns};
    }
};

}  // namespace

// Series take their own path because they have a different header record; the other types share
// one. Both outputs are cleared first, so a missing header or a refused release leaves an empty
// label and date 0.
void ReadExternalObjectHeader(const target_node& target, std::string& label, std::int32_t& date) {
    label.clear();
    date = 0;
    if (CommandStatus == 0) return;
    if (target.type == TypeSeries) {
        const series_header_record* header = SeriesHeaderOf(target);
        if (header == nullptr || !CheckRelease(header->release, target.type, target)) return;
        label = HeaderText(header->label);
        date = TimestampToPackedDate(header->update);
        return;
    }
    // Code 0 means the type has no counterpart in a database, so there is no header to look for.
    // It is treated as an internal error and ends the command.
    if (DatabaseTypeCode(target.type) == 0) {
        ReportErrorLine({" ** Internal error, GetGenericXHeader"});
        ReportErrorLine({" ** Cannot handle object type ", TypeWordOf(target.type)});
        CommandStatus = 0;
        return;
    }
    const object_header_record* header = ObjectHeaderOf(target);
    if (header == nullptr || !CheckRelease(header->release, target.type, target)) return;
    label = HeaderText(header->label);
    date = TimestampToPackedDate(header->update);
}

// The fields are copied into NUL-ended buffers, a parallel array of pointers to them is handed to
// the driver, and the written object is then looked up again so that the target refers to its
// stored header.
void WriteExternalStructure(target_node& target, std::span<const database_field> fields) {
    if (CommandStatus == 0) return;
    bank_type* bank = WritableDatabaseBank(target);
    // Null here stands for two cases, no writable bank or no library routines, so one test below
    // covers both.
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr || !JoinCommandTransaction(WriteSlotOf(target))) return;
    object_write write(target);
    write.elements = static_cast<std::int32_t>(fields.size());
    // Holds the characters and numbers that the driver's records point to. The arrays start as
    // zeros, so a text shorter than its array is already ended.
    struct field_texts {
        std::array<char, CVN_NAME_SIZE> name{};
        std::array<char, CVN_FIELD_LABEL_SIZE> label{};
        std::int32_t length = 0;
        char format = ' ';
    };
    // Both vectors get their full size at once. Growing texts inside the loop could move its
    // elements and leave earlier records pointing at freed memory.
    std::vector<field_texts> texts(fields.size());
    std::vector<CvnStructureField> records(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string name = Trimmed(fields[i].name);
        // At most 15 characters are copied, and the zeros left behind them end the name.
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 15), texts[i].name.begin());
        std::copy_n(fields[i].label.begin(),
                    std::min<std::size_t>(fields[i].label.size(), CVN_FIELD_LABEL_SIZE - 1),
                    texts[i].label.begin());
        texts[i].length = fields[i].length;
        texts[i].format = fields[i].format;
        // A field without a label passes a null pointer, not a pointer to an empty text.
        records[i] = CvnStructureField{texts[i].name.data(),
                                       fields[i].label.empty() ? nullptr : texts[i].label.data(),
                                       &texts[i].length, &texts[i].format};
    }
    CvnObjectHeader header = write.Header();
    message_buffer messages;
    const std::int32_t result = r->put_structure(bank->connection, &header, records.data(),
                                                 messages.data(), messages.size());
    PutResult(result, messages, "CvnPutStructure", "EXTSTRUC", *bank);
    // The slot is passed because the target's own may still be 0; on success the target is tied to
    // this slot and to the new header.
    FindWrittenObject(target, WriteSlotOf(target));
}

// Reads the fields of the object whose header the target already refers to; the driver is asked by
// object number, not by name. On a failure the result stays empty.
void ReadExternalStructure(const target_node& target, std::vector<database_field>& fields) {
    fields.clear();
    if (CommandStatus == 0) return;
    const object_header_record* header = ObjectHeaderOf(target);
    const bank_type* bank = DatabaseBank(target.bank_slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (header == nullptr || r == nullptr) return;
    // The driver is told of the records there are: a larger structure is its error.
    const std::int32_t count = std::clamp(header->elements, 0, MaxDatabaseRecords);
    // The buffers are sized for the maximum and not for count, so all 32 records have storage
    // behind them whatever the header says.
    std::vector<std::array<char, CVN_NAME_SIZE>> names(MaxDatabaseRecords);
    std::vector<std::array<char, CVN_FIELD_LABEL_SIZE>> labels(MaxDatabaseRecords);
    std::vector<std::int32_t> lengths(MaxDatabaseRecords);
    std::vector<char> formats(MaxDatabaseRecords, ' ');
    std::vector<CvnStructureField> records(MaxDatabaseRecords);
    // Record i points at element i of four parallel vectors. None of them may be resized after
    // this, or the driver would write through stale pointers.
    for (int i = 0; i < MaxDatabaseRecords; ++i)
        records[static_cast<std::size_t>(i)] = {
            names[static_cast<std::size_t>(i)].data(), labels[static_cast<std::size_t>(i)].data(),
            &lengths[static_cast<std::size_t>(i)], &formats[static_cast<std::size_t>(i)]};
    message_buffer messages;
    // The number passed stays within 0 to 32: a header with 40 elements passes 32, one with -1
    // passes 0.
    const std::int32_t result =
        r->read_structure(bank->connection, header->object_number,
                          header->elements > MaxDatabaseRecords ? MaxDatabaseRecords : count,
                          records.data(), messages.data(), messages.size());
    if (!Succeeded("CvnGetStructureFields2", result, messages)) return;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A driver that fills a buffer to its last byte leaves no NUL; forcing one keeps the
        // string conversions below inside the buffer.
        names[k].back() = '\0';
        labels[k].back() = '\0';
        database_field field;
        field.name = MakeName16(std::string_view(names[k].data()));
        field.label = std::string(labels[k].data());
        // Lengths are held to 0 to 999: 1200 becomes 999 and -4 becomes 0.
        field.length = std::clamp(lengths[k], 0, 999);
        field.format = formats[k];
        fields.push_back(std::move(field));
    }
}

// Passes the lines as an array of C strings under a header that also carries the type word, since
// several engine types are kept as documents and differ by that word.
void WriteExternalDocument(target_node& target, std::span<const std::string> lines) {
    if (CommandStatus == 0) return;
    bank_type* bank = WritableDatabaseBank(target);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr || !JoinCommandTransaction(WriteSlotOf(target))) return;
    object_write write(target);
    CopyText(write.type_name, DocumentTypeName(target.type));
    // At most 32 lines go out. With 40 lines, both the pointer array and the element count stop at
    // 32; the two must agree, as the driver gets no other length.
    const std::size_t count = std::min<std::size_t>(lines.size(), MaxDatabaseRecords);
    write.elements = static_cast<std::int32_t>(count);
    // The pointers borrow the caller's strings, which stay unchanged until the put routine
    // returns.
    std::vector<const char*> texts;
    for (std::size_t i = 0; i < count; ++i)
        texts.push_back(lines[i].c_str());
    CvnObjectHeader header = write.Header();
    message_buffer messages;
    const std::int32_t result =
        r->put_document(bank->connection, &header, texts.data(), messages.data(), messages.size());
    PutResult(result, messages, "CvnPutDocument", "EXTWRDOC", *bank);
    FindWrittenObject(target, WriteSlotOf(target));
}

void ReadExternalDocument(const target_node& target, std::vector<std::string>& lines) {
    lines.clear();
    if (CommandStatus == 0) return;
    const object_header_record* header = ObjectHeaderOf(target);
    const bank_type* bank = DatabaseBank(target.bank_slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (header == nullptr || r == nullptr) return;
    const std::int32_t count = std::clamp(header->elements, 0, MaxDatabaseRecords);
    std::vector<std::array<char, CVN_DOCUMENT_LINE_SIZE>> buffers(MaxDatabaseRecords);
    std::vector<char*> pointers;
    // The loop takes references: with copies the pointers would lead to temporaries and not to the
    // buffers read below.
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());
    message_buffer messages;
    const std::int32_t result =
        r->read_document(bank->connection, header->object_number,
                         header->elements > MaxDatabaseRecords ? MaxDatabaseRecords : count,
                         pointers.data(), messages.data(), messages.size());
    if (!Succeeded("CvnGetDocumentStrings2", result, messages)) return;
    for (std::int32_t i = 0; i < count; ++i) {
        auto& buffer = buffers[static_cast<std::size_t>(i)];
        // Ends a line that filled its whole buffer, before it is read as a C string.
        buffer.back() = '\0';
        lines.emplace_back(buffer.data());
    }
}

void WriteExternalList(target_node& target, std::string_view label, std::string_view list) {
    if (CommandStatus == 0) return;
    bank_type* bank = WritableDatabaseBank(target);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr || !JoinCommandTransaction(WriteSlotOf(target))) return;
    object_write write(target);
    CopyText(write.label, label);
    // The element count of a list is its length in characters; ReadExternalList sizes its buffer
    // by this number.
    write.elements = static_cast<std::int32_t>(list.size());
    // A string_view need not end in a NUL, so the text is copied to get one for the driver.
    const std::string text(list);
    CvnObjectHeader header = write.Header();
    message_buffer messages;
    const std::int32_t result =
        r->put_list(bank->connection, &header, text.c_str(), messages.data(), messages.size());
    PutResult(result, messages, "CvnPutList", "EXTLIST", *bank);
    FindWrittenObject(target, WriteSlotOf(target));
}

void ReadExternalList(const target_node& target, std::string& list) {
    list.clear();
    if (CommandStatus == 0) return;
    const object_header_record* header = ObjectHeaderOf(target);
    const bank_type* bank = DatabaseBank(target.bank_slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (header == nullptr || r == nullptr) return;
    // The text and its NUL.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(header->elements, 0)) + 1, '\0');
    message_buffer messages;
    // The size passed includes the byte for the NUL: 120 elements give 121. A negative count is
    // taken as 0, so the buffer holds at least one byte.
    const std::int32_t result =
        r->read_list(bank->connection, header->object_number, buffer.data(),
                     static_cast<std::int32_t>(buffer.size()), messages.data(), messages.size());
    if (!Succeeded("CvnGetListContents", result, messages)) return;
    buffer.back() = '\0';
    // Assigned as a C string, so a text shorter than the header's count ends at its own NUL.
    list.assign(buffer.data());
}

// The driver gets a bare pointer to the cells and learns their number from the header's rows and
// columns. The caller must therefore pass at least rows times columns cells.
void WriteExternalMatrix(target_node& target, std::string_view label, std::int32_t rows,
                         std::int32_t columns, std::span<const double> cells) {
    if (CommandStatus == 0) return;
    bank_type* bank = WritableDatabaseBank(target);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr || !JoinCommandTransaction(WriteSlotOf(target))) return;
    object_write write(target);
    CopyText(write.label, label);
    write.rows = rows;
    write.columns = columns;
    CvnObjectHeader header = write.Header();
    message_buffer messages;
    const std::int32_t result =
        r->put_matrix(bank->connection, &header, cells.data(), messages.data(), messages.size());
    PutResult(result, messages, "CvnPutMatrix", "EXTWTMAT", *bank);
    FindWrittenObject(target, WriteSlotOf(target));
}

// Gives the caller the dimensions to size its cells by before ReadExternalMatrix. Without a header
// the size is 0 by 0, and negative dimensions count as 0.
void ReadExternalMatrixSize(const target_node& target, std::int32_t& rows, std::int32_t& columns) {
    rows = 0;
    columns = 0;
    if (CommandStatus == 0) return;
    const object_header_record* header = ObjectHeaderOf(target);
    if (header == nullptr) return;
    rows = std::max(header->rows, 0);
    columns = std::max(header->columns, 0);
}

void ReadExternalMatrix(const target_node& target, std::span<double> cells) {
    if (CommandStatus == 0) return;
    const object_header_record* header = ObjectHeaderOf(target);
    const bank_type* bank = DatabaseBank(target.bank_slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (header == nullptr || r == nullptr) return;
    // Multiplied in 64 bits: 70000 by 70000 is 4,900,000,000, which a 32-bit product cannot hold.
    const std::int64_t count =
        std::int64_t{std::max(header->rows, 0)} * std::max(header->columns, 0);
    // Checked before the read because the driver is given no length for the cells and could write
    // past a span that is too small.
    if (count > static_cast<std::int64_t>(cells.size())) {
        Fail("CvnGetMatrixCells", CVN_FAILED);
        return;
    }
    // The whole span starts as missing values, so cells beyond the matrix, or ones the driver does
    // not fill, read as NA and not as old contents.
    std::fill(cells.begin(), cells.end(), NA);
    message_buffer messages;
    const std::int32_t result =
        r->read_matrix(bank->connection, header->object_number, header->rows, header->columns,
                       cells.data(), messages.data(), messages.size());
    Succeeded("CvnGetMatrixCells", result, messages);
}

// Takes the target's own slot, without the fallback to the first bank that the writers have, so
// the target must already be tied to the bank that holds the object.
void DeleteExternalObject(const target_node& target) {
    if (CommandStatus == 0) return;
    const bank_type* bank = DatabaseBank(target.bank_slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) {
        ReportExternalBank(target.bank_slot);
        return;
    }
    if (!JoinCommandTransaction(target.bank_slot)) return;
    name_text object(Trimmed(ObjectName(target)));
    name_text version(Trimmed(VersionName(target)));
    CvnNames names{object.data(), version.data()};
    const std::string type_name = DocumentTypeName(target.type);
    // Dropped before the call and whatever its outcome; otherwise a later lookup could answer from
    // memory with a series that is gone.
    ForgetSeriesDirectories(target.bank_slot);
    message_buffer messages;
    const std::int32_t result =
        r->delete_object(bank->connection, &names, DatabaseTypeCode(target.type), type_name.c_str(),
                         messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result == 0) return;
    // A read-only refusal gets no rc line: the driver's messages and the line naming the object
    // are the whole report.
    if (result != CVN_READ_ONLY) RcLine("CvnDeleteObject", result);
    ReportErrorLine({"    for ", TypeWordOf(target.type), " ", Trimmed(ObjectName(target))});
    CommandStatus = 0;
}

int RenameExternalObject(int slot, const Name16& name, const Name16& version, std::uint8_t type,
                         const Name16& new_name) {
    // A command that has already failed also gives -1, with nothing further reported.
    if (CommandStatus == 0) return -1;
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) {
        ReportExternalBank(slot);
        return -1;
    }
    if (!JoinCommandTransaction(slot)) return -1;
    name_text object(Trimmed(name));
    // A blank version goes as the driver's word for none.
    const std::string version_text = Trimmed(version);
    name_text version_name(version_text.empty() ? "NULL" : version_text);
    CvnNames names{object.data(), version_name.data()};
    const std::string type_name = DocumentTypeName(type);
    const std::string renamed = Trimmed(new_name);
    // The driver sets this to the number of objects renamed. It is what tells a rename from a name
    // that was not found, since both come back with result 0.
    std::int32_t count = 0;
    // A directory read earlier in the command would still answer for the old name and lack the new
    // one.
    ForgetSeriesDirectories(slot);
    message_buffer messages;
    const std::int32_t result =
        r->rename_object(bank->connection, &names, DatabaseTypeCode(type), type_name.c_str(),
                         renamed.c_str(), &count, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        if (result != CVN_DENIED_RENAME) RcLine("CvnRenameObject", result);
        ReportErrorLine({"    for rename of ", TypeWordOf(type), " ", Trimmed(name)});
        CommandStatus = 0;
        return -1;
    }
    return count < 1 ? 0 : 1;
}

int RenameExternalVersion(int slot, const Name16& version, const Name16& new_version) {
    if (CommandStatus == 0) return -1;
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) {
        ReportExternalBank(slot);
        return -1;
    }
    if (!JoinCommandTransaction(slot)) return -1;
    const std::string old_text = Trimmed(version);
    const std::string new_text = Trimmed(new_version);
    std::int32_t count = 0;
    // Directories are kept by version text, so after the rename those of both the old and the new
    // version would be wrong.
    ForgetSeriesDirectories(slot);
    message_buffer messages;
    const std::int32_t result =
        r->rename_version(bank->connection, old_text.c_str(), new_text.c_str(), &count,
                          messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        if (result == CVN_DENIED_RENAME_VERSION) {
            ReportErrorLine({"    for rename of VERSION ", old_text});
        } else {
            RcLine("CvnRenameVersion", result);
            ReportErrorLine({"     for VERSION ", old_text});
        }
        CommandStatus = 0;
        return -1;
    }
    // Nothing carried the version: no notice is sent, and the caller learns it from the 0.
    if (count < 1) return 0;
    // For a version A renamed to B with a count of 12 the line ends in "A -> B updated 12 series".
    const std::string line = "    " + TypeWordOf(TypeVersion) + " " + old_text + " -> " + new_text +
                             " updated " + std::to_string(count) + " series";
    TellBankNotice(&bank_notice_port::database_line, std::string_view(line));
    return 1;
}

}  // namespace quorin
