// GRAPH: the settings of the GRAPH class, and the command that turns its line into a graph
// request for the client: the single form, read and normalised here, or the batch form,
// which passes the line on behind a prefix of output settings.
#include "report/graph_command.h"

#include <array>

#include "kernel/client_port.h"
#include "kernel/command_state.h"
#include "kernel/control_commands.h"
#include "kernel/engine_base.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// Builds the text of a GRAPH request from the command line and hands it to the client. RunGraphOne
// reads the class settings into GraphOptions, takes a copy and lets MULTIPLE choose the path. The
// single path reads the options one by one, appends them to a graph_request in a fixed order, and
// asks the client for an answer at once. The batch path re-spells the remaining tokens behind a
// few output settings and suspends until the client replies. Both paths share the scanner's
// tokenBuffer and CommandStatus, where a value other than 1 means that reading has failed and
// nothing may be sent.
graph_options_type GraphOptions;

// One description of the class serves several kinds of request: ResetGraphOptions passes
// RequestDefaults, and ReadSingleRequest passes RequestClient and takes the values from
// request.text. A setting added here therefore also reaches the text the client gets.
void DefineGraphOptions(settings_request_type& request) {
    // A choice is stored as its position in the word list, counted from 1, and the enums in the
    // header rely on that: TIMES is third and GraphTIMES is 3, NONE is twelfth and
    // GraphPrinterNONE is 12. Reordering a list changes what the stored numbers mean, and the
    // counts passed below must match the list lengths.
    static const Key8 fonts[] = {MakeKey8("COURIER"), MakeKey8("HELVETIC"), MakeKey8("TIMES")};
    static const Key8 printers[] = {
        MakeKey8("POSTSCRI"), MakeKey8("EPS"),      MakeKey8("HP3PLOT"), MakeKey8("HP3PRINT"),
        MakeKey8("HP2PRINT"), MakeKey8("CARTRIDG"), MakeKey8("IBM"),     MakeKey8("HP7475"),
        MakeKey8("HP7550"),   MakeKey8("HP7470"),   MakeKey8("OTHER"),   MakeKey8("NONE")};
    static const Key8 ports[] = {MakeKey8("LPT1"), MakeKey8("LPT2"), MakeKey8("LPT3"),
                                 MakeKey8("COM1"), MakeKey8("COM2")};
    graph_options_type& o = GraphOptions;
    SettingBool(request, MakeKey8("GO"), o.GO, false);
    SettingChoice(request, MakeKey8("FONT"), o.FONT, GraphTIMES, fonts, 3);
    SettingChoice(request, MakeKey8("PR1TYPE"), o.PR1TYPE, GraphPrinterNONE, printers, 12);
    SettingChoice(request, MakeKey8("PR2TYPE"), o.PR2TYPE, GraphPrinterNONE, printers, 12);
    SettingChoice(request, MakeKey8("PR3TYPE"), o.PR3TYPE, GraphPrinterNONE, printers, 12);
    SettingChoice(request, MakeKey8("PR1PORT"), o.PR1PORT, GraphLPT1, ports, 5);
    SettingChoice(request, MakeKey8("PR2PORT"), o.PR2PORT, GraphLPT1, ports, 5);
    SettingChoice(request, MakeKey8("PR3PORT"), o.PR3PORT, GraphLPT1, ports, 5);
    SettingFilename(request, MakeKey8("PANEL"), o.PANEL, DefaultFileName("QUORIN", "GRA", "PANEL"));
    SettingBool(request, MakeKey8("MULTIPLE"), o.MULTIPLE, false);
    SettingBool(request, MakeKey8("DISPLAY"), o.DISPLAY, true);
    SettingBool(request, MakeKey8("PRINT"), o.PRINT, false);
    SettingBool(request, MakeKey8("CAPTURE"), o.CAPTURE, false);
}

void ResetGraphOptions() {
    settings_request_type defaults;
    defaults.kind = RequestDefaults;
    DefineGraphOptions(defaults);
    ChartSettings(defaults);
}

// ---- the request text ---------------------------------------------------------------------

void graph_request::Keyword(std::string_view key) {
    text_ += key;
    text_ += ' ';
}

void graph_request::ClassValues(std::string values) {
    // One closing semicolon is dropped, as the item ends with a blank instead: "1;0;0;5;" becomes
    // "1;0;0;5 ". An empty list still adds its blank.
    if (!values.empty() && values.back() == ';') values.pop_back();
    text_ += values;
    text_ += ' ';
}

// The name goes in as it stands, so a name with blanks must already carry its quotes;
// AddFileOption asks FilenameToString for them.
void graph_request::FileName(std::string_view name) {
    text_ += name;
    text_ += ' ';
}

// When no delimiter is left, the method calls itself once with the double quotes replaced. That
// second call cannot recurse again, because the text then lacks '"', the first delimiter tried.
void graph_request::Quoted(std::string_view text) {
    const char delimiter = TextDelimiter(text);
    if (delimiter == 0) {
        // No byte is left to enclose it: its double quotes become apostrophes.
        std::string plain(text);
        for (char& c : plain)
            if (c == '"') c = '\'';
        Quoted(plain);
        return;
    }
    text_ += delimiter;
    text_ += text;
    text_ += delimiter;
    text_ += ' ';
}

void graph_request::Integer(std::int64_t value) {
    text_ += IntegerToString(value);
    text_ += ' ';
}

// The fixed form is tried first, so 0.5 fills ten columns as "     0.500". A number that does not
// fit that form goes through FormatRealFit, so the keyword before it is still followed by a value.
void graph_request::Real(double value) {
    std::string field;
    bool ok = false;
    FormatRealFixed(10, 3, field, ok, value);
    if (!ok) FormatRealFit(10, 3, field, value);
    text_ += field;
    text_ += ' ';
}

void graph_request::YesNo(bool value) {
    Keyword(value ? "YES" : "NO");
}

char TextDelimiter(std::string_view text) {
    // The table is indexed by byte value. The casts to unsigned char matter where char is signed:
    // a byte above 127 would otherwise give a negative index.
    std::array<bool, 256> held{};
    for (char c : text)
        held[static_cast<unsigned char>(c)] = true;
    for (char c : std::string_view("\"'|/#!~%&+=@$`^*?:"))
        if (!held[static_cast<unsigned char>(c)]) return c;
    // Printable characters first. The reader skips white space before the delimiter, and 0
    // ends the request.
    for (int b = 33; b < 256 + 32; ++b) {
        // The counter runs past 255 and wraps, which puts bytes 33 to 255 ahead of the control
        // characters: b = 257 stands for byte 1.
        const int c = b < 256 ? b : b - 256;
        const bool white = c == 0 || c == ' ' || (c >= 9 && c <= 13);
        if (!white && !held[static_cast<std::size_t>(c)]) return static_cast<char>(c);
    }
    // Reached when no usable byte is free, which includes a text that lacks nothing but white
    // space. Callers must test for 0 before they enclose anything.
    return 0;
}

namespace {

// Runs the settings description of another class in client mode and returns the value list it
// leaves in the request; the single form uses it for SCREEN.
std::string ClassClientValues(std::uint8_t code) {
    settings_request_type request;
    request.kind = RequestClient;
    CommandSettings(code, request);
    return request.text;
}

std::string TextOf(text_type text) {
    return text == nullptr ? std::string() : TextToString(text);
}

// The keyword is appended after the read has succeeded and given a name, so a missing or failed
// option leaves no keyword without a value in the request.
void AddFileOption(graph_request& r, const char* key, std::string_view extension, bool quote) {
    filename name;
    ReadFilenameOption(MakeKey8(key), name, MakeKey8(extension), false);
    if (CommandStatus != 1 || name.name.empty()) return;
    r.Keyword(key);
    r.FileName(FilenameToString(name, quote));
}

void AddTextOption(graph_request& r, const char* key) {
    text_type text = nullptr;
    ReadTextOption(MakeKey8(key), text);
    if (CommandStatus != 1 || text == nullptr) return;
    r.Keyword(key);
    r.Quoted(TextOf(text));
}

// A yes/no option sent as 1 when on; false when off.
bool AddSwitchOption(graph_request& r, const char* key) {
    bool on = false;
    ReadYesNoOption(MakeKey8(key), on, false);
    // False covers a failed read as well as a switch that is off. A caller that must tell them
    // apart has to look at CommandStatus.
    if (CommandStatus != 1 || !on) return false;
    r.Keyword(key);
    r.Integer(1);
    return true;
}

// A real option sent when given; false when not given.
bool AddRealOption(graph_request& r, const char* key, double minimum, double maximum) {
    // The marker works because it lies below the minimum the callers pass, 0.0 or 0.01, so no
    // accepted value can equal it. A caller that allows -1 would need another marker.
    constexpr double NotGiven = -1.0;
    double value = NotGiven;
    ReadRealOption(MakeKey8(key), value, NotGiven, minimum, maximum);
    if (CommandStatus != 1 || value == NotGiven) return false;
    r.Keyword(key);
    r.Real(value);
    return true;
}

void AddOutputOptions(graph_request& r) {
    static const Key8 destinations[] = {MakeKey8("SCREEN"), MakeKey8("PRINTER"), MakeKey8("FILE")};
    constexpr int ToFile = 3;
    int destination = 1;
    ReadChoiceOption(MakeKey8("OUTPDEST"), destinations, 3, 1, destination);
    if (CommandStatus != 1) return;
    r.Keyword("OUTPDEST");
    // The choice counts from 1 but the request counts from 0: SCREEN goes out as 0 and FILE, the
    // third word, as 2. The destination is sent even when it was not given, whereas PRINTNO is
    // left out when it is 0.
    r.Integer(destination - 1);
    std::int32_t printer = 0;
    ReadIntegerOption(MakeKey8("PRINTNO"), printer, 0, 1, 3);
    if (CommandStatus != 1) return;
    if (printer != 0) {
        r.Keyword("PRINTNO");
        r.Integer(printer);
    }
    if (destination == ToFile) AddFileOption(r, "OUTPFILE", "", false);
}

// EnsureToken comes first so that the test sees the next token of the line. A failed read counts
// as an end, which keeps callers from reading on.
bool NoMoreTokens() {
    EnsureToken();
    return tokenBuffer.kind == TokEndCommand || tokenBuffer.kind == TokEndLine ||
           tokenBuffer.kind == TokReadFailed;
}

void AddElements(graph_request& r) {
    // A graph without elements is accepted: the request then ends with the options before them.
    if (NoMoreTokens()) return;
    for (int count = 1;; ++count) {
        expr_node_type* code = nullptr;
        text_type ignored = nullptr;
        std::string source;
        {
            // The recorder lives just as long as the read of the expression, so the words of
            // CAPTION and TYPE stay out of the source. The client gets this source text; the
            // parsed expression merely shows that one was read.
            ExpressionTextRecorder recorder;
            ReadExpressionOption(MakeKey8("ELEMENT"), code, ignored, 0, 0);
            source = recorder.Text();
        }
        if (CommandStatus != 1 || code == nullptr) return;
        text_type caption = nullptr;
        ReadTextOption(MakeKey8("CAPTION"), caption);
        std::int32_t type = 0;
        ReadIntegerOption(MakeKey8("TYPE"), type, 0, 1, 20);
        if (CommandStatus != 1) return;
        // Nothing of an element is appended until its expression, caption and type have been read,
        // so a failure among them leaves no partial element.
        r.Keyword("ELEMENT");
        r.Quoted(source);
        if (caption != nullptr) {
            r.Keyword("CAPTION");
            r.Quoted(TextOf(caption));
        }
        if (type != 0) {
            r.Keyword("TYPE");
            r.Integer(type);
        }
        // A result of 0 means that the list goes on, and the loop reads the next element.
        // Otherwise MORESERS can still announce one more.
        if (MoreItems(MakeKey8("LIST"), count, MaxGraphElements) == 0) continue;
        if (CommandStatus != 1) return;
        bool another = false;
        ReadYesNoOption(MakeKey8("MORESERS"), another, false);
        if (CommandStatus != 1 || !another) return;
        // MORESERS extends the list by itself and needs its own limit: after the twelfth element,
        // a yes ends in TOOMANY.
        if (count >= MaxGraphElements) {
            ReportCommandError("TOOMANY");
            return;
        }
    }
}

// The single form: false when the command failed while it was read.
bool ReadSingleRequest(const graph_options_type& settings, graph_request& r) {
    // Steps are not tested one by one. The helpers append nothing once CommandStatus differs from
    // 1, and the test after AddElements decides.
    r.Keyword("SCREEN");
    r.ClassValues(ClassClientValues(ClassSCREEN));
    r.Keyword("GRAPH");
    settings_request_type own;
    own.kind = RequestClient;
    // These values come from the global GraphOptions, not from the settings parameter, so this
    // must run while the options of the current command are still in force.
    DefineGraphOptions(own);
    r.ClassValues(own.text);
    // The renderer takes a quoted graph file name whole, blanks and all.
    AddFileOption(r, "USING", "GRA", true);
    for (const char* key : {"TITLE", "SUBTITLE", "FOOTNOTE", "XAXIS", "YAXIS", "YRAXIS"})
        AddTextOption(r, key);
    // A dependent option is read after the option it belongs to was given: PLOTFILE after PLOT,
    // LANDSCAP after ROTATE, the other viewport numbers after VIEWPORT, BY after SIZE.
    if (AddSwitchOption(r, "PLOT")) AddFileOption(r, "PLOTFILE", "PLT", false);
    if (AddSwitchOption(r, "ROTATE")) AddSwitchOption(r, "LANDSCAP");
    if (AddRealOption(r, "VIEWPORT", 0.0, 1.0)) {
        for (const char* key : {"Y1", "X2", "Y2"})
            AddRealOption(r, key, 0.0, 1.0);
    }
    if (AddRealOption(r, "SIZE", 0.01, 100.0)) AddRealOption(r, "BY", 0.01, 100.0);
    if (settings.GO) AddOutputOptions(r);
    AddElements(r);
    if (CommandStatus != 1) return false;
    ExpectEndOfCommand();
    // Leftover text on the line can fail the command even now, so the status is tested again
    // before the request counts as complete.
    return CommandStatus == 1;
}

void SendSingleRequest(const graph_options_type& settings) {
    graph_request r;
    if (!ReadSingleRequest(settings, r)) return;
    text_lease request(StringToText(r.Text()));
    DetachText(request.get());
    std::string answer;
    if (!AskClientPort(request.get(), answer, GraphSingleMode)) {
        ReportCommandError("NOCLIENT");
        return;
    }
    // An empty answer, or one that starts with a semicolon, means success. Any other answer is the
    // text of an error, shown below.
    if (answer.empty() || answer.front() == ';') return;
    // The client's error is not raised through ReportCommandError, so the failed status and the
    // error mark of the line are set by hand, ahead of the output.
    CommandStatus = 0;
    Output.line.error_line = true;
    OutputString(" ** ");
    OutputText(4, StringToText(answer));
}

// Tokens the batch form parts by a blank when two of them meet.
bool StandsApart(std::uint8_t kind) {
    return KindIn(KindSet({TokInteger, TokReal, TokDate, TokWord, TokQualified, TokNameNumber,
                           TokFilename, TokQuoted}),
                  kind);
}

// After these words SendBatchRequest reads the next token in filename mode.
bool IsFileWord(const token_type& token) {
    return token.kind == TokWord &&
           (token.word == MakeName16("USING") || token.word == MakeName16("SAVEFILE"));
}

void SendBatchRequest(const graph_options_type& settings) {
    graph_request r;
    r.Keyword("SCROLL");
    r.YesNo(Output.settings.SCROLL == ScrollFull);
    r.Keyword("HOLD");
    r.Integer(Output.settings.HOLD);
    r.Keyword("DISPLAY");
    r.YesNo(settings.DISPLAY);
    r.Keyword("PRINT");
    r.YesNo(settings.PRINT);
    r.Keyword("CAPTURE");
    r.YesNo(settings.CAPTURE);
    // TokNone is not a kind that stands apart, so the first token gets no extra blank; the prefix
    // already ends with one.
    std::uint8_t previous = TokNone;
    bool file_next = false;
    for (;;) {
        // The buffer may still hold a token left by the option parser. It is used first, and a new
        // one is read when the buffer is empty.
        if (tokenBuffer.kind == TokNone) {
            // Filename mode covers a single token. Left on, it would change how the rest of the
            // line is scanned.
            if (file_next) SetFilenameMode(true);
            NextToken();
            if (file_next) SetFilenameMode(false);
        }
        if (CommandStatus != 1) return;
        const token_type& token = tokenBuffer;
        if (token.kind == TokEndCommand || token.kind == TokEndLine || token.kind == TokReadFailed)
            break;
        // Blanks are rebuilt, not copied: two words or numbers in a row get one between them,
        // while a word next to an operator gets none.
        if (StandsApart(previous) && StandsApart(token.kind)) r.Raw(" ");
        if (token.kind == TokQuoted) {
            // The token holds the text without its delimiters, so a pair is chosen anew. Raw is
            // used because Quoted would add a closing blank.
            std::string quoted = TextOf(token.quoted);
            const char delimiter = TextDelimiter(quoted);
            r.Raw(std::string(1, delimiter == 0 ? '"' : delimiter) + quoted +
                  std::string(1, delimiter == 0 ? '"' : delimiter));
        } else if (token.kind == TokFilename) {
            r.Raw(TextOf(token.quoted));
        } else {
            r.Raw(TokenTextAsTyped());
        }
        // The token is a reference to tokenBuffer, so its kind and word must be used before the
        // buffer is marked empty below. Without that mark the loop would meet the same token
        // again.
        file_next = IsFileWord(token);
        previous = token.kind == TokLParen || token.kind == TokLBracket ? std::uint8_t{TokNone}
                                                                        : token.kind;
        tokenBuffer.kind = TokNone;
    }
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    if (!ClientOverLink()) {
        // A console has no client to hand the batch to: whoever runs it sees the request.
        OutputLine(r.Text());
        return;
    }
    // The client draws the page and answers with a RESUME: what ran GRAPH waits for it, and a
    // page it could not draw comes back as this procedure's error.
    SuspendForClient(GraphBatchMode, StringToText(r.Text()));
}

// While GRAPH is read, '^' is a character of its texts, not the scanner's escape.
class caret_as_text {
  public:
    // The earlier state is remembered so that the destructor makes '^' special again just when it
    // was special before.
    caret_as_text() : was_special_(Scanner.special.test('^')) { Scanner.special.reset('^'); }
    ~caret_as_text() {
        if (was_special_) Scanner.special.set('^');
    }
    caret_as_text(const caret_as_text&) = delete;
    caret_as_text& operator=(const caret_as_text&) = delete;

  private:
    bool was_special_;
};

}  // namespace

void RunGraphOne() {
    // The guards last until the function returns, on the early return too. The options of this
    // command therefore apply to it alone, and '^' stays plain text while the options and the rest
    // of the line are read.
    const scoped_restore<graph_options_type> restore(GraphOptions);
    caret_as_text caret;
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const graph_options_type settings = GraphOptions;
    if (settings.MULTIPLE)
        SendBatchRequest(settings);
    else
        SendSingleRequest(settings);
}

}  // namespace quorin
