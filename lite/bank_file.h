// The light automation object's own reader of bank files: one file opened read-only with
// sharing, its header, index search and the object records it answers by qualified name.
// It never writes and keeps no object data between lookups; every count, length and link
// read from the file is checked against the file, so a damaged bank gives the failure value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lite/calendar.h"

namespace lite {

inline constexpr int BlockSize = 256;
inline constexpr int BlockData = 248;
inline constexpr double MissingValue = 1.0e15;  // a stored missing observation

// Object type codes as the reader passes them.
inline constexpr std::uint8_t TypeVersion = 0;
inline constexpr std::uint8_t TypeSeries = 2;
inline constexpr std::uint8_t TypeMatrix = 4;
inline constexpr std::uint8_t TypeList = 12;
inline constexpr std::uint8_t TypeStructure = 28;
inline constexpr std::uint8_t TypeAny = 30;

// Locale identifiers whose code pages have double-byte characters.
inline constexpr std::int32_t LocaleEnglish = 1033;

// bank:name.version, each part upper-cased and trimmed; any part may be empty.
struct QualifiedName {
    std::string bank;
    std::string name;
    std::string version;

    static QualifiedName Split(std::string_view text);
};

// A file location as folder, base name and extension.
class BankPath {
  public:
    BankPath() = default;
    explicit BankPath(std::string_view path);

    const std::string& Folder() const { return folder_; }
    const std::string& BaseName() const { return base_; }
    const std::string& Extension() const { return extension_; }
    std::string Path() const;
    bool Exists() const;
    // Finds the file as named, then in each folder of the list (split at ';' and ':'), the
    // exact name first and then without regard to case. The first hit becomes the folder.
    bool Locate(std::string_view default_extension, std::string_view folders);

  private:
    std::string folder_;
    std::string base_;
    std::string extension_;
};

// Where the blocks come from: a file, or bytes in memory (tests and the fuzzer).
class BlockSource {
  public:
    virtual ~BlockSource() = default;
    // Blocks n .. n + count - 1 (from 1) into `into` (count whole blocks); false when one
    // lies outside the source or cannot be read whole.
    virtual bool ReadBlocks(std::int32_t n, std::int32_t count, std::span<std::uint8_t> into) = 0;
    // Whole blocks the source holds now; bounds every walk over links.
    virtual std::int64_t BlockCount() = 0;
    // BlockCount, and whether the source may have been written since the last call (a writer
    // shares the file).
    virtual std::int64_t Refresh(bool& changed) {
        changed = false;
        return BlockCount();
    }
};

std::unique_ptr<BlockSource> MemoryBlocks(std::span<const std::uint8_t> bytes);

struct BankHeader {
    std::int32_t stamp = 0;
    std::int32_t next = 0;
    DateTime created;
    DateTime updated;
    std::int32_t index_root = 0;
    std::string label;
};

struct RecordCursor {
    std::int32_t stamp = 0;
    std::int32_t next = 0;
    std::int32_t position = 0;
    std::int32_t block = 0;  // block being read
};

// The object header record with the bodies of every kind the reader reads.
struct ObjectEntry {
    RecordCursor cursor;
    std::string bank;
    std::string version;
    std::uint8_t format_version = 0;
    std::string name;
    std::uint8_t type = 0;
    std::string caption;
    DateTime updated;

    // SERIES
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::uint8_t value_width = 8;
    std::vector<double> observations;
    // MATRIX
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<double> values;
    // LIST
    std::string text;
    // documentation and STRUCTURE
    std::vector<std::string> items;

    std::int32_t ItemCount() const { return static_cast<std::int32_t>(items.size()); }
    // An index outside the items reads as an empty text.
    std::string Item(std::int32_t index) const;
};

// One node of a bank's index: up to 10 keys in ascending order with their type codes and
// data links, and 11 child links (child i holds the keys between key i - 1 and key i).
struct IndexNode {
    std::int32_t count = 0;
    std::array<std::string, 10> keys;
    std::array<std::uint8_t, 10> types{};
    std::array<std::int32_t, 10> links{};
    std::array<std::int32_t, 11> children{};
};

// Key order of the index: unsigned bytes over the shorter length, the shorter first when
// equal so far.
int CompareKeys(std::string_view a, std::string_view b);

class BankFile {
  public:
    // Nothing is opened. The locale identifier chooses the double-byte rule of label texts.
    BankFile(std::string_view path, std::string_view bank_name, bool searched,
             std::int32_t locale = LocaleEnglish);
    // Reads from a block source already open (tests, fuzzing); Open() then reads the header.
    BankFile(std::unique_ptr<BlockSource> source, std::string_view bank_name, bool searched,
             std::int32_t locale = LocaleEnglish);
    ~BankFile();
    BankFile(const BankFile&) = delete;
    BankFile& operator=(const BankFile&) = delete;

    bool Open();
    bool Close();
    bool IsOpen() const { return open_; }

    const std::string& Name() const { return name_; }
    std::string Path() const { return path_.Path(); }
    const BankHeader& Header() const { return header_; }
    bool IsSearched() const { return searched_; }
    void SetSearched(bool searched) { searched_ = searched; }

    bool FindObjectHeader(std::string_view name, std::uint8_t type, ObjectEntry& entry);
    bool ReadDocument(std::string_view name, std::uint8_t type, ObjectEntry& entry);
    std::int32_t ReadSeriesFrequency(std::string_view name);
    bool ReadList(std::string_view name, ObjectEntry& entry);
    bool ReadMatrix(std::string_view name, ObjectEntry& entry);
    bool ReadSeriesHeader(std::string_view name, ObjectEntry& entry);
    // Observations from..to into entry.observations, or into `out` when it is not empty
    // (it must hold to - from + 1 values).
    bool ReadSeriesData(std::string_view name, std::int32_t frequency, std::int32_t from,
                        std::int32_t to, ObjectEntry& entry, std::span<double> out = {});
    bool ReadStructure(std::string_view name, ObjectEntry& entry);

    // The index search from a root: the data link of (name, type), 0 when not found or when
    // the walk meets a damaged node or more nodes than the file holds.
    std::int32_t SearchIndex(std::int32_t root, std::string_view name, std::uint8_t type);
    // The node at `block`, checked as the search checks it; false when it cannot be read or
    // is not a valid node.
    bool ReadIndexNode(std::int32_t block, IndexNode& node);
    // The object header (format, key, caption, update date) of the record that begins at
    // `first`, as a lookup fills it, with an empty version.
    bool ReadHeaderAt(std::int32_t first, ObjectEntry& entry);
    std::int32_t IndexRoot() const { return header_.index_root; }
    // Whole blocks of the file when it was last looked at: no walk can meet more nodes.
    std::int64_t BlockCount() const { return blocks_now_; }

    // Labels: backslashes become line breaks, except the second byte of a double-byte
    // character under the four double-byte locales.
    static std::string ConvertLineBreaks(std::string_view text, std::int32_t locale);

  private:
    class Reader;
    bool Matches(const QualifiedName& name) const;
    std::int32_t VersionRoot(const std::string& version, bool cached);
    bool ReadHeader(std::int32_t first, const std::string& version, ObjectEntry& entry,
                    Reader& reader);
    const std::uint8_t* NodeBlock(std::int32_t block);
    bool Lookup(std::string_view text, std::uint8_t type, bool null_version, bool cached,
                ObjectEntry& entry, Reader& reader);
    void Refresh();

    bool open_ = false;
    BankPath path_;
    std::unique_ptr<BlockSource> source_;
    std::unique_ptr<BlockSource> given_;  // a source handed in, kept for Open()
    std::int32_t locale_ = LocaleEnglish;
    BankHeader header_;
    std::string name_;
    bool searched_ = false;
    std::string cached_version_;
    std::int32_t cached_root_ = 0;
    // Index nodes read before, kept while the file is unchanged: a lookup then reads only its
    // record. Emptied whenever the file's size or modification time moves.
    std::unordered_map<std::int32_t, std::array<std::uint8_t, BlockSize>> nodes_;
    std::int64_t blocks_now_ = 0;  // whole blocks of the file at the last refresh
};

}  // namespace lite
