// The web message client's routines that travel with WebPost: its settings in zlq.ini, bounded
// text routines, the key-tag extractor, files and parts of files loaded, written, measured and
// erased, the checksum of a part, and the character-entity encoder with its size count. Texts
// go into caller buffers (spans) through the bounded copy and never beyond them; positions in
// data and files count from 1.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorin::utils {

// ---- settings: section ZLQCLI of zlq.ini (the profile rules place the bare name; the file is
// kept owner-only, since it holds the two passwords as written)

inline constexpr const char* ClientSettingsFile = "zlq.ini";

struct client_settings {
    std::string user;
    std::string password;
    std::string web_location;
    std::int32_t max_file_bytes = 0;
    std::string directory;
};

struct ftp_settings {
    std::string server;
    std::string user;
    std::string password;
    std::string host_dir;
    std::string local_dir;
};

// Each answers the outcome of its last write: true when it was written.
bool WriteClientSettings(const std::string& user, const std::string& password,
                         const std::string& web_location);
bool WriteClientSettingsEx(const std::string& user, const std::string& password,
                           const std::string& web_location, std::int32_t max_file_bytes,
                           const std::string& directory);
bool WriteFtpSettings(const ftp_settings& settings);
// Every key is read with an empty default; the largest file size is the decimal value of its
// text as far as 8 characters reach (0 when empty).
client_settings ReadClientSettings();
ftp_settings ReadFtpSettings();

// ---- text routines over caller buffers

// At most size-1 characters and a NUL; nothing for an empty buffer; a null source copies "".
void CopyText(std::span<char> destination, const char* source);
// At most size-1 of the count bytes, and a NUL after them.
void CopyBytes(std::span<char> destination, const char* source, std::size_t count);
// CopyText at the end of the destination's text with the room left.
void AppendText(std::span<char> destination, const char* source);
void TrimLeft(std::string& text);
void TrimRight(std::string& text);
void TrimText(std::string& text);
// Position (from 0) of the first occurrence, or -1.
int FindText(const std::string& text, const std::string& pattern);
// Position of the first occurrence from `start`, or -1; -1 for a null text.
int FindChar(const char* text, int start, char character);
// Positions from..to (from 0, inclusive) when they fit in fewer than size characters: 1;
// else 0 with nothing copied.
int CopyRange(std::span<char> destination, const std::string& source, int from, int to);
// Positions from..to cut to size-1 characters; gives the position after the last copied.
int CopyRangeCut(std::span<char> destination, const std::string& source, int from, int to);
// At the first `character`: the parts before and after; without one, all of it before.
void SplitAt(const std::string& text, std::string& before, char character, std::string& after);
// The same into bounded outputs; 1 when both parts fit.
int SplitAtBounded(const std::string& text, std::span<char> before, char character,
                   std::span<char> after);
void CutAtBlank(std::string& text);
void DropTrailingSlash(std::string& text);
void ToUpper(std::string& text);
void ToLower(std::string& text);
void Capitalise(std::string& text);

// ---- key tags, checksums and entities

// The value between `key` and the next ">", blanks trimmed, when it is shorter than
// value_size: 1. Otherwise 0 with the reason in `error` (the key or its ">" missing, or
// "Buffer too small: needed N, available M").
int ExtractKeyValue(const std::string& text, const std::string& key, std::string& value,
                    int value_size, std::string& error);
// Over `count` bytes from position `first`: each byte rotates the 32-bit sum left by one bit,
// adds the byte as a signed value and keeps the remainder of 1,000,000 (sign of the dividend).
// "abc" gives 683. A range outside the data counts the bytes inside it only.
std::int32_t PartChecksum(std::span<const char> data, int first, int count);
// Digits, letters, "." and the blank stay; every other byte becomes "&#NN;" (at least two
// digits). The length counts 1, 5 or 6 a byte as the encoder writes them.
std::int32_t EncodedLength(std::span<const char> data, int first, int count);
void EncodeEntities(std::string& output, std::span<const char> data, int first, int count);

// ---- files: results 0 or -16 with the reason in `error`

inline constexpr int FileRoutineError = -16;

// Length of folder/name. `opened` is set only when the file had to be opened to measure it.
int FileLength(const std::string& file_name, const std::string& folder, bool& opened,
               std::int64_t& length, std::string& error);
// Bytes first..last of the file (last -1: to its end).
int LoadFilePart(const std::string& path, std::vector<char>& buffer, std::int64_t first,
                 std::int64_t last, std::string& error);
int LoadFile(const std::string& path, std::vector<char>& buffer, std::string& error);
int FileChecksum(const std::string& file_name, const std::string& folder, std::int64_t first,
                 std::int64_t count, std::int32_t& checksum, std::string& error);
int EraseFile(const std::string& file_name, const std::string& folder, std::string& error);
// Writes buffer's first last-first+1 bytes at position `first` of folder/name, creating the
// file (owner read and write) when missing.
int WriteFilePart(const std::string& file_name, const std::string& folder,
                  std::span<const char> buffer, std::int64_t first, std::int64_t last,
                  std::string& error);

}  // namespace quorin::utils
