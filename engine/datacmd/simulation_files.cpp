// DATAFILE, LOAD and UNLOAD. Every count read from a file is checked against the file's size
// before it addresses anything; values move one period slice of a directory batch at a time.
#include "datacmd/simulation_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "banks/object_bodies.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "datacmd/series_command.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

// DATANAME carries state from one command to the next: a successful DATAFILE leaves its file here,
// and a later LOAD or UNLOAD whose line names no file takes it from here. Changing when it is set
// therefore changes which file those two commands open.
datafile_options_type DatafileOptions;

namespace {

// Stands in for DATANAME until a DATAFILE command or an option setting gives another, so LOAD and
// UNLOAD have the name QUORIN with extension SIM to look for.
filename DefaultDataname() {
    filename f;
    f.name = "QUORIN";
    f.extension = MakeName16("SIM");
    return f;
}

}  // namespace

// The kind held in the request decides what the two calls do, so key, field and default are
// written in one place for every kind of request.
void DefineDatafileOptions(settings_request_type& request) {
    SettingBool(request, MakeKey8("REPLACE"), DatafileOptions.REPLACE, false);
    SettingFilename(request, MakeKey8("DATANAME"), DatafileOptions.DATANAME, DefaultDataname());
}

// Goes through the same definitions as an ordinary request, with the kind set to defaults, so a
// new option added there is reset here without further work.
void ResetDatafileOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineDatafileOptions(request);
}

namespace {

// ---- Bytes ---------------------------------------------------------------------------------

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The bits are copied out with memcpy, since reading a double through an integer pointer is
// undefined in C++, and then stored low byte first like the integers.
void PutReal(std::uint8_t* p, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
std::uint32_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
// Assembled unsigned because shifting a byte into the sign bit of a signed integer is the risky
// step; the final cast brings back negative numbers written through Put32.
std::int32_t Get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}
double GetReal(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double v = 0.0;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The engine's missing value and the file's.
double ToFile(double v) {
    return v < NA ? v : SimulationNA;
}
// A file may hold any bit pattern, so NaN and both infinities become missing here as well as
// everything at or above the file's own missing value. Code past this point sees finite numbers or
// NA.
double FromFile(double v) {
    return v >= SimulationNA || !std::isfinite(v) ? NA : v;
}

}  // namespace

// ---- Files ---------------------------------------------------------------------------------

void simulation_fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

// Takes an explicit offset with pread, so the descriptor's own position is neither used nor moved.
// A short read continues where it stopped, an interrupted one is repeated, and reaching the end of
// the file early counts as failure. A size of 0 succeeds without a call.
bool ReadSimulationBytes(int fd, std::int64_t offset, void* buffer, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, p, size, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

bool WriteSimulationBytes(int fd, std::int64_t offset, const void* buffer, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t put = ::pwrite(fd, p, size, offset);
        if (put < 0 && errno == EINTR) continue;
        // A write that moves nothing is treated as failure, since repeating it could loop without
        // end.
        if (put <= 0) return false;
        p += put;
        size -= static_cast<std::size_t>(put);
        offset += put;
    }
    return true;
}

// Opens the working file beside the final path, because rename in Commit cannot cross file
// systems. An unnamed file is tried first and leaves temp_ empty; otherwise a hidden named file is
// made and temp_ holds its name. Commit and the destructor tell the two cases apart by temp_.
bool simulation_copy::Create(const std::string& path) {
    path_ = path;
    struct stat old {};
    // The mask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // An existing file passes its permission bits to its replacement; a new one gets the usual
    // mode. With a mask of 022 that is 0666 & ~022 = 0644. The later fchmod applies the mode
    // exactly, since the mode given at creation is cut by the mask.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : 0666 & ~mask;
    const int unnamed = OpenUnnamedBeside(path, mode);
    if (unnamed >= 0) {
        fd_.reset(unnamed);
        ::fchmod(unnamed, mode);
        return true;
    }
    const int fd = OpenHiddenBeside(path, temp_);
    if (fd < 0) return false;
    fd_.reset(fd);
    ::fchmod(fd, mode);
    return true;
}

// Copies in blocks of at most 1 MiB, so memory use does not grow with the file: 2.5 MiB goes as 1,
// 1 and 0.5. Stops at the given size, even if the source has grown meanwhile.
bool simulation_copy::CopyFrom(int source, std::int64_t size) {
    std::vector<std::uint8_t> buffer(1 << 20);
    for (std::int64_t at = 0; at < size;) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size - at));
        if (!ReadSimulationBytes(source, at, buffer.data(), n) ||
            !WriteSimulationBytes(fd_.get(), at, buffer.data(), n))
            return false;
        at += static_cast<std::int64_t>(n);
    }
    return true;
}

// Puts the finished copy in place of the path: sync the contents, give an unnamed file a temporary
// name, close, rename, sync the folder. Until the rename succeeds the old file stands unchanged,
// and a failure before that removes the temporary name. The object cannot be committed twice, as
// its descriptor is gone afterwards.
bool simulation_copy::Commit() {
    if (fd_.get() < 0) return false;
    // Contents must reach the disk before the rename, or a crash could leave the final name on a
    // file whose data was not yet written.
    bool ok = ::fsync(fd_.get()) == 0;
    if (ok && temp_.empty()) {
        // Named only now that it is whole.
        temp_ = LinkUnnamedBeside(fd_.get(), path_);
        ok = !temp_.empty();
    }
    // The close stands first in the expression so that it runs even after an earlier failure; its
    // own error counts too, because some file systems report a lost write only here.
    ok = ::close(fd_.get()) == 0 && ok;
    // The descriptor is already closed, and its number may be reused at once; forgetting it keeps
    // the destructor from closing some other file.
    fd_.release_closed();
    if (ok) ok = std::rename(temp_.c_str(), path_.c_str()) == 0;
    if (!ok) {
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    // The rename itself is made durable by syncing the folder.
    const std::size_t slash = path_.rfind('/');
    // The slash is kept, so a file in the root gives "/" and not an empty name: "/data/x.SIM"
    // gives "/data/", and "x.SIM" gives ".".
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    simulation_fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here is not reported, as the new file already stands under its name and can no
    // longer be taken back.
    if (dir.get() >= 0) ::fsync(dir.get());
    return true;
}

// Abandons a copy that was not committed. A named temporary is unlinked here, while an unnamed one
// disappears when its descriptor closes. Error paths in the callers rely on this and simply
// return.
simulation_copy::~simulation_copy() {
    fd_.reset();
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

namespace {

// Gathers small pieces into blocks of about 64 KiB, since the new file is written eight bytes at a
// time. The destructor does not write what is left, so the owner must end with Flush and test its
// result.
class sequential_writer {
  public:
    explicit sequential_writer(int fd) : fd_(fd) { buffer_.reserve(Capacity); }
    void Bytes(const std::uint8_t* p, std::size_t n) {
        buffer_.insert(buffer_.end(), p, p + n);
        if (buffer_.size() >= Capacity) Flush();
    }
    // The first failure sticks in ok_: later calls write nothing and still return false, so a
    // caller may ignore the result of each Bytes and test only the final Flush.
    bool Flush() {
        if (ok_ && !buffer_.empty())
            ok_ = WriteSimulationBytes(fd_, offset_, buffer_.data(), buffer_.size());
        offset_ += static_cast<std::int64_t>(buffer_.size());
        buffer_.clear();
        return ok_;
    }

  private:
    static constexpr std::size_t Capacity = 1 << 16;
    int fd_;
    std::int64_t offset_ = 0;
    std::vector<std::uint8_t> buffer_;
    bool ok_ = true;
};

void ReportFileError(const char* key, const filename& file) {
    ReportErrorFile(MakeKey8(key), file);
}

// Reads and checks the header of an opened file of size bytes: the version, the frequency,
// the counts against the size, the overlap with the session's range.
}  // namespace

// Fills the layout that all later offset arithmetic uses. After the header come the directory, one
// entry per series, and then one record per period holding eight bytes for each series. With 500
// series a record is 4000 bytes. On false the error has been reported and the layout may be half
// filled.
bool ReadSimulationLayout(int fd, std::int64_t size, simulation_layout& layout,
                          bool empty_overlap_allowed) {
    std::array<std::uint8_t, SimulationHeaderSize> head{};
    if (size < SimulationHeaderSize || !ReadSimulationBytes(fd, 0, head.data(), head.size())) {
        ReportCommandError("READBIN");
        return false;
    }
    const std::uint32_t version = Get16(head.data() + 2);
    if (version == 0) {
        ReportCommandError("OLDOBJCT");
        return false;
    }
    if (version > 1) {
        ReportCommandError("NEWOBJCT");
        return false;
    }
    layout.series = static_cast<std::int32_t>(Get16(head.data() + 6));
    layout.frequency = static_cast<std::int32_t>(Get16(head.data() + 8));
    layout.file_first = Get32(head.data() + 12);
    layout.file_last = Get32(head.data() + 16);
    if (layout.series > MaxSimulationSeries) {
        ReportCommandError("SIMSIZE");
        return false;
    }
    // Widened to 64 bits before subtracting, because the two ends come from the file and their
    // difference may not fit in 32 bits.
    const std::int64_t periods = std::int64_t{layout.file_last} - layout.file_first + 1;
    layout.directory = SimulationHeaderSize;
    layout.data = SimulationHeaderSize + std::int64_t{SimulationEntrySize} * layout.series;
    layout.stride = std::int64_t{8} * layout.series;
    // Holds the file to what its header counts before any entry or value is addressed. The product
    // cannot overflow: a 16-bit count gives at most 524280 bytes a record, and at most about 4.3
    // billion periods makes some 2.3e15 bytes, well inside 64 bits.
    if (periods < 1 || layout.data + layout.stride * periods > size) {
        // A file that cannot hold what its header counts is damaged.
        ReportCommandError(periods < 1 ? "BADSPER" : "READBIN");
        return false;
    }
    if (layout.frequency != Settings.session.frequency_code) {
        ReportCommandError("BADSFREQ");
        return false;
    }
    // Transfers cover only the periods shared by file and session: a file of 1..100 in a session
    // of 41..140 gives 41..100.
    layout.first = std::max(layout.file_first, Settings.session.first_period);
    layout.last = std::min(layout.file_last, Settings.session.last_period);
    if (layout.first > layout.last && !empty_overlap_allowed) {
        ReportCommandError("BADSPER");
        return false;
    }
    return true;
}

// Reads count consecutive entries starting at entry number from; the caller keeps that range
// inside layout.series. Each entry has its name in bytes 0 to 15 and the first and last period of
// its data at 16 and 20.
bool ReadEntries(int fd, const simulation_layout& layout, std::int32_t from, std::int32_t count,
                 std::vector<simulation_entry>& entries) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * SimulationEntrySize);
    if (!ReadSimulationBytes(fd, layout.directory + std::int64_t{SimulationEntrySize} * from,
                             bytes.data(), bytes.size())) {
        ReportCommandError("READBIN");
        return false;
    }
    entries.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = bytes.data() + static_cast<std::size_t>(i) * SimulationEntrySize;
        simulation_entry& e = entries[static_cast<std::size_t>(i)];
        std::memcpy(e.name.data(), p, 16);
        e.first = Get32(p + 16);
        e.last = Get32(p + 20);
        // This pair marks an entry without data and is exempt from the range test below. Any other
        // pair must be in order and lie within the file's own periods.
        const bool none = e.first == NoDataFirst && e.last == 0;
        if (!none &&
            (e.first > e.last || e.first < layout.file_first || e.last > layout.file_last)) {
            ReportCommandError("READBIN");
            return false;
        }
    }
    return true;
}

// Writes the entries back to the places ReadEntries took them from, so from must be the same
// number in both calls.
bool WriteEntries(int fd, const simulation_layout& layout, std::int32_t from,
                  const std::vector<simulation_entry>& entries) {
    std::vector<std::uint8_t> bytes(entries.size() * SimulationEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* p = bytes.data() + i * SimulationEntrySize;
        std::memcpy(p, entries[i].name.data(), 16);
        Put32(p + 16, static_cast<std::uint32_t>(entries[i].first));
        Put32(p + 20, static_cast<std::uint32_t>(entries[i].last));
    }
    if (!WriteSimulationBytes(fd, layout.directory + std::int64_t{SimulationEntrySize} * from,
                              bytes.data(), bytes.size())) {
        ReportCommandError("WRITEBIN");
        return false;
    }
    return true;
}

// Returns one value per series for a single period, already turned into the engine's missing value
// where needed. The offset is worked out first, but nothing is read with it until the period is
// known to lie in the file.
bool ReadPeriodRecord(int fd, const simulation_layout& layout, std::int32_t period,
                      std::vector<double>& values) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(layout.stride));
    const std::int64_t at = layout.data + layout.stride * (period - layout.file_first);
    if (period < layout.file_first || period > layout.file_last ||
        !ReadSimulationBytes(fd, at, bytes.data(), bytes.size())) {
        ReportCommandError("READBIN");
        return false;
    }
    values.resize(static_cast<std::size_t>(layout.series));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = FromFile(GetReal(bytes.data() + 8 * i));
    return true;
}

bool WritePeriodRecord(int fd, const simulation_layout& layout, std::int32_t period,
                       const std::vector<double>& values) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(layout.stride));
    // The loop stops at the shorter of the two lengths so the buffer cannot be overrun; a list of
    // the wrong length is then refused below before anything is written.
    for (std::size_t i = 0; i < values.size() && i < static_cast<std::size_t>(layout.series); ++i)
        PutReal(bytes.data() + 8 * i, ToFile(values[i]));
    const std::int64_t at = layout.data + layout.stride * (period - layout.file_first);
    if (period < layout.file_first || period > layout.file_last ||
        values.size() != static_cast<std::size_t>(layout.series) ||
        !WriteSimulationBytes(fd, at, bytes.data(), bytes.size())) {
        ReportCommandError("WRITEBIN");
        return false;
    }
    return true;
}

// One-off form: the pool slot is claimed and given back within the call. Code that reads many
// series can hold a stored_series_reader instead and keep its slot between reads.
bool ReadStoredSeries(const target_node& target, std::int32_t first, std::int32_t last,
                      std::vector<double>& values, std::int32_t& from, std::int32_t& to,
                      std::int32_t& frequency) {
    stored_series_reader reader;
    return reader.Read(target, first, last, values, from, to, frequency);
}

stored_series_reader::~stored_series_reader() {
    Release();
}

// Slot 0 means that none is held, so calling this twice frees the slot once.
void stored_series_reader::Release() {
    if (slot_ != 0) FreeSeriesSlot(slot_);
    slot_ = 0;
    room_ = 0;
}

// Reads the part of first..last for which the bank has data, and gives its bounds in from and to.
// False has two meanings: an error, shown by CommandStatus, or simply no data of the session's
// frequency in that range. Callers must look at CommandStatus to tell them apart.
bool stored_series_reader::Read(const target_node& target, std::int32_t first, std::int32_t last,
                                std::vector<double>& values, std::int32_t& from, std::int32_t& to,
                                std::int32_t& frequency) {
    std::string label;
    std::string source;
    std::int32_t data_first = 0;
    std::int32_t data_last = 0;
    frequency = 0;
    ReadObjectHeader(target, label, source, false, false, true, frequency, data_first, data_last);
    if (CommandStatus != 1 || frequency != Settings.session.frequency_code) return false;
    from = std::max(first, data_first);
    to = std::min(last, data_last);
    if (from > to) return false;
    const std::int64_t count = std::int64_t{to} - from + 1;
    // The slot is kept from call to call and replaced only when the new range needs more room than
    // the range it was found for; after room for 40 periods, one of 25 reuses it and one of 60
    // searches again.
    if (slot_ == 0 || room_ < count) {
        Release();
        int slot = 0;
        FindSeriesSlotFor(slot, from, to);
        // A failed search leaves slot 1, which is not this reader's to give back.
        if (CommandStatus != 1) return false;
        slot_ = slot;
        room_ = count;
    }
    target_node& node = const_cast<target_node&>(target);
    series_type& record = *SeriesRecord(slot_);
    // The record is the reader's own, its key left blank so that no search of the pool takes
    // it for a copy of the series it holds for the moment; its stamp keeps it for the command.
    // Both are watched by the pool's indexes, so they are written only when they change.
    if (record.use_stamp != SeriesPool.use_stamp) record.use_stamp = SeriesPool.use_stamp;
    record.bank_slot = node.bank_slot;
    record.record_block = node.record;
    record.frequency = frequency;
    record.first_held = from;
    record.last_held = to;
    record.first_data = data_first;
    record.last_data = data_last;
    // Makes period plus offset count from 1: with from at 41 the offset is -40, so period 43 is
    // number 3, the element with index 2.
    record.offset = 1 - from;
    const std::int16_t kept = node.pool_slot;
    // The target is pointed at the reader's slot only while ReadSeriesValues runs. Its former slot
    // is put back below on success and failure alike, so the caller's target comes out unchanged.
    node.pool_slot = static_cast<std::int16_t>(slot_);
    ReadSeriesValues(node, from, to);
    const bool ok = CommandStatus == 1;
    if (ok) values.assign(record.values(), record.values() + count);
    node.pool_slot = kept;
    return ok;
}

namespace {

// ---- Names ---------------------------------------------------------------------------------

std::string NameText(const Name16& name) {
    std::string text(name.data(), 15);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

bool HasWildcard(const Name16& name) {
    return std::any_of(name.begin(), name.begin() + 15,
                       [](char c) { return c == '*' || c == '?'; });
}

// "*" any run of characters, "?" any one character.
bool GlobMatch(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty run, so "GDP*" also matches "GDP".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The message and then the names, 15 characters each, five to a line.
void ListNames(const char* key, const std::vector<Name16>& names) {
    if (names.empty()) return;
    ReportMessage(MakeKey8(key));
    std::string line;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!line.empty()) line += ' ';
        line += std::string(names[i].data(), 15);
        if (i % 5 == 4 || i + 1 == names.size()) {
            OutputLine(line);
            line.clear();
        }
    }
}

// Reads a comma-separated list of names (with wildcards) by key NAME.
void ReadNameList(std::vector<Name16>& names) {
    SetWildcardMode(true);
    do {
        Name16 name = BlankName16;
        ReadName16Option(MakeKey8("NAME"), name, true);
        if (CommandStatus != 1) break;
        for (char& c : name)
            c = static_cast<char>(UpperCase(c));
        names.push_back(name);
    } while (MoreItems(MakeKey8("NAMES"), static_cast<int>(names.size()),
                       std::numeric_limits<int>::max()) == 0);
    SetWildcardMode(false);
}

// Lets a target name be written with either wildcard; SubstituteWildcard looks for the star alone,
// so this must run before it.
Name16 WildcardAsStar(Name16 name) {
    for (char& c : name)
        if (c == '?') c = '*';
    return name;
}

int CountWildcards(const Name16& name) {
    return static_cast<int>(std::count_if(name.begin(), name.begin() + 15,
                                          [](char c) { return c == '*' || c == '?'; }));
}

}  // namespace

// Puts the whole entry name in place of the first star: "*_NEW" with "GDP" gives "GDP_NEW". A
// pattern without a star comes back as it is. The result is cut at 15 characters, the tail going
// first: "X*_OLD" with the 12 letters "ABCDEFGHIJKL" gives "XABCDEFGHIJKL_O".
Name16 SubstituteWildcard(const Name16& pattern, const Name16& name) {
    const std::string text(pattern.data(), 15);
    const std::size_t star = text.find('*');
    if (star == std::string::npos) return pattern;
    std::string head = text.substr(0, star);
    std::string tail = text.substr(star + 1);
    while (!tail.empty() && tail.back() == ' ')
        tail.pop_back();
    std::string middle(name.data(), 15);
    const std::size_t blank = middle.find(' ');
    if (blank != std::string::npos) middle.resize(blank);
    std::string result = head + middle + tail;
    result.resize(std::min<std::size_t>(result.size(), 15));
    return MakeName16(result);
}

// Writes header, directory and values in the order that ReadSimulationLayout assumes, over the
// whole session range. Each entry is marked as without data and each value is missing, so LOAD
// later changes slots in place and the file keeps its size. The caller limits the number of names
// first, as the header has 16 bits for it.
bool WriteSimulationFile(const std::string& path, const std::vector<Name16>& names) {
    simulation_copy file;
    // Returns without a report; RunDatafileCommand sees CommandStatus still at 1 and names the
    // file in its own error. A failed write further down reports itself.
    if (!file.Create(path)) return false;
    const std::int32_t first = Settings.session.first_period;
    const std::int32_t last = Settings.session.last_period;
    sequential_writer out(file.fd());
    std::array<std::uint8_t, SimulationHeaderSize> head{};
    Put16(head.data() + 2, 1);
    Put16(head.data() + 4, Today.packed);
    Put16(head.data() + 6, static_cast<std::uint32_t>(names.size()));
    Put16(head.data() + 8, static_cast<std::uint32_t>(Settings.session.frequency_code));
    Put32(head.data() + 12, static_cast<std::uint32_t>(first));
    Put32(head.data() + 16, static_cast<std::uint32_t>(last));
    out.Bytes(head.data(), head.size());
    for (const Name16& name : names) {
        std::array<std::uint8_t, SimulationEntrySize> entry{};
        std::memcpy(entry.data(), name.data(), 16);
        Put32(entry.data() + 16, static_cast<std::uint32_t>(NoDataFirst));
        Put32(entry.data() + 20, 0);
        out.Bytes(entry.data(), entry.size());
    }
    std::array<std::uint8_t, 8> na{};
    PutReal(na.data(), SimulationNA);
    // Three names over 40 periods make 120 values, 960 bytes.
    const std::int64_t values =
        std::int64_t{last - first + 1} * static_cast<std::int64_t>(names.size());
    for (std::int64_t i = 0; i < values; ++i)
        out.Bytes(na.data(), na.size());
    if (!out.Flush() || !file.Commit()) {
        ReportCommandError("WRITEBIN");
        return false;
    }
    return true;
}

// Creates an empty simulation file and makes it the default for later LOAD and UNLOAD. All checks
// of the command line, of an existing file and of the number of series come before the first byte
// is written.
void RunDatafileCommand() {
    const scoped_restore<bool> replace(DatafileOptions.REPLACE);
    const filename kept = DatafileOptions.DATANAME;
    ParseCommandOptions();
    filename file;
    ReadFilenameOption(MakeKey8("DATAFILE"), file, MakeKey8("SIM"), true);
    bool equals = false;
    AcceptSymbol('=', equals);
    std::vector<Name16> list;
    ReadNameList(list);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    // The set sorts the names and merges repeats, so "GDP, CPI, GDP" gives the two entries CPI and
    // GDP.
    std::set<Name16> sorted(list.begin(), list.end());
    const std::vector<Name16> names(sorted.begin(), sorted.end());

    filename found = file;
    if (FindFile(found, "", false)) {
        if (!DatafileOptions.REPLACE) {
            ReportCommandError("NOREPDAT");
            return;
        }
        // Replaces the file where the search found it, which need not be where the name as typed
        // would place a new one.
        file = found;
    }
    ReportMessage("SIMSIZE");
    std::string count = std::to_string(names.size());
    count.resize(std::max<std::size_t>(count.size(), 10), ' ');
    OutputString(count);
    EndOutputLine();
    if (static_cast<std::int64_t>(names.size()) > MaxSimulationSeries) {
        ReportCommandError("SIMSIZE");
        return;
    }
    ClearSeriesPool();
    const std::string path = FilenameToPath(file);
    if (!WriteSimulationFile(path, names)) {
        if (CommandStatus == 1) ReportFileError("NOCREATE", file);
        // A failed command leaves the earlier default in force.
        DatafileOptions.DATANAME = kept;
        return;
    }
    DatafileOptions.DATANAME = file;
}

namespace {

// What LOAD or UNLOAD read from its command line.
struct transfer_request {
    bool load = true;
    std::vector<Name16> patterns;
    object_name_type object;
    filename file;
};

// Reads the name list, then the object name, then the file, and reports whether the request can be
// carried out. The load field must be set beforehand, since it selects the keywords: USING and
// INTO for LOAD, AS and FROM for UNLOAD.
bool ReadTransferCommand(transfer_request& r) {
    ParseCommandOptions();
    ReadNameList(r.patterns);
    if (CommandStatus != 1) return false;
    SetWildcardMode(true);
    ReadObjectNameOption(MakeKey8(r.load ? "USING" : "AS"), r.object, false);
    SetWildcardMode(false);
    ReadFilenameOption(MakeKey8(r.load ? "INTO" : "FROM"), r.file, MakeKey8("SIM"), false);
    if (CommandStatus != 1) return false;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return false;
    // Bank and version are used as given for every series, so neither may hold a wildcard; the
    // name may hold one, the place where the entry's name goes.
    if (HasWildcard(r.object.bank) || HasWildcard(r.object.version) ||
        CountWildcards(r.object.name) > 1) {
        ReportCommandError("TOWILD");
        return false;
    }
    // Without an object name each series goes under the name of its entry.
    if (IsBlankName(r.object.name)) r.object.name = MakeName16("*");
    r.object.name = WildcardAsStar(r.object.name);
    // A fixed name can serve a single series only. One plain name moved to or from X is accepted,
    // while two names or a pattern such as "G*" would send several entries to the same object and
    // is refused.
    if (!HasWildcard(r.object.name)) {
        const bool many =
            r.patterns.size() > 1 || std::any_of(r.patterns.begin(), r.patterns.end(), HasWildcard);
        if (many) {
            ReportCommandError("TOWILD");
            return false;
        }
    }
    if (r.file.name.empty()) r.file = DatafileOptions.DATANAME;
    return true;
}

// One matched entry of a batch and the series it moves to or from.
struct matched_entry {
    std::int32_t position = 0;  // in the batch
    target_node* target = nullptr;
    std::vector<double> values;  // over the transfer periods (LOAD: only when read)
    std::int32_t first = 0;      // LOAD: the periods read from the bank
    std::int32_t last = -1;
};

// Reads a found series of the session frequency over first..last of the transfer periods;
// false when it has another frequency or no periods there.
bool ReadBankSeries(matched_entry& m, std::int32_t first, std::int32_t last) {
    std::int32_t frequency = 0;
    return ReadStoredSeries(*m.target, first, last, m.values, m.first, m.last, frequency);
}

// Moves the values of one batch: LOAD writes the read series into their slots of each period
// record (every slot with "**"), UNLOAD stores each target from the file.
bool TransferBatch(int fd, const simulation_layout& layout, std::int32_t from, std::int32_t count,
                   std::vector<matched_entry>& matched, bool load, bool reset_all) {
    std::vector<std::uint8_t> slice(static_cast<std::size_t>(count) * 8);
    for (std::int32_t t = layout.first; t <= layout.last; ++t) {
        const std::int64_t at =
            layout.data + layout.stride * (t - layout.file_first) + std::int64_t{8} * from;
        // A full reset overwrites every slot of the slice and needs no read. In the other cases
        // LOAD reads the slice first, so that entries it does not touch are written back with
        // their old values.
        if (load && reset_all) {
            for (std::int32_t i = 0; i < count; ++i)
                PutReal(slice.data() + 8 * i, SimulationNA);
        } else if (!ReadSimulationBytes(fd, at, slice.data(), slice.size())) {
            ReportCommandError("READBIN");
            return false;
        }
        for (matched_entry& m : matched) {
            std::uint8_t* p = slice.data() + 8 * static_cast<std::size_t>(m.position);
            if (load) {
                // Periods for which the bank gave no data keep what the slice held.
                if (t >= m.first && t <= m.last)
                    PutReal(p, ToFile(m.values[static_cast<std::size_t>(t - m.first)]));
            } else {
                // Relies on UnloadBatch having sized values to the full transfer range.
                m.values[static_cast<std::size_t>(t - layout.first)] = FromFile(GetReal(p));
            }
        }
        if (load && !WriteSimulationBytes(fd, at, slice.data(), slice.size())) {
            ReportCommandError("WRITEBIN");
            return false;
        }
    }
    return true;
}

// What a transfer carries from batch to batch: the file, which patterns matched an entry
// and which targets LOAD did not find in the bank.
struct transfer_run {
    const transfer_request& r;
    int fd;
    const simulation_layout& layout;
    bool reset_all;
    std::vector<bool> used;
    std::vector<Name16> not_in_bank;
};

// Adds a target for each entry of the batch that a pattern matches; false after an error.
bool MatchBatchEntries(transfer_run& run, std::vector<simulation_entry>& entries,
                       std::int32_t count, std::vector<matched_entry>& matched) {
    const transfer_request& r = run.r;
    for (std::int32_t i = 0; i < count; ++i) {
        simulation_entry& e = entries[static_cast<std::size_t>(i)];
        // Under "**" the old periods are forgotten, so an entry whose series is not read again
        // ends up marked as without data.
        if (run.reset_all) {
            e.first = NoDataFirst;
            e.last = 0;
        }
        const std::string name = NameText(e.name);
        bool hit = false;
        // The loop goes on after a hit so that every pattern that fits is marked as used; stopping
        // early would list a later one as not in the file.
        for (std::size_t p = 0; p < r.patterns.size(); ++p) {
            if (GlobMatch(NameText(r.patterns[p]), name)) {
                run.used[p] = true;
                hit = true;
            }
        }
        if (!hit) continue;
        matched_entry m;
        m.position = i;
        AddTarget(r.object.bank, SubstituteWildcard(r.object.name, e.name), r.object.version,
                  m.target, r.load, false, ObjectTypeSeries);
        if (CommandStatus != 1) break;
        matched.push_back(std::move(m));
    }
    return CommandStatus == 1;
}

// LOAD: reads the matched series from the bank, widens their entries' periods and writes
// entries and values into the batch. False when the transfer must stop.
bool LoadBatch(transfer_run& run, std::int32_t from, std::int32_t count,
               std::vector<simulation_entry>& entries, std::vector<matched_entry>& matched) {
    std::vector<matched_entry> read;
    for (matched_entry& m : matched) {
        // A series missing from the bank does not stop the command; its name is kept for the list
        // printed at the end.
        if (m.target->found == 0) {
            run.not_in_bank.push_back(SubstituteWildcard(
                run.r.object.name, entries[static_cast<std::size_t>(m.position)].name));
            continue;
        }
        if (!ReadBankSeries(m, run.layout.first, run.layout.last)) {
            // False with the status still good means another frequency or no data in the transfer
            // periods: the series is passed over without a message.
            if (CommandStatus != 1) break;
            continue;
        }
        simulation_entry& e = entries[static_cast<std::size_t>(m.position)];
        if (e.first == NoDataFirst && e.last == 0) {
            e.first = m.first;
            e.last = m.last;
        } else {
            // Widens the entry to cover old and new data: 1..50 in the file and 41..60 from the
            // bank give 1..60.
            e.first = std::min(e.first, m.first);
            e.last = std::max(e.last, m.last);
        }
        read.push_back(std::move(m));
    }
    if (CommandStatus != 1) return false;
    if (!WriteEntries(run.fd, run.layout, from, entries)) return false;
    return TransferBatch(run.fd, run.layout, from, count, read, true, run.reset_all);
}

// UNLOAD: reads the matched series from the batch and stores each as its target. False when
// the transfer must stop.
bool UnloadBatch(transfer_run& run, std::int32_t from, std::int32_t count,
                 std::vector<matched_entry>& matched) {
    const simulation_layout& layout = run.layout;
    // Must come before TransferBatch, which stores by index into these vectors.
    for (matched_entry& m : matched)
        m.values.assign(static_cast<std::size_t>(layout.last - layout.first + 1), NA);
    if (!TransferBatch(run.fd, layout, from, count, matched, false, false)) return false;
    for (matched_entry& m : matched) {
        ReserveSeriesRange(*m.target, layout.first, layout.last);
        // The slot is held until the end of this pass of the loop, so it covers filling the
        // record, storing it and reporting the result.
        const target_slot_lease lease(*m.target);
        series_type* record = SeriesRecord(m.target->pool_slot);
        if (CommandStatus != 1 || record == nullptr) break;
        for (std::int32_t t = layout.first; t <= layout.last; ++t)
            record->values()[t + record->offset - 1] =
                m.values[static_cast<std::size_t>(t - layout.first)];
        const put_series_result stored =
            StorePoolSeries(*m.target, layout.first, layout.last, std::string_view{}, std::nullopt,
                            Settings.write_modes, false);
        ShowPutSeries(stored, *m.target);
        if (CommandStatus != 1) break;
    }
    return CommandStatus == 1;
}

// Moves the series of entries from..from+count-1; false when the transfer must stop, which
// leaves the targets and the pool as they are.
bool TransferEntryBatch(transfer_run& run, std::int32_t from) {
    // The last batch may be shorter: with batches of 100, 250 series would go as 100, 100 and 50.
    const std::int32_t count = std::min(SimulationBatch, run.layout.series - from);
    std::vector<simulation_entry> entries;
    if (!ReadEntries(run.fd, run.layout, from, count, entries)) return false;
    std::vector<matched_entry> matched;
    if (!MatchBatchEntries(run, entries, count, matched)) return false;
    // One search serves all targets of the batch, and it must come before LoadBatch, which tests
    // whether each was found.
    if (!matched.empty()) LocateAllTargets();
    if (CommandStatus != 1) return false;
    if (run.r.load) return LoadBatch(run, from, count, entries, matched);
    if (!matched.empty()) return UnloadBatch(run, from, count, matched);
    return true;
}

// Shared body of LOAD and UNLOAD: find and check the file, go through its directory in batches,
// and report the names left over. LOAD reads and writes a private copy, so any return before
// Commit drops the copy and leaves the original as it was; UNLOAD reads the original.
void TransferSimulationSeries(transfer_request& r) {
    // File checks.
    filename file = r.file;
    if (!FindFile(file, "", false)) {
        ReportFileError("NOFILE", r.file);
        return;
    }
    const std::string path = FilenameToPath(file);
    simulation_fd source(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) {
        ReportFileError("LINKFAIL", file);
        return;
    }
    // The original is opened for reading only and replaced by a rename, which asks for rights on
    // the folder and not on the file. Without this test LOAD would replace a file marked
    // read-only.
    if (r.load && ::access(path.c_str(), W_OK) != 0) {
        ReportCommandError("WRITPROT");
        return;
    }
    struct stat st {};
    // The size is asked of the open descriptor, so it belongs to the file being read even if the
    // path is given to another one meanwhile.
    if (::fstat(source.get(), &st) != 0) {
        ReportCommandError("READBIN");
        return;
    }
    simulation_layout layout;
    if (!ReadSimulationLayout(source.get(), st.st_size, layout)) return;

    // LOAD works on a copy that replaces the file only when everything was written.
    simulation_copy copy;
    int fd = source.get();
    if (r.load) {
        if (!copy.Create(path)) {
            ReportFileError("NOCREATE", file);
            return;
        }
        if (!copy.CopyFrom(source.get(), st.st_size)) {
            ReportCommandError("WRITEBIN");
            return;
        }
        fd = copy.fd();
    }

    // A single "**" asks for a full reset: it matches every entry as "*" does, and also clears old
    // periods and values. In a list with other patterns it is just a wildcard.
    const bool reset_all = r.load && r.patterns.size() == 1 && NameText(r.patterns[0]) == "**";
    transfer_run run{r, fd, layout, reset_all, std::vector<bool>(r.patterns.size(), false), {}};
    target_save saved;
    // Each batch adds targets of its own; going back to the saved list after it, with the pool
    // cleared, keeps the work of one batch from piling up on the next.
    SaveTargets(saved);
    for (std::int32_t from = 0; from < layout.series && CommandStatus == 1;
         from += SimulationBatch) {
        if (!TransferEntryBatch(run, from)) break;
        ClearSeriesPool();
        RestoreTargets(saved);
    }
    if (CommandStatus != 1) return;
    // Nothing reaches the real file before this point, and the lists below are printed only once
    // it has succeeded.
    if (r.load && !copy.Commit()) {
        ReportCommandError("WRITEBIN");
        return;
    }
    ListNames("NOTINBNK", run.not_in_bank);
    std::vector<Name16> unused;
    // A pattern counts as unused when no entry in any batch matched it, so this can be judged only
    // after the last batch.
    for (std::size_t p = 0; p < r.patterns.size(); ++p)
        if (!run.used[p]) unused.push_back(r.patterns[p]);
    ListNames("NOTINSIM", unused);
}

}  // namespace

void RunLoadCommand() {
    transfer_request r;
    r.load = true;
    if (!ReadTransferCommand(r)) return;
    TransferSimulationSeries(r);
}

void RunUnloadCommand() {
    transfer_request r;
    r.load = false;
    if (!ReadTransferCommand(r)) return;
    TransferSimulationSeries(r);
}

}  // namespace quorin
