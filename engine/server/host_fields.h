// The field codec of the host link: small numbers, base-95 numbers, reals with the missing
// value, booleans, names, keys, strings, texts and escaped texts written to and read from
// the host's character stream, the bidirectional field routines chosen by the codec's
// direction, and the header every transferred object begins with. The object bodies live
// with the transfers that use them. Reports nothing: after a failed exchange the writers
// do nothing and the readers give blanks, and callers check the replies.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

struct host_fields_type {
    bool sending = true;                       // CodecSending
    std::uint8_t transfer_record_version = 1;  // TransferRecordVersion, 1..94
};
extern host_fields_type HostFields;

inline constexpr std::int32_t MaxHostText = 32767;
// The most characters of a name, as a typed name may have.
inline constexpr std::int32_t MaxNameLength = 15;
// Equation variable numbers carried in a member list.
using member_set = std::bitset<104>;

void SetCodecDirection(bool sending);

void PutSmall(std::int32_t n);
std::int32_t GetSmall();
void PutNumber(std::int32_t value, int digits);
std::int32_t GetNumber(int digits);
void PutReal(double value);
double GetReal();
// As many GetReal calls as values has room for, fewer when the link fails first (the rest
// are left as they were).
void GetReals(std::span<double> values);
// Two 5-digit numbers, the low and the high word of an IEEE double.
double GetRealWeb();
void PutBool(bool value);
bool GetBool();
void PutName(const Name16& name);
Name16 GetName();
// The same, with the length the host gave, which may be longer than the name kept.
Name16 GetName(std::int32_t& length);
void PutKey(const Key8& key);
// A key that is a secret: sent as PutKey sends it, hidden in a trace of the message.
void PutSecretKey(const Key8& key);
Key8 GetKey();
void PutFileNamePart(std::string_view part);
void PutString(std::string_view s);
std::string GetString();
// None travels as an empty text and an empty text reads back as none.
void PutText(text_type text);
text_type GetText();
// A text's characters as GetText would hold them; false, with s empty, for none.
bool GetTextChars(std::string& s);
// The internal form separates lines with 0 and holds binary runs: 252 with a count byte,
// 253 with 3 bytes, 254 with 2. False, with nothing sent, for a form that has no escape
// (a 252 run of count 0 or above 90, a run cut short).
bool PutEscapedText(std::string_view internal);
// Whether PutEscapedText would send the text.
bool EscapedTextTravels(std::string_view internal);
// False when the text arrived damaged or unended; what was read is kept.
bool GetEscapedText(std::string& internal);
void PutTypeCode(std::uint8_t type);
std::uint8_t GetTypeCode();
void PutMemberList(const member_set& members);
member_set GetMemberList();

void FieldSmall(std::int32_t& n);
void FieldNumber(std::int32_t& value, int digits);
void FieldReal(double& value);
void FieldRealWeb(double& value);
void FieldName(Name16& name);
void FieldKey(Key8& key);
// A written text is freed once it is sent.
void FieldText(text_type& text);
bool FieldEscapedText(std::string& internal);
void FieldBool(bool& value);
void FieldChar(char& c);

struct host_object_header {
    object_name_type name;
    std::uint8_t type = 0;
    text_type caption = nullptr;
    std::uint16_t date = 0;  // (year - 1980) x 512 + month x 32 + day
    // The parts (1 bank, 2 name, 4 version) that came longer than a name may be: what is
    // kept of them is only their beginning.
    std::uint8_t long_parts = 0;
};
void PutObjectHeader(const object_name_type& name, std::uint8_t type, text_type caption,
                     std::uint16_t date);
void GetObjectHeader(host_object_header& header);

}  // namespace quorin
