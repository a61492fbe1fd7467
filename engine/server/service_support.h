// What the request services share: the reply text writer bounded by the client's size, the
// parsing of object names and comma lists, the prologue and epilogue that leave the session
// as it was, the object locator, and the counted texts of the wire.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "banks/targets.h"
#include "kernel/dates.h"
#include "kernel/engine_types.h"
#include "kernel/texts.h"
#include "portlib/rpc_stream.h"

namespace quorin {

// A reply text with room for size - 1 characters (size 0 gives no room; never more than
// 64,000). Characters beyond the room are dropped silently.
class ReplyText {
  public:
    explicit ReplyText(std::uint16_t size);

    void PutChar(char c);
    void PutLineEnd();  // CR LF
    // A 16-character name without its blanks: up to 15 characters are looked at.
    void PutName(const Name16& name);
    void PutString(std::string_view s);
    // At most n characters of an engine text; n = 0 puts all of it.
    void PutEngineText(text_type text, std::int32_t n);
    void PutDigit(std::int32_t value);  // value mod 10
    // A date in setting notation, through its first or last day.
    void PutDate(const period_date_type& date);
    // A period of the session frequency in setting notation, through its first or last day.
    void PutPeriod(std::int32_t period, bool first_day);
    // A time stamp (bits 0-4 day, 5-8 month, 9 and up years since 1980) as DD MMM YY, the
    // month by the first three letters of its word in the keyword table.
    void PutStamp(std::uint32_t stamp);

    bool Full() const { return text_.size() >= room_; }
    const std::string& Text() const { return text_; }
    std::size_t Room() const { return room_; }

  private:
    std::string text_;
    std::size_t room_;
};

// The wire's counted text: word n, then n characters (none for n = 0).
void SendCountedText(RpcHandle* channel, std::string_view text);
// Reads a counted text; on a channel failure the text is empty and the status shows it.
std::string ReceiveCountedText(RpcHandle* channel);
// The channel's status (0 healthy).
std::uint8_t ServiceChannelStatus(RpcHandle* channel);
// Checks the end of the request message; false (and nothing is to be replied) on failure.
bool EndOfRequest(RpcHandle* channel);

// bank:name.version split into three upper-case, blank-padded names; characters beyond 15
// are dropped. The bank is what precedes the last ":", the name runs to the last ".".
struct parsed_object_name {
    Name16 bank = MakeName16("");
    Name16 name = MakeName16("");
    Name16 version = MakeName16("");
};
parsed_object_name ParseObjectName(std::string_view text);
// Upper-cases through the engine's character table.
std::string UpperText(std::string_view text);

// Comma lists: an empty text has no fields; a field is upper-cased and cut to limit.
int CountCommaFields(std::string_view text);
std::string CommaField(std::string_view text, int index, std::size_t limit);  // index from 0

// The prologue and epilogue of every service: the break flag cleared and the command status
// good while it lives; at its end the session settings, the PERIOD dates and the saved
// settings records are put back, the command status is good again, and, when asked for, the
// target memory (with its code memory) is as it was. The copies are the scope's own, taken
// when it starts: a service that runs while a command waits for its client's answer leaves
// that command's own options in force.
class ServiceScope {
  public:
    explicit ServiceScope(bool keep_targets = true);
    ~ServiceScope();
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;

  private:
    struct saved_state;
    bool keep_targets_;
    target_save targets_;
    frequency_state_type frequency_;
    std::unique_ptr<saved_state> saved_;
};

// Finds an object for a service. With a kind (an even type code below 30) the target is
// entered and resolved; kind 30 (any) finds the bank by name (or the search list for a blank
// bank) and takes the kind of the first entry of the name among the object kinds (2 to 28)
// in the version, which kind then holds; a database bank answers through the database link
// (nothing while there is none). A blank version takes the session's default version of the
// kind. Null when it is not found (an unopened bank is reported as NOTOPEN); the node lives
// in the target memory of the service's scope.
target_node* LocateObject(const parsed_object_name& name, std::uint8_t& kind);

// The object type codes of the object kind words (even codes 0 to 28).
inline constexpr std::uint8_t AnyObjectKind = 30;

// The three-letter month of a stamp's month field (1..12); blanks for any other value.
std::string StampMonth(std::uint32_t month);

}  // namespace quorin
