// The worksheet commands and their workspace (see worksheet_commands.h).
#include "datacmd/worksheet_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "datacmd/series_command.h"
#include "datacmd/structures.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"

namespace quorin {

// Moves series between the engine's banks and worksheet files through one workspace held in
// Worksheets. EXTRACT and INSERT share a start that reads the command, keeps the loaded sheet or
// scans the file, resolves names into targets and locates them; each then transfers the targets
// one by one. INSERT and the creation of a sheet change only the workspace. The file itself is
// written when DropWorksheet lets go of a modified sheet, through a temporary file put in place at
// the end. Most steps depend on CommandStatus being 1, so it is tested after nearly every call.
worksheet_unit_type Worksheets;

namespace {

// Pieces put together one after the other (the + of texts trips a false overlap warning of
// the optimiser).
std::string Joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces)
        text.append(piece);
    return text;
}

// EXTRACT and INSERT both use this limit, through ReadSheetCommandLine; the next one bounds the
// names of a new worksheet.
constexpr int MaxExtractNames = 500;
constexpr int MaxWorksheetNames = 975;
// Indexed by frequency kind: the letter at k is the version a series of kind k gets when the sheet
// names none. The order must therefore follow the kinds, with a letter for each k below
// SheetKinds.
constexpr char KindLetters[] = "ASQBMTLWDP";

// The current token, read when none is waiting.
void PeekToken() {
    // A token already waiting is left alone, so repeated peeks consume nothing; after an error no
    // further token is read.
    if (tokenBuffer.kind == TokNone && CommandStatus == 1) NextToken();
}

// Looks at the next token without consuming it, so the caller can still read it as a name, a date
// or a file.
bool SheetLineEnds() {
    PeekToken();
    return tokenBuffer.kind == TokEndLine || tokenBuffer.kind == TokEndCommand;
}

std::string Trimmed(const Name16& name) {
    return std::string(TrimName(name));
}

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a signed char gives for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Reads a whole file descriptor's bytes from offset 0; false on a failed read.
bool ReadAll(int fd, std::string& bytes) {
    // The caller's old content goes first; after a failed read the string may hold part of the
    // file and must not be used.
    bytes.clear();
    char buffer[65536];
    if (::lseek(fd, 0, SEEK_SET) < 0) return false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal has transferred nothing and is simply tried again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// Passes the writer's blocks to a file descriptor it does not own; temporary_beside keeps and
// closes that descriptor, so the sink must not outlive it.
class fd_block_sink final : public worksheet_block_sink {
  public:
    explicit fd_block_sink(int fd) : fd_(fd) {}
    bool Write(const std::uint8_t* buffer, std::int32_t count) override {
        // A limit of zero or more makes writing fail on purpose after that many blocks: with 2,
        // the first two blocks pass and the third returns false. A negative limit switches this
        // off.
        if (Worksheets.fail_after_blocks >= 0 && blocks_ >= Worksheets.fail_after_blocks)
            return false;
        ++blocks_;
        std::int32_t done = 0;
        // write may take fewer bytes than asked, so the rest is offered again from where it
        // stopped until the whole block is out.
        while (done < count) {
            const ssize_t n = ::write(fd_, buffer + done, static_cast<std::size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::int32_t>(n);
        }
        return true;
    }

  private:
    int fd_;
    int blocks_ = 0;
};

// A temporary file beside a path, removed unless kept: without a name until it is put in
// place where the file system allows, else under a hidden one.
class temporary_beside {
  public:
    // The file is made in the folder of path because links and renames work only within one file
    // system. When both attempts fail the descriptor stays negative, which callers test through
    // fd().
    explicit temporary_beside(const std::string& path) {
        fd_ = OpenUnnamedBeside(path, 0600);
        if (fd_ >= 0) return;
        fd_ = OpenHiddenBeside(path, name_);
    }
    ~temporary_beside() {
        if (fd_ >= 0) ::close(fd_);
        // A name still set here means the file was never put in place, so it is removed; an
        // unnamed file vanishes when its descriptor is closed.
        if (!name_.empty()) ::unlink(name_.c_str());
    }
    temporary_beside(const temporary_beside&) = delete;
    temporary_beside& operator=(const temporary_beside&) = delete;
    int fd() const { return fd_; }
    // Syncs and closes the file, then puts it in place of target; replace: an existing file
    // may be replaced, else the move fails when a file of that name exists.
    bool Commit(const std::string& target, bool replace) {
        if (fd_ < 0) return false;
        const bool synced = ::fsync(fd_) == 0;
        // An unnamed file is given a name only once its bytes are synced, so a failed sync leaves
        // no entry behind. This must come before the close, since the descriptor is the only hold
        // on such a file.
        if (name_.empty() && synced) {
            // Unnamed: linked at the target itself, or beside it and renamed over it.
            if (!replace) {
                if (!LinkUnnamedAt(fd_, target)) return false;
            } else {
                // A link cannot replace an existing file, so the file first gets a name of its own
                // beside the target and the rename below does the replacing.
                name_ = LinkUnnamedBeside(fd_, target);
                if (name_.empty()) return false;
            }
        }
        // A failed close counts as a failed write. The descriptor is marked as gone whatever the
        // result, so that the destructor does not close it a second time.
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        if (!synced || !closed) return false;
        if (name_.empty()) {
            // Linked at the target already.
        } else if (replace) {
            // The rename swaps the files in one step: a reader of the target sees the whole old
            // file or the whole new one.
            if (::rename(name_.c_str(), target.c_str()) != 0) return false;
        } else {
            // link fails when the target exists, where rename would silently replace it, so this
            // keeps the promise made for replace being false.
            if (::link(name_.c_str(), target.c_str()) != 0) return false;
            ::unlink(name_.c_str());
        }
        // Clearing the name tells the destructor there is nothing left to remove; the failing
        // returns above leave it set so that the file is cleaned up.
        name_.clear();
        // The folder entry is made durable too.
        const std::filesystem::path p(target);
        const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        // The file is already in place here, so a folder that cannot be opened or synced does not
        // turn the result into a failure.
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        return true;
    }

  private:
    std::string name_;
    int fd_ = -1;
};

std::string ShownPath(const std::string& path);

// Needs the path and range names of the failed worksheet, so DropWorksheet calls it before
// ForgetWorksheet clears the path.
void ReportWriteFailure() {
    ReportMessage("LOTUSMFA");
    EndOutputLine();
    ReportMessage("LOTUSMFB");
    EndOutputLine();
    ReportMessage("LOTUSMFC");
    OutputString(ShownPath(Worksheets.path));
    EndOutputLine();
    ReportMessage("LOTUSMFD");
    OutputString(Worksheets.names_name);
    EndOutputLine();
    ReportMessage("LOTUSMFE");
    OutputString(Worksheets.dates_name);
    EndOutputLine();
    ReportMessage("LOTUSMFF");
    EndOutputLine();
}

// Writes the workspace to a temporary file and renames it over the worksheet.
bool WriteWorksheetFile() {
    // Any return before Commit leaves the worksheet on disk as it was, since everything up to
    // there goes to the temporary file.
    const worksheet_workspace& ws = Worksheets.ws;
    temporary_beside temp(Worksheets.path);
    if (temp.fd() < 0) return false;
    fd_block_sink sink(temp.fd());
    worksheet_writer writer(sink, ws.format);
    // A worksheet that came from a file is read again in full, and its own bytes are copied ahead
    // of the new records; the file must therefore still be there when the sheet is dropped.
    if (!ws.is_new) {
        const int fd = ::open(Worksheets.path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        std::string old;
        const bool read = ReadAll(fd, old);
        struct stat st {};
        const bool stated = ::fstat(fd, &st) == 0;
        ::close(fd);
        if (!read) return false;
        // The temporary file was made with mode 0600, so the permission bits of the old worksheet
        // are carried over before it takes its place.
        if (stated) ::fchmod(temp.fd(), st.st_mode & 07777);
        // The old records stay; the new ones follow them before a new EOF record.
        if (ws.eof_offset >= 0 && static_cast<std::size_t>(ws.eof_offset) <= old.size())
            old.resize(static_cast<std::size_t>(ws.eof_offset));
        if (ws.format == WorksheetFormat::WK3 && old.size() > 21) old[21] = 2;
        for (char c : old)
            writer.WriteByte(static_cast<std::uint8_t>(c));
    } else {
        ::fchmod(
            temp.fd(), 0666 & ~[] {
                // The umask can only be read by setting it, so it is set to 0 and put back at
                // once. A mask of 022 gives a new worksheet the mode 0644.
                const mode_t mask = ::umask(0);
                ::umask(mask);
                return mask;
            }());
    }
    std::vector<std::string> cut;
    WriteWorksheetRecords(ws, writer, ws.is_new, cut);
    // The writer's last bytes must reach the descriptor before Commit syncs and closes it.
    if (!writer.Flush()) return false;
    for (const std::string& name : cut) {
        ReportMessage("LOTUSMFH");
        OutputString(name);
        EndOutputLine();
    }
    // Runs when the temporary file is complete and the target is still untouched.
    if (Worksheets.before_rename) Worksheets.before_rename();
    // A worksheet read from disk always replaces its file. A new one does so only with OVER, so a
    // file that appeared at the path since the command ran makes the commit fail instead of being
    // lost.
    return temp.Commit(Worksheets.path, !ws.is_new || Worksheets.over);
}

// Drops the workspace without writing it. The range names may stay, because with the path cleared
// KeepOrScan no longer takes the sheet for the one wanted.
void ForgetWorksheet() {
    Worksheets.ws = worksheet_workspace{};
    Worksheets.path.clear();
    Worksheets.opened_for_extracting = false;
    Worksheets.over = false;
}

std::string SheetExtension(bool lotus3) {
    return lotus3 ? "WK3" : "WKS";
}

// The path of the worksheet a command names, or of the WORKNAME setting; an existing file is
// found whatever the case of its name.
std::string SheetPath(const filename& name, bool must_exist) {
    const std::string path = FilenameToPath(name);
    std::error_code ec;
    // A worksheet about to be created keeps the name just as given; only commands that need an
    // existing file go on to the search.
    if (!must_exist || std::filesystem::exists(path, ec)) return path;
    const std::filesystem::path p(path);
    const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : ".";
    const std::string wanted = Upper(p.filename().string());
    // The first entry that matches wins, and folder order is not fixed, so names differing only in
    // case are told apart only by the exact match tested above. A folder that cannot be opened
    // gives no entries, and the path is returned unchanged for the later open to fail on.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (Upper(entry.path().filename().string()) == wanted)
            return (p.has_parent_path() ? dir / entry.path().filename() : entry.path().filename())
                .string();
    return path;
}

// A path as messages show it: relative to the current folder when it lies inside it.
std::string ShownPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) return path;
    const std::filesystem::path p(path);
    // With /data/work as the current folder, /data/work/a/x.wks is shown as a/x.wks. /data/x.wks
    // would become ../x.wks, so it is shown in full, as is a path that was relative already.
    const std::filesystem::path rel = p.lexically_relative(here);
    if (p.is_absolute() && !rel.empty() && *rel.begin() != "..") return rel.string();
    return path;
}

// Names the file for an EXTRACT or INSERT without FROM or INTO. WORKNAME is set by the option or
// left behind by the last worksheet created; when empty, a fixed name is used with the extension
// that fits LOTUS3.
filename WorkName() {
    filename name = Worksheets.worksheet.WORKNAME;
    if (name.name.empty()) {
        name.name = "QUORIN";
        name.extension = MakeName16(SheetExtension(Worksheets.worksheet.LOTUS3));
    }
    return name;
}

// Reads at least one name. After an error the list holds the names read so far, so callers must
// test CommandStatus before using it.
std::vector<object_name_type> ReadNameList(int limit) {
    std::vector<object_name_type> names;
    do {
        // Tested before reading, so the list never grows past the limit: with a limit of 500, a
        // 501st name is refused with TOOMANY.
        if (static_cast<int>(names.size()) >= limit) {
            ReportCommandError("TOOMANY");
            break;
        }
        object_name_type name;
        ReadObjectNameOption(MakeKey8("RNAME"), name, true);
        if (CommandStatus != 1) break;
        names.push_back(name);
    } while (MoreItems(MakeKey8("RNAMES"), static_cast<int>(names.size()), limit) == 0);
    return names;
}

// Uses the loaded worksheet, or drops it and scans the file again.
void KeepOrScan(const std::string& path, const std::string& names, const std::string& dates,
                bool for_insert) {
    // The loaded sheet serves again only for the same path and range names. A sheet opened for
    // INSERT may also serve EXTRACT, but one opened for EXTRACT is scanned anew for INSERT.
    const bool same = Worksheets.ws.loaded && Worksheets.path == path &&
                      Worksheets.names_name == names && Worksheets.dates_name == dates &&
                      !(for_insert && Worksheets.opened_for_extracting);
    if (same) return;
    // The drop comes before the open because it writes pending changes: when the same file is
    // scanned again under other range names, the scan then sees them. It also clears the path, so
    // the new one is set afterwards.
    DropWorksheet();
    if (CommandStatus != 1) return;
    Worksheets.path = path;
    Worksheets.names_name = names;
    Worksheets.dates_name = dates;
    Worksheets.opened_for_extracting = !for_insert;
    OutputString("    Scanning ");
    OutputString(ShownPath(path));
    OutputString(for_insert ? " for insert..." : " for extract...");
    EndOutputLine();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        ReportCommandError("LOTUSEPF");
        return;
    }
    std::string bytes;
    const bool read = ReadAll(fd, bytes);
    if (::close(fd) != 0 || !read) {
        ReportCommandError("LOTUSEFB");
        return;
    }
    memory_block_source source(bytes);
    worksheet_reader reader(source, static_cast<std::int64_t>(bytes.size()));
    std::vector<std::string> messages;
    const std::string key = ScanWorksheet(Worksheets.ws, reader, names, dates, messages);
    for (const std::string& m : messages) {
        ReportMessage(m);
        EndOutputLine();
    }
    // A failed scan may leave a partly filled workspace. Clearing both flags keeps KeepOrScan from
    // reusing it and DropWorksheet from writing it over the file.
    if (!key.empty()) {
        Worksheets.ws.loaded = false;
        Worksheets.ws.present = false;
        ReportCommandError(key);
    }
}

// A target of the command and where its values live in the worksheet.
struct sheet_target {
    // Indexes ws.names directly; Crossing counts names from 1 and is given entry + 1.
    int entry = 0;  // name position - 1
    // NoSheetKind means the name did not settle the frequency; SettleKind chooses one before any
    // transfer.
    std::uint8_t kind = NoSheetKind;
    // The series and its document are separate targets of the same name and version; the document
    // carries the attribute texts.
    target_node* series = nullptr;
    target_node* document = nullptr;
};

// The bound is tested first so that NoSheetKind, or a kind that worksheets have no slot for,
// answers false instead of reading past the array.
bool KindHasDates(std::uint8_t kind) {
    return kind < SheetKinds && Worksheets.ws.has_dates[kind];
}

// The hundreds of a frequency code give its family, and codes that match no case count as
// periodic.
std::uint8_t KindOfCode(std::int32_t code) {
    switch (code / 100) {
        case 1:
            return FreqANNUAL;
        case 6:
            return FreqSEMIANNUAL;
        case 2:
            return FreqQUARTERLY;
        case 7:
            return FreqBIMONTHLY;
        case 3:
            return FreqMONTHLY;
        case 8:
            return FreqTENDAY;
        case 9:
            return FreqLUNAR;
        case 4: {
            int days = 0;
            // In the 400 family the low seven bits each stand for a day. 416 leaves 16, one bit,
            // and is weekly; 431 leaves 31, five bits, and is daily.
            for (int bit = 0; bit < 7; ++bit)
                days += ((code - 400) >> bit) & 1;
            return days == 1 ? FreqWEEKLY : FreqDAILY;
        }
        default:
            return FreqPERIODIC;
    }
}

// Turns the names of the command into targets of the target memory.
std::vector<sheet_target> ResolveWorksheetNames(const std::vector<object_name_type>& items,
                                                bool read_only) {
    std::vector<sheet_target> targets;
    worksheet_workspace& ws = Worksheets.ws;
    // Enters the series and its document under one name and version. A target joins the list only
    // when both were accepted, so the transfers never meet a half-entered one.
    const auto add = [&](const object_name_type& item, int e, const std::string& version,
                         std::uint8_t kind) {
        const Name16 bank = item.no_bank != 0 ? BlankName16 : item.bank;
        sheet_target t;
        t.entry = e;
        t.kind = kind;
        const Name16 name = MakeName16(ws.names[static_cast<std::size_t>(e)].name);
        AddTarget(bank, name, MakeName16(version), t.series, read_only, false, ObjectTypeSeries);
        if (CommandStatus != 1) return;
        AddTarget(bank, name, MakeName16(version), t.document, read_only, false,
                  ObjectTypeSeries + 1);
        if (CommandStatus != 1) return;
        targets.push_back(t);
    };
    for (const object_name_type& item : items) {
        if (CommandStatus != 1) break;
        // Cut to 15 characters just as RunCreateWorksheetCommand cuts the names it lays out;
        // otherwise a longer name would not match its own entry.
        const std::string name = Upper(Trimmed(item.name)).substr(0, 15);
        const std::string version = Upper(Trimmed(item.version));
        const bool all = name == "ALL";
        bool found = false;
        for (int e = 0; e < ws.name_count() && CommandStatus == 1; ++e) {
            const sheet_name_entry_type& entry = ws.names[static_cast<std::size_t>(e)];
            if (!entry.used) continue;
            bool letter = false;
            const std::uint8_t item_kind =
                version.empty() ? NoSheetKind : FrequencyKindOfLetter(version[0], letter);
            if (!all) {
                // A versioned item matches an entry with the same version, or an entry without one
                // when its version begins with a frequency letter whose dates the sheet has. ALL
                // skips this test and leaves the choice to the cases below.
                if (entry.name != name) continue;
                const bool match = entry.version == version ||
                                   (entry.version.empty() && letter && KindHasDates(item_kind));
                if (!match) continue;
            }
            found = true;
            // The sheet's name has no version, so a one-letter version picks the dates to use and
            // fixes the kind at once.
            if (!version.empty() && entry.version.empty()) {
                if (version.size() == 1 && letter && KindHasDates(item_kind))
                    add(item, e, version, item_kind);
            } else if (!version.empty()) {
                // The sheet spells out the version itself, so it need not be a frequency letter;
                // the kind stays open for SettleKind. Under ALL this also filters the entries by
                // version.
                if (entry.version == version) add(item, e, version, NoSheetKind);
            } else if (!entry.version.empty()) {
                // Reached only under ALL, since an item without a version matches no versioned
                // entry above.
                add(item, e, entry.version, NoSheetKind);
            } else {
                // Neither side gives a version, so the name becomes one series for each kind of
                // date on the sheet: with dates of two kinds, two targets that differ in their
                // version letter.
                for (std::uint8_t k = 0; k < SheetKinds; ++k)
                    if (KindHasDates(k)) add(item, e, std::string(1, KindLetters[k]), k);
            }
        }
        // A name that is not on the sheet only gives a message; the other names are still
        // transferred.
        if (!found && !all) {
            ReportMessage("LOTUSMTA");
            OutputString(version.empty() ? name : Joined({name, ".", version}));
            EndOutputLine();
        }
    }
    return targets;
}

// Picks the dates for a target whose name did not fix them, taking the first rule that gives a
// kind the sheet has: the only kind there is, the stored series' kind, the kind noted on the
// name's entry, the only kind with values under the name, the session's frequency, then the first
// kind with dates. NoSheetKind comes back only when the sheet has no dates at all.
std::uint8_t ChooseSheetFrequency(const sheet_target& t, bool exists, std::int32_t stored_code) {
    const worksheet_workspace& ws = Worksheets.ws;
    const sheet_name_entry_type& entry = ws.names[static_cast<std::size_t>(t.entry)];
    int kinds = 0;
    std::uint8_t only = NoSheetKind;
    for (std::uint8_t k = 0; k < SheetKinds; ++k) {
        if (KindHasDates(k)) {
            ++kinds;
            only = k;
        }
    }
    if (kinds == 1) return only;
    if (exists && KindHasDates(KindOfCode(stored_code))) return KindOfCode(stored_code);
    if (KindHasDates(entry.kind)) return entry.kind;
    int with_values = 0;
    std::uint8_t valued = NoSheetKind;
    for (std::uint8_t k = 0; k < SheetKinds; ++k) {
        if (!KindHasDates(k)) continue;
        bool any = false;
        for (int j = 0; j < ws.date_count(); ++j) {
            const auto& d = ws.dates[static_cast<std::size_t>(j)];
            // NA and anything above it count as missing, so a kind whose cells are all missing
            // does not count as valued.
            if (d.role == SheetDateRole::Date && d.kind == k &&
                entry.values[static_cast<std::size_t>(j)] < NA)
                any = true;
        }
        if (any) {
            ++with_values;
            valued = k;
        }
    }
    if (with_values == 1) return valued;
    if (KindHasDates(Settings.session.frequency_kind)) return Settings.session.frequency_kind;
    for (std::uint8_t k = 0; k < SheetKinds; ++k)
        if (KindHasDates(k)) return k;
    return NoSheetKind;
}

std::string TargetText(const target_node& t) {
    std::string text = Trimmed(TargetKeyName(t.key));
    if (t.version != nullptr) {
        text += '.';
        text += Trimmed(TargetKeyName(t.version->key));
    }
    return text;
}

// The targets in the order of the target memory: versions in order, objects within each.
std::vector<sheet_target*> InMemoryOrder(std::vector<sheet_target>& targets) {
    std::map<const target_node*, sheet_target*> by_node;
    // Keyed by series node: when a command leads to the same node twice, the later target replaces
    // the earlier one and the series is transferred once.
    for (auto& t : targets)
        by_node[t.series] = &t;
    std::vector<sheet_target*> ordered;
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next)
        for (target_node* o = v->child; o != nullptr; o = o->next)
            if (auto it = by_node.find(o); it != by_node.end()) {
                ordered.push_back(it->second);
                by_node.erase(it);
            }
    // Targets not met while walking the tree follow at the end, so none is lost.
    for (auto& [node, t] : by_node)
        ordered.push_back(t);
    return ordered;
}

// Settles the kind of a target; the stored series' code when it exists.
bool SettleKind(sheet_target& t, std::int32_t& stored_code, bool& exists) {
    // Valid only after LocateAllTargets has set found. A false result means the target is to be
    // skipped; on a command error the callers' loops stop at their next status test.
    exists = t.series->found != 0;
    stored_code = 0;
    if (exists) {
        std::string label;
        std::string source;
        std::int32_t first = 0;
        std::int32_t last = 0;
        ReadObjectHeader(*t.series, label, source, false, false, true, stored_code, first, last);
        if (CommandStatus != 1) return false;
    }
    if (t.kind == NoSheetKind) {
        t.kind = ChooseSheetFrequency(t, exists, stored_code);
        const std::string version =
            t.series->version != nullptr ? Trimmed(TargetKeyName(t.series->version->key)) : "";
        if (t.kind < SheetKinds && (version.empty() || Upper(version)[0] != KindLetters[t.kind])) {
            ReportMessage("LOTUSMUA");
            OutputString(TargetText(*t.series));
            ReportMessage("LOTUSMUA");
            OutputChar(KindLetters[t.kind]);
            EndOutputLine();
        }
    }
    if (t.kind >= SheetKinds) return false;
    // A stored series keeps its frequency: if its code belongs to another kind than the chosen
    // dates, the target is refused with a message. A version letter that names the kind does not
    // override this.
    if (exists && KindOfCode(stored_code) != t.kind) {
        ReportMessage("LOTUSMUB");
        OutputString(TargetText(*t.series));
        EndOutputLine();
        return false;
    }
    return true;
}

// The session PERIOD at a frequency.
void PeriodAt(std::int32_t code, std::int32_t& first, std::int32_t& last) {
    // The frequency state is saved around the conversion so that the caller's current frequency is
    // the same afterwards. The session's own period is copied, not changed.
    frequency_state_type saved;
    SaveFrequency(saved);
    first = Settings.session.first_period;
    last = Settings.session.last_period;
    ConvertPeriodRange(code, first, last);
    RestoreFrequency(saved);
}

// The pointer leads into the entry's nodes and is void once a node is added or erased.
const sheet_value_node_type* NodeAt(const sheet_name_entry_type& e, const cell_address_type& c) {
    for (const auto& n : e.nodes)
        if (n.cell == c) return &n;
    return nullptr;
}

// Gives the position, counted from 1, of the description belonging to a kind, and 0 when there is
// none.
int DescriptionPosition(std::uint8_t kind) {
    for (int j = 1; j <= Worksheets.ws.date_count(); ++j)
        if (DescriptionKindAt(Worksheets.ws, j) == kind) return j;
    return 0;
}

// The fields of each bank's SERIES structure, read once a command. A structure or a document
// larger than the workspace's tables is refused with a message rather than cut.
struct attribute_fields_type {
    std::vector<target_node*> structures;  // by bank slot
    // Keeps each bank's structure from being read, or refused with its message, more than once a
    // command.
    std::vector<int> state;                // 0 not read, 1 read, 2 refused or none
    std::vector<std::vector<structure_field>> fields;
};

attribute_fields_type AddAttributeStructures() {
    attribute_fields_type a;
    // Slots count from 1, so slot 0 stays unused and the tables need one place more than there are
    // banks.
    const std::size_t slots = static_cast<std::size_t>(BankTable.count) + 1;
    a.structures.assign(slots, nullptr);
    a.state.assign(slots, 0);
    a.fields.assign(slots, {});
    // A sheet without attribute rows needs no structures; the empty tables make FieldsOf return
    // null.
    if (Worksheets.ws.attributes.empty()) return a;
    for (int slot = 1; slot <= BankTable.count && CommandStatus == 1; ++slot) {
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr) continue;
        // This only enters the structure as a target. Its found mark is needed by FieldsOf, so
        // this has to run before LocateAllTargets, as StartSheetTransfer does.
        a.structures[static_cast<std::size_t>(slot)] =
            AddStructureTarget(bank->bank_name, ObjectTypeSeries + 1, true);
    }
    return a;
}

const std::vector<structure_field>* FieldsOf(attribute_fields_type& a, int slot) {
    if (slot < 1 || static_cast<std::size_t>(slot) >= a.state.size()) return nullptr;
    const auto k = static_cast<std::size_t>(slot);
    if (a.state[k] == 0) {
        // Marked as refused before reading, so a structure that is absent, too large or fails to
        // read is not tried again for the next series; only a full success turns it to 1.
        a.state[k] = 2;
        const target_node* structure = a.structures[k];
        if (structure != nullptr && structure->found != 0) {
            ReadStructure(*structure, a.fields[k]);
            if (CommandStatus != 1) return nullptr;
            if (a.fields[k].size() > static_cast<std::size_t>(MaxStructureItems)) {
                ReportMessage("LOTUSMSA");
                const bank_type* bank = BankAt(slot);
                OutputName(bank != nullptr ? bank->bank_name : BlankName16);
                EndOutputLine();
            } else {
                a.state[k] = 1;
            }
        }
    }
    return a.state[k] == 1 ? &a.fields[k] : nullptr;
}

int FieldOfRow(const attribute_row_type& row, const std::vector<structure_field>& fields) {
    // Name and format must both agree, so a field whose format changed after the sheet was laid
    // out is passed over. The row's field name is compared as it stands and must be in upper case.
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (Upper(Trimmed(fields[f].name)) == row.field && fields[f].format == row.format)
            return static_cast<int>(f);
    return -1;
}

// The series' document texts, one per field; false (with a message) when it holds more texts
// than a structure may have fields.
bool DocumentTexts(const sheet_target& t, std::size_t fields, std::vector<std::string>& texts) {
    texts.clear();
    if (t.document != nullptr && t.document->found != 0) {
        ReadDocument(*t.document, texts);
        if (CommandStatus != 1) return false;
        if (texts.size() > static_cast<std::size_t>(MaxStructureItems)) {
            ReportMessage("LOTUSMSB");
            OutputString(TargetText(*t.series));
            EndOutputLine();
            return false;
        }
    }
    // The list only ever grows: 3 texts for 5 fields become 5, the last two empty, while 7 texts
    // stay 7, so the extra ones survive when the document is written back.
    texts.resize(std::max(texts.size(), fields));
    return true;
}

// EXTRACT: the values at the name's attribute rows into the series' document.
void StoreAttributes(attribute_fields_type& a, const sheet_target& t) {
    const worksheet_workspace& ws = Worksheets.ws;
    if (ws.attributes.empty() || t.document == nullptr) return;
    // A series without a bank slot takes the structure of the primary bank, the first in the bank
    // order.
    const int slot = t.series->bank_slot != 0 ? t.series->bank_slot : BankTable.order[1];
    const std::vector<structure_field>* fields = FieldsOf(a, slot);
    if (fields == nullptr || fields->empty()) return;
    std::vector<std::string> texts;
    if (!DocumentTexts(t, fields->size(), texts)) return;
    const sheet_name_entry_type& entry = ws.names[static_cast<std::size_t>(t.entry)];
    bool changed = false;
    for (const attribute_row_type& row : ws.attributes) {
        const int f = FieldOfRow(row, *fields);
        if (f < 0) continue;
        const sheet_value_node_type* node = NodeAt(entry, Crossing(ws, t.entry + 1, row.position));
        // An empty cell leaves the stored text as it is; it does not clear the field.
        if (node == nullptr) continue;
        const structure_field& field = (*fields)[static_cast<std::size_t>(f)];
        std::string text;
        // Node kinds are 0 for text, 1 for an integer and anything else for a real. Numbers are
        // written out at the field's length, and a number that does not fit is reported and
        // skipped.
        if (node->kind == 0) {
            text = node->text;
        } else if (field.length >= 31) {
            ReportMessage("LOTUSMXC");
            OutputString(TargetText(*t.series));
            EndOutputLine();
            continue;
        } else {
            bool ok = false;
            if (node->kind == 1) {
                FormatInteger(node->integer, field.length, text, ok);
            } else {
                FormatRealAuto(field.length, text, ok, node->real);
            }
            if (!ok) {
                ReportMessage("LOTUSMXD");
                OutputString(TargetText(*t.series));
                EndOutputLine();
                continue;
            }
            // Formatting may pad on the left, so leading blanks go: a result of "   42" is stored
            // as "42", and one of blanks alone becomes empty.
            text.erase(0, text.find_first_not_of(' ') == std::string::npos
                              ? text.size()
                              : text.find_first_not_of(' '));
        }
        if (texts[static_cast<std::size_t>(f)] != text) {
            texts[static_cast<std::size_t>(f)] = text;
            changed = true;
        }
    }
    // The document is written once after all rows, and only when some text differs, so repeating
    // an EXTRACT does not rewrite equal documents.
    if (changed) WriteDocument(*t.document, texts);
}

// INSERT: the series' document texts into the name's attribute rows.
void InsertAttributes(attribute_fields_type& a, const sheet_target& t) {
    worksheet_workspace& ws = Worksheets.ws;
    // Unlike EXTRACT, this needs a document that exists, since there is otherwise nothing to copy
    // to the sheet.
    if (ws.attributes.empty() || t.document == nullptr || t.document->found == 0) return;
    const std::vector<structure_field>* fields = FieldsOf(a, t.series->bank_slot);
    if (fields == nullptr || fields->empty()) return;
    std::vector<std::string> texts;
    if (!DocumentTexts(t, fields->size(), texts)) return;
    sheet_name_entry_type& entry = ws.names[static_cast<std::size_t>(t.entry)];
    for (const attribute_row_type& row : ws.attributes) {
        const int f = FieldOfRow(row, *fields);
        if (f < 0) continue;
        const std::string& text = texts[static_cast<std::size_t>(f)];
        // An empty text leaves the worksheet cell as it was.
        if (text.empty()) continue;
        const structure_field& field = (*fields)[static_cast<std::size_t>(f)];
        const cell_address_type cell = Crossing(ws, t.entry + 1, row.position);
        sheet_value_node_type node{cell, 0, text, 0, 0.0};
        if (row.format != 'A') {
            const std::string value =
                text.substr(0, static_cast<std::size_t>(std::max(field.length, 0)));
            bool complete = false;
            if (row.format == 'I') {
                node.kind = 1;
                ParseIntegerString(value, node.integer, complete);
            } else {
                node.kind = 2;
                ParseRealString(value, node.real, complete);
            }
            // A number that is too long or does not parse is reported, and the cell then gets 0
            // instead of keeping its old value.
            if (value.size() > 30 || !complete) {
                ReportMessage("LOTUSMID");
                OutputString(TargetText(*t.series));
                EndOutputLine();
                node.integer = 0;
                node.real = 0.0;
            }
            node.text.clear();
        }
        // The old node goes first so that a cell has one node; NodeAt returns the first match and
        // would otherwise find the old value.
        std::erase_if(entry.nodes, [&](const auto& n) { return n.cell == cell; });
        entry.nodes.push_back(std::move(node));
    }
}

void ReadSheetCommandLine(std::vector<object_name_type>& names, std::string& path, bool insert) {
    names = ReadNameList(MaxExtractNames);
    if (CommandStatus != 1) return;
    filename file;
    if (SheetLineEnds()) {
        file = WorkName();
    } else {
        ReadFilenameOption(MakeKey8(insert ? "INTO" : "FROM"), file,
                           MakeKey8(SheetExtension(Worksheets.worksheet.LOTUS3)), true);
        if (CommandStatus != 1) return;
    }
    ExpectEndOfCommand();
    // The search ignores case because the file should exist already. It runs even when the end of
    // the command was wrong; the caller tests the status before using the path.
    path = SheetPath(file, true);
}

// Shared by EXTRACT and INSERT, which differ only in where the values are kept. LOCK is off here,
// so the sheet is dropped after each command unless asked otherwise; for a new worksheet it is on.
void DefineSheetOptions(settings_request_type& request, sheet_options_type& o) {
    SettingName16(request, MakeKey8("NAMES"), o.NAMES, MakeName16("NAMES"));
    SettingName16(request, MakeKey8("DATES"), o.DATES, MakeName16("DATES"));
    SettingBool(request, MakeKey8("LOCK"), o.LOCK, false);
}

}  // namespace

void DefineExtractOptions(settings_request_type& request) {
    DefineSheetOptions(request, Worksheets.extract);
}

void DefineInsertOptions(settings_request_type& request) {
    DefineSheetOptions(request, Worksheets.insert);
}

void DefineWorksheetOptions(settings_request_type& request) {
    cc_worksheet_type& o = Worksheets.worksheet;
    static const Key8 formats[] = {MakeKey8("COLUMNS"), MakeKey8("ROWS")};
    static const Key8 views[] = {MakeKey8("FLAT"), MakeKey8("HORIZ"), MakeKey8("VERTICAL")};
    SettingChoice(request, MakeKey8("FORMAT"), o.FORMAT, SheetCOLUMNS, formats, 2);
    SettingChoice(request, MakeKey8("VIEW"), o.VIEW, SheetFLAT, views, 3);
    SettingName16(request, MakeKey8("NAMES"), o.NAMES, MakeName16("NAMES"));
    SettingName16(request, MakeKey8("DATES"), o.DATES, MakeName16("DATES"));
    SettingBool(request, MakeKey8("LOTUS3"), o.LOTUS3, false);
    SettingBool(request, MakeKey8("OVER"), o.OVER, false);
    SettingBool(request, MakeKey8("LOCK"), o.LOCK, true);
    SettingFilename(request, MakeKey8("WORKNAME"), o.WORKNAME, filename{});
}

void ResetWorksheetOptions() {
    settings_request_type request;
    // The defaults stand only in the Define functions; a request of this kind runs through them to
    // set each option back.
    request.kind = RequestDefaults;
    DefineExtractOptions(request);
    DefineInsertOptions(request);
    DefineWorksheetOptions(request);
}

void DropWorksheet() {
    // Writing needs a good command status: after an error the changes are discarded with the
    // workspace. A caller that wants them saved must set the status first, as EndWorksheetGroup
    // does.
    if (CommandStatus == 1 && Worksheets.ws.present && Worksheets.ws.modified) {
        if (WriteWorksheetFile()) {
            ReportMessage("LOTUSMFG");
            OutputString(ShownPath(Worksheets.path));
            EndOutputLine();
        } else {
            ReportWriteFailure();
            ReportCommandError("LOTUSEFC");
        }
    }
    // Runs after a failed write as well, so the changes are gone and are not tried again by the
    // next drop.
    ForgetWorksheet();
}

void EndWorksheetGroup() {
    // The next command has been read already: a failed write is reported, and that command
    // still runs.
    const bool was_good = CommandStatus == 1;
    // DropWorksheet writes only while the status is 1, so it is set here to let a modified sheet
    // be saved even when the command already read has failed.
    CommandStatus = 1;
    DropWorksheet();
    if (was_good) CommandStatus = 1;
}

namespace {

// What EXTRACT and INSERT do before their transfer, once their options are read: the names and
// the file, the worksheet kept or scanned, the names resolved on it, the attribute structures
// entered and every target located. False when the command has failed.
bool StartSheetTransfer(const sheet_options_type& options, bool for_insert,
                        std::vector<sheet_target>& targets, attribute_fields_type& attributes) {
    std::vector<object_name_type> items;
    std::string path;
    ReadSheetCommandLine(items, path, for_insert);
    if (CommandStatus != 1) return false;
    // The sheet must be loaded before names are resolved, since ResolveWorksheetNames looks them
    // up among its entries and dates.
    KeepOrScan(path, Trimmed(options.NAMES), Trimmed(options.DATES), for_insert);
    if (CommandStatus != 1) return false;
    // INSERT only reads the banks, so its targets are entered as read-only; EXTRACT needs them for
    // writing.
    targets = ResolveWorksheetNames(items, for_insert);
    if (CommandStatus != 1) return false;
    attributes = AddAttributeStructures();
    if (CommandStatus != 1) return false;
    // One search after all series, documents and structures are entered; it settles the found
    // marks that SettleKind, FieldsOf and DocumentTexts rely on.
    LocateAllTargets();
    return CommandStatus == 1;
}

}  // namespace

void RunExtractCommand() {
    const scoped_restore<sheet_options_type> restore(Worksheets.extract);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const sheet_options_type options = Worksheets.extract;
    std::vector<sheet_target> targets;
    attribute_fields_type attributes;
    if (!StartSheetTransfer(options, false, targets, attributes)) return;
    worksheet_workspace& ws = Worksheets.ws;
    int count = 0;
    for (sheet_target* t : InMemoryOrder(targets)) {
        if (CommandStatus != 1) break;
        std::int32_t stored_code = 0;
        bool exists = false;
        if (!SettleKind(*t, stored_code, exists)) continue;
        const std::int32_t code = FrequencyCodeOfKind(t->kind);
        std::int32_t first = 0;
        std::int32_t last = 0;
        PeriodAt(code, first, last);
        // The period is narrowed to the dates on the sheet. A session of periods 1 to 20 and sheet
        // dates 5 to 12 give 5 to 12; a session of 1 to 4 gives 5 to 4, which is empty and is
        // reported.
        first = std::max(first, ws.span_first[t->kind]);
        last = std::min(last, ws.span_last[t->kind]);
        if (first > last) {
            ReportMessage("LOTUSMXA");
            OutputString(TargetText(*t->series));
            EndOutputLine();
            continue;
        }
        const sheet_name_entry_type& entry = ws.names[static_cast<std::size_t>(t->entry)];
        // One place per period, all NA at first, so a period inside the range without a date on
        // the sheet stays missing. With first at 5, the value of period 7 goes to index 2.
        std::vector<double> values(static_cast<std::size_t>(last - first + 1), NA);
        for (int j = 0; j < ws.date_count(); ++j) {
            const auto& d = ws.dates[static_cast<std::size_t>(j)];
            if (d.role == SheetDateRole::Date && d.kind == t->kind && d.period >= first &&
                d.period <= last)
                values[static_cast<std::size_t>(d.period - first)] =
                    entry.values[static_cast<std::size_t>(j)];
        }
        // No label at all differs from an empty one: it stays unset when the sheet has no
        // description cell for the name. It only views description, which is therefore declared
        // out here to live until the store.
        std::optional<std::string_view> label;
        std::string description;
        if (const int j = DescriptionPosition(t->kind); j != 0) {
            if (const auto* node = NodeAt(entry, Crossing(ws, t->entry + 1, j))) {
                description = node->text;
                label = description;
            }
        }
        frequency_state_type saved_frequency;
        SaveFrequency(saved_frequency);
        SetFrequency(code);
        // The current frequency is set before the range is reserved, because first and last are
        // periods of that frequency.
        ReserveSeriesRange(*t->series, first, last);
        {
            // The slot is held for this block only, so it is released before the frequency is
            // restored and the next series is reserved.
            const target_slot_lease lease(*t->series);
            series_type* record = SeriesRecord(t->series->pool_slot);
            if (record != nullptr && CommandStatus == 1) {
                record->frequency = code;
                for (std::int32_t p = first; p <= last; ++p)
                    record->values()[p + record->offset - 1] =
                        values[static_cast<std::size_t>(p - first)];
                const put_series_result stored = StorePoolSeries(
                    *t->series, first, last, std::nullopt, label, Settings.write_modes, false);
                // Attributes follow only a stored series; one that was not written is shown with
                // its reason and not counted.
                if (stored.written) {
                    ++count;
                    StoreAttributes(attributes, *t);
                } else {
                    ShowPutSeries(stored, *t->series);
                }
            }
        }
        RestoreFrequency(saved_frequency);
    }
    ReportMessage("LOTUSMXB");
    OutputInteger(count, 5);
    EndOutputLine();
    if (!options.LOCK) DropWorksheet();
}

void RunInsertCommand() {
    const scoped_restore<sheet_options_type> restore(Worksheets.insert);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const sheet_options_type options = Worksheets.insert;
    std::vector<sheet_target> targets;
    attribute_fields_type attributes;
    if (!StartSheetTransfer(options, true, targets, attributes)) return;
    worksheet_workspace& ws = Worksheets.ws;
    int count = 0;
    for (sheet_target* t : InMemoryOrder(targets)) {
        if (CommandStatus != 1) break;
        std::int32_t stored_code = 0;
        bool exists = false;
        if (!SettleKind(*t, stored_code, exists)) continue;
        // INSERT needs stored values, so a series that does not exist is reported and the others
        // go on.
        if (!exists) {
            ReportMessage("LOTUSMIB");
            OutputString(TargetText(*t->series));
            EndOutputLine();
            continue;
        }
        std::string label;
        std::string source;
        std::int32_t stored_first = 0;
        std::int32_t stored_last = 0;
        // SettleKind has already read the header for the code; this reading gives the label and
        // the stored range used below.
        ReadObjectHeader(*t->series, label, source, false, true, true, stored_code, stored_first,
                         stored_last);
        if (CommandStatus != 1) break;
        std::int32_t first = 0;
        std::int32_t last = 0;
        PeriodAt(stored_code, first, last);
        // Only periods common to the session, the sheet's dates and the stored series are
        // inserted: 1 to 20, 5 to 12 and 8 to 30 give 8 to 12. Cells outside keep their values.
        first = std::max({first, ws.span_first[t->kind], stored_first});
        last = std::min({last, ws.span_last[t->kind], stored_last});
        sheet_name_entry_type& entry = ws.names[static_cast<std::size_t>(t->entry)];
        if (!label.empty()) {
            if (const int j = DescriptionPosition(t->kind); j != 0) {
                const cell_address_type cell = Crossing(ws, t->entry + 1, j);
                std::erase_if(entry.nodes, [&](const auto& n) { return n.cell == cell; });
                entry.nodes.push_back({cell, 0, label, 0, 0.0});
            }
        }
        if (first > last) {
            ReportMessage("LOTUSMIA");
            OutputString(TargetText(*t->series));
            EndOutputLine();
            continue;
        }
        frequency_state_type saved_frequency;
        SaveFrequency(saved_frequency);
        SetFrequency(stored_code);
        ReserveSeriesRange(*t->series, first, last);
        {
            const target_slot_lease lease(*t->series);
            ReadSeriesValues(*t->series, first, last);
            const series_type* record = SeriesRecord(t->series->pool_slot);
            if (record != nullptr && CommandStatus == 1) {
                for (int j = 0; j < ws.date_count(); ++j) {
                    // Only date positions of the target's kind inside the range are filled, so
                    // dates of other frequencies under the same name keep their values.
                    const auto& d = ws.dates[static_cast<std::size_t>(j)];
                    if (d.role == SheetDateRole::Date && d.kind == t->kind && d.period >= first &&
                        d.period <= last)
                        entry.values[static_cast<std::size_t>(j)] =
                            record->values()[d.period + record->offset - 1];
                }
                auto& df = entry.data_first[t->kind];
                auto& dl = entry.data_last[t->kind];
                // A first period after the last marks a range with no data yet, which is simply
                // taken over; otherwise the range grows to cover both. 5 to 8 joined with 7 to 12
                // gives 5 to 12.
                if (df > dl) {
                    df = first;
                    dl = last;
                } else {
                    df = std::min(df, first);
                    dl = std::max(dl, last);
                }
                ++count;
                InsertAttributes(attributes, *t);
            }
        }
        RestoreFrequency(saved_frequency);
    }
    // This mark is what makes a later drop write the file.
    if (count > 0) ws.modified = true;
    ReportMessage("LOTUSMIC");
    OutputInteger(count, 5);
    EndOutputLine();
    // Without LOCK the inserted values reach the file now; with it they wait in the workspace,
    // where further commands can add to them, until the sheet is dropped.
    if (!options.LOCK) DropWorksheet();
}

namespace {

// Reads the dates after the names, each turned into a period of its own frequency; false
// after an error.
bool ReadNewSheetDates(std::vector<new_sheet_date>& dates) {
    // No dates at all is a good result: the list stays empty and the caller takes the session's
    // periods instead.
    while (CommandStatus == 1 && !SheetLineEnds()) {
        if (static_cast<int>(dates.size()) >= MaxSheetDates) {
            ReportCommandError("TOOMANY");
            return false;
        }
        period_date_type date;
        ReadDateOption(MakeKey8("RDATE"), date, NullDate, true);
        if (CommandStatus != 1) return false;
        if (date.kind >= NoSheetKind) {
            ReportCommandError("LOTUSEWH");
            return false;
        }
        // Each date is converted at the code of its own kind, not the session's, so one sheet can
        // mix frequencies.
        const std::int32_t code = FrequencyCodeOfKind(date.kind);
        if (date.kind != FreqDAILY) CompleteDate(date, true);
        std::int32_t period = 0;
        DateToPeriodAt(date, true, code, period);
        if (CommandStatus != 1) return false;
        dates.push_back({date.kind, period});
        if (MoreItems(MakeKey8("RDATES"), static_cast<int>(dates.size()), MaxSheetDates) != 0)
            break;
    }
    return true;
}

// Whether a new worksheet may be written at path: the view fits the format, an existing file
// may be written over and the folder takes a new file now, not only at the drop.
bool NewSheetPathUsable(const cc_worksheet_type& o, const std::string& path) {
    if (!o.LOTUS3 && o.VIEW != SheetFLAT) {
        ReportCommandError("LOTUS13D");
        return false;
    }
    std::error_code ec;
    // Only an early answer: the commit tests again, because the file may appear between this
    // command and the drop.
    if (!o.OVER && std::filesystem::exists(path, ec)) {
        ReportCommandError("LOTUSEWD");
        return false;
    }
    // The probe is never committed, so its destructor removes it on return and the folder is left
    // as it was.
    temporary_beside probe(path);
    if (probe.fd() < 0) {
        ReportCommandError("LOTUSEWD");
        return false;
    }
    return true;
}

// Without dates the sheet takes every period of the session; false after an error.
bool AddSessionDates(std::vector<new_sheet_date>& dates) {
    const std::uint8_t kind = Settings.session.frequency_kind;
    if (kind >= NoSheetKind) {
        ReportCommandError("LOTUSEWH");
        return false;
    }
    // Counted in 64 bits, since the difference of two 32-bit periods could overflow. Periods 1 to
    // 12 give 12 dates.
    const std::int64_t n =
        static_cast<std::int64_t>(Settings.session.last_period) - Settings.session.first_period + 1;
    if (n > MaxSheetDates) {
        ReportCommandError("LOTUSEWE");
        return false;
    }
    for (std::int32_t p = Settings.session.first_period; p <= Settings.session.last_period; ++p)
        dates.push_back({kind, p});
    return true;
}

// The fields of the primary bank's series structure, none when it holds too many; false
// after an error.
bool ReadPrimaryStructureFields(std::vector<new_sheet_field>& fields) {
    const bank_type* primary = BankAt(BankTable.order[1]);
    // True with no fields is a normal result: without a bank or a structure, the sheet is laid out
    // without attribute rows.
    if (primary == nullptr) return true;
    target_node* structure = AddStructureTarget(primary->bank_name, ObjectTypeSeries + 1, true);
    if (CommandStatus != 1) return false;
    // The structure was only entered above; its found mark means nothing until the targets are
    // located.
    LocateAllTargets();
    if (CommandStatus != 1) return false;
    if (structure == nullptr || structure->found == 0) return true;
    std::vector<structure_field> stored;
    ReadStructure(*structure, stored);
    if (CommandStatus != 1) return false;
    if (stored.size() > static_cast<std::size_t>(MaxStructureItems)) {
        ReportMessage("LOTUSMSA");
        OutputName(primary->bank_name);
        EndOutputLine();
        stored.clear();
    }
    for (const auto& f : stored)
        fields.push_back({Upper(Trimmed(f.name)), f.label, f.length, f.format});
    return true;
}

}  // namespace

void RunCreateWorksheetCommand() {
    const cc_worksheet_type saved = Worksheets.worksheet;
    std::optional<filename> created;
    // Puts the options back on every way out, so those given on this command do not last. Only the
    // name of a worksheet that was laid out stays, as WORKNAME, for later commands that name no
    // file.
    struct restore {
        const cc_worksheet_type& saved;
        std::optional<filename>& created;
        ~restore() {
            Worksheets.worksheet = saved;
            if (created) Worksheets.worksheet.WORKNAME = *created;
        }
    } restorer{saved, created};
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const cc_worksheet_type& o = Worksheets.worksheet;
    filename file;
    ReadFilenameOption(MakeKey8("WKSNAME"), file, MakeKey8(SheetExtension(o.LOTUS3)), true);
    if (CommandStatus != 1) return;
    // The former sheet is written and let go before the new one takes the single workspace. This
    // happens even if the rest of the command then fails.
    DropWorksheet();
    if (CommandStatus != 1) return;
    PeekToken();
    // The equals sign after the file name is optional; marking the token as used makes the next
    // peek read the first series name.
    if (tokenBuffer.kind == TokEquals) tokenBuffer.kind = TokNone;
    std::vector<object_name_type> items = ReadNameList(MaxWorksheetNames);
    if (CommandStatus != 1) return;
    std::vector<new_sheet_date> dates;
    if (!ReadNewSheetDates(dates)) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    const std::string path = SheetPath(file, false);
    if (!NewSheetPathUsable(o, path)) return;
    std::vector<new_sheet_name> names;
    for (const object_name_type& item : items)
        names.push_back({Upper(Trimmed(item.name)).substr(0, 15), Upper(Trimmed(item.version))});
    if (dates.empty() && !AddSessionDates(dates)) return;
    std::vector<new_sheet_field> fields;
    if (!ReadPrimaryStructureFields(fields)) return;
    const WorksheetFormat format = o.LOTUS3 ? WorksheetFormat::WK3 : WorksheetFormat::WKS;
    const int along = o.FORMAT == SheetCOLUMNS ? 1 : 0;
    // The layout takes the view as a plane one below the VIEW value, so the numbering of the views
    // cannot change on its own.
    const int plane = o.VIEW - 1;
    const std::string key =
        LayOutNewWorksheet(Worksheets.ws, format, along, plane, names, dates, fields);
    // A failed layout may have filled part of the workspace, which is emptied so that no later
    // drop writes it.
    if (!key.empty()) {
        Worksheets.ws = worksheet_workspace{};
        ReportCommandError(key);
        return;
    }
    Worksheets.ws.names_name = Trimmed(o.NAMES);
    Worksheets.ws.dates_name = Trimmed(o.DATES);
    // Path and range names are recorded the way KeepOrScan compares them, so later commands can
    // find this sheet in memory before it exists on disk.
    Worksheets.path = path;
    Worksheets.names_name = Worksheets.ws.names_name;
    Worksheets.dates_name = Worksheets.ws.dates_name;
    // Were this true, the first INSERT would drop the new sheet and scan its file instead of
    // filling the workspace.
    Worksheets.opened_for_extracting = false;
    Worksheets.over = o.OVER;
    // Set only now, so a command that failed earlier leaves WORKNAME as it was.
    created = file;
    if (!o.LOCK) DropWorksheet();
}

}  // namespace quorin
