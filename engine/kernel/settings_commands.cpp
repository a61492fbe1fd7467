// SET and QUERY: the functions of each, and what QUERY shows that is no class setting (the
// frequency, the product, the open banks, the language and the variables of the scopes).
#include "kernel/settings_commands.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "banks/database_link.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/language_setup.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/procedures.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// ---------------------------------------------------------------- SET

namespace {

// The values count from 1 in the order of the functions array in SetCommand, because the choice is
// read as a position there: CMND is 3 in both. A new function goes at the same place in each.
enum SetFunction : int {
    SetFREQUENCY = 1,
    SetPERIOD,
    SetCMND,
    SetDEFAULTS,
    SetLANGUAGE,
    SetDATE,
};

// Reads a class name, then that class's options in repeated passes until the line ends, a pass
// takes nothing or an error is reported. Text left over is refused by the end check in SetCommand.
void SetClassCommand() {
    std::uint8_t code = CmdEXEC;
    ReadCommandClassOption(MakeKey8("TARGET"), code, true);
    if (CommandStatus != 1) return;
    // Marked before reading, so that a failed SET is undone whole.
    MarkSettingsChanged(code);
    const bool prompt_class = code == ClassSYNTAX || code == ClassFORMAT;
    // In these two classes -1 stands for no PROMPT read in this pass. If a pass reads PROMPT 2,
    // the 2 moves to kept_prompt and the variable goes back to -1, so a later pass without PROMPT
    // cannot hide it; the last value given wins.
    std::int32_t kept_prompt = Keywords.PROMPT;
    for (;;) {
        const bool consumed = SettingsPass(code, RequestSet);
        if (prompt_class) {
            if (Keywords.PROMPT != -1) kept_prompt = Keywords.PROMPT;
            Keywords.PROMPT = -1;
        }
        // AtEndOfCommand comes last because it may read a token, which must not happen after an
        // error or an idle pass.
        if (!consumed || CommandStatus != 1 || AtEndOfCommand()) break;
    }
    // Without this the -1 would be saved as the session's PROMPT.
    if (prompt_class) Keywords.PROMPT = kept_prompt;
}

void SetDefaultsCommand() {
    std::uint8_t code = CmdEXEC;
    ReadCommandClassOption(MakeKey8("TARGET"), code, false);
    if (CommandStatus != 1) return;
    if (code == CmdEXEC) {
        SetAllDefaults();
        // Marks all twelve low bits, so that a failure later in SET still brings the old values
        // back from the saved copy.
        Settings.changed_mask |= 0x0FFF;
        return;
    }
    settings_request_type request;
    request.kind = RequestDefaults;
    CommandSettings(code, request);
    MarkSettingsChanged(code);
}

void SetDateCommand() {
    period_date_type today;
    // Today first returns to the date TodayDate gives, so that the default handed to the read is
    // that date and not the one of an earlier SET DATE. It stays so when the date given is
    // refused.
    TodayDate(today);
    SetToday(today);
    period_date_type date;
    ReadDateOption(MakeKey8("DATE"), date, Today.date, true);
    if (CommandStatus != 1) return;
    // Day 0 means the date was given without a day; it becomes the first day, so 25 is 1 January
    // 2025.
    if (date.day == 0) CompleteDate(date, true);
    std::int32_t year = date.year;
    // Years count from 1900, and those below 30 are moved up a century: 25 becomes 125, or 2025,
    // while 99 stays 1999. What is still below 80 is refused, so 79 and 1979 both give BADDATE.
    if (year < 30) year += 100;
    if (year < 80) {
        ReportCommandError("BADDATE");
        return;
    }
    period_date_type set;
    set.year = static_cast<std::int16_t>(year);
    set.month = date.month;
    set.day = date.day;
    set.kind = CalendarDateKind;
    SetToday(set);
}

}  // namespace

// Carries SET from reading to saving: the function changes the live settings, the end of the line
// and a new language are checked, then the changes are applied and saved. A failure after the
// option block puts the saved copy back, so these settings change as a whole or not at all; DATE
// returns before those steps.
void SetCommand() {
    static const Key8 functions[6] = {MakeKey8("FREQUENC"), MakeKey8("PERIOD"),   MakeKey8("CMND"),
                                      MakeKey8("DEFAULTS"), MakeKey8("LANGUAGE"), MakeKey8("DATE")};
    // What a block sets is for one command, and SET saves what is in force at its end: the
    // block is read and then undone, so that it never becomes lasting.
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    RestoreSessionSettings();
    // CMND is also the default, so SET GLOBAL WIDTH 12 is read as SET CMND GLOBAL WIDTH 12.
    int function = SetCMND;
    ReadChoiceOption(MakeKey8("FUNCTION"), functions, 6, SetCMND, function);
    // Kept because LANGUAGE can change by its own function or through class SYNTAX; one check
    // after the switch covers both.
    const Name16 old_language = Keywords.LANGUAGE;
    switch (function) {
        case SetFREQUENCY: {
            std::int32_t code = -1;
            ReadFrequencyOption(code, -1);
            if (CommandStatus != 1) break;
            if (code < 0) {
                ReportCommandError("BADFREQ");
                break;
            }
            ChangeFrequency(code);
            break;
        }
        case SetPERIOD: {
            period_date_type from;
            period_date_type to;
            ReadPeriodRangeOption(MakeKey8("FROM"), MakeKey8("TO"), from, to);
            if (CommandStatus != 1) break;
            if (from.year == 0) {
                ReportCommandError("BADDATE");
                break;
            }
            ChangePeriod(from, to);
            break;
        }
        case SetCMND:
            SetClassCommand();
            break;
        case SetDEFAULTS:
            SetDefaultsCommand();
            break;
        case SetLANGUAGE: {
            Name16 name = BlankName16;
            ReadName16Option(MakeKey8("LANGNAME"), name, true);
            if (CommandStatus != 1) break;
            MarkSettingsChanged(ClassSYNTAX);
            Keywords.LANGUAGE = name;
            break;
        }
        case SetDATE:
            SetDateCommand();
            // Today is no session setting: nothing to apply or save. The end is still
            // checked, so that text after the date is never taken for the next command.
            ExpectEndOfCommand();
            return;
        default:
            break;
    }
    ExpectEndOfCommand();
    // Looked up after the end check, so that the command table is set up for the new language only
    // when the whole line was sound.
    if (CommandStatus == 1 && Keywords.LANGUAGE != old_language) {
        target_node* language = nullptr;
        if (LookupObject(BlankName16, Keywords.LANGUAGE, Keywords.LANGUAGE, language,
                         ObjectTypeSyntax) &&
            language != nullptr) {
            InitCommandTable();
        } else {
            Keywords.LANGUAGE = old_language;
            ReportCommandError("BADLANG");
        }
    }
    if (CommandStatus == 1) {
        // Applying can itself fail, so the status is tested again before the result becomes the
        // saved copy.
        ApplyChangedSettings();
        if (CommandStatus == 1) SaveSessionSettings();
    }
    if (CommandStatus != 1) RestoreSessionSettings();
}

// ---------------------------------------------------------------- QUERY

namespace {

enum QueryFunction : int {
    QueryFREQUENCY = 1,
    QueryPERIOD,
    QueryCMND,
    QueryQUORIN,
    QueryBANKS,
    QueryLANGUAGE,
    QueryARGS,
};

void QueryFrequency() {
    frequency_state_type state;
    SaveFrequency(state);
    ReportMessage("FREQ");
    // A kind beyond the table is held to the last name; the switch below still sees the kind as it
    // is.
    const std::uint8_t kind = std::min<std::uint8_t>(state.kind, FrequencyKinds - 1);
    OutputName(Keywords.frequency_names[kind]);
    switch (state.kind) {
        case FreqBIMONTHLY: {
            // Code 701 is the cycle named by January, the other by February; month 1 picks the
            // first month word.
            const int month = state.frequency_code == 701 ? 1 : 2;
            const Name16& word = Keywords.keyword_table[KwMonths + month - 1];
            OutputString(std::string_view(word.data(), word.size()));
            break;
        }
        case FreqLUNAR:
            OutputString("1901:1:");
            // Turns the code into a day of January 1901 from 1 to 28: 900 gives 1 and 902 gives 3.
            OutputInteger((state.frequency_code - 900) % 28 + 1, -2);
            break;
        case FreqWEEKLY:
        case FreqDAILY: {
            bool first = true;
            for (int d = 0; d < 7; ++d) {
                if (state.weekday_mask[d] == 0) continue;
                if (!first) OutputChar(',');
                OutputString(DayWord(d));
                first = false;
            }
            break;
        }
        default:
            break;
    }
    EndOutputLine();
}

// Reads ahead one word after the class. If it is there, the request shows the setting it
// abbreviates; otherwise the request keeps all and the whole class is shown.
void QueryClass() {
    std::uint8_t code = CmdEXEC;
    ReadCommandClassOption(MakeKey8("TARGET"), code, true);
    if (CommandStatus != 1) return;
    settings_request_type request;
    request.kind = RequestQuery;
    if (tokenBuffer.kind == TokNone) NextToken();
    if (tokenBuffer.kind == TokWord) {
        request.all = false;
        request.query_word = tokenBuffer.word;
        request.query_length = Scanner.word_length;
    }
    CommandSettings(code, request);
    // A word that named no setting is left for the end check to refuse.
    if (!request.all && request.one_found) tokenBuffer.kind = TokNone;
}

void QueryProduct() {
    ReportMessage("QUORIN");
    OutputName(ProductIdentity.version);
    EndOutputLine();
    const bank_type* support = BankAt(2);
    if (support != nullptr && support->bank_name == MakeName16("SUPPORT")) {
        ReportMessage("SUPPORT");
        OutputPackedDate(static_cast<std::uint16_t>(support->created));
        ReportMessage("SUPPORT");
        OutputPackedDate(static_cast<std::uint16_t>(support->updated));
        EndOutputLine();
    }
}

void QueryBanks() {
    ReportMessage("BANKS");
    // The search order counts from 1 and holds slot numbers. The clamp keeps a bad count inside
    // the table.
    const int count = std::clamp(BankTable.count, 0, MaxOpenBanks);
    for (int position = 1; position <= count; ++position) {
        const bank_type* bank = BankAt(BankTable.order[position]);
        if (bank == nullptr) continue;
        OutputRepeat(' ', 4);
        OutputString(std::string_view(bank->bank_name.data(), bank->bank_name.size()));
        std::int64_t w = 0;
        const filename& file = bank->file;
        if (bank->external) {
            // The driver's own description: it shows no password.
            const std::string text = DatabaseConnectionText(BankTable.order[position]);
            OutputChar('"');
            OutputString(text);
            OutputChar('"');
            w = static_cast<std::int64_t>(text.size()) + 2;
        } else {
            OutputFilename(file);
            // Counts the columns OutputFilename used: 2 for drive and colon, 1 for the point, 2
            // for quotes. data/sales.BNK takes 5 + 5 + 3 + 1 = 14, so 15 blanks follow.
            w = (file.drive != ' ' ? 2 : 0) + static_cast<std::int64_t>(file.directory.size()) +
                static_cast<std::int64_t>(file.name.size()) +
                static_cast<std::int64_t>(TrimName(file.extension).size()) + 1 +
                (file.quoted ? 2 : 0);
        }
        if (w < 29) OutputRepeat(' ', static_cast<std::int32_t>(29 - w));
        if (position == 1) OutputString(" primary");
        if (bank->AUTO) OutputString(" auto-search");
        if (bank->is_protected) OutputString(" protected");
        if (bank->changed) OutputString(" altered");
        if (bank->multiple) OutputString(" multiple");
        if (bank->external) OutputString(" external");
        EndOutputLine();
    }
}

void QueryLanguage() {
    ReportMessage("LANGUAGE");
    OutputName16(Keywords.LANGUAGE);
    EndOutputLine();
}

// The name of the procedure whose call made the scope.
Name16 ProcedureNameOf(const scope_type* scope) {
    for (const state_type* s = InputState.top; s != nullptr; s = s->link) {
        if (s->call_scope == scope && s->procedure != nullptr) return s->procedure->name;
    }
    return BlankName16;
}

// Most labels come from the command table, so they follow the language in use; variables of the
// global scope appear under the word of ASSIGN.
Name16 ScopeLabel(const scope_type* scope) {
    switch (scope->kind) {
        case ScopeGlobal:
            return Keywords.command_table[CmdASSIGN].word;
        case ScopeCall:
            return ProcedureNameOf(scope);
        case ScopeObey:
            return Keywords.command_table[CmdOBEY].word;
        case ScopeFor:
            return Keywords.command_table[CmdFOR].word;
        default:
            return BlankName16;
    }
}

}  // namespace

void ShowArgumentLists() {
    constexpr std::size_t ValueLimit = 35;
    for (const scope_type* scope = InputState.scope_top; scope != nullptr; scope = scope->link) {
        const std::string label = Padded(NameFieldText(ScopeLabel(scope)), -15);
        for (const variable_type* v = scope->variables; v != nullptr; v = v->next) {
            OutputRepeat(' ', 4);
            OutputString(Padded(NameFieldText(v->name), -15));
            OutputString(label);
            std::string value = TextToString(v->value);
            // 35 characters are shown whole; from 36 on the text is cut to 35 and three points are
            // added.
            if (value.size() > ValueLimit) {
                value.resize(ValueLimit);
                value += "...";
            }
            OutputString(value);
            EndOutputLine();
        }
    }
}

void QueryCommand() {
    static const Key8 functions[7] = {
        MakeKey8("FREQUENC"), MakeKey8("PERIOD"),   MakeKey8("CMND"), MakeKey8("QUORIN"),
        MakeKey8("BANKS"),    MakeKey8("LANGUAGE"), MakeKey8("ARGS")};
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const bool forced = Output.line.forced_screen;
    // Forced while commands come from the console, so that an answer is seen even on a muted
    // screen. The old flag comes back at the end, and the early return above happens before the
    // change.
    if (InputIsConsole()) Output.line.forced_screen = true;
    int function = QueryCMND;
    ReadChoiceOption(MakeKey8("FUNCTION"), functions, 7, QueryCMND, function);
    if (CommandStatus == 1) {
        switch (function) {
            case QueryFREQUENCY:
                QueryFrequency();
                break;
            case QueryPERIOD:
                ReportSample(Settings.session.first_period, Settings.session.last_period, 0, true);
                break;
            case QueryCMND:
                QueryClass();
                break;
            case QueryQUORIN:
                QueryProduct();
                break;
            case QueryBANKS:
                QueryBanks();
                break;
            case QueryLANGUAGE:
                QueryLanguage();
                break;
            case QueryARGS:
                ShowArgumentLists();
                break;
            default:
                break;
        }
    }
    ExpectEndOfCommand();
    Output.line.forced_screen = forced;
}

}  // namespace quorin
