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

// The kept pieces of the current text (below), found when its first piece was shown: its
// later pieces need not compare the text again. Loading a text forgets them.
struct kept_pieces_type;
kept_pieces_type* ShownPieces = nullptr;

// A key's eight characters as one number: the kept texts are looked up by whole-word
// comparisons instead of character by character.
std::pair<std::uint64_t, std::uint8_t> KeptTextKey(const Key8& key, std::uint8_t object_type) {
    std::uint64_t word = 0;
    std::memcpy(&word, key.data(), sizeof word);
    return {word, object_type};
}

// Asks the installed source, or answers from the texts kept while the context is unchanged:
// the bytes of the text found, in text or in the kept text itself, or nullptr.
const char* FindMessageText(const Key8& key, std::uint8_t object_type,
                            char (&text)[MessageTextSize]) {
    const auto ask = [&]() -> const char* {
        return TextSource(key, object_type, text) ? text : nullptr;
    };
    // A failed command finds no text at all: the source answers nothing then.
    if (!KeptTexts.context_reader || CommandStatus == 0) return ask();
    message_text_context now = KeptTexts.context_reader();
    if (now != KeptTexts.context) {
        KeptTexts.texts.clear();
        KeptTexts.context = now;
    }
    if (!now.keepable) return ask();
    auto at = KeptTexts.texts.find(KeptTextKey(key, object_type));
    if (at != KeptTexts.texts.end()) return at->second.data();
    if (ask() == nullptr) return nullptr;
    // A lookup that changed what the texts hang on (a bank dropped on a read failure) keeps
    // nothing.
    if (KeptTexts.context_reader() == now) {
        std::array<char, MessageTextSize>& kept = KeptTexts.texts[KeptTextKey(key, object_type)];
        std::copy(std::begin(text), std::end(text), kept.begin());
    }
    return text;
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
    const char* bytes = nullptr;
    if (TestTextSource) {
        if (TestTextSource(key, object_type, text)) bytes = text;
    } else if (TextSource) {
        bytes = FindMessageText(key, object_type, text);
    }
    found = bytes != nullptr;
    if (!found) return;
    std::memcpy(CurrentMessage.text, bytes, MessageTextSize);
    ShownPieces = nullptr;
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

// Where a reading of a message text stopped: at p, having ended the text or reached an
// insertion point; with a blank written after it for the value that follows.
struct text_stop {
    std::int32_t p = 0;
    bool ended = true;
    bool at_insertion = false;
    bool blank_follows = false;
};

// Reads the text from p to its next insertion point or its end, handing what it writes to out:
// Append for text, Break for a line break. A ":" is held back until the next character shows
// it is not the last before a stop; a text or a piece that ends in ":" or "$" is followed by a
// blank, for the caller's value.
template <class text_sink>
text_stop ReadMessageText(const char (&text)[MessageTextSize], std::int32_t p, text_sink& out) {
    text_stop stop;
    // Writing stops at a NUL, a "$" or the 80th character.
    for (; p < MessageTextSize - 1; ++p) {
        const char c = text[p];
        if (c == 0) break;
        if (c == '$') {
            stop.at_insertion = true;
            stop.ended = false;
            break;
        }
        if (c == '\\') {
            out.Break();
            continue;
        }
        const char previous = p > 0 ? text[p - 1] : 0;
        if (previous == ':') out.Append(std::string_view(":"));
        if (c == ':') continue;
        // The plain characters after c go out with it as they are: none is a stop and none
        // follows a ":".
        std::int32_t end = p + 1;
        while (end < MessageTextSize - 1 && IsPlainTextChar(text[end]))
            ++end;
        out.Append(std::string_view(text + p, static_cast<std::size_t>(end - p)));
        p = end - 1;
    }
    stop.p = p;
    const char before_stop = p > 0 ? text[p - 1] : 0;
    stop.blank_follows = before_stop == ':' || (stop.at_insertion && p > 0);
    if (stop.blank_follows) out.Append(std::string_view(" "));
    return stop;
}

// The output line as a text's sink: a line break ends the line and indents the next, which
// is the message's (or error's) line as well.
struct line_sink {
    output_run& run;
    bool error;
    bool message;
    void Append(std::string_view text) { run.Append(text); }
    void Break() {
        run.Flush();
        EndOutputLine();
        SetLineFlag(error, message);
        run.Append("    ");
    }
};

// The pieces of the texts shown lately, each kept as the bytes it writes: a console command
// that stores a series shows the same sample text every time, and reading it a character at a
// time was most of that line's cost. A text is known by all its bytes, wherever they came
// from; one with a line break is read afresh each time, since the break writes as it goes.
constexpr int KeptPieceCount = 8;  // pieces of a text: its insertion points and the last
constexpr int KeptPieceTexts = 4;  // texts: the sample line's two and a few more

struct kept_piece {
    std::int32_t start = -1;  // where the piece starts in the text; -1 until it is read
    std::uint8_t offset = 0;  // its bytes in the text's byte store
    std::uint8_t length = 0;
    text_stop stop;
};

// A piece of at most this many bytes is copied into the line at this fixed size.
constexpr std::size_t ShortPieceCopy = 32;

struct kept_pieces_type {
    char text[MessageTextSize] = {};
    bool breaks = false;
    std::array<kept_piece, KeptPieceCount> pieces;
    // Every character of the text goes into at most one piece, each piece adds at most a
    // blank; the room after them lets a short piece anywhere be read at the fixed size.
    std::array<char, MessageTextSize + KeptPieceCount + ShortPieceCopy> bytes{};
    std::size_t used = 0;
};

struct kept_piece_texts_type {
    std::array<kept_pieces_type, KeptPieceTexts> texts;
    std::size_t next = 0;  // the one to give up for the next new text
};
kept_piece_texts_type KeptPieces;

// A text's bytes gathered for keeping; a text with a line break is never kept.
struct piece_sink {
    std::array<char, 2 * MessageTextSize> bytes;
    std::size_t length = 0;
    void Append(std::string_view text) {
        const std::size_t n = std::min(text.size(), bytes.size() - length);
        std::copy_n(text.data(), n, bytes.data() + length);
        length += n;
    }
    void Break() {}
};

bool SameText(const char (&a)[MessageTextSize], const char (&b)[MessageTextSize]) {
    return std::memcmp(a, b, MessageTextSize) == 0;
}

// The kept pieces of the text, made room for when the text is new.
kept_pieces_type& KeptPiecesOf(const char (&text)[MessageTextSize]) {
    for (kept_pieces_type& kept : KeptPieces.texts) {
        // The first character tells most texts apart before the whole comparison.
        if (kept.text[0] == text[0] && SameText(kept.text, text)) return kept;
    }
    kept_pieces_type& kept = KeptPieces.texts[KeptPieces.next];
    KeptPieces.next = (KeptPieces.next + 1) % KeptPieceTexts;
    kept = kept_pieces_type{};
    std::copy(std::begin(text), std::end(text), std::begin(kept.text));
    const std::size_t read = strnlen(text, MessageTextSize - 1);
    kept.breaks = std::find(text, text + read, '\\') != text + read;
    return kept;
}

// Reads the piece of the kept text that starts at p into its place; false when the place
// holds another piece. Out of line: a piece is read once and shown many times.
[[gnu::noinline]] bool KeepPiece(kept_pieces_type& kept, kept_piece& piece, std::int32_t p) {
    if (piece.start != -1) return false;
    piece_sink sink;
    const text_stop read = ReadMessageText(kept.text, p, sink);
    if (sink.length > kept.bytes.size() - ShortPieceCopy - kept.used) return false;
    std::copy_n(sink.bytes.data(), sink.length, kept.bytes.data() + kept.used);
    piece.start = p;
    piece.offset = static_cast<std::uint8_t>(kept.used);
    piece.length = static_cast<std::uint8_t>(sink.length);
    piece.stop = read;
    kept.used += sink.length;
    return true;
}

// The bytes and the stop of the piece of the text that starts at p, read and kept on its
// first showing; false when it cannot be kept (a line break, more pieces than are kept, a
// position out of step with the pieces passed).
bool KeptPieceAt(const message_record_type& m, std::int32_t p, std::string_view& bytes,
                 text_stop& stop) {
    if (m.insertions < 0 || m.insertions >= KeptPieceCount) return false;
    kept_pieces_type& kept =
        m.insertions > 0 && ShownPieces != nullptr ? *ShownPieces : KeptPiecesOf(m.text);
    ShownPieces = &kept;
    if (kept.breaks) return false;
    kept_piece& piece = kept.pieces[static_cast<std::size_t>(m.insertions)];
    if (piece.start != p && !KeepPiece(kept, piece, p)) return false;
    bytes = std::string_view(kept.bytes.data() + piece.offset, piece.length);
    stop = piece.stop;
    return true;
}

// The current text read from p straight into the line. Out of line: most texts shown are
// kept pieces.
[[gnu::noinline]] text_stop ReadMessageTextToLine(output_run& run, bool error, bool message,
                                                  std::int32_t p) {
    line_sink sink{run, error, message};
    return ReadMessageText(CurrentMessage.text, p, sink);
}

// Writes the text from the current position to its next insertion point or its end.
void AppendMessageText(output_run& run, bool error, bool message) {
    message_record_type& m = CurrentMessage;
    if (m.position == 0 && CommandStatus == 1) run.Append("   ");
    const std::int32_t p = std::clamp<std::int32_t>(m.position, 0, MessageTextSize - 1);
    std::string_view bytes;
    text_stop stop;
    if (KeptPieceAt(m, p, bytes, stop)) {
        run.AppendFixed<ShortPieceCopy>(bytes.data(), bytes.size());
    } else {
        stop = ReadMessageTextToLine(run, error, message, p);
    }
    if (stop.ended) {
        EndMessageText();
    } else {
        m.position = stop.p + 1;
        ++m.insertions;
    }
    if (!stop.blank_follows && !stop.at_insertion) {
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
