// The bank file reader: block source, record cursor, index search and object bodies.
#include "lite/bank_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "lite/comma_list.h"

namespace lite {

namespace {

// Reads versioned objects out of a bank, a file or memory image made of fixed-size numbered
// blocks. Open takes the root of the index from the header block; a lookup searches that index for
// the version, then the version's own index for the object's name and type, and follows the link
// to the object's first block. From there a Reader and its cursor walk the chain of blocks item by
// item, header first and body after. Index nodes are cached in the BankFile until the source
// reports a change or the cache is full. The reading methods need an open bank.
constexpr std::int32_t MaxKeys = 10;
constexpr std::int32_t MaxReadAhead = 64;  // blocks read at once along a record chain

// Blocks of an open file. The object owns the descriptor and closes it when destroyed, so it
// cannot be copied: two owners would close the same descriptor twice.
class FileBlocks final : public BlockSource {
  public:
    explicit FileBlocks(int fd) : fd_(fd) {}
    ~FileBlocks() override { ::close(fd_); }
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;

    bool ReadBlocks(std::int32_t n, std::int32_t count, std::span<std::uint8_t> into) override {
        if (n < 1 || count < 1 || into.size() < static_cast<std::size_t>(count) * BlockSize)
            return false;
        // Blocks are numbered from 1: block 1 starts at offset 0 and block 3 at 2 * BlockSize.
        const off_t offset = static_cast<off_t>(n - 1) * BlockSize;
        const std::size_t size = static_cast<std::size_t>(count) * BlockSize;
        std::size_t done = 0;
        while (done < size) {
            // pread may hand over fewer bytes than asked for, so the loop goes on from where it
            // stopped. An error, or the end of the file before size bytes, fails the whole read.
            const ssize_t got =
                ::pread(fd_, into.data() + done, size - done, offset + static_cast<off_t>(done));
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }
    std::int64_t BlockCount() override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return 0;
        // The division drops a block cut short at the end of the file, which keeps it out of range
        // for the readers.
        return static_cast<std::int64_t>(info.st_size) / BlockSize;
    }
    std::int64_t Refresh(bool& changed) override {
        struct stat info {};
        // With no size to go by, the file counts as changed and as having no blocks: cached nodes
        // are dropped and later block numbers are out of range.
        if (::fstat(fd_, &info) != 0) {
            changed = true;
            return 0;
        }
        // Size and modification time stand for the content. mark_ starts with -1 as the size,
        // which no file has, so the first successful call reports a change.
        const std::array<std::int64_t, 3> mark{static_cast<std::int64_t>(info.st_size),
                                               static_cast<std::int64_t>(info.st_mtim.tv_sec),
                                               static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
        changed = mark != mark_;
        mark_ = mark;
        return static_cast<std::int64_t>(info.st_size) / BlockSize;
    }

  private:
    int fd_;
    std::array<std::int64_t, 3> mark_{-1, -1, -1};
};

// Blocks of a bank held in memory. The bytes are copied, so the caller's span need not outlive the
// constructor.
class SpanBlocks final : public BlockSource {
  public:
    explicit SpanBlocks(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    bool ReadBlocks(std::int32_t n, std::int32_t count, std::span<std::uint8_t> into) override {
        // The last block wanted is n + count - 1: of 5 blocks, n = 4 with count = 2 passes and
        // count = 3 does not. The sum is made in 64 bits so that it cannot overflow.
        if (n < 1 || count < 1 || static_cast<std::int64_t>(n) + count - 1 > BlockCount() ||
            into.size() < static_cast<std::size_t>(count) * BlockSize)
            return false;
        std::memcpy(into.data(), bytes_.data() + static_cast<std::size_t>(n - 1) * BlockSize,
                    static_cast<std::size_t>(count) * BlockSize);
        return true;
    }
    std::int64_t BlockCount() override {
        return static_cast<std::int64_t>(bytes_.size() / BlockSize);
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Low byte first whatever the host's byte order: 01 02 00 00 gives 513. The parts are joined
// unsigned, and FF FF FF FF turns into -1 only in the last cast. The caller must make sure that at
// + 3 lies inside the block.
std::int32_t Int32At(const std::uint8_t* block, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(block[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// Unsigned byte order over the shorter length, the shorter first when equal so far.
int CompareNames(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Plain char may be signed, which would sort bytes from 0x80 up before 'A' instead of
        // after 'Z'.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Only spaces are cut, not tabs or zero bytes; a text of spaces alone gives an empty string.
std::string TrimKey(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    return std::string(text.substr(first, last - first));
}

// Tells whether c opens a two-byte character in the locale's code page. Under a locale outside
// these four, each byte is a character of its own.
bool IsLeadByte(std::int32_t locale, unsigned char c) {
    switch (locale) {
        case 1041:
            return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);  // code page 932
        case 1028:                                                        // 950
        case 1042:                                                        // 949
        case 2052:
            return c >= 0x81 && c <= 0xFE;  // 936
        default:
            return false;
    }
}

// A date is packed as 512 * years since 1980 + 32 * month + day. 10351 gives y = 20, r = 111,
// month 3 and day 15, in the year 2000. A value with a month or day out of range, 0 among them,
// gives the current time rather than an error.
DateTime DecodeDate(std::int32_t v) {
    const std::int32_t y = v / 512;
    const std::int32_t r = v - 512 * y;
    const std::int32_t month = r / 32;
    const std::int32_t day = r - 32 * month;
    if (y >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
        return DateTime{1980 + y, month, day, 8, 0, 0};
    }
    return Now();
}

}  // namespace

std::unique_ptr<BlockSource> MemoryBlocks(std::span<const std::uint8_t> bytes) {
    return std::make_unique<SpanBlocks>(bytes);
}

// One lookup's reads: a few cached blocks and the record cursor. A failed read makes every
// later read of the lookup fail too, with the failure values of each kind.
class BankFile::Reader {
  public:
    Reader(BlockSource& source, std::int64_t blocks) : source_(source), blocks_(blocks) {}
    // The file's size as the lookup's index search found it.
    void SetBlocks(std::int64_t blocks) { blocks_ = blocks; }

    bool ok() const { return ok_; }
    void Fail() { ok_ = false; }
    std::int64_t Blocks() const { return blocks_; }

    // Block n, from a window of blocks read at once: a record's chain usually runs through
    // consecutive blocks, so a read that follows the window doubles the next read's length.
    const std::uint8_t* Fetch(std::int32_t n) {
        if (!ok_ || n < 1 || n > blocks_) return Failed();
        if (n >= window_first_ && n < window_first_ + window_count_) return BlockAt(n);
        // A read right behind the window doubles ahead_, and another one sets it back to 1. For a
        // chain through 5, 6, 7 and 8 the reads are block 5, then 6 and 7, then 8 to 11.
        ahead_ = n == window_first_ + window_count_ ? std::min(ahead_ * 2, MaxReadAhead) : 1;
        // The read stops at the last block: with 10 blocks, n = 8 and ahead_ = 8, count is 3.
        const std::int32_t count =
            static_cast<std::int32_t>(std::min<std::int64_t>(ahead_, blocks_ - n + 1));
        // Pointers from earlier Fetch calls end here, since the new read overwrites the window
        // they point into.
        window_.resize(static_cast<std::size_t>(count) * BlockSize);
        // The window counts as empty until the read succeeds; otherwise a failed read would leave
        // the old block numbers over changed bytes.
        window_count_ = 0;
        if (!source_.ReadBlocks(n, count, window_)) return Failed();
        window_first_ = n;
        window_count_ = count;
        return BlockAt(n);
    }

    // ---- Record cursor ----
    bool Start(std::int32_t b, RecordCursor& cursor) {
        const std::uint8_t* block = Fetch(b);
        if (!block) return false;
        cursor.stamp = Int32At(block, 0);
        cursor.next = Int32At(block, 4);
        cursor.position = 0;
        cursor.block = b;
        visited_ = 1;
        chain_.clear();
        chain_.insert(b);
        // A record's stamp is positive while NodeBlock wants 0 in an index node, so a link that
        // leads to a node is refused here. A next of 0 is valid and marks the last block.
        if (cursor.stamp <= 0 || cursor.next < 0) {
            Fail();
            return false;
        }
        return true;
    }

    // Makes room for an item of n bytes; the offset of its first byte in the block's data.
    bool Advance(RecordCursor& cursor, std::int32_t n, std::int32_t& at) {
        if (!ok_) return false;
        // Items are not split: when 8 bytes are wanted and 4 are left, those 4 are passed over and
        // the item starts the next block. n must not exceed BlockData, because the room is not
        // checked again after the step.
        if (cursor.position + n <= BlockData) {
            at = cursor.position;
            cursor.position += n;
            return true;
        }
        // A block met twice means the chain runs in a circle.
        if (cursor.next <= 0 || ++visited_ > blocks_ || !chain_.insert(cursor.next).second) {
            // A next of 0 ends up here too: asking for an item past the end of the chain is a
            // failure.
            Fail();
            return false;
        }
        const std::uint8_t* block = Fetch(cursor.next);
        // The blocks of a record share the stamp of its first one, so a link into a block with
        // another stamp is refused.
        if (!block || Int32At(block, 0) != cursor.stamp || Int32At(block, 4) < 0) {
            Fail();
            return false;
        }
        cursor.block = cursor.next;
        cursor.next = Int32At(block, 4);
        at = 0;
        cursor.position = n;
        return true;
    }

    // Gives a pointer to the item's n bytes, past the 8 bytes of stamp and next link that open the
    // block. It holds only until the next read through this Reader.
    const std::uint8_t* Item(RecordCursor& cursor, std::int32_t n) {
        std::int32_t at = 0;
        if (!Advance(cursor, n, at)) return nullptr;
        // Advance fetches only when it changes blocks, and the window may have moved since this
        // one was read. Fetch answers from the window when it can.
        const std::uint8_t* block = Fetch(cursor.block);
        return block ? block + 8 + at : nullptr;
    }

    // A stored 255 and a failed read look the same, so callers must ask ok() to tell them apart.
    std::uint8_t Byte(RecordCursor& cursor) {
        const std::uint8_t* p = Item(cursor, 1);
        return p ? *p : 255;
    }
    std::int32_t Word16(RecordCursor& cursor) {
        const std::uint8_t* p = Item(cursor, 2);
        // Read without a sign, so good values run from 0 to 65535 and -1 occurs only on failure.
        return p ? static_cast<std::int32_t>(p[0] | (p[1] << 8)) : -1;
    }
    std::int32_t Int32(RecordCursor& cursor) {
        const std::uint8_t* p = Item(cursor, 4);
        if (!p) return -1;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    double Real(RecordCursor& cursor) {
        const std::uint8_t* p = Item(cursor, 8);
        if (!p) return MissingValue;
        std::uint64_t bits = 0;
        // The bytes are joined low byte first and the bits then copied into the double, so neither
        // the host's byte order nor the alignment of p matters.
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // An int32 length, then the characters byte by byte across blocks. The length cannot
    // exceed what the record's blocks may hold, so it is checked before anything is kept.
    std::string Text(RecordCursor& cursor) {
        const std::int32_t length = Int32(cursor);
        if (!ok_ || length <= 0) return {};
        // The bound counts the current block and those not yet met: with 10 blocks and 3 visited,
        // 8 blocks of data. Testing it before reserve keeps a damaged length from causing a huge
        // allocation.
        if (static_cast<std::int64_t>(length) > (blocks_ - visited_ + 1) * BlockData) {
            Fail();
            return {};
        }
        std::string text;
        text.reserve(static_cast<std::size_t>(length));
        for (std::int32_t i = 0; i < length && ok_; ++i)
            text += static_cast<char>(Byte(cursor));
        return ok_ ? text : std::string();
    }
    // Skips count items of width bytes a block at a time.
    bool SkipItems(RecordCursor& cursor, std::int64_t count, std::int32_t width) {
        while (count > 0 && ok_) {
            // With 20 bytes left and a width of 8, room is 2 and the last 4 bytes are unused. Of 5
            // items to skip, 3 then remain; Advance takes one at the start of the next block and
            // the loop goes on with 2.
            const std::int64_t room = (BlockData - cursor.position) / width;
            if (count <= room) {
                cursor.position += static_cast<std::int32_t>(count * width);
                return true;
            }
            count -= room;
            std::int32_t at = 0;
            cursor.position = BlockData;  // what is left of this block stays empty
            if (!Advance(cursor, width, at)) return false;
            --count;
        }
        return ok_;
    }
    // Bytes a record can still hold from the cursor on: bounds counts read from the record.
    std::int64_t RoomLeft(const RecordCursor& cursor) const {
        // This is an upper bound: it supposes that the blocks not yet met all belong to this
        // record. A count within it may still fail later, when the chain ends early.
        return (blocks_ - visited_) * BlockData + (BlockData - cursor.position);
    }

  private:
    const std::uint8_t* BlockAt(std::int32_t n) const {
        return window_.data() + static_cast<std::size_t>(n - window_first_) * BlockSize;
    }
    const std::uint8_t* Failed() {
        ok_ = false;
        return nullptr;
    }

    BlockSource& source_;
    std::int64_t blocks_;
    std::int64_t visited_ = 0;
    bool ok_ = true;
    std::vector<std::uint8_t> window_;
    std::int32_t window_first_ = 0;
    std::int32_t window_count_ = 0;
    std::int32_t ahead_ = 1;
    std::unordered_set<std::int32_t> chain_;  // blocks of the record met so far
};

// ---- QualifiedName and BankPath ----------------------------------------------------------

QualifiedName QualifiedName::Split(std::string_view text) {
    // Takes "bank:name.version" apart from the right: "db:sales.v1" gives DB, SALES and V1. A
    // missing part stays empty.
    QualifiedName q;
    std::string_view rest = text;
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) {
        q.bank = UpperCase(TrimBlanks(rest.substr(0, colon)));
        rest = rest.substr(colon + 1);
    }
    // The bank is already cut off, so a dot inside it is not taken for the start of a version.
    const std::size_t dot = rest.rfind('.');
    if (dot != std::string_view::npos) {
        q.version = UpperCase(TrimBlanks(rest.substr(dot + 1)));
        rest = rest.substr(0, dot);
    }
    q.name = UpperCase(TrimBlanks(rest));
    return q;
}

// Cuts at the last slash of either kind, or at the last colon when there is no slash.
// "data/x.y.bnk" gives the folder "data/", the base "x.y" and the extension "bnk". The folder
// keeps its separator, as Path joins the parts without adding one.
BankPath::BankPath(std::string_view path) {
    std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string_view::npos) cut = path.rfind(':');
    std::string_view rest = path;
    if (cut != std::string_view::npos) {
        folder_ = std::string(path.substr(0, cut + 1));
        rest = path.substr(cut + 1);
    }
    // Searched only behind the folder, so a dot in a folder's name does not start an extension.
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        base_ = std::string(rest);
    } else {
        base_ = std::string(rest.substr(0, dot));
        extension_ = std::string(rest.substr(dot + 1));
    }
}

std::string BankPath::Path() const {
    std::string path = folder_ + base_;
    if (!extension_.empty()) path += "." + extension_;
    return path;
}

// Only a regular file counts; a folder of the same name does not.
bool BankPath::Exists() const {
    struct stat info {};
    return ::stat(Path().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// The name of an entry of folder that equals name without regard to case, or "".
std::string FindNoCase(const std::string& folder, const std::string& name) {
    // When several entries differ only in case, the first one in directory order is taken.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (EqualNoCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

// A path with a folder is tried there and nowhere else; one without is tried in the current
// folder, then in the listed folders in order. On success the members hold the file's name as it
// is on disk. When the whole list fails, folder_ is empty again but the default extension stays.
bool BankPath::Locate(std::string_view default_extension, std::string_view folders) {
    if (extension_.empty()) extension_ = std::string(default_extension);
    auto exists_in = [this](const std::string& folder) {
        // Exists works on the members, so each trial first writes its folder there. An exact name
        // wins before the folder is scanned for one in another case.
        folder_ = folder;
        if (Exists()) return true;
        const std::string file = FindNoCase(folder, base_ + "." + extension_);
        if (file.empty()) return false;
        const BankPath found(folder + file);
        base_ = found.base_;
        extension_ = found.extension_;
        // The entry found by name may be a folder, so it is tested once more.
        return Exists();
    };
    if (!folder_.empty()) return exists_in(folder_);
    if (exists_in("")) return true;
    const WordSplitter entries(folders, ";:");
    for (std::int32_t i = 0; i < entries.Count(); ++i) {
        std::string folder = TrimBlanks(entries.Piece(i));
        if (folder.empty()) continue;
        if (folder.back() != '/' && folder.back() != '\\') folder += '/';
        if (exists_in(folder)) return true;
    }
    folder_.clear();
    return false;
}

// ---- BankFile ----------------------------------------------------------------------------

std::string ObjectEntry::Item(std::int32_t index) const {
    if (index < 0 || index >= ItemCount()) return {};
    return items[static_cast<std::size_t>(index)];
}

BankFile::BankFile(std::string_view path, std::string_view bank_name, bool searched,
                   std::int32_t locale)
    : path_(path), locale_(locale), searched_(searched) {
    // Without a name the bank goes by its file's base name, which is what Matches then compares
    // with.
    name_ = bank_name.empty() ? path_.BaseName() : std::string(bank_name);
}

BankFile::BankFile(std::unique_ptr<BlockSource> source, std::string_view bank_name, bool searched,
                   std::int32_t locale)
    : given_(std::move(source)), locale_(locale), name_(bank_name), searched_(searched) {}

BankFile::~BankFile() = default;

std::string BankFile::ConvertLineBreaks(std::string_view text, std::int32_t locale) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A two-byte character is copied whole because its second byte may be 0x5C, the code of
        // the backslash. Under locale 1041 the bytes 83 5C stay as they are, while under a
        // one-byte locale the 5C becomes a line break. A lead byte at the very end is copied
        // alone.
        if (IsLeadByte(locale, c) && i + 1 < text.size()) {
            out += text[i];
            out += text[++i];
        } else if (c == '\\') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

bool BankFile::Open() {
    if (open_) return true;
    // A source given to the constructor is taken over here and goes with Close or a failed
    // opening; a bank built from a path opens its file.
    if (given_) {
        source_ = std::move(given_);
    } else {
        if (!path_.Exists()) return false;
        const int fd = ::open(Path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        source_ = std::make_unique<FileBlocks>(fd);
    }
    // Sets blocks_now_, which the Reader below needs as its bound for block numbers.
    Refresh();
    Reader reader(*source_, blocks_now_);
    const std::uint8_t* block = reader.Fetch(1);
    bool valid = block != nullptr;
    if (valid) {
        header_.stamp = Int32At(block, 0);
        header_.next = Int32At(block, 4);
        header_.created = DecodeDate(Int32At(block, 8));
        // What is wanted from block 1 is read before the label is fetched, since that Fetch may
        // overwrite the window block points into. A label block of 0 means that there is no label.
        const std::int32_t label_block = Int32At(block, 28);
        header_.updated = DecodeDate(Int32At(block, 32));
        header_.index_root = Int32At(block, 48);
        valid = header_.index_root >= 1;
        header_.label.clear();
        if (valid && label_block != 0) {
            const std::uint8_t* label = reader.Fetch(label_block);
            valid = label != nullptr;
            if (valid) {
                // The label is cut at 244 bytes, so the last byte read is at 12 + 243 = 255. A
                // negative length skips the loop and gives an empty label.
                const std::int32_t length = std::min(Int32At(label, 8), 244);
                std::string text;
                for (std::int32_t i = 0; i < length; ++i)
                    text += static_cast<char>(label[12 + i]);
                header_.label = ConvertLineBreaks(text, locale_);
            }
        }
    }
    // A failed opening leaves neither a half-read header nor a source behind, and open_ is still
    // false.
    if (!valid) {
        header_ = BankHeader{};
        source_.reset();
        return false;
    }
    // The version root and the nodes may stem from an earlier opening, so they go before the first
    // lookup.
    cached_version_.clear();
    cached_root_ = 0;
    nodes_.clear();
    open_ = true;
    return true;
}

// False when the bank was not open. Since source_ is null from here on, the reading methods test
// open_ before they use it.
bool BankFile::Close() {
    if (!open_) return false;
    source_.reset();
    open_ = false;
    return true;
}

// A name without a bank part matches only a bank marked as searched; one with a bank part goes by
// the bank's name alone.
bool BankFile::Matches(const QualifiedName& name) const {
    if (name.bank.empty()) return searched_;
    return EqualNoCase(name.bank, name_);
}

// Runs before an index search or a node read, as the file may change while it is open. Clearing
// nodes_ ends the pointers NodeBlock has given out, so this must not be called in the middle of a
// descent. The limit of 4096 nodes bounds the cache's memory.
void BankFile::Refresh() {
    constexpr std::size_t MaxNodes = 4096;
    bool changed = false;
    blocks_now_ = source_->Refresh(changed);
    if (changed || nodes_.size() >= MaxNodes) nodes_.clear();
}

// The same order SearchIndex descends by, made available outside this file's unnamed namespace.
int CompareKeys(std::string_view a, std::string_view b) {
    return CompareNames(a, b);
}

// A node's block from the cache or the file, when it passes the node checks; null otherwise.
const std::uint8_t* BankFile::NodeBlock(std::int32_t block) {
    if (block <= 0 || block > blocks_now_) return nullptr;
    auto cached = nodes_.find(block);
    if (cached == nodes_.end()) {
        std::array<std::uint8_t, BlockSize> node{};
        if (!source_->ReadBlocks(block, 1, node)) return nullptr;
        // The node is cached before it is checked, so the checks run on each call and a bad node
        // keeps failing without another read.
        cached = nodes_.emplace(block, node).first;
    }
    const std::uint8_t* data = cached->second.data();
    // Ten keys fill the layout: keys of 16 bytes at 12 to 171, links at 172 to 211 and eleven
    // child links at 212 to 255. A larger count would make the offsets below run from one table
    // into the next.
    const std::int32_t count = Int32At(data, 8);
    if (Int32At(data, 0) != 0 || Int32At(data, 4) < 0 || count < 0 || count > MaxKeys)
        return nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        if (Int32At(data, 172 + 4 * i) < 0 || Int32At(data, 212 + 4 * i) < 0) return nullptr;
    }
    // A node with count keys has count + 1 children, so one child link is left to check after the
    // loop.
    if (Int32At(data, 212 + 4 * count) < 0) return nullptr;
    return data;
}

// Fills keys, types and links only up to count; entries past it keep what the caller's node held.
// The children are written in full, with 0 for the unused ones.
bool BankFile::ReadIndexNode(std::int32_t block, IndexNode& node) {
    if (!open_) return false;
    Refresh();
    const std::uint8_t* data = NodeBlock(block);
    if (data == nullptr) return false;
    node.count = Int32At(data, 8);
    for (std::int32_t i = 0; i < node.count; ++i) {
        const std::size_t key = 12 + 16 * static_cast<std::size_t>(i);
        // A key is 15 bytes of name padded with spaces, followed by one byte of type.
        node.keys[static_cast<std::size_t>(i)] =
            TrimKey(std::string_view(reinterpret_cast<const char*>(data + key), 15));
        node.types[static_cast<std::size_t>(i)] = data[key + 15];
        node.links[static_cast<std::size_t>(i)] = Int32At(data, 172 + 4 * i);
    }
    for (std::int32_t i = 0; i < 11; ++i) {
        // Links past the last key's child are not part of the node.
        node.children[static_cast<std::size_t>(i)] =
            i <= node.count ? Int32At(data, 212 + 4 * i) : 0;
    }
    return true;
}

// Descends a search tree ordered by name, then by type, and returns the link stored with the
// matching key, or 0. The comparison is by bytes, so the name must come trimmed and in the case of
// the stored keys, as Lookup prepares it. A name of more than 15 bytes cannot match.
std::int32_t BankFile::SearchIndex(std::int32_t root, std::string_view name, std::uint8_t type) {
    if (!open_ || name.empty()) return 0;
    Refresh();
    std::int32_t current = root;
    std::unordered_set<std::int32_t> visited;
    while (current > 0) {
        // A descent never meets a node twice: a cycle in the child links ends the search.
        if (!visited.insert(current).second) return 0;
        const std::uint8_t* block = NodeBlock(current);
        if (block == nullptr) return 0;
        const std::int32_t count = Int32At(block, 8);
        std::int32_t i = 0;
        // With the keys (A,1), (B,1) and (B,3) and (B,2) wanted, the first two are passed, the
        // third stops the loop at i = 2, and the search goes on in child 2.
        for (; i < count; ++i) {
            const std::size_t key = 12 + 16 * static_cast<std::size_t>(i);
            const std::string key_name =
                TrimKey(std::string_view(reinterpret_cast<const char*>(block + key), 15));
            const int order = CompareNames(name, key_name);
            if (order == 0) {
                const std::uint8_t key_type = block[key + 15];
                if (type == key_type) return Int32At(block, 172 + 4 * i);
                if (type < key_type) break;
            } else if (order < 0) {
                break;
            }
        }
        // Child i leads to the keys that sort before key i. When the loop ran out, i equals count
        // and this is the child after the last key. A child link of 0 ends the search.
        current = Int32At(block, 212 + 4 * i);
    }
    return 0;
}

// The bank's main index holds versions as keys of TypeVersion, and the link found is the root of
// that version's own index. With cached set, the last version's root is kept for the next call, a
// miss included, since its 0 is stored as well.
std::int32_t BankFile::VersionRoot(const std::string& version, bool cached) {
    if (!cached) return SearchIndex(header_.index_root, version, TypeVersion);
    if (!EqualNoCase(version, cached_version_) || cached_version_.empty()) {
        cached_version_ = version;
        cached_root_ = SearchIndex(header_.index_root, version, TypeVersion);
    }
    return cached_root_;
}

bool BankFile::Lookup(std::string_view text, std::uint8_t type, bool null_version, bool cached,
                      ObjectEntry& entry, Reader& reader) {
    if (!open_) return false;
    QualifiedName name = QualifiedName::Split(text);
    if (!Matches(name)) return false;
    // ReadList, ReadMatrix and ReadStructure look under NULL when the name has no version; the
    // other callers fail without one.
    if (name.version.empty() && null_version) name.version = "NULL";
    if (name.version.empty() || name.name.empty()) return false;
    const std::int32_t root = VersionRoot(name.version, cached);
    if (root <= 0) return false;
    // The name alone does not decide: objects of different types may share it, so the type is part
    // of the key.
    const std::int32_t first = SearchIndex(root, name.name, type);
    if (first <= 0) return false;
    return ReadHeader(first, name.version, entry, reader);
}

bool BankFile::ReadHeader(std::int32_t first, const std::string& version, ObjectEntry& entry,
                          Reader& reader) {
    // The reader was made before the index search refreshed blocks_now_, so its bound may be out
    // of date.
    reader.SetBlocks(blocks_now_);
    RecordCursor& cursor = entry.cursor;
    if (!reader.Start(first, cursor)) return false;
    std::uint8_t format = reader.Byte(cursor);
    // A 255 in the second byte marks a record that begins with its format number. Otherwise the
    // two bytes already belong to the key, so the cursor goes back to the start and the format
    // counts as 3. A failed read gives 255 as well, and Item then returns null.
    if (reader.Byte(cursor) != 255) {
        cursor.position = 0;
        format = 3;
    }
    const std::uint8_t* key = reader.Item(cursor, 16);
    if (!key) return false;
    entry.bank = UpperCase(name_);
    entry.version = version;
    entry.format_version = format;
    // Name and type are taken out before Text reads on, because that may replace the window key
    // points into.
    entry.name = TrimKey(std::string_view(reinterpret_cast<const char*>(key), 15));
    entry.type = key[15];
    entry.caption = ConvertLineBreaks(reader.Text(cursor), locale_);
    entry.updated = DecodeDate(reader.Int32(cursor));
    return reader.ok();
}

// Reads a header by block number, with no index search. The version stays empty, as ReadHeader
// takes it from the name looked up and not from the record.
bool BankFile::ReadHeaderAt(std::int32_t first, ObjectEntry& entry) {
    if (!open_) return false;
    Refresh();
    Reader reader(*source_, blocks_now_);
    return ReadHeader(first, std::string(), entry, reader);
}

bool BankFile::FindObjectHeader(std::string_view name, std::uint8_t type, ObjectEntry& entry) {
    if (!open_) return false;
    Reader reader(*source_, blocks_now_);
    return Lookup(name, type, false, false, entry, reader);
}

bool BankFile::ReadDocument(std::string_view name, std::uint8_t type, ObjectEntry& entry) {
    if (!open_) return false;
    Reader reader(*source_, blocks_now_);
    if (!Lookup(name, type, false, false, entry, reader)) return false;
    const std::int32_t count = reader.Word16(entry.cursor);
    entry.items.clear();
    // Each line takes at least its 4-byte length.
    if (!reader.ok() || 4 * static_cast<std::int64_t>(count) > reader.RoomLeft(entry.cursor))
        return false;
    for (std::int32_t i = 0; i < count && reader.ok(); ++i)
        entry.items.push_back(reader.Text(entry.cursor));
    return reader.ok();
}

// Gives 0 when the header cannot be read.
std::int32_t BankFile::ReadSeriesFrequency(std::string_view name) {
    ObjectEntry entry;
    return ReadSeriesHeader(name, entry) ? entry.frequency : 0;
}

bool BankFile::ReadList(std::string_view name, ObjectEntry& entry) {
    if (!open_) return false;
    Reader reader(*source_, blocks_now_);
    if (!Lookup(name, TypeList, true, false, entry, reader)) return false;
    entry.text = reader.Text(entry.cursor);
    // A stored text of "null", in upper or lower case, counts as an empty list.
    if (EqualNoCase(entry.text, "null")) entry.text.clear();
    return reader.ok();
}

bool BankFile::ReadMatrix(std::string_view name, ObjectEntry& entry) {
    if (!open_) return false;
    Reader reader(*source_, blocks_now_);
    if (!Lookup(name, TypeMatrix, true, false, entry, reader)) return false;
    entry.rows = reader.Word16(entry.cursor);
    entry.columns = reader.Word16(entry.cursor);
    entry.values.clear();
    if (!reader.ok() || entry.rows < 1 || entry.columns < 1) return false;
    // Rows and columns can each reach 65535, and their product does not fit in 32 bits.
    const std::int64_t count = static_cast<std::int64_t>(entry.rows) * entry.columns;
    if (8 * count > reader.RoomLeft(entry.cursor)) return false;
    entry.values.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count && reader.ok(); ++i)
        entry.values.push_back(reader.Real(entry.cursor));
    // A failure on the way leaves no partial matrix behind.
    if (!reader.ok()) entry.values.clear();
    return reader.ok();
}

// Reads the fields between the common header and the observations. ReadSeriesData reads the same
// fields in the same order, so a change to one has to be made in the other.
bool BankFile::ReadSeriesHeader(std::string_view name, ObjectEntry& entry) {
    if (!open_) return false;
    Reader reader(*source_, blocks_now_);
    if (!Lookup(name, TypeSeries, false, true, entry, reader)) return false;
    entry.source = reader.Text(entry.cursor);
    entry.frequency = reader.Int32(entry.cursor);
    entry.first = reader.Int32(entry.cursor);
    entry.last = reader.Int32(entry.cursor);
    entry.value_width = reader.Byte(entry.cursor);
    return reader.ok();
}

bool BankFile::ReadSeriesData(std::string_view name, std::int32_t frequency, std::int32_t from,
                              std::int32_t to, ObjectEntry& entry, std::span<double> out) {
    if (!open_ || to < from) return false;
    Reader reader(*source_, blocks_now_);
    if (!Lookup(name, TypeSeries, false, true, entry, reader)) return false;
    entry.source = reader.Text(entry.cursor);
    entry.frequency = reader.Int32(entry.cursor);
    entry.first = reader.Int32(entry.cursor);
    entry.last = reader.Int32(entry.cursor);
    entry.value_width = reader.Byte(entry.cursor);
    // Values are not converted between frequencies: the one asked for must be the one stored.
    if (!reader.ok() || entry.frequency != frequency) return false;

    const std::int64_t wanted = static_cast<std::int64_t>(to) - from + 1;
    std::span<double> values = out;
    // Without a buffer from the caller the values go into entry.observations. Both ways start out
    // filled with MissingValue, so periods the series does not cover need no further step.
    if (values.empty()) {
        entry.observations.assign(static_cast<std::size_t>(wanted), MissingValue);
        values = entry.observations;
    } else {
        if (static_cast<std::int64_t>(values.size()) < wanted) return false;
        std::fill(values.begin(), values.begin() + wanted, MissingValue);
    }
    // Asked for 105 to 110 with 100 to 108 stored, low is 105 and high 108: five values are
    // skipped, four are read into places 0 to 3, and places 4 and 5 stay missing.
    const std::int64_t low = std::max<std::int64_t>(from, entry.first);
    const std::int64_t high = std::min<std::int64_t>(to, entry.last);
    // No overlap is a success with nothing but missing values; a stored last before first ends
    // here too.
    if (low > high) return true;
    // The stored range must fit in what the record can hold before any of it is read.
    if (8 * (static_cast<std::int64_t>(entry.last) - entry.first + 1) >
        reader.RoomLeft(entry.cursor)) {
        return false;
    }
    if (!reader.SkipItems(entry.cursor, low - entry.first, 8)) return false;
    for (std::int64_t period = low; period <= high; ++period) {
        const double value = reader.Real(entry.cursor);
        if (!reader.ok()) return false;
        values[static_cast<std::size_t>(period - from)] = value;
    }
    return true;
}

bool BankFile::ReadStructure(std::string_view name, ObjectEntry& entry) {
    if (!open_) return false;
    Reader reader(*source_, blocks_now_);
    if (!Lookup(name, TypeStructure, true, false, entry, reader)) return false;
    const std::int32_t count = reader.Word16(entry.cursor);
    entry.items.clear();
    // Items come in groups of four, so a count of 6 is refused while 0 gives an empty structure.
    if (!reader.ok() || count % 4 != 0) return false;
    if (4 * static_cast<std::int64_t>(count) > reader.RoomLeft(entry.cursor)) return false;
    for (std::int32_t i = 0; i < count && reader.ok(); ++i)
        entry.items.push_back(reader.Text(entry.cursor));
    if (!reader.ok()) entry.items.clear();
    return reader.ok();
}

}  // namespace lite
