// Loading the data-source library and showing what its calls say. The library is looked for
// beside the program first; a test's routines stand in for it when set.
#include "banks/database_link_library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "banks/bank_notices.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"

namespace quorin {
namespace dblink {
namespace {

// Loads the data-source library once, binds its routines into a table and turns what the driver
// says into lines for the user. Routines is the way in: it answers with a test's table if one is
// set, then with the table already loaded, and otherwise opens the library and binds it. Library
// holds that state for the whole process. After a call through the table, Succeeded takes its
// result and message buffer, shows the text through ShowDatabaseMessage and fails the command on a
// non-zero result.
struct library_type {
    void* handle = nullptr;
    cvn_routines routines;
    const cvn_routines* test = nullptr;
};
library_type Library;

template <typename F>
bool Bind(void* handle, const char* name, F& routine) {
    // The routine is overwritten even when the name is absent, so a failed bind leaves nullptr in
    // the table.
    routine = reinterpret_cast<F>(dlsym(handle, name));
    return routine != nullptr;
}

// The folders the program's own run path names ($ORIGIN expanded). The library is looked for
// there first: a loader that stands between the program and dlopen (a sanitizer's) would
// search its own run path instead of the program's.
std::vector<std::string> ProgramRunPath() {
    std::vector<std::string> folders;
    // The callback is a plain function pointer and cannot capture, so the list travels through the
    // data argument. Each of its returns is non-zero, which ends the walk after the first object.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& out = *static_cast<std::vector<std::string>*>(data);
            const ElfW(Dyn)* dynamic = nullptr;
            // Segment addresses are relative to where the program was loaded, hence the added
            // dlpi_addr.
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
                    dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr +
                                                                 info->dlpi_phdr[i].p_vaddr);
            if (dynamic == nullptr) return 1;
            const char* strings = nullptr;
            std::size_t path = 0;
            bool has_path = false;
            // The path is an offset into the string table, and the two entries may come in either
            // order, so both are gathered before they are joined.
            for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
                if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
                if (d->d_tag == DT_RUNPATH || d->d_tag == DT_RPATH) {
                    path = d->d_un.d_val;
                    has_path = true;
                }
            }
            if (strings == nullptr || !has_path) return 1;
            std::string origin = "/proc/self/exe";
            if (char* real = realpath(origin.c_str(), nullptr)) {
                origin = real;
                free(real);
                // Cuts the program's own name: /opt/q/bin/engine becomes /opt/q/bin.
                origin.erase(origin.find_last_of('/'));
            }
            std::string list = strings + path;
            // For "a:b" the size is 3: start 0 gives "a", start 2 gives "b", and start 4 ends the
            // loop.
            for (std::size_t start = 0; start <= list.size();) {
                std::size_t end = list.find(':', start);
                if (end == std::string::npos) end = list.size();
                std::string folder = list.substr(start, end - start);
                // Only a leading $ORIGIN, 7 characters long, is replaced: $ORIGIN/../lib becomes
                // /opt/q/bin/../lib.
                if (folder.rfind("$ORIGIN", 0) == 0) folder = origin + folder.substr(7);
                if (!folder.empty()) out.push_back(folder);
                start = end + 1;
            }
            return 1;  // the program is the first object; the rest are its libraries
        },
        &folders);
    return folders;
}

void* OpenLibrary() {
    for (const std::string& folder : ProgramRunPath()) {
        const std::string path = folder + "/libcorvane.so";
        if (access(path.c_str(), R_OK) != 0) continue;
        // RTLD_NOW resolves every function the library needs here, so a missing one fails the load
        // and not a later call. A file that does not load lets the search go on to the next
        // folder.
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    }
    // A name without a slash makes the loader use its own search, LD_LIBRARY_PATH included.
    return dlopen("libcorvane.so", RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

// The library's routines, loaded on first use; nullptr (with the reason reported as an
// error line) when it or one of its routines cannot be had.
const cvn_routines* Routines() {
    if (Library.test != nullptr) return Library.test;
    // The handle is set only after the required routines are bound, so it also marks the table as
    // ready. After a failure it stays null and the next call tries again.
    if (Library.handle != nullptr) return &Library.routines;
    void* handle = OpenLibrary();
    if (handle == nullptr) {
        // Read once into a variable, because dlerror clears its message when asked.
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
    // Optional: a library without them writes each call in a transaction of its own.
    if (bound && !(Bind(handle, "CvnBeginTransaction", r.begin_transaction) &&
                   Bind(handle, "CvnCommitTransaction", r.commit_transaction))) {
        // Cleared as a pair: begin may have been bound before commit was found absent, and one
        // without the other is of no use.
        r.begin_transaction = nullptr;
        r.commit_transaction = nullptr;
    }
    if (!bound) {
        ReportErrorLine({" ** libcorvane.so lacks a routine of the data-source contract"});
        // The table is emptied before the library is closed, so that no pointer into unloaded code
        // remains.
        r = cvn_routines{};
        dlclose(handle);
        return nullptr;
    }
    Library.handle = handle;
    return &Library.routines;
}

void ShowMessages(std::int32_t result, message_buffer& messages) {
    ShowDatabaseMessage(result, messages.ended());
}

void RcLine(std::string_view routine, std::int32_t result) {
    ReportErrorLine({" ** ", routine, " rc = ", std::to_string(result)});
}

void Fail(std::string_view routine, std::int32_t result) {
    RcLine(routine, result);
    CommandStatus = 0;
}

bool Succeeded(std::string_view routine, std::int32_t result, message_buffer& messages) {
    // Shown on success too, since a driver may send notices with a result of 0; on failure its
    // text comes before the rc line.
    ShowMessages(result, messages);
    if (result != 0) Fail(routine, result);
    return result == 0;
}

// The connection of a database bank; nullptr (nothing reported) when slot is not one.
bank_type* DatabaseBank(int slot) {
    bank_type* bank = BankAt(slot);
    // An external bank that is not yet connected, or no longer so, counts as none.
    return bank != nullptr && bank->external && bank->connected ? bank : nullptr;
}

}  // namespace dblink

void SetDatabaseRoutinesForTest(const cvn_routines* routines) {
    // Only the pointer is kept, so the test's table must outlive its use. A library already loaded
    // stays loaded and serves again after nullptr.
    dblink::Library.test = routines;
}

std::size_t TextLengthToNul(const char* text, std::size_t size) {
    if (text == nullptr) return 0;
    const void* nul = std::memchr(text, '\0', size);
    // Without a NUL in the first size bytes the answer is size itself, so the text is never read
    // past its buffer.
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
}

std::vector<std::string> DatabaseMessageLines(std::int32_t result, const char* messages) {
    std::vector<std::string> lines;
    if (messages == nullptr) return lines;
    // A text shorter than DatabaseMessageSize must end in a NUL, as that is how far the scan may
    // go.
    const std::string_view text(messages, TextLengthToNul(messages, DatabaseMessageSize));
    auto shown = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Every other byte, such as a tab, a line end or part of a UTF-8 character, breaks the
        // line.
        return u >= 32 && u <= 127;
    };
    // A text of nothing but blanks and breaks gives no lines, not an empty one with a lead.
    if (std::none_of(text.begin(), text.end(), [&](char c) { return shown(c) && c != ' '; }))
        return lines;
    // Only the first line carries the error mark; the later ones get four blanks, which keeps them
    // aligned under it.
    std::string line = result != 0 ? " ** " : "    ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (shown(text[i])) {
            line += text[i];
        } else if (i + 1 < text.size()) {
            // A break on the last byte adds no line: "ab\ncd\n" with result 1 gives " ** ab" and "
            // cd".
            lines.push_back(std::move(line));
            line = "    ";
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

void ShowDatabaseMessage(std::int32_t result, const char* messages) {
    for (const std::string& line : DatabaseMessageLines(result, messages)) {
        if (result != 0) {
            ReportErrorLine({line});
        } else {
            TellBankNotice(&bank_notice_port::database_line, std::string_view(line));
        }
    }
}

}  // namespace quorin
