// Fuzz target of the scanner and the input sources: arbitrary bytes are scanned to their end
// as console lines, as an expanded text and as a procedure text, in the modes chosen by the
// first byte. Nothing may crash, leak or hang.
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/macros.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "server/client_console.h"
#include "server/server.h"

namespace quorin {
namespace {

enum Flag : std::uint8_t {
    FlagRelational = 1,
    FlagWildcard = 2,
    FlagFilename = 4,
    FlagApostrophe = 8,
    FlagCapture = 16,
    FlagMacroOff = 32,
    FlagSkip = 64,
    FlagNotation = 128,
};

void StartUnits(std::uint8_t flags) {
    InstallClientPort();
    InitMemoryPools();
    InitStringMemory();
    InitOutput();
    InitMessages();
    ClientConsole.active = false;
    ClientConsole.prompts = false;
    ClientConsole.input_closed = false;
    Keywords = keyword_unit_type{};
    InstallWordTables();
    Settings = settings_unit_type{};
    Settings.session.frequency_kind = flags % 10;
    Dates = dates_unit_type{};
    Dates.calendar.NOTATION = (flags & FlagNotation) != 0;
    CommandLoop.command_ended = (flags & 1) == 0 ? 1 : 0;
    CommandLoop.reading_command_word = 0;
    BreakFlag.store(0);
    InitScanner();
    InitMacros();
    CommandStatus = 1;
    SetRelationalMode((flags & FlagRelational) != 0);
    SetWildcardMode((flags & FlagWildcard) != 0);
    SetFilenameMode((flags & FlagFilename) != 0);
    SetApostropheOperator((flags & FlagApostrophe) != 0);
    if (flags & FlagCapture) SetInputCapture(true);
    InputState.macro_off = (flags & FlagMacroOff) != 0;
    Scanner.skip_mode = (flags & FlagSkip) != 0;
}

// Reads tokens until the input fails or stop says so, within a bound that any sane input
// stays far below.
template <typename Stop>
void ScanTokens(std::size_t bound, Stop stop) {
    text_cursor copy;
    NextStringChunk(copy);
    std::uint8_t previous = TokNone;
    for (std::size_t i = 0; i < bound; ++i) {
        tokenBuffer.kind = TokNone;
        NextToken();
        std::uint8_t kind = tokenBuffer.kind;
        AppendTokenText(copy, previous);
        previous = kind;
        CommandStatus = 1;
        if (kind == TokReadFailed || stop(kind)) return;
        if ((kind == TokEndLine || kind == TokEndCommand) && !InputState.capture &&
            InputState.kind == SourceConsole) {
            // Between commands every temporary text goes.
            FreeAllStrings();
            copy = text_cursor{};
            NextStringChunk(copy);
            previous = TokNone;
        }
    }
}

text_type PermanentText(const std::string& bytes) {
    text_cursor cursor;
    NextStringChunk(cursor);
    text_type first = cursor.chunk;
    for (char c : bytes)
        PutTextChar(cursor, c);
    PutTextChar(cursor, 0);
    DetachText(first);
    return first;
}

}  // namespace
}  // namespace quorin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin;
    static bool started = false;
    if (!started) {
        InitCharTables();
        SetMessageTextSourceForTest(
            [](const Key8&, std::uint8_t, char(&)[MessageTextSize]) { return false; });
        started = true;
    }
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t bound = 4 * bytes.size() + 100;

    // Console lines.
    StartUnits(flags);
    std::FILE* in = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "r");
    ClientConsole.input = in;
    ClientConsole.input_closed = in == nullptr;
    ScanTokens(bound, [](std::uint8_t) { return false; });

    // The same bytes as an expanded text over an ended console.
    StartUnits(flags);
    ClientConsole.input_closed = true;
    if (PushInputSource(SourceMacro)) {
        std::string text = bytes;
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        InputState.top->text = PermanentText(text);
        InputState.cursor = text_cursor{InputState.top->text, 0};
        ScanTokens(bound, [](std::uint8_t) { return false; });
    }

    // The same bytes as a procedure text with its marks.
    StartUnits(flags & ~FlagCapture);
    ClientConsole.input_closed = true;
    if (PushInputSource(SourceProcedure)) {
        InputState.echo = (flags & 1) != 0;
        InputState.top->text = PermanentText(bytes);
        InputState.cursor = text_cursor{InputState.top->text, 0};
        ScanTokens(bound, [](std::uint8_t kind) {
            return kind == TokEndLine && InputState.kind == SourceProcedure;
        });
        while (InputState.top != nullptr)
            PopInputSource();
    }

    if (in != nullptr) std::fclose(in);
    ClientConsole.input = stdin;
    ClientConsole.input_closed = false;
    return 0;
}
