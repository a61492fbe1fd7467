// HELP, VIEW, PAUSE and SPECIFY: help and text files copied to the output, a wait for the user,
// and the SYNTAX, ERROR and MSG objects that command syntax and message texts are read from.
#include "kernel/help_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/client_port.h"
#include "kernel/display.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "portlib/timing.h"

namespace quorin {

namespace {

// HELP and VIEW poll this before each line they read, so a break stops the copy between two lines
// and the file is still closed.
bool BreakPending() {
    return BreakFlag.load() != 0;
}

}  // namespace

void HelpCommand() {
    Name16 subject = BlankName16;
    ReadName16Option(MakeKey8("SUBJECT"), subject, false);
    text_type path = nullptr;
    ReadTextOption(MakeKey8("PATH"), path);
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;
    // With no SUBJECT the lookup is for the name HELP with extension HLP.
    if (IsBlankName(subject)) subject = MakeName16("HELP");

    filename file;
    file.name = std::string(TrimRightName(subject));
    file.extension = MakeName16("HLP");
    file.key = MakeKey8("HELPFILE");
    // A PATH option replaces the HELP_PATH setting for this command; the two are not joined.
    const std::string path_list = path != nullptr ? TextToString(path) : DisplaySettings.HELP_PATH;
    text_file text;
    // A missing subject prints a message and its name, and the command returns with no page
    // ejected. VIEW reports a command error instead.
    if (ResetTextFile(text, file, path_list) != 0) {
        ReportMessage("NOINFO");
        OutputName16(subject);
        EndOutputLine();
        return;
    }
    EjectPage();
    std::string line;
    while (CommandStatus == 1 && !BreakPending() && ReadTextLine(text, line))
        OutputLine(line);
    CloseTextFile(text);
}

void ViewCommand() {
    filename file;
    ReadFilenameOption(MakeKey8("VIEWFILE"), file, MakeKey8("TXT"), true);
    std::int32_t first_row = 1;
    std::int32_t last_row = 9999;
    std::int32_t first_column = 1;
    std::int32_t last_column = 999;
    ReadIntegerOption(MakeKey8("FIRSTROW"), first_row, 1, 1, 9999);
    // The row just read is the lower limit here, so FIRSTROW has to be read before LASTROW.
    // FIRSTCOL and LASTCOL depend on each other in the same way.
    ReadIntegerOption(MakeKey8("LASTROW"), last_row, 9999, first_row, 9999);
    ReadIntegerOption(MakeKey8("FIRSTCOL"), first_column, 1, 1, 999);
    // The default shows one page width from the first column: with PAGE_WID 80 and FIRSTCOL 11 it
    // is 80 + 11 - 1 = 90, and columns 11 to 90 are 80 characters. It is capped at 999, the limit
    // for a column.
    const std::int32_t width_default =
        std::min<std::int32_t>(999, Output.settings.PAGE_WID + first_column - 1);
    ReadIntegerOption(MakeKey8("LASTCOL"), last_column, width_default, first_column, 999);
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;

    text_file text;
    if (ResetTextFile(text, file, "") != 0) {
        ReportCommandError("NOVIEW");
        return;
    }
    std::string line;
    // The row limit is tested before the read, so no line past LASTROW is fetched. Rows before
    // FIRSTROW must still be read to get past them.
    for (std::int32_t row = 1; row <= last_row && !BreakPending() && ReadTextLine(text, line);
         ++row) {
        if (row < first_row) continue;
        const auto from = static_cast<std::size_t>(first_column - 1);
        // Columns count from 1 and include both ends: 5 to 8 gives from 4 and count 4, and
        // "abcdef" shows "ef". Without this test, substr would throw for a line that ends before
        // the start. Such a line still prints as an empty row, which keeps the row count true.
        if (from < line.size()) {
            const auto count = static_cast<std::size_t>(last_column - first_column + 1);
            OutputString(std::string_view(line).substr(from, count));
        }
        EndOutputLine();
    }
    CloseTextFile(text);
}

// A positive SECONDS gives a timed pause; 0, the default, waits for an answer, and only where a
// user can give one.
void PauseCommand() {
    std::int32_t seconds = 0;
    ReadIntegerOption(MakeKey8("SECONDS"), seconds, 0, 0, 60);
    text_type prompt = nullptr;
    ReadTextOption(MakeKey8("PROMPT"), prompt);
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;

    if (seconds > 0) {
        if (prompt != nullptr) OutputText(1, prompt);
        // The user sees what came before the pause while it lasts.
        FlushClient();
        tmgSleep(seconds * 1000);
    } else if (ClientUserAnswers()) {
        // Only the waiting form falls back on a standard prompt, the help text held in the DEFAULT
        // option slot.
        if (prompt == nullptr) {
            std::uint8_t slot = TemporaryOptionSlot;
            FindOptionSlot(MakeKey8("DEFAULT"), slot);
            prompt = Keywords.option_slots[slot].help;
        }
        // The answer is read from a console source of its own, so that the rest of the
        // current line stays where it is; what the user types is dropped.
        if (PushInputSource(SourceConsole)) {
            // The outcome is not examined: the pause ends whether or not a line arrived. The pop
            // must follow in both cases, since it restores the cursor, column and line of the
            // source below. If the push fails there is nothing to pop.
            int failure = 0;
            ReadConsoleLine(prompt, failure);
            PopInputSource();
        }
    }
    // A console fed from a file or a pipe has no user to wait for: its next line is a
    // command, not an answer.
    EjectPage();
}

namespace {

struct syntax_element {
    Key8 key = MakeKey8("");
    Name16 word = MakeName16("");
    std::int32_t length = 0;
    std::string help;
    std::int32_t level = 5;
};

constexpr int MaxSyntaxElements = 300;

// Reads at least one element, then goes on while MoreItems answers 0. An element whose options
// failed is not added, and the failure ends the loop.
void ReadSyntaxElements(std::vector<syntax_element>& elements) {
    int more = 0;
    while (more == 0 && CommandStatus == 1) {
        syntax_element element;
        ReadName8Option(MakeKey8("PROGRAM"), element.key, true);
        ReadName16Option(MakeKey8("USER"), element.word, false);
        ReadIntegerOption(MakeKey8("LENGTH"), element.length, 0, 0, 16);
        text_type help = nullptr;
        ReadTextOption(MakeKey8("PROMPT"), help);
        if (help != nullptr) element.help = TextToString(help);
        ReadIntegerOption(MakeKey8("LEVEL"), element.level, 5, 0, 9);
        if (CommandStatus == 1) elements.push_back(element);
        more =
            MoreItems(MakeKey8("ELEMENTS"), static_cast<int>(elements.size()), MaxSyntaxElements);
    }
}

}  // namespace

// All options are read before a target is added, and the external check comes before the write
// begins, so a refused command writes no object.
void SpecifyCommand() {
    // These three tables run in parallel. The choice counts from 1, with 0 for none, so ERROR is
    // choice 2 and uses index 1: TypeError and EXTWERR.
    static const Key8 choices[3] = {MakeKey8("SYNTAX"), MakeKey8("ERROR"), MakeKey8("MSG")};
    static const std::uint8_t types[3] = {TypeSyntax, TypeError, TypeMsg};
    static const char* const external_keys[3] = {"EXTWSYNT", "EXTWERR", "EXTWMSG"};
    int choice = 0;
    ReadChoiceOption(MakeKey8("FUNCTION"), choices, 3, 0, choice);
    if (CommandStatus == 0) return;
    if (choice == 0) {
        ExpectEndOfCommand();
        return;
    }
    const std::uint8_t type = types[choice - 1];

    object_name_type name;
    ReadObjectNameOption(MakeKey8("UNITNAME"), name, true);
    text_type caption = nullptr;
    ReadTextOption(MakeKey8("CAPTION"), caption);
    std::vector<syntax_element> elements;
    Name16 more_help = BlankName16;
    if (type == TypeSyntax) {
        ReadSyntaxElements(elements);
    } else {
        ReadName16Option(MakeKey8("MOREHELP"), more_help, false);
    }
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;

    // The texts of a language are kept under its name.
    const Name16 version = IsBlankName(name.version) ? Keywords.LANGUAGE : name.version;
    target_node* node = nullptr;
    AddTarget(name.bank, name.name, version, node, false, false, type);
    if (CommandStatus == 0 || node == nullptr) return;
    LocateAllTargets();
    if (CommandStatus == 0) return;
    if (RefuseIfExternal(*node, MakeKey8(external_keys[choice - 1]))) return;

    const std::string label = caption != nullptr ? TextToString(caption) : std::string();
    BeginObjectWrite(*node, label);
    if (type == TypeSyntax) {
        // The count precedes the elements, and MaxSyntaxElements keeps it well within 16 bits. The
        // order of the writes below is the stored layout, so changing it changes the format of the
        // object.
        WriteRecordShort(static_cast<std::int16_t>(elements.size()));
        for (const syntax_element& e : elements) {
            WriteRecordKey(e.key);
            WriteRecordName(e.word);
            // The option limits, 16 for the length and 9 for the level, let both fit in a byte.
            WriteRecordByte(static_cast<std::uint8_t>(e.length));
            WriteRecordString(e.help);
            WriteRecordByte(static_cast<std::uint8_t>(e.level));
        }
    } else {
        WriteRecordName(more_help);
    }
    // The last block is flushed only if every write before it left the command in good state.
    if (CommandStatus == 1) FlushRecordBlock(false);
}

}  // namespace quorin
