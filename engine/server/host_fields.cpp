// The host link's field codec on top of the host character stream.
#include "server/host_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>

#include "kernel/engine_base.h"
#include "server/host_datagrams.h"

namespace quorin {

host_fields_type HostFields;

namespace {

// An escape is followed by one small number: 0 stands for the escape character itself, 1..90 for a
// run of that many values, 91..94 for the fixed codes below. The run limit of 90 keeps counts
// clear of those codes.
constexpr char Escape = '`';
constexpr std::int32_t EscapeEnd = 94;
constexpr std::int32_t EscapeLine = 93;
constexpr std::int32_t Escape254 = 92;
constexpr std::int32_t Escape253 = 91;
constexpr std::int32_t MaxRunCount = 90;
// No procedure body comes near this; a host that never ends its text is cut off here.
constexpr std::size_t MaxEscapedText = 4 * 32767;

// The count characters at hand in the block being read, or nothing when the block ends
// before them (the caller then reads character by character, which fetches the next one).
std::string_view HeldChars(std::int32_t count) {
    // The view points into HostCodec.incoming, so it must be used before the next GetHostChar,
    // which may bring in another block. An empty result leaves the position alone and also answers
    // a count of 0 or less.
    const std::size_t at = HostCodec.read_position;
    const auto size = static_cast<std::size_t>(count);
    if (count <= 0 || !HostCodec.link_active || at > HostCodec.incoming.size() ||
        HostCodec.incoming.size() - at < size)
        return {};
    HostCodec.read_position += size;
    return std::string_view(HostCodec.incoming).substr(at, size);
}

std::string GetChars(std::int32_t count) {
    if (const std::string_view held = HeldChars(count); !held.empty()) return std::string(held);
    std::string s;
    s.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i) {
        char c = ' ';
        GetHostChar(c);
        s.push_back(c);
    }
    return s;
}

void PutChars(std::string_view s) {
    for (char c : s)
        PutHostChar(c);
}

// The count characters of a name field; a count beyond the field is read on, to stay in
// step with the host, and only width characters are kept.
template <std::size_t N>
std::array<char, N> GetNameField(std::int32_t& count) {
    // A count of 20 for a 16-character field moves the stream on by 20, keeps the first 16 and
    // hands 20 back, so the caller can tell that the name was cut.
    std::array<char, N> out;
    out.fill(' ');
    count = GetSmall();
    if (const std::string_view held = HeldChars(count); !held.empty()) {
        std::copy_n(held.begin(), std::min(held.size(), N), out.begin());
        return out;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        char c = ' ';
        GetHostChar(c);
        if (static_cast<std::size_t>(i) < N) out[static_cast<std::size_t>(i)] = c;
    }
    return out;
}

template <std::size_t N>
std::array<char, N> GetNameField() {
    std::int32_t count = 0;
    return GetNameField<N>(count);
}

}  // namespace

// Must be set before a run of Field calls, which ask it whether to write their argument or fill
// it.
void SetCodecDirection(bool sending) {
    HostFields.sending = sending;
}

// One character, 32 above the number: 33 goes as 'A'. Larger numbers go as 94, so a caller sending
// a count must cut the data to match, or the reader loses step.
void PutSmall(std::int32_t n) {
    PutHostChar(static_cast<char>(std::clamp(n, 0, 94) + 32));
}

// Byte 10 would be -22 and reads as 0, byte 200 would be 168 and reads as 94, so the result can
// serve as a count unchecked.
std::int32_t GetSmall() {
    char c = ' ';
    GetHostChar(c);
    // A control byte or a byte above the printable range is no small number.
    return std::clamp(static_cast<unsigned char>(c) - 32, 0, 94);
}

void PutNumber(std::int32_t value, int digits) {
    PutChars(EncodeBase95(value, digits));
}

// Damaged digits read as 0, which a caller cannot tell from a sent 0. They are used up all the
// same, which keeps the stream in step.
std::int32_t GetNumber(int digits) {
    std::int32_t value = 0;
    if (const std::string_view held = HeldChars(digits); !held.empty())
        return DecodeBase95(held, value) ? value : 0;
    const std::string s = GetChars(digits);
    return DecodeBase95(s, value) ? value : 0;
}

// A real travels as the bits of a single, taken as a 32-bit integer in five digits: 1.0 is
// 1065353216, digits 13, 7, 54, 64, 36. NaN and magnitudes above NA, negative ones too, go as NA,
// and magnitudes below 1 / NA go as 0.
void PutReal(double value) {
    float single = 0.0F;
    const double magnitude = std::fabs(value);
    if (std::isnan(value) || magnitude > NA) {
        single = static_cast<float>(NA);
    } else if (magnitude >= 1.0 / NA) {
        single = static_cast<float>(value);
    }
    if (single == 0.0F) single = 0.0F;  // minus zero travels as zero
    PutNumber(std::bit_cast<std::int32_t>(single), 5);
}

namespace {

// The comparison is made in single precision, where NA may have been rounded; returning the double
// NA lets callers compare with it exactly.
double RealOfPattern(std::int32_t pattern) {
    const float single = std::bit_cast<float>(pattern);
    // A pattern that is no number is damage: it reads as missing, never as a value.
    if (!std::isfinite(single) || single >= static_cast<float>(NA)) return NA;
    return single;
}

}  // namespace

double GetReal() {
    return RealOfPattern(GetNumber(5));
}

// With 12 characters left in the block, two reals are decoded in place and the third takes the
// last 2 characters and 3 from the next block. If the link fails the loop ends, and values not yet
// reached keep what they held.
void GetReals(std::span<double> values) {
    constexpr std::size_t Width = 5;
    std::size_t done = 0;
    while (done < values.size() && HostCodec.link_active) {
        // The values the block holds whole are decoded where they lie; the one that runs
        // into the next block goes the long way, which fetches it.
        const std::size_t at = HostCodec.read_position;
        const std::size_t size = HostCodec.incoming.size();
        const std::size_t whole =
            std::min(at < size ? (size - at) / Width : 0, values.size() - done);
        const char* held = HostCodec.incoming.data() + std::min(at, size);
        for (std::size_t k = 0; k < whole; ++k) {
            std::int32_t pattern = 0;
            const bool number = DecodeBase95(std::string_view(held + k * Width, Width), pattern);
            values[done + k] = RealOfPattern(number ? pattern : 0);
        }
        HostCodec.read_position += whole * Width;
        done += whole;
        if (done < values.size()) values[done++] = GetReal();
    }
}

// A double in two halves, low one first: 1.0 comes as 0 and 1072693248. Each half is made unsigned
// before joining, because one with its top bit set decodes as negative and would spread its sign
// over the upper 32 bits.
double GetRealWeb() {
    const auto low = static_cast<std::uint32_t>(GetNumber(5));
    const auto high = static_cast<std::uint32_t>(GetNumber(5));
    const double value = std::bit_cast<double>((static_cast<std::uint64_t>(high) << 32) | low);
    return std::isfinite(value) ? value : NA;
}

void PutBool(bool value) {
    PutHostChar(value ? 'T' : 'F');
}

bool GetBool() {
    char c = ' ';
    GetHostChar(c);
    return c == 'T';
}

void PutName(const Name16& name) {
    const std::string_view trimmed = TrimName(name).substr(0, 15);
    PutSmall(static_cast<std::int32_t>(trimmed.size()));
    PutChars(trimmed);
}

Name16 GetName() {
    return GetNameField<16>();
}

Name16 GetName(std::int32_t& length) {
    return GetNameField<16>(length);
}

void PutKey(const Key8& key) {
    Name16 name = MakeName16("");
    std::copy(key.begin(), key.end(), name.begin());
    PutName(name);
}

void PutSecretKey(const Key8& key) {
    const std::string_view trimmed = TrimName(key);
    PutSmall(static_cast<std::int32_t>(trimmed.size()));
    for (char c : trimmed)
        PutHostSecretChar(c);
}

Key8 GetKey() {
    return GetNameField<8>();
}

void PutFileNamePart(std::string_view part) {
    Name16 name = MakeName16(part.substr(0, 16));
    std::transform(name.begin(), name.begin() + 15, name.begin(), UpperCase);
    PutName(name);
}

void PutString(std::string_view s) {
    // 94 is the largest count PutSmall can state; with 95 characters the reader would take the
    // last one for the next field.
    s = s.substr(0, 94);
    PutSmall(static_cast<std::int32_t>(s.size()));
    PutChars(s);
}

std::string GetString() {
    return GetChars(GetSmall());
}

void PutText(text_type text) {
    std::string s = text != nullptr ? TextToString(text) : std::string();
    if (s.size() > static_cast<std::size_t>(MaxHostText)) s.resize(MaxHostText);
    // Three digits end at 46 * 9025 + 94 * 95 + 94 = 424174, so MaxHostText must stay within that.
    PutNumber(static_cast<std::int32_t>(s.size()), 3);
    PutChars(s);
}

// False means an empty text. A link that fails midway still gives true, with the characters that
// came before.
bool GetTextChars(std::string& s) {
    s.clear();
    const std::int32_t count = GetNumber(3);
    if (count <= 0) return false;
    if (const std::string_view held = count <= MaxHostText ? HeldChars(count) : std::string_view();
        !held.empty()) {
        s.assign(held);
    } else {
        // Characters beyond the longest text are read on and dropped.
        s.reserve(static_cast<std::size_t>(std::min(count, MaxHostText)));
        for (std::int32_t i = 0; i < count; ++i) {
            char c = ' ';
            GetHostChar(c);
            if (!HostCodec.link_active) break;
            if (i < MaxHostText) s.push_back(c);
        }
    }
    // A 0 byte would end the text early: it arrives as a blank.
    std::replace(s.begin(), s.end(), '\0', ' ');
    return true;
}

text_type GetText() {
    std::string s;
    return GetTextChars(s) ? StringToText(s) : nullptr;
}

// Walks the text by its marks: 252 is followed by a count and that many values, 253 by three
// bytes, 254 by two. Skipping each run keeps its data from being taken for marks.
bool EscapedTextTravels(std::string_view internal) {
    for (std::size_t i = 0; i < internal.size(); ++i) {
        const auto code = static_cast<unsigned char>(internal[i]);
        std::size_t run = 0;
        if (code == 252) {
            if (i + 1 >= internal.size()) return false;
            const auto count = static_cast<unsigned char>(internal[i + 1]);
            if (count == 0 || count > MaxRunCount) return false;
            run = 1 + count;
        } else if (code == 253) {
            run = 3;
        } else if (code == 254) {
            run = 2;
        }
        // The run's last byte is at i + run: a 253 at index 4 needs index 7, so a text of 7 bytes
        // is refused.
        if (i + run >= internal.size() && run > 0) return false;
        i += run;
    }
    return true;
}

bool PutEscapedText(std::string_view internal) {
    // Checked whole first: a text that cannot travel sends nothing.
    if (!EscapedTextTravels(internal)) return false;
    // The loop tests no bounds for the runs, as EscapedTextTravels has found each of them
    // complete.
    for (std::size_t i = 0; i < internal.size(); ++i) {
        const auto code = static_cast<unsigned char>(internal[i]);
        std::size_t values = 0;
        if (code == 0) {
            PutHostChar(Escape);
            PutSmall(EscapeLine);
        } else if (code == static_cast<unsigned char>(Escape)) {
            PutHostChar(Escape);
            PutSmall(0);
        } else if (code == 252) {
            ++i;
            values = static_cast<unsigned char>(internal[i]);
            PutHostChar(Escape);
            PutSmall(static_cast<std::int32_t>(values));
        } else if (code == 253 || code == 254) {
            values = code == 253 ? 3 : 2;
            PutHostChar(Escape);
            PutSmall(code == 253 ? Escape253 : Escape254);
        } else {
            PutHostChar(internal[i]);
        }
        // A byte can exceed one digit, so each goes as two: the bytes 252, 2, 10, 200 travel as
        // the escape, 2, then digits 0 10 and 2 10.
        for (std::size_t v = 0; v < values; ++v)
            PutNumber(static_cast<unsigned char>(internal[++i]), 2);
    }
    PutHostChar(Escape);
    PutSmall(EscapeEnd);
    return true;
}

// True needs the end mark. A failed link, an unknown code, a value outside a byte or a text past
// the limit gives false, and internal then holds the part read so far.
bool GetEscapedText(std::string& internal) {
    internal.clear();
    while (HostCodec.link_active && internal.size() < MaxEscapedText) {
        char c = ' ';
        GetHostChar(c);
        if (!HostCodec.link_active) break;
        if (c != Escape) {
            internal.push_back(c);
            continue;
        }
        char code_char = ' ';
        GetHostChar(code_char);
        const std::int32_t code = static_cast<unsigned char>(code_char) - 32;
        std::int32_t values = 0;
        if (code == EscapeEnd) return HostCodec.link_active;
        if (code == 0) {
            internal.push_back(Escape);
        } else if (code == EscapeLine) {
            internal.push_back('\0');
        } else if (code == Escape253 || code == Escape254) {
            internal.push_back(static_cast<char>(code == Escape253 ? 253 : 254));
            values = code == Escape253 ? 3 : 2;
        } else if (code >= 1 && code <= MaxRunCount) {
            internal.push_back(static_cast<char>(252));
            internal.push_back(static_cast<char>(code));
            values = code;
        } else {
            return false;
        }
        for (std::int32_t v = 0; v < values; ++v) {
            const std::int32_t value = GetNumber(2);
            // Two digits cover -4464..4464, so the range is checked before the cast to a byte.
            if (value < 0 || value > 255) return false;
            internal.push_back(static_cast<char>(value));
        }
    }
    return false;
}

void PutTypeCode(std::uint8_t type) {
    PutSmall(type);
}

std::uint8_t GetTypeCode() {
    return static_cast<std::uint8_t>(GetSmall());
}

void PutMemberList(const member_set& members) {
    // Members 0 to 99 are sent, the count first. It can reach 100, more than a small number holds,
    // hence two digits.
    std::int32_t count = 0;
    for (std::size_t i = 0; i < 100; ++i)
        count += members[i] ? 1 : 0;
    PutNumber(count, 2);
    for (std::size_t i = 0; i < 100; ++i)
        if (members[i]) PutNumber(static_cast<std::int32_t>(i), 3);
}

member_set GetMemberList() {
    member_set members;
    const std::int32_t count = GetNumber(2);
    for (std::int32_t i = 0; i < count && HostCodec.link_active; ++i) {
        const std::int32_t member = GetNumber(3);
        if (member >= 0 && member < static_cast<std::int32_t>(members.size()))
            members.set(static_cast<std::size_t>(member));
    }
    return members;
}

// The Field functions let one sequence of calls serve both directions, so the order of a record's
// fields is stated once.
void FieldSmall(std::int32_t& n) {
    if (HostFields.sending)
        PutSmall(n);
    else
        n = GetSmall();
}

void FieldNumber(std::int32_t& value, int digits) {
    if (HostFields.sending)
        PutNumber(value, digits);
    else
        value = GetNumber(digits);
}

void FieldReal(double& value) {
    if (HostFields.sending)
        PutReal(value);
    else
        value = GetReal();
}

// The forms differ by direction: a single goes out in five characters, a double comes in as ten.
void FieldRealWeb(double& value) {
    if (HostFields.sending)
        PutReal(value);
    else
        value = GetRealWeb();
}

void FieldName(Name16& name) {
    if (HostFields.sending)
        PutName(name);
    else
        name = GetName();
}

void FieldKey(Key8& key) {
    if (HostFields.sending)
        PutKey(key);
    else
        key = GetKey();
}

void FieldText(text_type& text) {
    if (HostFields.sending) {
        PutText(text);
        // Sending uses the text up. Receiving overwrites the pointer without freeing what it held,
        // so it must own nothing then.
        FreeText(text);
    } else {
        text = GetText();
    }
}

bool FieldEscapedText(std::string& internal) {
    return HostFields.sending ? PutEscapedText(internal) : GetEscapedText(internal);
}

void FieldBool(bool& value) {
    if (HostFields.sending)
        PutBool(value);
    else
        value = GetBool();
}

void FieldChar(char& c) {
    if (HostFields.sending)
        PutHostChar(c);
    else
        GetHostChar(c);
}

// Order and widths must match GetObjectHeader. The date takes three digits: 65535 is 7 * 9025 + 24
// * 95 + 80, while two end at 4464.
void PutObjectHeader(const object_name_type& name, std::uint8_t type, text_type caption,
                     std::uint16_t date) {
    PutSmall(HostFields.transfer_record_version);
    PutName(name.bank);
    PutName(name.name);
    PutName(name.version);
    PutTypeCode(type);
    PutText(caption);
    PutNumber(date, 3);
}

void GetObjectHeader(host_object_header& header) {
    HostFields.transfer_record_version = static_cast<std::uint8_t>(GetSmall());
    header.name = object_name_type{};
    header.long_parts = 0;
    std::int32_t length = 0;
    Name16* const parts[] = {&header.name.bank, &header.name.name, &header.name.version};
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        *parts[i] = GetName(length);
        // One bit for each part: 1 bank, 2 name, 4 version. The host's count is tested, because
        // the stored name is already cut to its field.
        if (length > MaxNameLength) header.long_parts |= static_cast<std::uint8_t>(1U << i);
    }
    header.type = GetTypeCode();
    header.caption = GetText();
    // Clamped before the cast, which would wrap: 70000 would become 4464 rather than 65535.
    header.date = static_cast<std::uint16_t>(std::clamp(GetNumber(3), 0, 65535));
}

}  // namespace quorin
