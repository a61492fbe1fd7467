// The compiled model file's bytes, field by field through the bank format's little-endian
// loads and stores. Every count is checked against the bytes that are there before it sizes
// anything.
#include "model/model_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "banks/bank_format.h"
#include "banks/bank_journal.h"
#include "kernel/engine_base.h"
#include "platform/profile/file_replace.h"

namespace quorin {

namespace {

// Turns a compiled model into one byte sequence and back, and moves those bytes to and from disk.
// The layout is a fixed header, the block table, the equation and entry references, the chunk
// table and then the code, and encoder and decoder must agree on every offset. Encoding fills the
// check value last, because it covers all the rest. Decoding goes through the same order, sizing
// each table only after its bytes are known to be there, and tests references and the check value
// at the end.
constexpr std::size_t NameOffset = 6;
constexpr std::size_t ChunkHeadBytes = 8;  // of a code-memory chunk, not stored

// The file doesn't store this length: the decoder derives it from the two counts, while the
// encoder writes whatever equation_refs holds. The table must therefore have exactly this size, or
// everything after it is read from the wrong place.
std::size_t EquationRefCount(std::int32_t n, std::int32_t p) {
    return static_cast<std::size_t>(std::min(n + p, ModelTableLimit));
}

void StoreName(std::span<std::uint8_t> bytes, std::size_t offset, const Name16& name) {
    std::memcpy(bytes.data() + offset, name.data(), name.size());
}

Name16 LoadName(std::span<const std::uint8_t> bytes, std::size_t offset) {
    Name16 name{};
    std::memcpy(name.data(), bytes.data() + offset, name.size());
    return name;
}

// Reads fields one after the other, remembering when the bytes ran out.
struct field_reader {
    // Has tests without advancing, and a failure sticks, so later calls fail as well and Word
    // gives 0. The position must never pass the end of the bytes, since the subtraction in Has
    // would wrap.
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool short_read = false;

    bool Has(std::size_t count) {
        if (short_read || bytes.size() - at < count) short_read = true;
        return !short_read;
    }
    std::uint32_t Word() {
        if (!Has(4)) return 0;
        const std::uint32_t value = LoadWord32(bytes, at);
        at += 4;
        return value;
    }
};

}  // namespace

// Sums the head with its two check fields taken as zero, so the result is the same before and
// after they are filled in. The sum runs on from head to code, which lets the encoder pass them
// apart and the decoder pass the whole file as head. A sum of 0 becomes 1, because a stored 0
// tells the decoder there is no check value.
std::uint32_t ModelImageCheck(std::span<const std::uint8_t> head,
                              std::span<const std::uint8_t> code) {
    const std::uint8_t zero[2] = {0, 0};
    std::uint32_t crc = 0;
    std::size_t at = 0;
    for (const std::size_t word : {ModelCheckLowOffset, ModelCheckHighOffset}) {
        if (head.size() < word + 2) break;
        crc = JournalCrc(head.subspan(at, word - at), crc);
        crc = JournalCrc(zero, crc);
        at = word + 2;
    }
    crc = JournalCrc(head.subspan(std::min(at, head.size())), crc);
    crc = JournalCrc(code, crc);
    return crc == 0 ? 1 : crc;
}

// Bases start at 8 and leave room for each chunk's unstored head: with 1000 usable bytes, chunk 2
// starts at 8 + 2 * 1008 = 2024.
std::uint32_t ModelChunkBase(std::size_t k, std::uint32_t usable) {
    return static_cast<std::uint32_t>(8 + k * (static_cast<std::size_t>(usable) + ChunkHeadBytes));
}

std::vector<std::uint8_t> EncodeModelImageHead(const model_image_type& image) {
    const std::size_t tables =
        image.blocks.size() * 4 + image.equation_refs.size() * 4 + image.entry_refs.size() * 4;
    std::vector<std::uint8_t> out(ModelHeaderBytes + tables + 8 + image.chunk_bases.size() * 4);
    std::span<std::uint8_t> b(out);
    StoreByte(b, 0, ModelProductCode);
    StoreInt16(b, 2, ModelFormatNumber);
    StoreInt16(b, 4, static_cast<std::int16_t>(image.date));
    // The flag takes byte 6 and the three names take 16 bytes each from 8, 24 and 40, ending just
    // before the mode at 56.
    StoreByte(b, NameOffset, image.model.no_bank);
    StoreName(b, NameOffset + 2, image.model.bank);
    StoreName(b, NameOffset + 18, image.model.name);
    StoreName(b, NameOffset + 34, image.model.version);
    StoreByte(b, 56, image.mode);
    StoreInt16(b, 58, image.equations);
    StoreInt16(b, 60, image.entries);
    StoreWord32(b, 64, image.first_target);
    StoreWord32(b, 68, image.solution_node);
    StoreWord32(b, 72, image.addfactor_node);
    StoreWord32(b, 76, image.generated_node);
    StoreWord32(b, 80, image.root);
    StoreWord32(b, 84, image.first_symbol);
    // The leading block isn't counted, yet its record is written and the decoder reads one record
    // more than this number. An image to be read back therefore needs at least that first block.
    StoreInt16(b, 88,
               static_cast<std::int16_t>(image.blocks.empty() ? 0 : image.blocks.size() - 1));
    std::size_t at = ModelHeaderBytes;
    for (const model_image_block& block : image.blocks) {
        StoreInt16(b, at, block.count);
        StoreByte(b, at + 2, block.simultaneous);
        at += 4;
    }
    for (const std::uint32_t ref : image.equation_refs) {
        StoreWord32(b, at, ref);
        at += 4;
    }
    for (const std::uint32_t ref : image.entry_refs) {
        StoreWord32(b, at, ref);
        at += 4;
    }
    StoreInt16(b, at, static_cast<std::int16_t>(image.chunk_bases.size()));
    StoreWord32(b, at + 4, image.usable);
    at += 8;
    for (const std::uint32_t base : image.chunk_bases) {
        StoreWord32(b, at, base);
        at += 4;
    }
    const std::uint32_t check = ModelImageCheck(out, image.code);
    StoreInt16(b, ModelCheckLowOffset, static_cast<std::int16_t>(check & 0xFFFF));
    StoreInt16(b, ModelCheckHighOffset, static_cast<std::int16_t>(check >> 16));
    return out;
}

// Gives the whole file in one buffer. Head and code can also go to WriteModelImageFile as its two
// spans, which saves this copy.
std::vector<std::uint8_t> EncodeModelImage(const model_image_type& image) {
    std::vector<std::uint8_t> out = EncodeModelImageHead(image);
    out.insert(out.end(), image.code.begin(), image.code.end());
    return out;
}

// The end of a chunk is included, so offset can equal usable, one past the last code byte.
// Neighbouring chunks still can't both match when their bases are spaced as in ModelChunkBase. On
// false, chunk and offset are left as they were.
bool LocateModelReference(const model_image_type& image, std::uint32_t reference,
                          std::size_t& chunk, std::uint32_t& offset) {
    for (std::size_t k = 0; k < image.chunk_bases.size(); ++k) {
        const std::uint64_t base = image.chunk_bases[k];
        if (reference >= base && reference <= base + image.usable) {
            chunk = k;
            offset = static_cast<std::uint32_t>(reference - base);
            return true;
        }
    }
    return false;
}

// Returns a blank key on success, otherwise the key of the first test that failed. The image is
// built in a local and moved to out at the very end, so after an error out is empty and never half
// filled.
Key8 DecodeModelImage(std::span<const std::uint8_t> bytes, std::uint32_t chunk_capacity,
                      model_image_type& out) {
    out = model_image_type{};
    if (bytes.size() < ModelHeaderBytes) return MakeKey8("READBIN");
    if (LoadByte(bytes, 0) != ModelProductCode || LoadInt16(bytes, 2) != ModelFormatNumber)
        return MakeKey8("RECOMPIL");
    model_image_type image;
    // The cast undoes the signed load: a date of 40000 is read as -25536 and becomes 40000 again.
    image.date = static_cast<std::uint16_t>(LoadInt16(bytes, 4));
    image.model.no_bank = LoadByte(bytes, NameOffset);
    image.model.bank = LoadName(bytes, NameOffset + 2);
    image.model.name = LoadName(bytes, NameOffset + 18);
    image.model.version = LoadName(bytes, NameOffset + 34);
    image.mode = LoadByte(bytes, 56);
    image.equations = LoadInt16(bytes, 58);
    image.entries = LoadInt16(bytes, 60);
    image.first_target = LoadWord32(bytes, 64);
    image.solution_node = LoadWord32(bytes, 68);
    image.addfactor_node = LoadWord32(bytes, 72);
    image.generated_node = LoadWord32(bytes, 76);
    image.root = LoadWord32(bytes, 80);
    image.first_symbol = LoadWord32(bytes, 84);
    const std::int32_t block_count = LoadInt16(bytes, 88);
    const std::int32_t n = image.equations;
    const std::int32_t p = image.entries;
    // These ranges must hold before the counts size a table, as a negative one would turn into a
    // huge unsigned length.
    if ((image.mode != 1 && image.mode != 2) || n < 0 || n > ModelTableLimit || p < 0 ||
        p > ModelTableLimit || block_count < 0 || block_count > ModelBlockLimit)
        return MakeKey8("BADMODEL");

    field_reader r{bytes, ModelHeaderBytes};
    if (!r.Has(static_cast<std::size_t>(block_count + 1) * 4)) return MakeKey8("READBIN");
    image.blocks.resize(static_cast<std::size_t>(block_count) + 1);
    std::int64_t covered = 0;
    for (model_image_block& block : image.blocks) {
        block.count = LoadInt16(bytes, r.at);
        block.simultaneous = LoadByte(bytes, r.at + 2);
        r.at += 4;
        // Without this test a negative count could be hidden in the sum: 5 and -2 would pass as
        // covering 3 entries.
        if (block.count < 0) return MakeKey8("BADMODEL");
        covered += block.count;
    }
    // The blocks cover the entries one after the other; the first only starts the table.
    if (image.blocks.front().count != 0 || covered != p) return MakeKey8("BADMODEL");
    const std::size_t refs = EquationRefCount(n, p);
    // One test covers both reference tables, so the Word calls that fill them can't run short.
    if (!r.Has((refs + static_cast<std::size_t>(p)) * 4)) return MakeKey8("READBIN");
    image.equation_refs.resize(refs);
    for (std::uint32_t& ref : image.equation_refs)
        ref = r.Word();
    image.entry_refs.resize(static_cast<std::size_t>(p));
    for (std::uint32_t& ref : image.entry_refs)
        ref = r.Word();

    if (!r.Has(8)) return MakeKey8("READBIN");
    const std::int32_t chunks = LoadInt16(bytes, r.at);
    image.usable = LoadWord32(bytes, r.at + 4);
    r.at += 8;
    // Added in 64 bits, so a usable size near the 32-bit top can't wrap round and pass.
    if (static_cast<std::uint64_t>(image.usable) + ChunkHeadBytes > chunk_capacity)
        return MakeKey8("BADMODEL");
    // Our images always hold chunk 1 with the signature at its start.
    if (chunks < 1 || image.usable < sizeof ModelImageSignature) return MakeKey8("RECOMPIL");
    if (!r.Has(static_cast<std::size_t>(chunks) * 4)) return MakeKey8("READBIN");
    image.chunk_bases.resize(static_cast<std::size_t>(chunks));
    for (std::uint32_t& base : image.chunk_bases)
        base = r.Word();
    const std::size_t code_bytes = static_cast<std::size_t>(chunks) * image.usable;
    if (!r.Has(code_bytes)) return MakeKey8("READBIN");
    image.code.assign(bytes.begin() + static_cast<std::ptrdiff_t>(r.at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(r.at + code_bytes));
    // The usable size was tested against the signature's length above, so this comparison stays
    // inside the first chunk.
    if (!std::equal(std::begin(ModelImageSignature), std::end(ModelImageSignature),
                    image.code.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return MakeKey8("RECOMPIL");

    // Zero stands for no reference and passes; any other value must fall within one of the chunks
    // just read.
    const auto relocatable = [&image](std::uint32_t ref) {
        std::size_t chunk = 0;
        std::uint32_t offset = 0;
        return ref == 0 || LocateModelReference(image, ref, chunk, offset);
    };
    const std::uint32_t roots[] = {image.first_target,   image.solution_node, image.addfactor_node,
                                   image.generated_node, image.root,          image.first_symbol};
    if (!std::all_of(std::begin(roots), std::end(roots), relocatable) ||
        !std::all_of(image.equation_refs.begin(), image.equation_refs.end(), relocatable) ||
        !std::all_of(image.entry_refs.begin(), image.entry_refs.end(), relocatable))
        return MakeKey8("CODERELO");
    // Damage that leaves every count and reference in range still shows in the check value.
    const std::uint32_t stored = static_cast<std::uint16_t>(LoadInt16(bytes, ModelCheckLowOffset)) |
                                 static_cast<std::uint32_t>(static_cast<std::uint16_t>(
                                     LoadInt16(bytes, ModelCheckHighOffset)))
                                     << 16;
    if (stored != 0 && stored != ModelImageCheck(bytes, {})) return MakeKey8("BADMODEL");
    out = std::move(image);
    return BlankKey8;
}

// The tests stop at the first failure, so Commit is reached only when both spans were written in
// full.
Key8 WriteModelImageFile(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::span<const std::uint8_t> more) {
    platform::FileReplacement file(path);
    if (!file.IsOpen()) return MakeKey8("NOCREATE");
    if (!file.WriteAll(bytes) || !file.WriteAll(more) || !file.Commit())
        return MakeKey8("WRITEBIN");
    return BlankKey8;
}

// Takes only a regular file of at most limit bytes, and tests the size before making the buffer.
// On failure bytes is empty, but an empty file also gives that with true, so the result must be
// checked.
bool ReadModelImageFile(const std::string& path, std::size_t limit,
                        std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<std::uint64_t>(st.st_size) <= limit;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // One read may return less than asked, so the loop goes on until the size from fstat is
        // reached. An interrupted call is repeated; an early end of file leaves done short and the
        // read fails.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ok = done == bytes.size();
    }
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}

}  // namespace quorin
