// The link to database banks. Each operation is one call of the data-source library with a
// message buffer, whose lines are shown; a failure clears the command status after the
// operation's " ** <routine> rc = " line. Header records live in two lists whose 1-based
// indexes the targets of database banks keep.
#include "banks/database_link.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <array>
#include <cstring>

#include "banks/bank_format.h"
#include "banks/bank_notices.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/object_lists.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"

namespace quorin {

// State shared by every operation below: the header records that searches append, the last SQL row
// and messages, the date limit of a search and the mark that a search met a row. A target of a
// database bank holds no header of its own, just the 1-based position of one in these lists, so
// the lists may grow but must not be reordered or trimmed while targets still hold positions.
database_link_type DatabaseLink;

namespace {

// Declared ahead because it is defined below the find routines it calls. InitDatabaseLink hands it
// to the lookup port, through which code outside this unit reaches it.
void LocateTargetsOfDatabaseBank(int slot, bool listed);

// ---- The library -------------------------------------------------------------------------

struct library_type {
    // Set only after every routine has been bound, so a handle that is not null also means that
    // the table beside it is complete. Routines relies on this to skip the loading.
    void* handle = nullptr;
    cvn_routines routines;
    // A table set by a test. While it is not null it wins over the real library, which is then not
    // even looked for.
    const cvn_routines* test = nullptr;
};
// One library serves all database banks; what tells the banks apart is the connection number each
// descriptor carries.
library_type Library;

// F is deduced from the table's field, so each symbol is cast to the exact pointer type it will be
// called through. A false result stops the && chain in Routines at the first name the library does
// not export.
template <typename F>
bool Bind(void* handle, const char* name, F& routine) {
    routine = reinterpret_cast<F>(dlsym(handle, name));
    return routine != nullptr;
}

// The folders the program's own run path names ($ORIGIN expanded). The library is looked for
// there first: a loader that stands between the program and dlopen (a sanitizer's) would
// search its own run path instead of the program's.
std::vector<std::string> ProgramRunPath() {
    std::vector<std::string> folders;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // The lambda captures nothing, since dl_iterate_phdr takes a plain function pointer;
            // the result vector comes in through data instead.
            auto& out = *static_cast<std::vector<std::string>*>(data);
            const ElfW(Dyn)* dynamic = nullptr;
            // The headers are read from memory: a segment's address is the load address of the
            // object plus the segment's virtual address, which also holds for a program loaded at
            // a random base.
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
                    dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr +
                                                                 info->dlpi_phdr[i].p_vaddr);
            // A program without a dynamic section, such as a static one, has no run path. The
            // nonzero result ends the iteration here too, so no library's run path is taken for
            // the program's.
            if (dynamic == nullptr) return 1;
            const char* strings = nullptr;
            std::size_t path = 0;
            bool has_path = false;
            for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
                // The run path entry is an offset into the string table, and the two entries may
                // come in either order. Both are therefore collected first and put together after
                // the loop.
                if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
                // Either tag is taken. Should both be present, the one that stands later in the
                // section wins.
                if (d->d_tag == DT_RUNPATH || d->d_tag == DT_RPATH) {
                    path = d->d_un.d_val;
                    has_path = true;
                }
            }
            if (strings == nullptr || !has_path) return 1;
            // $ORIGIN means the folder of the executable, so the link is resolved to the real file
            // before the last path part is cut off: /opt/q/bin/prog gives /opt/q/bin.
            std::string origin = "/proc/self/exe";
            if (char* real = realpath(origin.c_str(), nullptr)) {
                origin = real;
                // realpath was called with a null buffer and so allocated the text, which must go
                // back with free.
                free(real);
                origin.erase(origin.find_last_of('/'));
            }
            std::string list = strings + path;
            // Splits at colons. With the origin /opt/q/bin, the list $ORIGIN/../lib:/usr/lib gives
            // /opt/q/bin/../lib and then /usr/lib. The test is <= so that the last part, which has
            // no colon after it, goes through the same code; start then becomes size + 1 and ends
            // the loop.
            for (std::size_t start = 0; start <= list.size();) {
                std::size_t end = list.find(':', start);
                if (end == std::string::npos) end = list.size();
                std::string folder = list.substr(start, end - start);
                // Seven is the length of $ORIGIN. It is expanded just at the start of a folder;
                // anywhere else the text stays as it is.
                if (folder.rfind("$ORIGIN", 0) == 0) folder = origin + folder.substr(7);
                // Empty parts, from a leading, trailing or doubled colon, are dropped. Kept, they
                // would turn into the path /libcorvane.so at the root.
                if (!folder.empty()) out.push_back(folder);
                start = end + 1;
            }
            return 1;  // the program is the first object; the rest are its libraries
        },
        &folders);
    return folders;
}

// Tries the run path folders in their order and then leaves the search to the loader by passing
// the bare name. That last call comes after all the others, so when everything fails dlerror
// describes it.
void* OpenLibrary() {
    for (const std::string& folder : ProgramRunPath()) {
        const std::string path = folder + "/libcorvane.so";
        if (access(path.c_str(), R_OK) != 0) continue;
        // RTLD_NOW resolves the library's own references at once, so an unusable library fails
        // here and the next folder gets its turn, rather than failing in the middle of a later
        // call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded afterwards.
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    }
    return dlopen("libcorvane.so", RTLD_NOW | RTLD_LOCAL);
}

// The library's routines, loaded on first use; nullptr (with the reason reported as an
// error line) when it or one of its routines cannot be had.
const cvn_routines* Routines() {
    // The order matters: the test table first, then the table already loaded, then loading. A
    // failure is not remembered, so the next operation tries to load again and reports the reason
    // again.
    if (Library.test != nullptr) return Library.test;
    if (Library.handle != nullptr) return &Library.routines;
    void* handle = OpenLibrary();
    if (handle == nullptr) {
        // dlerror must be asked before any other dl call, since it tells of the latest error and
        // forgets it once read.
        const char* why = dlerror();
        ReportErrorLine({" ** ", why != nullptr ? why : "libcorvane.so cannot be loaded"});
        return nullptr;
    }
    cvn_routines& r = Library.routines;
    const bool bound =
        Bind(handle, "CvnConnect", r.connect) && Bind(handle, "CvnDisconnect", r.disconnect) &&
        Bind(handle, "CvnQConnection", r.describe) && Bind(handle, "CvnResetConnection", r.reset) &&
        Bind(handle, "CvnGetWriteable", r.writeable) && Bind(handle, "CvnFindObject", r.find) &&
        Bind(handle, "CvnNextSeriesHeader", r.next_series) &&
        Bind(handle, "CvnNextObjectHeader", r.next_object) &&
        Bind(handle, "CvnGetSeriesObs", r.read_values) &&
        Bind(handle, "CvnPutNewSeries", r.put_new_series) &&
        Bind(handle, "CvnModifySeries", r.modify_series) &&
        Bind(handle, "CvnDeleteObject", r.delete_object) &&
        Bind(handle, "CvnRenameObject", r.rename_object) &&
        Bind(handle, "CvnRenameVersion", r.rename_version) &&
        Bind(handle, "CvnPutStructure", r.put_structure) &&
        Bind(handle, "CvnGetStructureFields2", r.read_structure) &&
        Bind(handle, "CvnPutDocument", r.put_document) &&
        Bind(handle, "CvnGetDocumentStrings2", r.read_document) &&
        Bind(handle, "CvnPutList", r.put_list) && Bind(handle, "CvnGetListContents", r.read_list) &&
        Bind(handle, "CvnPutMatrix", r.put_matrix) &&
        Bind(handle, "CvnGetMatrixCells", r.read_matrix) &&
        Bind(handle, "CvnGetVersionList", r.version_list) &&
        Bind(handle, "CvnSqlExec", r.sql_exec) && Bind(handle, "CvnSqlGetRow", r.sql_row) &&
        Bind(handle, "CvnGetStaticData", r.static_data) &&
        Bind(handle, "CvnGetStaticDataDated", r.static_data_dated);
    if (!bound) {
        ReportErrorLine({" ** libcorvane.so lacks a routine of the data-source contract"});
        // Binding may have stopped halfway. The table is emptied before dlclose so that no pointer
        // into the unloaded library stays behind, and the handle was never stored, so the next
        // call starts afresh.
        r = cvn_routines{};
        dlclose(handle);
        return nullptr;
    }
    Library.handle = handle;
    return &Library.routines;
}

// A message buffer for one call, always ending in a NUL whatever the driver wrote.
struct message_buffer {
    // Starts as all zeros, so a driver that writes nothing leaves an empty text. Callers assign a
    // fresh buffer before reusing one for a second call; otherwise the first call's message would
    // be shown again.
    std::array<char, DatabaseMessageSize> text{};
    char* data() { return text.data(); }
    static constexpr std::int32_t size() { return DatabaseMessageSize; }
    const char* ended() {
        text.back() = '\0';
        return text.data();
    }
};

// Goes through ended(), so the text is closed with a NUL before it is scanned. The result decides
// whether the lines appear as errors or as notices.
void ShowMessages(std::int32_t result, message_buffer& messages) {
    ShowDatabaseMessage(result, messages.ended());
}

// Writes the line and leaves CommandStatus as it is. It is used directly where a failure must not
// end the command by itself, as in disconnecting, or where the caller clears the status after a
// further line.
void RcLine(std::string_view routine, std::int32_t result) {
    ReportErrorLine({" ** ", routine, " rc = ", std::to_string(result)});
}

// The usual end of a failed driver call. Every operation that tests CommandStatus at its start
// does nothing from then on, which is why the loops here test it as well.
void Fail(std::string_view routine, std::int32_t result) {
    RcLine(routine, result);
    CommandStatus = 0;
}

// The connection of a database bank; nullptr (nothing reported) when slot is not one.
bank_type* DatabaseBank(int slot) {
    // A bank must be both external and connected. Callers use the bank only after they have a
    // routine table, which they ask for only when the bank is there, so one null test on the table
    // covers both.
    bank_type* bank = BankAt(slot);
    return bank != nullptr && bank->external && bank->connected ? bank : nullptr;
}

// ---- Names and texts ---------------------------------------------------------------------

// A 16-character name to the 17-byte text the driver takes: trailing blanks dropped.
struct name_text {
    std::array<char, CVN_NAME_SIZE> chars{};
    explicit name_text(std::string_view name) {
        // At most CVN_NAME_SIZE - 2 characters are copied into an array of zeros, so the text ends
        // in a NUL even when the name is longer. Blanks are not removed here; callers pass names
        // that have already been trimmed.
        const std::size_t n = std::min<std::size_t>(name.size(), CVN_NAME_SIZE - 2);
        std::copy_n(name.begin(), n, chars.begin());
    }
    char* data() { return chars.data(); }
};

// A name the driver returned, up to its first blank, control or non-ASCII character.
Name16 HeaderName(const char* text) {
    std::size_t n = 0;
    // The bound comes first, so a name field that the driver filled without a NUL is not read past
    // its end.
    while (n < CVN_NAME_SIZE - 1) {
        const auto c = static_cast<unsigned char>(text[n]);
        if (c <= ' ' || c > 127) break;
        ++n;
    }
    return MakeName16(std::string_view(text, n));
}

// Takes the first 15 positions only, then drops trailing blanks, control characters and bytes of
// 255. A name made of nothing else becomes empty, which the find routines and EntryText test for.
std::string Trimmed(const Name16& name) {
    std::string text(name.begin(), name.begin() + 15);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' ||
                             static_cast<unsigned char>(text.back()) == 255))
        text.pop_back();
    return text;
}

// A header text up to its NUL, without trailing blanks.
template <std::size_t N>
std::string HeaderText(const char (&text)[N]) {
    // The length is limited to the field's size N, so a text that fills the whole field without a
    // NUL is taken whole and nothing after it is read.
    std::string s(text, TextLengthToNul(text, N));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Cuts the text to N - 1 bytes and always writes the NUL: a label of 300 characters put in a field
// of 256 keeps its first 255.
template <std::size_t N>
void CopyText(char (&to)[N], std::string_view from) {
    const std::size_t n = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// A type code beyond the keyword table gives an empty word instead of an access outside the table.
std::string TypeWordOf(std::uint8_t type) {
    if (type >= Keywords.object_type_names.size()) return {};
    return std::string(TrimRightName(Keywords.object_type_names[type]));
}

Name16 ObjectName(const target_node& target) {
    return TargetKeyName(target.key);
}

// A target without a version node falls back to the session's default version. Documents have odd
// type codes, one above the type they document, and share its default: type 7 asks for the default
// of type 6.
Name16 VersionName(const target_node& target) {
    if (target.version != nullptr) return TargetKeyName(target.version->key);
    return DefaultVersion(target.type % 2 == 1 ? target.type - 1 : target.type);
}

// The object entry as the directory shows it: type word, bank:name.version.
std::string EntryText(const target_node& target) {
    // The parts are optional: without a bank in the slot the name has no bank: before it, and a
    // blank version leaves out the dot as well.
    std::string text = TypeWordOf(target.type) + " ";
    if (const bank_type* bank = BankAt(target.bank_slot)) text += Trimmed(bank->bank_name) + ":";
    text += Trimmed(ObjectName(target));
    const std::string version = Trimmed(VersionName(target));
    if (!version.empty()) text += "." + version;
    return text;
}

// The type word a document is stored under: that of the documented type.
std::string DocumentTypeName(std::uint8_t type) {
    // An empty word means that the object is not a document, so the find and delete calls can pass
    // this text for every type.
    return type % 2 == 1 && type < TypeAny ? TypeWordOf(static_cast<std::uint8_t>(type - 1)) : "";
}

// A file name as one text: folder, name and extension.
std::string PathText(const filename& file) {
    std::string text = file.directory + file.name;
    const std::string_view extension = TrimRightName(file.extension);
    if (!extension.empty()) text += "." + std::string(extension);
    return text;
}

// ---- Calendar ----------------------------------------------------------------------------

period_date_type NextDay(period_date_type date) {
    // The year in period_date_type counts from 1900, so 124 stands for 2024. DaysInMonth needs the
    // full year to know the length of February.
    const std::int16_t year = static_cast<std::int16_t>(date.year + 1900);
    if (date.day < DaysInMonth(year, date.month)) {
        ++date.day;
    } else if (date.month < 12) {
        ++date.month;
        date.day = 1;
    } else {
        ++date.year;
        date.month = 1;
        date.day = 1;
    }
    return date;
}

// Steps back over month and year ends: 1 March 2024 becomes 29 February 2024, and 1 January 2024
// becomes 31 December 2023. The year here is already the full one, unlike in NextDay, and the time
// of day is left alone.
CvnTimestamp DayBefore(CvnTimestamp time) {
    if (time.day > 1) {
        --time.day;
    } else if (time.month > 1) {
        --time.month;
        time.day = DaysInMonth(static_cast<std::int16_t>(time.year),
                               static_cast<std::int16_t>(time.month));
    } else {
        --time.year;
        time.month = 12;
        time.day = 31;
    }
    return time;
}

// ---- Header lists ------------------------------------------------------------------------

struct series_binding {
    CvnNames names{};
    CvnSeriesText text{};
    CvnSeriesInfo info{};
    explicit series_binding(series_header_record& r) {
        // The driver fills the record through these pointers, so the record must outlive the
        // binding and must not move while the call runs. That is why headers are read into a local
        // record first and only then copied into the list, whose growth moves its elements.
        names = {r.name, r.version};
        text = {r.label, 256,      &r.compact, &r.interpolate, &r.lineup, &r.decimals, r.units,
                256,     r.source, 256,        r.image,        256};
        info = {&r.release, &r.frequency, &r.update, &r.first, &r.last, &r.series_number};
    }
};

CvnObjectHeader BindObjectHeaderFields(object_header_record& r) {
    return CvnObjectHeader{r.name,    r.version,        r.type_name, &r.release, r.label,   256,
                           &r.update, &r.object_number, &r.elements, &r.rows,    &r.columns};
}

// The size after the append is the 1-based position of the new record: the first one gets 1. Zero
// is thus free to mean that nothing was found. Appending may move the whole list, so pointers from
// SeriesHeaderAt do not outlive this call.
std::int32_t SetGenericPoint(const series_header_record& record) {
    DatabaseLink.series_headers.push_back(record);
    return static_cast<std::int32_t>(DatabaseLink.series_headers.size());
}

// The same scheme for all types but series. The two lists count separately, so a position means
// something only together with the type of its target.
std::int32_t SetGenericObjectPoint(const object_header_record& record) {
    DatabaseLink.object_headers.push_back(record);
    return static_cast<std::int32_t>(DatabaseLink.object_headers.size());
}

// Abandons the rest of a search so that the connection takes the next statement.
void ResetSearch(const cvn_routines& r, std::int32_t connection) {
    message_buffer messages;
    const std::int32_t result = r.reset(connection, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) Fail("CvnResetConnection", result);
}

// The highest record version the engine reads for a type; a header above it is refused.
bool CheckRelease(std::int32_t release, std::uint8_t type, const target_node& target) {
    // A release equal to the current format is still read. The test comes before any use of the
    // header's other fields, so a newer layout ends the command instead of being half understood.
    if (release <= CurrentFormatVersion(type)) return true;
    ReportErrorLine({" ** ", Trimmed(ObjectName(target))});
    ReportErrorLine({" ** ", "Incompatible with this Quorin"});
    if (const bank_type* bank = BankAt(target.bank_slot))
        ReportErrorLine({" ** ", Trimmed(bank->bank_name)});
    CommandStatus = 0;
    return false;
}

// For callers that need the header to be there. A target whose record is 0 or beyond the list is
// reported as an internal error and ends the command, while ObjectHeaderAt just returns null.
const object_header_record* ObjectHeaderOf(const target_node& target) {
    const object_header_record* header = ObjectHeaderAt(target.record);
    if (header == nullptr) {
        ReportErrorLine({" ** Internal error, SetGenericObjectPoint... "});
        ReportErrorLine({" ** Attempt to set link for old point=", std::to_string(target.record)});
        CommandStatus = 0;
    }
    return header;
}

// The counterpart for series, with the same failure. A target that WriteExternalSeries left with
// record 0 must be looked up again before it is passed here.
const series_header_record* SeriesHeaderOf(const target_node& target) {
    const series_header_record* header = SeriesHeaderAt(target.record);
    if (header == nullptr) {
        ReportErrorLine({" ** Internal error, SetGenericPoint... "});
        ReportErrorLine({" ** Attempt to set link for old point=", std::to_string(target.record)});
        CommandStatus = 0;
    }
    return header;
}

// After an object was written: its header found again, so that the target reads it back.
void FindWrittenObject(target_node& target, int slot) {
    if (CommandStatus == 0) return;
    std::int32_t index = 0;
    // A local copy, because FindObjectHeader changes the type it is given, and the target's own
    // type must stay what was written.
    std::uint8_t type = target.type;
    if (target.type == TypeSeries) {
        FindSeriesHeader(ObjectName(target), VersionName(target), slot, index);
    } else {
        FindObjectHeader(ObjectName(target), VersionName(target), slot, index, type);
    }
    // The slot is set even when nothing was found, since a write may have started with slot 0. In
    // that case record is 0 and found is 0, and no error is raised here.
    target.bank_slot = static_cast<std::uint8_t>(slot);
    target.record = index;
    target.found = index != 0 ? 1 : 0;
}

// Slot 0 means that no bank was named, and the write then goes to the first bank of the search
// order. Callers ask this function for the slot before the write and again for the read back, so
// both meet the same bank.
int WriteSlotOf(const target_node& target) {
    return target.bank_slot != 0 ? target.bank_slot : BankTable.order[1];
}

// The bank a write goes to, refused when it is protected.
bank_type* WritableDatabaseBank(const target_node& target) {
    const int slot = WriteSlotOf(target);
    bank_type* bank = DatabaseBank(slot);
    if (bank == nullptr) {
        ReportExternalBank(slot);
        return nullptr;
    }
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
    // In this case the driver's own messages are not shown: the error with the bank's name takes
    // their place.
    if (result == 116) {
        ReportErrorName(MakeKey8(key_116), bank.bank_name);
        return;
    }
    ShowMessages(result, messages);
    if (result != 0) Fail(routine, result);
}

}  // namespace

// Passing null goes back to the real library. The pointer is kept, not the table, so the table
// must live as long as it is set.
void SetDatabaseRoutinesForTest(const cvn_routines* routines) {
    Library.test = routines;
}

int DatabaseTypeCode(std::uint8_t type) {
    switch (type) {
        case TypeSeries:
            return CVN_SERIES;
        case TypeStructure:
            return CVN_STRUCTURE;
        case TypeList:
            return CVN_LIST;
        case TypeMatrix:
            return CVN_MATRIX;
        default:
            // The remaining odd codes below TypeAny are documents. Zero marks a type that
            // databases do not hold, and callers leave it out or refuse it before calling the
            // driver.
            return type % 2 == 1 && type < TypeAny ? CVN_DOCUMENT : 0;
    }
}

// ---- Messages and conversions ------------------------------------------------------------

std::size_t TextLengthToNul(const char* text, std::size_t size) {
    // Works like a bounded strlen: a null text has length 0, and a text without a NUL within size
    // bytes has length size. Driver buffers can thus be measured without relying on the driver to
    // end them.
    if (text == nullptr) return 0;
    const void* nul = std::memchr(text, '\0', size);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
}

// Splits a driver's message at each character outside 32 to 127. With result 5 the text AB,
// newline, CD, newline gives " ** AB" and "    CD"; with result 0 both lines start with four
// blanks.
std::vector<std::string> DatabaseMessageLines(std::int32_t result, const char* messages) {
    std::vector<std::string> lines;
    if (messages == nullptr) return lines;
    const std::string_view text(messages, TextLengthToNul(messages, DatabaseMessageSize));
    auto shown = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 32 && u <= 127;
    };
    // A buffer with nothing but blanks and control characters gives no lines at all, so a silent
    // call leaves no empty line on the screen.
    if (std::none_of(text.begin(), text.end(), [&](char c) { return shown(c) && c != ' '; }))
        return lines;
    std::string line = result != 0 ? " ** " : "    ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (shown(text[i])) {
            line += text[i];
        } else if (i + 1 < text.size()) {
            lines.push_back(std::move(line));
            line = "    ";
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

// A failed call's lines go out as error lines; those of a call that worked go to the bank notices,
// where they cannot be taken for errors.
void ShowDatabaseMessage(std::int32_t result, const char* messages) {
    for (const std::string& line : DatabaseMessageLines(result, messages)) {
        if (result != 0) {
            ReportErrorLine({line});
        } else {
            TellBankNotice(&bank_notice_port::database_line, std::string_view(line));
        }
    }
}

// Turns a period into the first day that belongs to it, with the given time of day.
// TimestampToPeriod is the way back, and the loop below uses the same conversion so that the two
// agree.
CvnTimestamp PeriodToTimestamp(std::int32_t period, std::int32_t frequency, std::int32_t hour,
                               std::int32_t minute, std::int32_t second) {
    period_date_type date;
    PeriodToDateAt(period, frequency, true, date);
    // Where the calendar's first day of a period lies in the period before (parts of a year
    // that do not divide it evenly), the period starts on the first day that is its own.
    for (int step = 0; step < 62; ++step) {
        // The day is converted back and compared. If period 42 was asked for and the day still
        // falls in period 41, the date moves on one day at a time until it gives 42. The step
        // limit keeps a frequency that never gets there from looping for ever.
        std::int32_t back = 0;
        DateToPeriodAt(date, true, frequency, back);
        if (back >= period) break;
        date = NextDay(date);
    }
    const std::int32_t year = date.year < 1900 ? date.year + 1900 : date.year;
    return CvnTimestamp{year, date.month, date.day, hour, minute, second};
}

// The time of day plays no part: every moment of a day falls in the same period.
std::int32_t TimestampToPeriod(const CvnTimestamp& time, std::int32_t frequency) {
    const period_date_type date =
        MakeDate(static_cast<std::int16_t>(time.year), static_cast<std::int16_t>(time.month),
                 static_cast<std::int16_t>(time.day));
    std::int32_t period = 0;
    DateToPeriodAt(date, true, frequency, period);
    return period;
}

std::uint16_t TimestampToPackedDate(const CvnTimestamp& time) {
    // Years before 1980 cannot be packed and give 0, the value that also stands for no date. 15
    // March 2024 gives 44 * 512 + 3 * 32 + 15 = 22639, and SearchDatabaseObjects takes since_date
    // apart by the same layout.
    if (time.year < 1980) return 0;
    return static_cast<std::uint16_t>((time.year - 1980) * 512 + time.month * 32 + time.day);
}

// ---- Opening and closing -----------------------------------------------------------------

namespace {

// Connects the bank in slot: failed when the connection or its writeable question failed
// (the connection then closed again), read_only when the source cannot be written.
void ConnectDatabaseBank(int slot, bool& failed, bool& read_only) {
    // Failure is assumed from the start, so each early return reports it without setting it again.
    failed = true;
    read_only = false;
    bank_type* bank = BankAt(slot);
    const cvn_routines* r = Routines();
    if (bank == nullptr || r == nullptr) return;
    message_buffer messages;
    std::int32_t connection = 0;
    const std::string driver = PathText(bank->driver);
    std::int32_t result = r->connect(&connection, driver.c_str(), bank->login.c_str(),
                                     messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        RcLine("CvnConnect", result);
        return;
    }
    bank->connection = connection;
    // Must be set before the next question is asked: DisconnectDatabaseBank does nothing for a
    // bank that is not connected, and the failure path below depends on it to release the
    // connection.
    bank->connected = true;
    messages = message_buffer{};
    std::int32_t value = 0;
    result = r->writeable(connection, &value, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        RcLine("CvnGetWriteable", result);
        // The connection would hold a driver slot for nothing.
        DisconnectDatabaseBank(slot);
        return;
    }
    failed = false;
    read_only = value == 2;
}

// Fills the descriptor in slot and connects it. On failure the descriptor is released and
// the error is LINKFAIL with the file name (quiet: the command fails silently).
bool OpenDatabaseBank(const filename& file, int slot, bool quiet,
                      const database_open_options& options, bool& read_only) {
    auto bank = std::make_unique<bank_type>();
    bank->file = file;
    bank->external = true;
    bank->block_count = 1;
    bank->login = options.login;
    bank->driver = options.driver;
    // The descriptor goes into the table before the connection is made, because
    // ConnectDatabaseBank finds the bank by its slot and stores the connection number there.
    BankTable.banks[static_cast<std::size_t>(slot)] = std::move(bank);
    bool failed = true;
    ConnectDatabaseBank(slot, failed, read_only);
    if (failed) {
        // Destroying the descriptor is enough here: when the connection had been made but the
        // second question failed, ConnectDatabaseBank has already closed it.
        BankTable.banks[static_cast<std::size_t>(slot)].reset();
        if (quiet) {
            CommandStatus = 0;
        } else {
            ReportErrorFile(MakeKey8("LINKFAIL"), file);
        }
        return false;
    }
    return true;
}

void AttachDatabaseBank(const database_open_request& request,
                        const database_open_options& options) {
    if (CommandStatus == 0) return;
    if (BankTable.count >= MaxOpenBanks) {
        ReportCommandError("MANYFILE");
        return;
    }
    // The new bank takes the slot after the last one. With three banks open it becomes slot 4 and
    // order[4] = 4; if the connection fails, order[4] goes back to 0 and the count to 3, so the
    // search order is as it was.
    const int slot = BankTable.count + 1;
    SetOpenBankCount(slot);
    BankTable.order[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(slot);
    RecomputeSearchRanks();
    bool read_only = false;
    if (!OpenDatabaseBank(request.file, slot, false, options, read_only)) {
        BankTable.order[static_cast<std::size_t>(slot)] = 0;
        SetOpenBankCount(slot - 1);
        RecomputeSearchRanks();
        return;
    }
    bank_type* bank = BankAt(slot);
    bank->bank_name = request.bank_name;
    // Protection asked for and a source that cannot be written have the same effect, and from here
    // on the write routines test just this one flag.
    bank->is_protected = options.PROTECT || read_only;
    bank->AUTO = options.AUTO;
    // A primary bank goes to the front of the search order. Otherwise the bank goes to position 2,
    // behind the current first one, which stays the default target of writes. The middle case is a
    // bank that is already first because no other was open.
    if (options.PRIMARY) {
        SetSearchPosition(slot, 1);
    } else if (BankTable.order[1] == slot) {
        SetSearchPosition(1, 1);
    } else {
        SetSearchPosition(slot, 2);
    }
}

// Compares folder, name and extension as one text without regard to case. It does not look at the
// file system, so two different paths to one file count as different files.
bool SameFile(const filename& a, const filename& b) {
    auto upper = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), UpperCase);
        return s;
    };
    return upper(PathText(a)) == upper(PathText(b));
}

}  // namespace

void OpenExternalBanks(const std::vector<database_open_request>& requests,
                       const database_open_options& options) {
    if (CommandStatus == 0 || requests.empty()) return;
    // Comes before any bank is closed or opened, and a failure here stops the whole command.
    FlushBankHeaders();
    if (CommandStatus == 0) return;
    if (options.PRIMARY && options.PROTECT) {
        ReportCommandError("BADCOMBO");
        return;
    }
    if (options.PRIMARY && requests.size() > 1) {
        ReportCommandError("ONEPRIMA");
        return;
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const database_open_request& request = requests[i];
        // All requests are checked against the reserved slots and against each other before the
        // first bank is removed, so one bad request leaves the open banks in place.
        for (int reserved = 1; reserved <= 2; ++reserved) {
            const bank_type* bank = BankAt(reserved);
            // WORK and SUPPORT are never given up to a database bank of their name.
            if (bank != nullptr && (SameFile(bank->file, request.file) ||
                                    FindBankSlot(request.bank_name) == reserved)) {
                ReportCommandError("RSVDFILE");
                return;
            }
        }
        // Each request is compared just with those before it, which covers every pair once. The
        // same file under two names is refused, and so are two files under one name.
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(requests[j].file, request.file) ||
                requests[j].bank_name == request.bank_name) {
                ReportCommandError("SAMEPREF");
                return;
            }
        }
    }
    // A bank already open under a requested name is replaced. This comes before the count is
    // tested, because each bank closed frees a slot for the new one.
    for (const database_open_request& request : requests)
        RemoveBankByName(request.bank_name);
    if (BankTable.count + static_cast<int>(requests.size()) > MaxOpenBanks) {
        ReportCommandError("MANYFILE");
        return;
    }
    // Opened from last to first because each bank lands at position 2. For the requests A and B, B
    // is placed first and then A goes in ahead of it, so the search order follows the order of the
    // request. The first failure ends the loop; banks attached before it stay open.
    for (auto it = requests.rbegin(); it != requests.rend() && CommandStatus == 1; ++it)
        AttachDatabaseBank(*it, options);
    RecomputeSearchRanks();
}

void DisconnectDatabaseBank(int slot) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || !bank->external || !bank->connected) return;
    // Cleared before the call, so a bank is disconnected once at most, even when the driver
    // reports an error. Such an error is shown but leaves the command running, since nothing more
    // can be done with the connection.
    bank->connected = false;
    const cvn_routines* r = Routines();
    if (r == nullptr) return;
    message_buffer messages;
    const std::int32_t result = r->disconnect(bank->connection, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) RcLine("CvnDisconnect", result);
}

bool RemoveBankByName(const Name16& name) {
    const int slot = FindBankSlot(name);
    // Slots 1 and 2 are the reserved banks, which are not closed by name. False tells the caller
    // that nothing was removed.
    if (slot <= 2) return false;
    // The connection number lives in the descriptor, so the disconnect has to come before the slot
    // is closed. For a bank that is not external it does nothing.
    DisconnectDatabaseBank(slot);
    CloseBankSlot(slot);
    return true;
}

// Starts with empty header lists and gives the target search its two ways into this unit.
// Positions held by older targets mean nothing after this, so it belongs before any database
// target is located.
void InitDatabaseLink() {
    DatabaseLink = database_link_type{};
    database_lookup_port port;
    port.locate = LocateTargetsOfDatabaseBank;
    port.find = FindExternalObject;
    SetDatabaseLookup(std::move(port));
}

void CloseDatabaseLink() {
    // Targets that still hold positions are caught from here on: SeriesHeaderAt and ObjectHeaderAt
    // return null for any position beyond the empty lists.
    DatabaseLink.series_headers.clear();
    DatabaseLink.series_headers.shrink_to_fit();
    DatabaseLink.object_headers.clear();
    DatabaseLink.object_headers.shrink_to_fit();
    DatabaseLink.sql_row.clear();
    for (int slot = 1; slot <= MaxOpenBanks; ++slot) {
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr || !bank->external) continue;
        // The status is kept across the disconnect, so closing the link neither hides an earlier
        // failure nor adds one of its own.
        const std::uint8_t status = CommandStatus;
        DisconnectDatabaseBank(slot);
        CommandStatus = status;
        BankTable.banks[static_cast<std::size_t>(slot)].reset();
    }
}

// ---- Finding objects ---------------------------------------------------------------------

const series_header_record* SeriesHeaderAt(std::int32_t index) {
    if (index < 1 || static_cast<std::size_t>(index) > DatabaseLink.series_headers.size())
        return nullptr;
    return &DatabaseLink.series_headers[static_cast<std::size_t>(index - 1)];
}

const object_header_record* ObjectHeaderAt(std::int32_t index) {
    if (index < 1 || static_cast<std::size_t>(index) > DatabaseLink.object_headers.size())
        return nullptr;
    return &DatabaseLink.object_headers[static_cast<std::size_t>(index - 1)];
}

void FindSeriesHeader(const Name16& name, const Name16& version, int slot, std::int32_t& index) {
    index = 0;
    if (CommandStatus == 0) return;
    const std::string n = Trimmed(name);
    const std::string v = Trimmed(version);
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    // A series needs both a name and a version. An empty one counts as not found, with index 0 and
    // no error, and so does a slot that holds no connected database bank.
    if (n.empty() || v.empty() || r == nullptr) return;
    name_text object(n);
    name_text version_text(v);
    CvnNames names{object.data(), version_text.data()};
    message_buffer messages;
    // The arguments after the names follow the order that SearchDatabaseObjects shows: no upper
    // range, no document type, no range, no tree, no date, no count, rows wanted and no limit.
    std::int32_t result = r->find(bank->connection, CVN_SERIES, &names, nullptr, "", 0, nullptr,
                                  nullptr, nullptr, 1, 0, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        Fail("CvnFindSeries", result);
        return;
    }
    series_header_record record;
    series_binding bound(record);
    messages = message_buffer{};
    result = r->next_series(bank->connection, &bound.names, &bound.text, &bound.info,
                            messages.data(), messages.size());
    // No row at all is the ordinary case of a series that does not exist. It is left without a
    // message, and index stays 0.
    if (result == CVN_NO_MORE_HEADERS) return;
    ShowMessages(result, messages);
    if (result != 0) {
        Fail("CvnNextSeriesHeader", result);
        return;
    }
    index = SetGenericPoint(record);
    // One more read ends the result set; a second row of the name leaves rows pending,
    // which the connection must drop before it takes another statement.
    series_header_record scratch;
    series_binding extra(scratch);
    messages = message_buffer{};
    result = r->next_series(bank->connection, &extra.names, &extra.text, &extra.info,
                            messages.data(), messages.size());
    if (result == 0) {
        // The extra row was read into a scratch record and is not kept, so the first row is the
        // one that counts.
        ResetSearch(*r, bank->connection);
    } else if (result != CVN_NO_MORE_HEADERS) {
        ShowMessages(result, messages);
        Fail("CvnNextSeriesHeader (clear)", result);
    }
}

void FindObjectHeader(const Name16& name, const Name16& version, int slot, std::int32_t& index,
                      std::uint8_t& type) {
    index = 0;
    if (CommandStatus == 0) return;
    const std::string n = Trimmed(name);
    const std::string v = Trimmed(version);
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (n.empty() || r == nullptr) return;
    // The type wanted is saved because type itself is overwritten with the code that matched,
    // which tells a caller that asked for TypeAny what it got.
    const std::uint8_t requested = type;
    // Types are tried in ascending order, and the loop ends at the first one with a row. Series
    // are left out, as they have their own search and header list.
    for (std::uint8_t code = 1; code <= 29 && index == 0 && CommandStatus != 0; ++code) {
        if (code == TypeSeries) continue;
        const int database_type = DatabaseTypeCode(code);
        if (database_type == 0 || (code != requested && requested != TypeAny)) continue;
        name_text object(n);
        name_text version_text(v);
        CvnNames names{object.data(), version_text.data()};
        const std::string type_name = DocumentTypeName(code);
        message_buffer messages;
        std::int32_t result =
            r->find(bank->connection, database_type, &names, nullptr, type_name.c_str(), 0, nullptr,
                    nullptr, nullptr, 1, 0, messages.data(), messages.size());
        ShowMessages(result, messages);
        if (result != 0) {
            Fail("CvnFindObject", result);
            return;
        }
        // Read to the end even after a hit, so no rows stay pending and no reset is needed. If
        // several rows come, index is that of the last one.
        for (;;) {
            object_header_record record;
            CvnObjectHeader header = BindObjectHeaderFields(record);
            messages = message_buffer{};
            result = r->next_object(bank->connection, database_type, &header, messages.data(),
                                    messages.size());
            if (result == CVN_NO_MORE_HEADERS) break;
            ShowMessages(result, messages);
            if (result != 0) {
                Fail("CvnNextObjectHeader", result);
                return;
            }
            index = SetGenericObjectPoint(record);
            type = code;
        }
    }
}

bool FindExternalObject(const Name16& name, const Name16& version, int slot, std::int32_t& index,
                        std::uint8_t type) {
    index = 0;
    // For TypeAny a series is preferred to any other object of the same name. If that search
    // failed, CommandStatus is 0 and the second search returns at once. The type is a copy, so the
    // caller learns the position but not the type that matched.
    if (type == TypeAny || type == TypeSeries) FindSeriesHeader(name, version, slot, index);
    if (index == 0 && type != TypeSeries) FindObjectHeader(name, version, slot, index, type);
    return index != 0;
}

namespace {

void LocateTargetsOfDatabaseBank(int slot, bool listed) {
    auto matches = [&](const target_node& node) {
        // A target fits this bank when it names the bank's slot, or when it names none and the
        // bank is listed. The test is made on the version node and again on the object node, since
        // either may carry a slot.
        return node.bank_slot == slot || (node.bank_slot == 0 && listed);
    };
    for (target_node* v = TargetMemory.root; v != nullptr && CommandStatus != 0; v = v->next) {
        if (!matches(*v)) continue;
        const Name16 version = TargetKeyName(v->key);
        for (target_node* n = v->child; n != nullptr && CommandStatus != 0; n = n->next) {
            // Targets found earlier are passed over, so an object that several banks hold stays
            // with the bank that was searched first.
            if (!matches(*n) || n->found != 0) continue;
            std::int32_t index = 0;
            if (FindExternalObject(TargetKeyName(n->key), version, slot, index, n->type)) {
                n->found = 1;
                n->record = index;
                // Storing the slot ties a target that named no bank to this one. The position in
                // record would be useless without it, as the readers take their connection from
                // the slot.
                n->bank_slot = static_cast<std::uint8_t>(slot);
            }
        }
    }
}

}  // namespace

void FindDatabaseObject(int slot, const Name16& version, std::uint8_t type, std::int32_t& count,
                        std::string& text, std::int32_t maximum) {
    count = 0;
    text.clear();
    if (CommandStatus == 0) return;
    const int database_type = DatabaseTypeCode(type);
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (database_type == 0 || r == nullptr) return;
    // Asks for every name of the version; the names come back as one text with commas between
    // them.
    name_text object("*");
    name_text version_text(Trimmed(version));
    CvnNames names{object.data(), version_text.data()};
    const std::string type_name = DocumentTypeName(type);
    message_buffer messages;
    std::int32_t result =
        r->find(bank->connection, database_type, &names, nullptr, type_name.c_str(), 0, nullptr,
                nullptr, nullptr, 1, 0, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        Fail(database_type == CVN_SERIES ? "CvnFindSeries" : "CvnFindObject", result);
        return;
    }
    for (;;) {
        messages = message_buffer{};
        const char* found = nullptr;
        series_header_record series;
        object_header_record object_record;
        if (database_type == CVN_SERIES) {
            series_binding bound(series);
            result = r->next_series(bank->connection, &bound.names, &bound.text, &bound.info,
                                    messages.data(), messages.size());
            found = series.name;
        } else {
            CvnObjectHeader header = BindObjectHeaderFields(object_record);
            result = r->next_object(bank->connection, database_type, &header, messages.data(),
                                    messages.size());
            found = object_record.name;
        }
        if (result == CVN_NO_MORE_HEADERS) break;
        ShowMessages(result, messages);
        if (result != 0) {
            Fail(database_type == CVN_SERIES ? "CvnNextSeriesHeader" : "CvnNextObjectHeader",
                 result);
            return;
        }
        if (!text.empty()) text += ',';
        ++count;
        // The limit is noticed on the row after the last one allowed. With a maximum of 2 and
        // three rows A, B and C, the text becomes A,B,LIMIT_REACHED and count is 3. A maximum of 0
        // means no limit.
        if (maximum > 0 && count > maximum) {
            text += "LIMIT_REACHED";
            // Rows are still waiting when the loop is left early, and the connection takes no
            // other statement until they are dropped.
            ResetSearch(*r, bank->connection);
            break;
        }
        // Copies up to the first blank, control or non-ASCII character, as HeaderName does, and
        // also stops at the field's size in case the name has no NUL.
        for (std::size_t i = 0; i < CVN_NAME_SIZE && found[i] != '\0'; ++i) {
            const auto c = static_cast<unsigned char>(found[i]);
            if (c < 33 || c > 127) break;
            text += found[i];
        }
    }
}

namespace {

// A pattern's 15 name positions as text, without trailing blanks.
std::string KeyText(const BankKey& key) {
    std::string text;
    for (int i = 0; i < BankKeySize - 1; ++i) {
        const auto c = static_cast<char>(key[static_cast<std::size_t>(i)]);
        // A NUL within the key becomes a blank, so it cannot end the text early when it is passed
        // on as a C string. At the end it is trimmed with the other blanks.
        text += c == '\0' ? ' ' : c;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A mask byte of 255 marks a position that must match, and any other value a free one, sent as ?.
// If A is fixed, the next position is free and the rest are fixed blanks, the text is A?. Only
// blanks are trimmed, so free positions at the end stay.
std::string PositionalText(const BankKey& pattern, const BankKey& mask) {
    std::string text;
    for (int i = 0; i < BankKeySize - 1; ++i) {
        const auto at = static_cast<std::size_t>(i);
        text += mask[at] == 255 ? static_cast<char>(pattern[at]) : '?';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string PatternText(const BankKey& pattern, const BankKey& low, const BankKey& mask,
                        std::uint8_t mode) {
    // Mode 3 is a range: its low key goes here, and MapExternalObjectNames puts the high key in
    // range_end.
    switch (mode) {
        case 1:
            return PositionalText(pattern, mask);
        case 3:
            return KeyText(low);
        default:
            // A general pattern goes as written: its low key ends at the first wildcard.
            return KeyText(pattern);
    }
}

}  // namespace

database_search_names MapExternalObjectNames(const BankKey& name, const BankKey& name_low,
                                             const BankKey& name_mask, const BankKey& version,
                                             const BankKey& version_low,
                                             const BankKey& version_mask, const BankKey& name_high,
                                             std::uint8_t name_mode, std::uint8_t version_mode) {
    database_search_names out;
    out.name = PatternText(name, name_low, name_mask, name_mode);
    // The driver call has room for one range, and the names use it. A version given as a range is
    // therefore sent as its written pattern, by way of the default case.
    out.version =
        PatternText(version, version_low, version_mask, version_mode == 3 ? 0 : version_mode);
    if (name_mode == 3) {
        out.range = true;
        out.range_end = KeyText(name_high);
    }
    // The last byte of a key is its type, not part of the name. A wildcard or a zero there means
    // any type.
    const std::uint8_t type_byte = name[BankKeySize - 1];
    out.type = type_byte == '?' || type_byte == 0 ? TypeAny : type_byte;
    return out;
}

bool SearchDatabaseObjects(int slot, std::uint8_t type, const database_search_names& search,
                           const database_search_call& call, const database_row_action& action) {
    // Set to 0 before any return, so a caller that asked for a count finds a defined value even
    // when the search never started.
    if (call.count != nullptr) *call.count = 0;
    if (CommandStatus == 0) return false;
    const int database_type = DatabaseTypeCode(type);
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (database_type == 0 || r == nullptr) return false;
    name_text object(search.name);
    name_text version(search.version);
    name_text range_end(search.range_end);
    CvnNames names{object.data(), version.data()};
    // The upper end of a range shares the version text with the lower end; the two differ only in
    // the name.
    CvnNames upper{range_end.data(), version.data()};
    const std::string type_name = DocumentTypeName(type);
    CvnTimestamp since{};
    if (DatabaseLink.since_date != 0) {
        // The reverse of TimestampToPackedDate: 22639 >> 9 is 44 and gives 2024, (22639 >> 5) & 15
        // is 3, and 22639 & 31 is 15. A since_date of 0 sends no date at all.
        since.year = 1980 + (DatabaseLink.since_date >> 9);
        since.month = (DatabaseLink.since_date >> 5) & 15;
        since.day = DatabaseLink.since_date & 31;
    }
    message_buffer messages;
    std::int32_t result = r->find(
        bank->connection, database_type, &names, search.range ? &upper : nullptr, type_name.c_str(),
        search.range ? 1 : 0, call.tree, DatabaseLink.since_date != 0 ? &since : nullptr,
        call.count, call.rows ? 1 : 0, call.limit, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        const std::string_view routine = !call.routine.empty() ? call.routine
                                         : call.rows           ? "CvnFindObject"
                                                               : "CvnCountObject";
        // A caller that can go on without the result asks for the rc line alone; the function
        // returns false in both cases.
        if (call.failure_ends_command)
            Fail(routine, result);
        else
            RcLine(routine, result);
        return false;
    }
    // For a search that wants no rows the work is done: the driver has put the number in
    // call.count, and there is no result set to read.
    if (!call.rows) return true;
    for (;;) {
        messages = message_buffer{};
        std::int32_t index = 0;
        Name16 name = BlankName16;
        Name16 version_name = BlankName16;
        if (database_type == CVN_SERIES) {
            series_header_record record;
            series_binding bound(record);
            result = r->next_series(bank->connection, &bound.names, &bound.text, &bound.info,
                                    messages.data(), messages.size());
            if (result == 0) {
                // The record is stored before the action runs, so the action receives a position
                // that it can put in a target straight away.
                index = SetGenericPoint(record);
                name = HeaderName(record.name);
                version_name = HeaderName(record.version);
            }
        } else {
            object_header_record record;
            CvnObjectHeader header = BindObjectHeaderFields(record);
            result = r->next_object(bank->connection, database_type, &header, messages.data(),
                                    messages.size());
            if (result == 0) {
                index = SetGenericObjectPoint(record);
                name = HeaderName(record.name);
                version_name = HeaderName(record.version);
            }
        }
        if (result == CVN_NO_MORE_HEADERS) return true;
        if (result != 0) {
            ShowMessages(result, messages);
            Fail(database_type == CVN_SERIES ? "CvnNextSeriesHeader" : "CvnNextObjectHeader",
                 result);
            return false;
        }
        DatabaseLink.found = true;
        // The action ends the search by returning false or by clearing the command status. When it
        // just wants no more rows, the rest are dropped and the search still counts as successful,
        // unless the reset itself fails.
        if (!action(name, version_name, type, index) || CommandStatus == 0) {
            if (CommandStatus != 0) ResetSearch(*r, bank->connection);
            return CommandStatus != 0;
        }
    }
}

bool SearchDatabaseObjects(int slot, std::uint8_t type, const database_search_names& search,
                           std::int32_t limit, std::int32_t* count,
                           const database_row_action& action) {
    database_search_call call;
    call.limit = limit;
    call.count = count;
    // The short form either counts or delivers rows: with a count pointer no rows are read, and
    // the action is not called.
    call.rows = count == nullptr;
    return SearchDatabaseObjects(slot, type, search, call, action);
}

bool DatabaseVersionList(int slot, std::string_view pattern, std::string& list,
                         std::int32_t& count) {
    list.clear();
    count = 0;
    if (CommandStatus == 0) return false;
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) return false;
    // Cut to the 15 characters of a name. The copy also supplies the NUL that a string_view does
    // not promise.
    const std::string mask(pattern.substr(0, 15));
    std::vector<char> text(DatabaseMessageSize, '\0');
    message_buffer messages;
    const std::int32_t result =
        r->version_list(bank->connection, mask.c_str(), text.data(), DatabaseMessageSize, &count,
                        messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        ReportErrorLine({" ** CvnGetVersionList rc=", std::to_string(result)});
        CommandStatus = 0;
        count = 0;
        return false;
    }
    // Measured within the buffer, so a list that fills it completely needs no NUL of its own.
    list.assign(text.data(), TextLengthToNul(text.data(), text.size()));
    return true;
}

// ---- Reading and writing -----------------------------------------------------------------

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

void ReadExternalSeriesHeader(const target_node& target, std::string* label, std::string* source,
                              std::int32_t& first, std::int32_t& last, std::int32_t& frequency) {
    // 1 to 0 is the empty range. It stays when the database gives no dates, so a loop from first
    // to last then does nothing.
    first = 1;
    last = 0;
    frequency = 0;
    if (CommandStatus == 0) return;
    const series_header_record* header = SeriesHeaderOf(target);
    if (header == nullptr || !CheckRelease(header->release, TypeSeries, target)) return;
    frequency = header->frequency;
    if (header->first.year > 0 && header->last.year > 0) {
        first = TimestampToPeriod(header->first, frequency);
        last = TimestampToPeriod(header->last, frequency);
    }
    if (label != nullptr) *label = HeaderText(header->label);
    // The engine's source text is kept in the image field, the one WriteExternalSeries fills from
    // series.source, so the two must change together.
    if (source != nullptr) *source = HeaderText(header->image);
}

void ReadExternalObservations(const target_node& target, std::int32_t first,
                              std::span<double> values) {
    if (CommandStatus == 0 || values.empty()) return;
    const series_header_record* header = SeriesHeaderOf(target);
    const bank_type* bank = DatabaseBank(target.bank_slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (header == nullptr || r == nullptr) return;
    // Periods the database holds nothing for read as missing, as in a native bank.
    std::fill(values.begin(), values.end(), NA);
    // The span decides how much is read: with first = 10 and three values, last is 12. The driver
    // is asked for everything from the start of period 10 to 23:59:59 on the day before period 13
    // starts.
    const std::int32_t last = first + static_cast<std::int32_t>(values.size()) - 1;
    CvnTimestamp first_time = PeriodToTimestamp(first, header->frequency, 0, 0, 0);
    // The end of the last period: the day before the next one starts.
    CvnTimestamp last_time = PeriodToTimestamp(last + 1, header->frequency, 0, 0, 0);
    last_time = DayBefore(last_time);
    last_time.hour = 23;
    last_time.minute = 59;
    last_time.second = 59;
    CvnObsRequest request{&first_time, &last_time, header->frequency, values.data(),
                          static_cast<std::int32_t>(values.size())};
    message_buffer messages;
    const std::int32_t result = r->read_values(bank->connection, header->series_number, &request,
                                               messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) Fail("CvnGetSeriesObs", result);
}

void ReadExternalSeriesValues(const target_node& target, std::int32_t first, std::int32_t last) {
    if (CommandStatus == 0) return;
    series_type* record = SeriesRecord(target.pool_slot);
    if (record == nullptr) return;
    // Only the periods both asked for and held by the pool series.
    const std::int64_t from = std::max<std::int64_t>(first, record->first_held);
    const std::int64_t to = std::min<std::int64_t>(last, record->last_held);
    // The pool's offset turns a period into a 1-based place, and the 1 taken off makes it an
    // index: with an offset of -9, period 10 is element 0 and period 12 is element 2. The next
    // line checks both ends of the range against the pool's size before anything is written.
    const std::int64_t at = from + record->offset - 1;
    if (from > to || at < 0 || to + record->offset - 1 >= record->value_count) return;
    ReadExternalObservations(
        target, static_cast<std::int32_t>(from),
        std::span<double>(record->values() + at, static_cast<std::size_t>(to - from + 1)));
}

database_series_write WriteExternalSeries(target_node& target, const series_write& series,
                                          const write_modes_type& modes) {
    database_series_write outcome;
    if (CommandStatus == 0) return outcome;
    // A series without a slot goes to the first bank of the search order, and then it cannot be an
    // existing one: exists also requires a slot of its own.
    const int slot = series.bank_slot != 0 ? series.bank_slot : BankTable.order[1];
    bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) {
        ReportExternalBank(slot);
        return outcome;
    }
    if (bank->is_protected) {
        ReportErrorName(MakeKey8("BADWRITE"), bank->bank_name);
        return outcome;
    }
    // For a database bank record_block is the 1-based header position, not a block number, so
    // anything above 0 refers to a stored series.
    const bool exists = series.bank_slot != 0 && series.record_block > 0;
    target.bank_slot = static_cast<std::uint8_t>(slot);
    target.record = exists ? series.record_block : 0;
    target.found = exists ? 1 : 0;

    // 64-bit periods, so that the loop over them further down can step past the largest 32-bit
    // period without overflowing.
    std::int64_t f = series.first;
    std::int64_t l = series.last;
    // Unless the series is replaced, everything the caller holds is sent, not only the range asked
    // for: a range of 5 to 8 with values held for 1 to 10 becomes 1 to 10. An empty range is left
    // empty.
    if (l >= f && modes.MODIFY != ModifyReplace && series.holds_values()) {
        f = std::min<std::int64_t>(f, series.held_first);
        l = std::max<std::int64_t>(l, series.held_last());
    }
    if (!WriteAllowedByModes(modes, exists)) {
        // Refused by the write modes. No driver call is made, and the caller learns of it from the
        // outcome.
        outcome.refused = true;
        return outcome;
    }
    if (!exists) target.found = 0;
    // Tells the driver how to join the new values to the stored ones. It is used only for a series
    // that exists; a new one goes through put_new_series, which takes no mode.
    std::int32_t mode = 0;
    if (exists) {
        switch (modes.MODIFY) {
            case ModifyOverlay:
                mode = CommandLoop.current_code == CmdEXTRACT ? 4 : 1;
                break;
            case ModifyExtend:
                mode = 2;
                break;
            case ModifyReplace:
                mode = 3;
                break;
            default:
                ReportErrorLine(
                    {" ** Unknown Series Modification Mode ", std::to_string(modes.MODIFY)});
                ReportErrorLine({" ** Cannot modify ", EntryText(target)});
                CommandStatus = 0;
                return outcome;
        }
    }

    // Names, texts (a text not given keeps the stored one) and observations.
    name_text object(Trimmed(ObjectName(target)));
    name_text version(Trimmed(VersionName(target)));
    CvnNames names{object.data(), version.data()};
    // Points into the header list, so it may be used only until FindWrittenObject appends to that
    // list. The stored texts are copied out of it right here.
    const series_header_record* stored = exists ? SeriesHeaderAt(series.record_block) : nullptr;
    char label_text[256] = {};
    char image_text[256] = {};
    if (series.label.has_value()) {
        CopyText(label_text, *series.label);
    } else if (stored != nullptr) {
        CopyText(label_text, HeaderText(stored->label));
    }
    if (series.source.has_value()) {
        CopyText(image_text, *series.source);
    } else if (stored != nullptr) {
        CopyText(image_text, HeaderText(stored->image));
    }
    // The driver's text record needs a place for every field, so those the engine has no value for
    // get zeros and empty texts. They are separate variables because the record holds pointers,
    // and they must live until the call returns.
    std::int32_t none[4] = {};
    char empty[2][1] = {{'\0'}, {'\0'}};
    CvnSeriesText texts{label_text, static_cast<std::int32_t>(std::strlen(label_text)),
                        &none[0],   &none[1],
                        &none[2],   &none[3],
                        empty[0],   0,
                        empty[1],   0,
                        image_text, static_cast<std::int32_t>(std::strlen(image_text))};
    // A copied series keeps the frequency it was read at.
    const std::int32_t frequency =
        series.frequency != 0 ? series.frequency : Settings.session.frequency_code;
    std::vector<double> values;
    std::int32_t missing = 0;
    for (std::int64_t t = f; t <= l; ++t) {
        values.push_back(series.value_at(t));
        // A value of NA or above counts as missing. Missing values are still sent, so that the
        // values and the period range keep the same length; the number of them goes back in the
        // outcome.
        if (values.back() >= NA) ++missing;
    }
    CvnTimestamp first_time = PeriodToTimestamp(static_cast<std::int32_t>(f), frequency);
    CvnTimestamp last_time = PeriodToTimestamp(static_cast<std::int32_t>(l), frequency);
    CvnObsData data{&first_time, &last_time, frequency, values.data(),
                    static_cast<std::int32_t>(values.size())};

    message_buffer messages;
    std::int32_t result = 0;
    if (exists) {
        result = r->modify_series(bank->connection, &names, &texts, 8, &data, mode, messages.data(),
                                  messages.size());
        ShowMessages(result, messages);
        if (result != 0) {
            // For a refusal the driver's own message, shown just above, is enough, so the rc line
            // is left out. The line naming the series still follows, and the command ends.
            if (result != CVN_DENIED_MODIFY) RcLine("CvnModifySeries", result);
            ReportErrorLine({" ** Cannot modify ", EntryText(target)});
            CommandStatus = 0;
        }
    } else {
        const CvnNewSeriesInfo info{3, frequency};
        result = r->put_new_series(bank->connection, &names, &info, &texts, 8, &data,
                                   messages.data(), messages.size());
        ShowMessages(result, messages);
        if (result != 0) {
            if (result != CVN_DENIED_CREATE) RcLine("CvnPutNewSeries", result);
            ReportTargetError(MakeKey8("NOCREATE"), target);
        }
    }
    if (CommandStatus == 0) return outcome;
    outcome.missing = missing;
    if (!series.read_back) {
        // No header is read back: the target forgets the stored object, so whatever reads it
        // next looks it up again.
        target.record = 0;
        target.found = 0;
        outcome.written = true;
        outcome.created = !exists;
        outcome.first = static_cast<std::int32_t>(f);
        outcome.last = static_cast<std::int32_t>(l);
        return outcome;
    }
    // The header is read again because the stored range can be wider than the one sent, for
    // instance after an overlay in the middle of a longer series. The outcome then takes its range
    // from that header, if it has dates.
    FindWrittenObject(target, slot);
    if (CommandStatus == 0) return outcome;
    outcome.written = true;
    outcome.created = !exists;
    outcome.first = static_cast<std::int32_t>(f);
    outcome.last = static_cast<std::int32_t>(l);
    if (const series_header_record* now = SeriesHeaderAt(target.record)) {
        if (now->first.year > 0 && now->last.year > 0) {
            outcome.first = TimestampToPeriod(now->first, now->frequency);
            outcome.last = TimestampToPeriod(now->last, now->frequency);
        }
    }
    return outcome;
}

namespace {

// An object header for a write: names, the type word, the counts and the label.
struct object_write {
    name_text object;
    name_text version;
    char type_name[18] = {};
    std::int32_t release = 3;
    char label[256] = {};
    CvnTimestamp update{};
    std::int32_t number = 0;
    std::int32_t elements = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;

    explicit object_write(const target_node& target)
        : object(Trimmed(ObjectName(target))), version(Trimmed(VersionName(target))) {}
    // The header points into this object, so the object must stay where it is until the driver
    // call has returned. Values set in the fields after the call to Header are seen by the driver
    // too, as it gets addresses; the texts are held the same way.
    CvnObjectHeader Header() {
        return CvnObjectHeader{object.data(), version.data(), type_name, &release, label,   256,
                               &update,       &number,        &elements, &rows,    &columns};
    }
};

}  // namespace

void WriteExternalStructure(target_node& target, std::span<const database_field> fields) {
    if (CommandStatus == 0) return;
    bank_type* bank = WritableDatabaseBank(target);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) return;
    object_write write(target);
    write.elements = static_cast<std::int32_t>(fields.size());
    struct field_texts {
        std::array<char, CVN_NAME_SIZE> name{};
        std::array<char, CVN_FIELD_LABEL_SIZE> label{};
        std::int32_t length = 0;
        char format = ' ';
    };
    // Both vectors get their full size before any address is taken. Growing them inside the loop
    // would move the elements and leave the earlier records pointing at freed memory.
    std::vector<field_texts> texts(fields.size());
    std::vector<CvnStructureField> records(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string name = Trimmed(fields[i].name);
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 15), texts[i].name.begin());
        std::copy_n(fields[i].label.begin(),
                    std::min<std::size_t>(fields[i].label.size(), CVN_FIELD_LABEL_SIZE - 1),
                    texts[i].label.begin());
        texts[i].length = fields[i].length;
        texts[i].format = fields[i].format;
        records[i] = CvnStructureField{texts[i].name.data(),
                                       fields[i].label.empty() ? nullptr : texts[i].label.data(),
                                       &texts[i].length, &texts[i].format};
    }
    CvnObjectHeader header = write.Header();
    message_buffer messages;
    const std::int32_t result = r->put_structure(bank->connection, &header, records.data(),
                                                 messages.data(), messages.size());
    PutResult(result, messages, "CvnPutStructure", "EXTSTRUC", *bank);
    // Runs after a failed put as well, but then returns at once because PutResult has cleared the
    // command status.
    FindWrittenObject(target, WriteSlotOf(target));
}

void ReadExternalStructure(const target_node& target, std::vector<database_field>& fields) {
    fields.clear();
    if (CommandStatus == 0) return;
    const object_header_record* header = ObjectHeaderOf(target);
    const bank_type* bank = DatabaseBank(target.bank_slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (header == nullptr || r == nullptr) return;
    // The driver is told of the records there are: a larger structure is its error.
    const std::int32_t count = std::clamp(header->elements, 0, MaxDatabaseRecords);
    std::vector<std::array<char, CVN_NAME_SIZE>> names(MaxDatabaseRecords);
    std::vector<std::array<char, CVN_FIELD_LABEL_SIZE>> labels(MaxDatabaseRecords);
    std::vector<std::int32_t> lengths(MaxDatabaseRecords);
    std::vector<char> formats(MaxDatabaseRecords, ' ');
    std::vector<CvnStructureField> records(MaxDatabaseRecords);
    for (int i = 0; i < MaxDatabaseRecords; ++i)
        records[static_cast<std::size_t>(i)] = {
            names[static_cast<std::size_t>(i)].data(), labels[static_cast<std::size_t>(i)].data(),
            &lengths[static_cast<std::size_t>(i)], &formats[static_cast<std::size_t>(i)]};
    message_buffer messages;
    const std::int32_t result =
        r->read_structure(bank->connection, header->object_number,
                          header->elements > MaxDatabaseRecords ? MaxDatabaseRecords : count,
                          records.data(), messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        Fail("CvnGetStructureFields2", result);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The last byte of each buffer is set to NUL before it is read as a string, whatever the
        // driver wrote there.
        names[k].back() = '\0';
        labels[k].back() = '\0';
        database_field field;
        field.name = MakeName16(std::string_view(names[k].data()));
        field.label = std::string(labels[k].data());
        // Lengths from the database are brought into 0 to 999, so a negative or huge one does not
        // reach the code that lays out records.
        field.length = std::clamp(lengths[k], 0, 999);
        field.format = formats[k];
        fields.push_back(std::move(field));
    }
}

void WriteExternalDocument(target_node& target, std::span<const std::string> lines) {
    if (CommandStatus == 0) return;
    bank_type* bank = WritableDatabaseBank(target);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) return;
    object_write write(target);
    CopyText(write.type_name, DocumentTypeName(target.type));
    // Lines beyond MaxDatabaseRecords are not sent, and elements says how many are, so the driver
    // never looks for more pointers than there are.
    const std::size_t count = std::min<std::size_t>(lines.size(), MaxDatabaseRecords);
    write.elements = static_cast<std::int32_t>(count);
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
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());
    message_buffer messages;
    const std::int32_t result =
        r->read_document(bank->connection, header->object_number,
                         header->elements > MaxDatabaseRecords ? MaxDatabaseRecords : count,
                         pointers.data(), messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        Fail("CvnGetDocumentStrings2", result);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        auto& buffer = buffers[static_cast<std::size_t>(i)];
        // Ends each line within its buffer, so a line that fills it completely is cut by one
        // character rather than read on into the next.
        buffer.back() = '\0';
        lines.emplace_back(buffer.data());
    }
}

void WriteExternalList(target_node& target, std::string_view label, std::string_view list) {
    if (CommandStatus == 0) return;
    bank_type* bank = WritableDatabaseBank(target);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) return;
    object_write write(target);
    CopyText(write.label, label);
    // The length in bytes is stored as the element count. ReadExternalList sizes its buffer from
    // it, so writing and reading must keep the same meaning.
    write.elements = static_cast<std::int32_t>(list.size());
    // A string_view need not end in a NUL, and the driver takes a C string without a length, hence
    // the copy.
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
    const std::int32_t result =
        r->read_list(bank->connection, header->object_number, buffer.data(),
                     static_cast<std::int32_t>(buffer.size()), messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        Fail("CvnGetListContents", result);
        return;
    }
    buffer.back() = '\0';
    list.assign(buffer.data());
}

void WriteExternalMatrix(target_node& target, std::string_view label, std::int32_t rows,
                         std::int32_t columns, std::span<const double> cells) {
    if (CommandStatus == 0) return;
    bank_type* bank = WritableDatabaseBank(target);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) return;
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

// To be asked before ReadExternalMatrix, so that the caller can provide enough cells. It uses the
// stored header alone and makes no driver call; negative sizes come back as 0.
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
    const std::int64_t count =
        std::int64_t{std::max(header->rows, 0)} * std::max(header->columns, 0);
    if (count > static_cast<std::int64_t>(cells.size())) {
        Fail("CvnGetMatrixCells", CVN_FAILED);
        return;
    }
    // Cells that the driver does not fill, and those beyond the matrix in a larger span, read as
    // missing.
    std::fill(cells.begin(), cells.end(), NA);
    message_buffer messages;
    const std::int32_t result =
        r->read_matrix(bank->connection, header->object_number, header->rows, header->columns,
                       cells.data(), messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) Fail("CvnGetMatrixCells", result);
}

void DeleteExternalObject(const target_node& target) {
    if (CommandStatus == 0) return;
    const bank_type* bank = DatabaseBank(target.bank_slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) {
        ReportExternalBank(target.bank_slot);
        return;
    }
    name_text object(Trimmed(ObjectName(target)));
    name_text version(Trimmed(VersionName(target)));
    CvnNames names{object.data(), version.data()};
    const std::string type_name = DocumentTypeName(target.type);
    message_buffer messages;
    const std::int32_t result =
        r->delete_object(bank->connection, &names, DatabaseTypeCode(target.type), type_name.c_str(),
                         messages.data(), messages.size());
    ShowMessages(result, messages);
    // The target is not changed: it keeps its position and its header stays in the list, so a
    // caller that goes on using the target must look it up again.
    if (result == 0) return;
    if (result != CVN_READ_ONLY) RcLine("CvnDeleteObject", result);
    ReportErrorLine({"    for ", TypeWordOf(target.type), " ", Trimmed(ObjectName(target))});
    CommandStatus = 0;
}

// Returns -1 for a failure, 0 when nothing matched and 1 when something was renamed. Only -1 comes
// with a report; what 0 means for the command is left to the caller.
int RenameExternalObject(int slot, const Name16& name, const Name16& version, std::uint8_t type,
                         const Name16& new_name) {
    if (CommandStatus == 0) return -1;
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) {
        ReportExternalBank(slot);
        return -1;
    }
    name_text object(Trimmed(name));
    // A blank version goes as the driver's word for none.
    const std::string version_text = Trimmed(version);
    name_text version_name(version_text.empty() ? "NULL" : version_text);
    CvnNames names{object.data(), version_name.data()};
    const std::string type_name = DocumentTypeName(type);
    const std::string renamed = Trimmed(new_name);
    std::int32_t count = 0;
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

// Has the same three results as RenameExternalObject, but one call can touch many series; their
// number is shown as a notice.
int RenameExternalVersion(int slot, const Name16& version, const Name16& new_version) {
    if (CommandStatus == 0) return -1;
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) {
        ReportExternalBank(slot);
        return -1;
    }
    const std::string old_text = Trimmed(version);
    const std::string new_text = Trimmed(new_version);
    std::int32_t count = 0;
    message_buffer messages;
    const std::int32_t result =
        r->rename_version(bank->connection, old_text.c_str(), new_text.c_str(), &count,
                          messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        // A refusal has already been explained by the driver's message, so only the version is
        // added. Any other failure gets the rc line as well.
        if (result == CVN_DENIED_RENAME_VERSION) {
            ReportErrorLine({"    for rename of VERSION ", old_text});
        } else {
            RcLine("CvnRenameVersion", result);
            ReportErrorLine({"     for VERSION ", old_text});
        }
        CommandStatus = 0;
        return -1;
    }
    if (count < 1) return 0;
    const std::string line = "    " + TypeWordOf(TypeVersion) + " " + old_text + " -> " + new_text +
                             " updated " + std::to_string(count) + " series";
    TellBankNotice(&bank_notice_port::database_line, std::string_view(line));
    return 1;
}

// ---- SQL and description -----------------------------------------------------------------

std::string DatabaseSqlExec(int slot, std::string_view statement) {
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    // Neither this function nor DatabaseSqlGetRow looks at the command status or changes it. The
    // word they return is the whole result, so a macro can test it and go on.
    if (r == nullptr) return "FAIL";
    const std::string text(statement);
    message_buffer messages;
    const std::int32_t result =
        r->sql_exec(bank->connection, text.c_str(), messages.data(), messages.size());
    // Shown with result 0 even when the statement failed, so that the text appears as a notice and
    // not as an error. It is also kept in sql_messages, where the caller can read the reason.
    ShowMessages(0, messages);
    DatabaseLink.sql_messages.assign(messages.ended());
    return result == 0 ? "SUCCEED" : "FAIL";
}

std::string DatabaseSqlGetRow(int slot) {
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    // Cleared before anything can return, so after NO the row is empty and an older row cannot be
    // taken for a new one.
    DatabaseLink.sql_row.clear();
    if (r == nullptr) return "NO";
    std::vector<char> row(DatabaseMessageSize, '\0');
    message_buffer messages;
    const std::int32_t result = r->sql_row(bank->connection, row.data(), DatabaseMessageSize,
                                           messages.data(), messages.size());
    DatabaseLink.sql_messages.assign(messages.ended());
    // NO stands both for the end of the rows and for a failure. The messages, stored just before,
    // are what tells the two apart.
    if (result != 0) return "NO";
    row.back() = '\0';
    DatabaseLink.sql_row.assign(row.data());
    return "YES";
}

std::string DatabaseStaticData(int slot, std::string_view code, std::string_view data_type,
                               std::optional<std::string_view> date) {
    if (CommandStatus == 0) return {};
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) {
        // Here a bank without a connection is an error that is reported, while
        // DatabaseConnectionText returns an empty text for it.
        ReportCommandError("NODBLINK");
        return {};
    }
    const std::string code_text(code);
    const std::string type_text(data_type);
    std::vector<char> result(DatabaseMessageSize, '\0');
    message_buffer messages;
    std::int32_t rc = 0;
    // Having a date and having none are two different routines of the driver, so an empty date
    // text is still passed on as a date.
    if (date.has_value()) {
        const std::string date_text(*date);
        rc = r->static_data_dated(bank->connection, result.data(), DatabaseMessageSize,
                                  code_text.c_str(), type_text.c_str(), date_text.c_str(),
                                  messages.data(), messages.size());
    } else {
        rc = r->static_data(bank->connection, result.data(), DatabaseMessageSize, code_text.c_str(),
                            type_text.c_str(), messages.data(), messages.size());
    }
    if (rc != 0) {
        // Messages are shown only on failure; text the driver sends along with a good result is
        // dropped.
        ShowMessages(rc, messages);
        Fail(date.has_value() ? "CvnGetStaticDataDated" : "CvnGetStaticData", rc);
        return {};
    }
    return std::string(result.data(), TextLengthToNul(result.data(), result.size()));
}

std::string DatabaseConnectionText(int slot) {
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) return {};
    std::vector<char> text(DatabaseMessageSize, '\0');
    message_buffer messages;
    const std::int32_t result = r->describe(bank->connection, text.data(), DatabaseMessageSize,
                                            messages.data(), messages.size());
    // A failure shows the messages but does not end the command, and whatever text the driver left
    // in the buffer is still returned.
    ShowMessages(result, messages);
    return std::string(text.data(), TextLengthToNul(text.data(), text.size()));
}

}  // namespace quorin
