// Test-only: an independent reader and writer of native bank files, written straight from
// the file layout and sharing no code with the engine's bank units, so that each side can
// check the other byte by byte. Also a temporary folder per test. Included by tests only.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quorin::fixture {

// A block is an 8-byte head, the owner stamp in bytes 0 to 3 and the link in bytes 4 to 7,
// followed by 248 bytes of data.
constexpr int kBlock = 256;
constexpr int kData = 248;

// ---- Raw little-endian access ------------------------------------------------------------

inline void Put16(std::uint8_t* p, std::int32_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
// Takes 64 bits and keeps the low 32, so that a negative number and an unsigned one above
// 2147483647 can both be given: -2 is stored as FE FF FF FF.
inline void Put32(std::uint8_t* p, std::int64_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}
inline void PutReal(std::uint8_t* p, double v) {
    std::uint64_t bits = 0;
    // The bits are copied rather than converted, and the shifts below then fix the byte order
    // whatever the host's own order is: 1.0 ends in F0 3F.
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF);
}
inline std::int32_t Get16(const std::uint8_t* p) {
    // The cast to 16 bits brings back the sign: FE FF is first 65534 and then -2.
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}
inline std::int32_t Get32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift, because a top byte of 128 or more shifted
    // by 24 would not fit a signed int.
    std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16) |
                      (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}
inline double GetReal(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double v = 0;
    std::memcpy(&v, &bits, 8);
    return v;
}

using Key16 = std::array<std::uint8_t, 16>;

// The type always sits in byte 15, so a name gives at most 15 characters and a shorter one leaves
// blanks between its end and the type.
inline Key16 Key(const std::string& name, std::uint8_t type) {
    Key16 k;
    k.fill(' ');
    for (std::size_t i = 0; i < name.size() && i < 15; ++i)
        k[i] = static_cast<std::uint8_t>(name[i]);
    k[15] = type;
    return k;
}

// ---- A whole bank file in memory ---------------------------------------------------------

struct Bank {
    std::vector<std::uint8_t> bytes;

    // Counts whole blocks only: 600 bytes are 2 blocks.
    int Blocks() const { return static_cast<int>(bytes.size() / kBlock); }
    void Grow(int blocks) {
        // Only ever lengthens the file, and the bytes it adds are zero.
        if (Blocks() < blocks) bytes.resize(static_cast<std::size_t>(blocks) * kBlock, 0);
    }
    // Blocks are numbered from 1, so block 2 starts at byte 256. Asking for a block past the end
    // creates it, which may move the whole buffer: a pointer from an earlier call must not be used
    // after that.
    std::uint8_t* At(int block) {
        Grow(block);
        return bytes.data() + static_cast<std::size_t>(block - 1) * kBlock;
    }
    // Cannot grow the file, so the block must already lie in 1..Blocks(). RecordReader checks each
    // number against Blocks() before it comes here.
    const std::uint8_t* At(int block) const {
        return bytes.data() + static_cast<std::size_t>(block - 1) * kBlock;
    }
    std::int32_t Stamp(int block) const { return Get32(At(block)); }
    std::int32_t Link(int block) const { return Get32(At(block) + 4); }
    const std::uint8_t* Data(int block) const { return At(block) + 8; }

    void Save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened gives an empty bank, with Blocks() equal to 0.
    static Bank Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        Bank bank;
        bank.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return bank;
    }
};

// ---- Records -----------------------------------------------------------------------------

// Writes the items of one record into the given blocks (extra blocks unused), each block
// getting the stamp and a link to the next one used.
class RecordWriter {
  public:
    // The list needs at least one block, since the first is cleared and stamped at once. The bank
    // is held by reference and must outlive the writer.
    RecordWriter(Bank& bank, std::vector<int> blocks, std::int32_t stamp)
        : bank_(bank), blocks_(std::move(blocks)), stamp_(stamp) {
        Begin();
    }
    void Byte(std::uint8_t b) {
        // The next block is taken only when another byte arrives, so a record of exactly 248 bytes
        // uses one block and keeps link 0.
        if (pos_ >= kData) Next();
        Data()[pos_++] = b;
    }
    // Goes byte by byte, so a string may run across a block boundary, unlike the items placed by
    // Fixed.
    void Bytes(const std::string& s) {
        for (char c : s)
            Byte(static_cast<std::uint8_t>(c));
    }
    void Int16(std::int32_t v) { Put16(Fixed(2), v); }
    void Int32(std::int64_t v) { Put32(Fixed(4), v); }
    void Real(double v) { PutReal(Fixed(8), v); }
    void Key(const Key16& k) { std::memcpy(Fixed(16), k.data(), 16); }
    // A 16-character field, blank padded and cut at 16; it holds no type byte, so all 16 belong to
    // the name.
    void Name(const std::string& s) {
        std::uint8_t* p = Fixed(16);
        std::memset(p, ' ', 16);
        std::memcpy(p, s.data(), std::min<std::size_t>(s.size(), 16));
    }
    // The length goes first as one unsplit int32; the characters after it may continue in later
    // blocks.
    void Text(const std::string& s) {
        Int32(static_cast<std::int64_t>(s.size()));
        Bytes(s);
    }
    void Mark(int version) {
        Byte(static_cast<std::uint8_t>(version));
        Byte(255);
    }
    int UsedBlocks() const { return static_cast<int>(index_) + 1; }

  private:
    // Looked up afresh on every use, since growing the bank can move its bytes.
    std::uint8_t* Data() { return bank_.At(blocks_[index_]) + 8; }
    // Reserves width bytes that lie in one block. At position 246 an int16 still fits, ending at
    // 248, but an int32 would end at 250: it goes to the start of the next block and bytes 246 and
    // 247 stay zero.
    std::uint8_t* Fixed(int width) {
        if (pos_ + width > kData) Next();
        std::uint8_t* p = Data() + pos_;
        pos_ += width;
        return p;
    }
    // Clearing the block first makes the result independent of what it held before, and leaves
    // link 0, which marks the last block until Next sets it.
    void Begin() {
        std::uint8_t* b = bank_.At(blocks_[index_]);
        std::memset(b, 0, kBlock);
        Put32(b, stamp_);
        Put32(b + 4, 0);
    }
    void Next() {
        // The link goes into the block being left, so it must be written before index_ moves on.
        // The caller's list must hold a further block at this point.
        Put32(bank_.At(blocks_[index_]) + 4, blocks_[index_ + 1]);
        ++index_;
        pos_ = 0;
        Begin();
    }
    Bank& bank_;
    std::vector<int> blocks_;
    std::int32_t stamp_;
    std::size_t index_ = 0;
    int pos_ = 0;
};

// Reads the items of a record, following links and checking stamps; ok turns false on any
// fault and the readers then give zeros.
class RecordReader {
  public:
    // The first block's stamp becomes the one that every later block of the chain must carry. A
    // first block outside the file leaves ok false and the list of blocks empty.
    RecordReader(const Bank& bank, int first) : bank_(bank), block_(first) {
        ok = first >= 1 && first <= bank.Blocks();
        if (ok) {
            stamp_ = bank.Stamp(first);
            blocks.push_back(first);
        }
    }
    std::uint8_t Byte() {
        if (ok && pos_ >= kData) Next();
        return ok ? bank_.Data(block_)[pos_++] : 0;
    }
    // The result has n characters even when the chain breaks off midway; the rest are then zero
    // characters. An n of zero or less gives an empty string.
    std::string Bytes(int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(Byte());
        return s;
    }
    std::int32_t Int16() { return Get16(Fixed(2)); }
    std::int32_t Int32() { return Get32(Fixed(4)); }
    double Real() { return GetReal(Fixed(8)); }
    Key16 Key() {
        Key16 k{};
        std::memcpy(k.data(), Fixed(16), 16);
        return k;
    }
    std::string Text() { return Bytes(Int32()); }
    // Position in the current block, for placement checks.
    int Position() const { return pos_; }
    int Block() const { return block_; }
    bool ok = false;
    // Numbers of the blocks visited so far, in chain order.
    std::vector<int> blocks;

  private:
    const std::uint8_t* Fixed(int width) {
        // As wide as the widest fixed item, a 16-byte key, so a failed read still hands its caller
        // enough bytes to decode.
        static const std::uint8_t zeros[16] = {};
        // The same placement rule as in RecordWriter::Fixed; with any other, the reader would take
        // the skipped bytes at a block's end for data.
        if (ok && pos_ + width > kData) Next();
        if (!ok) return zeros;
        const std::uint8_t* p = bank_.Data(block_) + pos_;
        pos_ += width;
        return p;
    }
    void Next() {
        int next = bank_.Link(block_);
        // A link of 0 also ends here, so reading past the end of a record clears ok. Nothing in
        // the class sets it again, and later reads give zeros.
        if (next < 1 || next > bank_.Blocks() || bank_.Stamp(next) != stamp_) {
            ok = false;
            return;
        }
        block_ = next;
        blocks.push_back(next);
        pos_ = 0;
    }
    const Bank& bank_;
    int block_;
    std::int32_t stamp_ = 0;
    int pos_ = 0;
};

// ---- Header and index nodes --------------------------------------------------------------

struct Header {
    std::int32_t created = 0;
    std::string creator = "FIXTURE";
    std::int32_t label_block = 0;
    std::int32_t updated = 0;
    std::int32_t stamp = 1;
    std::int32_t block_count = 1;
    std::int32_t reserved = 0;
    std::int32_t root = 0;
    int format = 3;
    bool mark = true;
    std::uint8_t open_mark = 0;  // the byte after the format mark
};

// The header record in block 1 (stamp = header.stamp).
inline void WriteHeader(Bank& bank, const Header& h) {
    // One block is enough: the items take 48 of its 248 data bytes, with the format at data
    // position 44 and its mark at 45.
    RecordWriter w(bank, {1}, h.stamp);
    w.Int32(h.created);
    w.Name(h.creator);
    w.Int32(h.label_block);
    w.Int32(h.updated);
    // The stamp is stored twice, in the block's head by the writer and here as a header item.
    w.Int32(h.stamp);
    w.Int32(h.block_count);
    w.Int32(h.reserved);
    w.Int32(h.root);
    if (h.mark) {
        w.Mark(h.format);
    } else {
        w.Byte(0);
        w.Byte(0);
    }
    w.Byte(h.open_mark);
    w.Byte(0);
}

inline Header ReadHeader(const Bank& bank) {
    RecordReader r(bank, 1);
    Header h;
    h.created = r.Int32();
    // Comes back with its padding: "FIXTURE" is read as those 7 characters and 9 blanks.
    h.creator = r.Bytes(16);
    h.label_block = r.Int32();
    h.updated = r.Int32();
    h.stamp = r.Int32();
    h.block_count = r.Int32();
    h.reserved = r.Int32();
    h.root = r.Int32();
    h.format = r.Byte();
    h.mark = r.Byte() == 255;
    // Without the 255 before it this byte is not read, and the open mark counts as 0.
    h.open_mark = h.mark ? static_cast<std::uint8_t>(r.Byte()) : 0;
    return h;
}

// What changed, for a session that opened a shared bank PROTECTed, between two states of the
// file: any block 2..limit, or a header item it reads (created, creator, label block, block
// count, index root, format). Empty when nothing did.
inline std::string SharedAreaChange(const Bank& before, const Bank& after, int limit) {
    // Both files must reach the limit before any comparison, because a const bank cannot grow to
    // supply a block.
    if (after.Blocks() < limit || before.Blocks() < limit) return "the file is shorter";
    for (int block = 2; block <= limit; ++block)
        if (!std::equal(before.At(block), before.At(block) + kBlock, after.At(block)))
            return "block " + std::to_string(block) + " was written";
    // Block 1 is compared by items and not by bytes, so a change of the update date, stamp,
    // reserved word or open mark alone is not reported.
    const Header a = ReadHeader(before);
    const Header b = ReadHeader(after);
    if (a.created != b.created || a.creator != b.creator || a.label_block != b.label_block ||
        a.block_count != b.block_count || a.root != b.root || a.format != b.format ||
        a.mark != b.mark)
        return "the header items its readers use changed";
    return "";
}

struct Node {
    std::int32_t lead0 = 0, lead1 = 0;
    // Written as given and not derived from keys, so the two can disagree.
    std::int32_t count = 0;
    std::vector<Key16> keys;         // key 1 first
    std::vector<std::int32_t> data;  // data link of each key
    std::array<std::int32_t, 11> child{};
};

inline void WriteNode(Bank& bank, int block, const Node& n) {
    std::uint8_t* b = bank.At(block);
    std::memset(b, 0, kBlock);
    Put32(b, n.lead0);
    Put32(b + 4, n.lead1);
    Put32(b + 8, n.count);
    // Keys after the tenth are dropped, and data must have an entry for each key written. Ten keys
    // from byte 12 end at 172, ten data links end at 212 and eleven child links end at 256.
    for (std::size_t i = 0; i < n.keys.size() && i < 10; ++i) {
        std::memcpy(b + 12 + 16 * i, n.keys[i].data(), 16);
        Put32(b + 172 + 4 * i, n.data[i]);
    }
    for (int i = 0; i <= 10; ++i)
        Put32(b + 212 + 4 * i, n.child[static_cast<std::size_t>(i)]);
}

inline Node ReadNode(const Bank& bank, int block) {
    const std::uint8_t* b = bank.At(block);
    Node n;
    n.lead0 = Get32(b);
    n.lead1 = Get32(b + 4);
    n.count = Get32(b + 8);
    // All ten slots are read whatever count says, so keys and data have 10 entries each; a test
    // must use count to tell which are live.
    for (int i = 0; i < 10; ++i) {
        Key16 k;
        std::memcpy(k.data(), b + 12 + 16 * i, 16);
        n.keys.push_back(k);
        n.data.push_back(Get32(b + 172 + 4 * i));
    }
    for (int i = 0; i <= 10; ++i)
        n.child[static_cast<std::size_t>(i)] = Get32(b + 212 + 4 * i);
    return n;
}

// ---- A fresh folder per test -------------------------------------------------------------

class TempFolder {
  public:
    // In parent, or in the system's folder for temporary files when it is empty.
    explicit TempFolder(const std::string& parent = "") {
        const std::filesystem::path in =
            parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
        std::string pattern = (in / "quorin-banks-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer with a
        // closing zero.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // When no folder could be made the path stays empty, and the destructor then removes
        // nothing.
        if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    }
    ~TempFolder() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, and while the other object still used it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& leaf) const { return path_ + "/" + leaf; }

  private:
    std::string path_;
};

// Runs the test inside a folder and puts the old current folder back.
class InFolder {
  public:
    // The old folder is saved before the change. If the new one cannot be entered this throws,
    // with the current folder unchanged. The current folder belongs to the whole process, so other
    // threads see the change too.
    explicit InFolder(const std::string& path) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~InFolder() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::filesystem::path old_;
};

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

}  // namespace quorin::fixture
