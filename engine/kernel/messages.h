// Error and message reporting by 8-character key. The texts are ERROR and MSG objects of
// the SUPPORT bank, read through the source the banks install and kept once found; without
// one the key itself is shown. Owns the current message record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "kernel/engine_types.h"

namespace quorin {

class output_run;

inline constexpr int MessageTextSize = 80;

struct message_record_type {
    Key8 key = MakeKey8("");
    char text[MessageTextSize] = {};
    std::int32_t position = 0;    // index of the last character used, 0 before the start
    std::int32_t insertions = 0;  // insertion points passed
};
extern message_record_type CurrentMessage;

// The key of the first error of the current command; blank when there was none. Cleared
// with the message record before every command.
extern Key8 FirstErrorKey;

inline constexpr std::uint8_t ObjectTypeError = 22;
inline constexpr std::uint8_t ObjectTypeMsg = 26;

void InitMessages();
void ResetMessageRecord();
void ReportCommandError(const Key8& key);
void ReportErrorName(const Key8& key, const Name16& name);
void ReportMessage(const Key8& key);
// ReportMessage gathered into a run, for a line of many pieces (the sample line).
void AppendMessage(output_run& run, const Key8& key);
// A message by key, then a count left-justified in seven columns, and the end of the line:
// the form in which commands report how many things they worked on.
void ReportCountMessage(const Key8& key, std::int64_t count);
// An error by key followed by the file it is about, on the same line.
void ReportErrorFile(const Key8& key, const filename& file);
// One line of a failure that has no key of its own (a damaged or unwritable bank, a broken
// index), written piece by piece whatever the command status; the caller clears the status.
void ReportErrorLine(std::initializer_list<std::string_view> pieces);
void LoadMessageText(const Key8& key, std::uint8_t object_type, bool& found);
void OutputMessageText(bool error, bool message);
// Shows where in the line being read the command failed, through the reader port.
void ShowErrorPosition();
void OutputExternalLine(const char* text);

// Where message texts come from: it fills the text and returns true when the key has one.
// The storage floor installs the SUPPORT bank's lookup when the banks start; until then every
// key is shown as itself.
using message_text_source =
    std::function<bool(const Key8& key, std::uint8_t object_type, char (&text)[MessageTextSize])>;

// What the texts of a source hang on besides their keys: the language they are read in and
// the state of whatever holds them. While it stays the same, a text found once is kept and
// shown again without asking the source; any change forgets every kept text. A source that
// cannot vouch for its texts (a bank this session may write) says keepable = false.
struct message_text_context {
    Name16 language = MakeName16("");
    std::uint64_t holder = 0;
    bool keepable = false;
    bool operator==(const message_text_context&) const = default;
};
using message_text_context_reader = std::function<message_text_context()>;

// Installs the source; with a context reader the texts it finds are kept while the context
// stays the same. Installing forgets every kept text.
void SetMessageTextSource(message_text_source source,
                          message_text_context_reader context = nullptr);
// Forgets every kept text: the banks call it whenever a bank file is opened or closed, since
// the texts may then come from another file.
void DropMessageTexts();
// Tests only: how many texts are kept now.
std::size_t KeptMessageTextCount();
// Tests only: while set, message texts come from this source instead of the installed one.
void SetMessageTextSourceForTest(message_text_source source);

// Convenience forms taking a key as text.
inline void ReportCommandError(std::string_view key) {
    ReportCommandError(MakeKey8(key));
}
inline void ReportMessage(std::string_view key) {
    ReportMessage(MakeKey8(key));
}
inline void ReportCountMessage(std::string_view key, std::int64_t count) {
    ReportCountMessage(MakeKey8(key), count);
}

}  // namespace quorin
