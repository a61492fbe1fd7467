// Error and message reporting by key: the first error of a command writes its text and
// fails the command; messages only inform. Texts come from the source the banks install (the
// SUPPORT bank), and a key without a text is shown as itself. Owns the current message record.
#include "kernel/messages.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/client_port.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/output.h"
#include "kernel/reader_port.h"

namespace quorin {

message_record_type CurrentMessage;
Key8 FirstErrorKey = MakeKey8("");

namespace {

message_text_source TextSource;
message_text_source TestTextSource;

// The texts found so far, by key and object type, and the context they were found in. A
// console command that stores a series shows the sample of the session; finding that text
// through the bank's index on every command was most of a small command's cost. Only found
// texts are kept: a key without a text asks the source again, so whatever a failing lookup
// reports is reported each time as before.
struct kept_texts_type {
    message_text_context_reader context_reader;
    message_text_context context;
    std::map<std::pair<std::uint64_t, std::uint8_t>, std::array<char, MessageTextSize>> texts;
};
kept_texts_type KeptTexts;

// A key's eight characters as one number: the kept texts are looked up by whole-word
// comparisons instead of character by character.
std::pair<std::uint64_t, std::uint8_t> KeptTextKey(const Key8& key, std::uint8_t object_type) {
    std::uint64_t word = 0;
    std::memcpy(&word, key.data(), sizeof word);
    return {word, object_type};
}

// Asks the installed source, or answers from the texts kept while the context is unchanged.
bool FindMessageText(const Key8& key, std::uint8_t object_type, char (&text)[MessageTextSize]) {
    // A failed command finds no text at all: the source answers nothing then.
    if (!KeptTexts.context_reader || CommandStatus == 0) return TextSource(key, object_type, text);
    message_text_context now = KeptTexts.context_reader();
    if (now != KeptTexts.context) {
        KeptTexts.texts.clear();
        KeptTexts.context = now;
    }
    if (!now.keepable) return TextSource(key, object_type, text);
    auto at = KeptTexts.texts.find(KeptTextKey(key, object_type));
    if (at != KeptTexts.texts.end()) {
        std::copy(at->second.begin(), at->second.end(), std::begin(text));
        return true;
    }
    if (!TextSource(key, object_type, text)) return false;
    // A lookup that changed what the texts hang on (a bank dropped on a read failure) keeps
    // nothing.
    if (KeptTexts.context_reader() == now) {
        std::array<char, MessageTextSize>& kept = KeptTexts.texts[KeptTextKey(key, object_type)];
        std::copy(std::begin(text), std::end(text), kept.begin());
    }
    return true;
}

void SetLineFlag(bool error, bool message) {
    if (error) Output.line.error_line = true;
    if (message) Output.line.message_line = true;
}

// The record after its text has ended: blank key, nothing passed. The command's first error
// key stays; it is cleared only with the record before a command.
void EndMessageText() {
    CurrentMessage.key = BlankKey8;
    CurrentMessage.position = 0;
    CurrentMessage.insertions = 0;
}

// The text just loaded, or the key alone on its line when the key has none.
void OutputTextOrKey(bool found, const Key8& key, bool error, bool message) {
    if (found) {
        OutputMessageText(error, message);
    } else {
        OutputName8(key);
        EndOutputLine();
    }
}

}  // namespace

void InitMessages() {
    ResetMessageRecord();
}

void ResetMessageRecord() {
    FirstErrorKey = BlankKey8;
    EndMessageText();
}

void SetMessageTextSource(message_text_source source, message_text_context_reader context) {
    TextSource = std::move(source);
    KeptTexts.context_reader = std::move(context);
    DropMessageTexts();
}

void DropMessageTexts() {
    KeptTexts.texts.clear();
    KeptTexts.context = message_text_context{};
}

std::size_t KeptMessageTextCount() {
    return KeptTexts.texts.size();
}

void SetMessageTextSourceForTest(message_text_source source) {
    TestTextSource = std::move(source);
}

void LoadMessageText(const Key8& key, std::uint8_t object_type, bool& found) {
    found = false;
    char text[MessageTextSize] = {};
    if (TestTextSource) {
        found = TestTextSource(key, object_type, text);
    } else if (TextSource) {
        found = FindMessageText(key, object_type, text);
    }
    if (!found) return;
    std::memcpy(CurrentMessage.text, text, MessageTextSize);
    CurrentMessage.key = key;
    CurrentMessage.position = 0;
    CurrentMessage.insertions = 0;
}

namespace {

// The characters a plain run of a message text stops at: its end, an insertion point, a
// line break and a ":" that may be held back. A table: every character of a text asks.
constexpr std::array<bool, 256> TextStops = [] {
    std::array<bool, 256> stops{};
    for (const char c : {'\0', '$', '\\', ':'})
        stops[static_cast<unsigned char>(c)] = true;
    return stops;
}();

bool IsPlainTextChar(char c) {
    return !TextStops[static_cast<unsigned char>(c)];
}

// Keys compared as one word each: a library call each time cost more than the rest.
bool SameKey(const Key8& a, const Key8& b) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data(), sizeof x);
    std::memcpy(&y, b.data(), sizeof y);
    return x == y;
}

// Writes the text from the current position to its next insertion point or its end. A ":"
// is held back until the next character shows it is not the last before a stop; a text or
// a piece that ends in ":" or "$" leaves the line open for the caller's value.
void AppendMessageText(output_run& run, bool error, bool message) {
    message_record_type& m = CurrentMessage;
    if (m.position == 0 && CommandStatus == 1) run.Append("   ");
    std::int32_t p = std::clamp<std::int32_t>(m.position, 0, MessageTextSize - 1);
    bool ended = true;
    bool at_insertion = false;
    // Writing stops at a NUL, a "$" or the 80th character.
    for (; p < MessageTextSize - 1; ++p) {
        const char c = m.text[p];
        if (c == 0) break;
        if (c == '$') {
            at_insertion = true;
            ended = false;
            break;
        }
        if (c == '\\') {
            run.Flush();
            EndOutputLine();
            SetLineFlag(error, message);
            run.Append("    ");
            continue;
        }
        const char previous = p > 0 ? m.text[p - 1] : 0;
        if (previous == ':') run.Append(':');
        if (c == ':') continue;
        // The plain characters after c go out with it as they are: none is a stop and none
        // follows a ":".
        std::int32_t end = p + 1;
        while (end < MessageTextSize - 1 && IsPlainTextChar(m.text[end]))
            ++end;
        run.Append(std::string_view(m.text + p, static_cast<std::size_t>(end - p)));
        p = end - 1;
    }
    char before_stop = p > 0 ? m.text[p - 1] : 0;
    const bool blank_follows = before_stop == ':' || (at_insertion && p > 0);
    if (blank_follows) run.Append(' ');
    if (ended) {
        EndMessageText();
    } else {
        m.position = p + 1;
        ++m.insertions;
    }
    if (!blank_follows && !at_insertion) {
        run.Flush();
        EndOutputLine();
    }
}

}  // namespace

void OutputMessageText(bool error, bool message) {
    output_run run;
    AppendMessageText(run, error, message);
}

void ShowErrorPosition() {
    if (ReaderPort.show_error_position != nullptr) ReaderPort.show_error_position();
}

void ReportCommandError(const Key8& key) {
    bool report = CommandStatus == 1 || key == CurrentMessage.key;
    if (CommandStatus == 1) FirstErrorKey = key;
    CommandStatus = 0;
    BreakClientHost();
    if (!report) return;

    if (key == CurrentMessage.key && CurrentMessage.insertions >= 1) {
        Output.line.error_line = true;
        OutputMessageText(true, false);
        return;
    }
    if (IsBlankName(key)) {
        BreakFlag.store(1);
        return;
    }
    // A lookup that fails on its own reports with the key alone instead of nesting.
    bool found = false;
    if (!Output.line.error_line) {
        Output.line.error_line = true;
        CommandStatus = 1;
        LoadMessageText(key, ObjectTypeError, found);
        CommandStatus = 0;
    }
    if (CommandLoop.command_ended == 0) ShowErrorPosition();
    Output.line.error_line = true;
    OutputString(" ** ");
    OutputTextOrKey(found, key, true, false);
}

void ReportErrorName(const Key8& key, const Name16& name) {
    if (CommandStatus != 1) return;
    ReportCommandError(key);
    OutputName(name);
    EndOutputLine();
}

void ReportErrorFile(const Key8& key, const filename& file) {
    ReportCommandError(key);
    OutputFilename(file);
    EndOutputLine();
}

void ReportErrorLine(std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces)
        OutputString(piece);
    EndOutputLine();
}

void ReportMessage(const Key8& key) {
    output_run run;
    AppendMessage(run, key);
}

void AppendMessage(output_run& run, const Key8& key) {
    // What the run holds goes out before the line is marked a message's, or anything else
    // writes: to the places, and in the order, it was gathered for.
    if (CurrentMessage.insertions >= 1 && SameKey(key, CurrentMessage.key)) {
        if (!Output.line.message_line) run.Flush();
        Output.line.message_line = true;
        AppendMessageText(run, false, true);
        return;
    }
    if (IsBlankName(key)) return;
    run.Flush();
    Output.line.message_line = true;
    bool found = false;
    LoadMessageText(key, ObjectTypeMsg, found);
    Output.line.message_line = true;
    run.Append(' ');
    if (found) {
        AppendMessageText(run, false, true);
    } else {
        run.Append(std::string_view(key.data(), key.size()));
        run.Append(' ');
        run.Flush();
        EndOutputLine();
    }
}

void ReportCountMessage(const Key8& key, std::int64_t count) {
    ReportMessage(key);
    std::string text = std::to_string(count);
    if (text.size() < 7) text.resize(7, ' ');
    OutputString(text);
    EndOutputLine();
}

void OutputExternalLine(const char* text) {
    bool mute = Output.line.screen_mute;
    Output.line.screen_mute = false;
    OutputLine(text != nullptr ? std::string_view(text) : std::string_view());
    Output.line.screen_mute = mute;
}

}  // namespace quorin
