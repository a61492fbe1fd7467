// The compiled model file: its 92-byte header, the block table, the tables of equation and
// entry references and the code image (the code memory's chunks with the 32-bit base each
// had when written). Encoding and the checked decoding of a file's bytes live here, with the
// relocation of a stored reference to its chunk and the replacement of a file by one written
// beside it; what the chunks' records mean is the compiler's. Nothing here prints: failures
// come back as message keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

inline constexpr std::uint8_t ModelProductCode = 8;
inline constexpr std::int16_t ModelFormatNumber = 9;
inline constexpr std::size_t ModelHeaderBytes = 92;
inline constexpr std::int32_t ModelBlockLimit = 2000;
inline constexpr std::int32_t ModelTableLimit = 25000;  // equations, entries, equation table
// The first record of chunk 1: our own chunk layout, which product code and format number
// alone cannot tell from another engine's.
inline constexpr char ModelImageSignature[8] = {'Q', 'U', 'O', 'R', 'I', 'N', 'M', '1'};

struct model_image_block {
    std::int16_t count = 0;  // entries in the block
    std::uint8_t simultaneous = 0;
};

struct model_image_type {
    std::uint16_t date = 0;  // (year - 1980) * 512 + month * 32 + day
    object_name_type model;
    std::uint8_t mode = 1;           // 1 ordinary, 2 compact
    std::int16_t equations = 0;      // n, of the MODEL object
    std::int16_t entries = 0;        // p
    std::uint32_t first_target = 0;  // references; 0 is empty
    std::uint32_t solution_node = 0;
    std::uint32_t addfactor_node = 0;
    std::uint32_t generated_node = 0;
    std::uint32_t root = 0;
    std::uint32_t first_symbol = 0;
    std::vector<model_image_block> blocks;     // b + 1; entry 0 starts the table
    std::vector<std::uint32_t> equation_refs;  // min(n + p, 25000), by equation number
    std::vector<std::uint32_t> entry_refs;     // p, in solution order
    std::uint32_t usable = 0;                  // bytes of each chunk
    std::vector<std::uint32_t> chunk_bases;    // the address each chunk had
    std::vector<std::uint8_t> code;            // the chunks one after the other
};

// The check value of a file: a CRC-32C of all its bytes with the header's reserved words at 62
// and 90 taken as 0, its low half stored at 62 and its high half at 90. Never 0, so that a
// file whose two words are both 0 (written without one) is read unchecked.
inline constexpr std::size_t ModelCheckLowOffset = 62;
inline constexpr std::size_t ModelCheckHighOffset = 90;
std::uint32_t ModelImageCheck(std::span<const std::uint8_t> head,
                              std::span<const std::uint8_t> code);

// The base a chunk k (from 0) is given in an image: bases never overlap and none is 0.
std::uint32_t ModelChunkBase(std::size_t k, std::uint32_t usable);

// The file's bytes, with their check value. The caller fills chunk 1 from its signature on.
std::vector<std::uint8_t> EncodeModelImage(const model_image_type& image);
// The same without the chunks that end it (image.code follows these bytes in the file).
std::vector<std::uint8_t> EncodeModelImageHead(const model_image_type& image);

// Where a stored reference points: the first chunk in file order whose range from its base to
// base + usable, both ends included, holds it. False for a reference in no chunk.
bool LocateModelReference(const model_image_type& image, std::uint32_t reference,
                          std::size_t& chunk, std::uint32_t& offset);

// Reads the bytes of a file. Returns the empty key when the image is sound, else READBIN (cut
// short), RECOMPIL (another product, format or chunk layout), BADMODEL (a count out of range,
// chunks larger than chunk_capacity allows, a block table that does not cover the entries, a
// check value that does not match the bytes) or CODERELO (a reference of the header or the
// tables in no chunk). Nothing is kept on failure.
Key8 DecodeModelImage(std::span<const std::uint8_t> bytes, std::uint32_t chunk_capacity,
                      model_image_type& image);

// Replaces the file at path by one holding bytes, then more, written beside it and renamed
// over it, so that a failed write leaves the old file whole. Returns the empty key, NOCREATE
// when no file could be made there, or WRITEBIN when the write failed.
Key8 WriteModelImageFile(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::span<const std::uint8_t> more = {});

// The bytes of the file at path, at most limit of them: false when it cannot be read whole.
bool ReadModelImageFile(const std::string& path, std::size_t limit,
                        std::vector<std::uint8_t>& bytes);

}  // namespace quorin
