/*
 * Turns the text of a batch request into settings on a graph or page and into an output record. A
 * cursor over the text hands out words, texts and numbers. Each reader takes a word, looks up its
 * number, lets that clause consume its own arguments and then takes the next word. The graph file
 * is loaded through the caller's callback before the clauses of its graph are applied, so that the
 * request overrides the file. A failed read sticks to the cursor and makes later words read as the
 * end, so the readers test each number or text before going on.
 */
#include "graph/renderer/file/gra_batch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "graph/renderer/file/gra_markup.h"

namespace quorin::graph {
namespace {

// All of these are skipped ahead of a word, text or number, but only the blank ends a word: a tab
// inside a run of characters stays part of it.
constexpr std::string_view kWhite = " \t\n\r\v\f";
constexpr std::size_t kWordMost = 19;
constexpr std::size_t kNameMost = 254;

// The values are places in kBatchKeywords and must move with that table. The order matters too:
// the single-graph reader tests the range kTitle to kOutpFile, and the page reader tests kLetterA
// to kLetterD. Gaps in the numbering are table words without a name here.
enum Word : int {
    kScreen = 0,
    kGraph = 1,
    kUsing = 2,
    kTitle = 3,
    kSubtitle = 4,
    kFootnote = 5,
    kXAxis = 6,
    kYAxis = 7,
    kYRAxis = 8,
    kRotate = 11,
    kSize = 17,
    kBy = 18,
    kOutpDest = 19,
    kOutpFile = 21,
    kElement = 22,
    kCaption = 23,
    kType = 24,
    kLess = 25,
    kMore = 26,
    kScroll = 27,
    kHold = 28,
    kDisplay = 29,
    kPrint = 30,
    kCapture = 31,
    kSaveFile = 32,
    kHeader = 33,
    kFooter = 34,
    kHorizontal = 35,
    kVertical = 36,
    kLeft = 37,
    kRight = 38,
    kMiddle = 39,
    kHalf = 40,
    kThird = 41,
    kWhole = 42,
    kTop = 43,
    kBottom = 44,
    kWindow = 45,
    kFrequency = 46,
    kPeriod = 47,
    kBox = 48,
    kYes = 49,
    kNo = 50,
    kLetterA = 51,
    kLetterD = 58,
    kSubheader = 59,
    kFontSize = 60,
    kFont = 61,
    kSizeMult = 62,
    kOrientation = 63,
    kLandscape = 64,
    kPortrait = 65,
    kBold = 66,
    kItalic = 67,
    kUnderline = 68,
};

constexpr std::size_t kHeadingMost = 401;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Compares whole words without regard to case, so "title" finds TITLE but "TIT" is unknown. Only
// the request's letters are raised, so the table itself must be in capitals. The loop bound is
// also the unknown number, which must therefore equal the table's length.
int LookUp(std::string_view word) {
    for (int n = 0; n < kBatchUnknownWord; ++n) {
        const std::string_view k = kBatchKeywords[n];
        if (k.size() == word.size() &&
            std::equal(k.begin(), k.end(), word.begin(), [](char a, char b) {
                // The cast keeps characters above 127 from reaching toupper as negative values,
                // for which its behavior is undefined.
                return a == std::toupper(static_cast<unsigned char>(b));
            }))
            return n;
    }
    return kBatchUnknownWord;
}

// Sets a title text, converted as old graph texts are, and shows its element.
void SetTitle(GraSpec& spec, int word, const std::string& text) {
    const std::string converted = ConvertMarkup(text);
    auto title = [&](TitleSpec& t) {
        t.Text = GraString(std::string_view(converted));
        t.Shown.First.On = 1;
    };
    auto axis = [&](AxisLevel& a) {
        a.Title.Title.Set(GraString(std::string_view(converted)));
        a.Title.Shown.First.On = 1;
    };
    switch (word) {
        case kTitle:
            title(spec.Titles.Main);
            break;
        case kSubtitle:
            title(spec.Titles.Subtitle);
            break;
        case kFootnote:
            title(spec.Titles.Footnote);
            break;
        case kXAxis:
            axis(spec.Axes.XBottom);
            break;
        case kYAxis:
            axis(spec.Axes.YLeft);
            break;
        // Stands for kYRAxis; callers pass only the six title and axis words.
        default:
            axis(spec.Axes.YRight);
            break;
    }
}

// The ELEMENT items; `word` is the one that ended them afterwards.
int ReadElements(GraSpec& spec, BatchStream& in, int& word) {
    // The request's series replace those of the graph file. The groups themselves stay, so that
    // AddBatchPlot can fill them again in order with the look the file gave them.
    for (auto& group : spec.DataArea.Groups)
        group->ErasePlots(0, static_cast<int>(group->Plots.size()));
    while (word == kElement) {
        const std::optional<std::string> expression = in.Text();
        if (!expression) return -3;
        // Starts empty for each element, so a caption never carries over to the next one; of
        // several captions the last counts.
        std::string caption;
        while (true) {
            word = in.Word();
            if (word == kCaption) {
                const std::optional<std::string> c = in.Text();
                if (!c) return -4;
                caption = *c;
            } else if (word == kType) {
                // The value after TYPE is consumed and dropped, so that it isn't taken for the
                // next clause.
                in.Word();
            } else {
                break;
            }
        }
        // The plot is added only once a word other than CAPTION or TYPE has turned up, since
        // either may follow the expression. A missing caption text thus leaves out its own element
        // but keeps the earlier ones.
        AddBatchPlot(spec, *expression, caption);
    }
    return 0;
}

}  // namespace

void BatchStream::SkipWhite() {
    while (at_ < text_.size() && kWhite.find(text_[at_]) != std::string_view::npos)
        ++at_;
}

// The word kept for LastWord is cleared first, so it is empty when the end or a failed stream is
// reported.
int BatchStream::Word() {
    word_.clear();
    if (failed_) return kBatchEnd;
    SkipWhite();
    if (AtEnd()) return kBatchEnd;
    word_ = ToBlank(kWordMost);
    if (!AtEnd() && Peek() == ' ') ++at_;
    return LookUp(word_);
}

// The first character that isn't white is the delimiter, whatever it is: 'Sales' and /Sales/ both
// give Sales. A text without its closing delimiter runs to the end of the request or to `most`
// characters and is still accepted. Only when nothing is left to serve as a delimiter does the
// stream fail.
std::optional<std::string> BatchStream::Text(std::size_t most) {
    if (failed_) return std::nullopt;
    SkipWhite();
    if (AtEnd()) {
        failed_ = true;
        return std::nullopt;
    }
    const char delimiter = text_[at_++];
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != delimiter && at_ - start < most)
        ++at_;
    std::string text(text_.substr(start, at_ - start));
    if (!AtEnd() && Peek() == delimiter) ++at_;
    return text;
}

// Finds the longest run that forms a number and moves the cursor past it. Without `real` it stops
// at a point, so "12.5" gives 12 and leaves ".5" to be read next. The view returned always holds
// at least one digit.
std::optional<std::string_view> BatchStream::NumberText(bool real) {
    if (failed_) return std::nullopt;
    SkipWhite();
    std::size_t end = at_;
    if (end < text_.size() && (text_[end] == '+' || text_[end] == '-')) ++end;
    const std::size_t digits = end;
    while (end < text_.size() && IsDigit(text_[end]))
        ++end;
    // Counts the digits on both sides of the point, so ".5" and "5." are numbers while a sign or a
    // point alone is not.
    std::size_t mantissa = end - digits;
    if (real && end < text_.size() && text_[end] == '.') {
        const std::size_t point = ++end;
        while (end < text_.size() && IsDigit(text_[end]))
            ++end;
        mantissa += end - point;
    }
    if (mantissa == 0) {
        failed_ = true;
        return std::nullopt;
    }
    if (real && end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
        const std::size_t exponent = e;
        while (e < text_.size() && IsDigit(text_[e]))
            ++e;
        // An exponent belongs to the number only when it has digits: "1.5e" gives 1.5 and leaves
        // the "e" unread.
        if (e > exponent) end = e;
    }
    const std::string_view number = text_.substr(at_, end - at_);
    at_ = end;
    return number;
}

std::optional<std::int32_t> BatchStream::Integer32() {
    const std::optional<std::string_view> t = NumberText(false);
    if (!t) return std::nullopt;
    std::string_view digits = *t;
    // from_chars takes a minus sign but no plus, so the plus is removed. Looking at the first
    // character is valid because NumberText never returns an empty view.
    if (digits.front() == '+') digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A value too large for 32 bits ends here as well and fails the stream, instead of wrapping.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        failed_ = true;
        return std::nullopt;
    }
    return value;
}

std::optional<std::int16_t> BatchStream::Integer16() {
    const std::optional<std::int32_t> v = Integer32();
    if (!v) return std::nullopt;
    // Checked before the narrowing: 40000 fits 32 bits but not 16, and fails the stream like a
    // number that can't be read.
    if (*v < std::numeric_limits<std::int16_t>::min() ||
        *v > std::numeric_limits<std::int16_t>::max()) {
        failed_ = true;
        return std::nullopt;
    }
    return static_cast<std::int16_t>(*v);
}

std::optional<double> BatchStream::Real() {
    const std::optional<std::string_view> t = NumberText(true);
    if (!t) return std::nullopt;
    std::string_view digits = *t;
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Catches values outside the range of a double, such as 1e999, which NumberText accepts by
    // form alone.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        failed_ = true;
        return std::nullopt;
    }
    return value;
}

// Stops in front of `stop` without consuming it, so callers step over a closing quote themselves
// and can tell whether there was one.
std::string BatchStream::Until(char stop, std::size_t most) {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != stop && at_ - start < most)
        ++at_;
    return std::string(text_.substr(start, at_ - start));
}

// The character that ends the run is left in place, and at a blank the result is empty, so callers
// skip white first where a value must follow. With the default `stop` only the blank ends the run.
std::string BatchStream::ToBlank(std::size_t most, char stop) {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != stop && at_ - start < most)
        ++at_;
    return std::string(text_.substr(start, at_ - start));
}

// With no further ";" the cursor goes to the end of the text, so skipping more fields than there
// are does no harm.
void BatchStream::SkipField() {
    const std::size_t end = text_.find(';', at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
}

std::string BatchStream::Field(std::size_t most) {
    std::size_t end = text_.find(';', at_);
    if (end == std::string_view::npos) end = text_.size();
    // Only the kept text is cut to `most`; the cursor still passes the whole field, so the next
    // read starts after its ";".
    std::string field(text_.substr(at_, std::min(end - at_, most)));
    at_ = std::min(end + 1, text_.size());
    return field;
}

std::vector<std::string> SplitBatchPath(std::string_view list) {
    std::vector<std::string> folders;
    while (true) {
        const std::size_t end = list.find(';');
        // Without a ";" the count is npos, which takes the rest of the list as the last folder.
        // "a;;b" gives a and b.
        const std::string_view folder = list.substr(0, end);
        if (!folder.empty()) folders.emplace_back(folder);
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    if (folders.empty()) folders.emplace_back(".");
    return folders;
}

std::string FindBatchGraphFile(const std::vector<std::string>& folders, const std::string& name) {
    namespace fs = std::filesystem;
    fs::path file(name);
    if (!file.has_extension()) file += ".gra";
    // The error-code forms of the file tests are used so that a folder that can't be reached
    // counts as not holding the file, instead of throwing.
    std::error_code error;
    // An absolute name is tried as it stands, and the folders play no part.
    if (file.is_absolute()) return fs::is_regular_file(file, error) ? file.string() : "";
    for (const std::string& folder : folders) {
        const fs::path full = fs::path(folder.empty() ? "." : folder) / file;
        if (fs::is_regular_file(full, error)) return full.string();
    }
    return "";
}

void AddBatchPlot(GraSpec& spec, const std::string& expression, const std::string& caption) {
    DataAreaSpec& area = spec.DataArea;
    GroupDefinitionTable& table = spec.GroupDefinitions;
    GroupSpec* target = nullptr;
    for (auto& group : area.Groups) {
        if (HasRoomForPlot(table, *group)) {
            target = group.get();
            break;
        }
    }
    if (target == nullptr) {
        // Searches from the back, so the new plot joins the last group of this definition, after
        // the plots already drawn.
        for (auto it = area.Groups.rbegin(); it != area.Groups.rend(); ++it) {
            if ((*it)->Definition.View() == "default") {
                target = it->get();
                break;
            }
        }
        if (target == nullptr) {
            target = &area.InsertNewGroup(static_cast<int>(area.Groups.size()));
            target->Definition = "default";
        }
        // The definition gets one more plot style to match the plot added below. Definitions are
        // looked up by name, so other groups using "default" share the larger one.
        table.Lookup("default").AddPlotStyle();
    }
    PlotSpec& plot = target->InsertNewPlot(static_cast<int>(target->Plots.size()));
    plot.Expression = GraString(std::string_view(expression));
    plot.Caption = GraString(std::string_view(caption));
}

// The parts come in a fixed order: SCREEN, GRAPH and USING, each optional, then titles and output
// clauses in whatever order, then the elements, which must be last. The graph file is read between
// the names and the clauses.
int ReadBatchRequest(GraSpec& spec, std::string_view request, const BatchGraphFileReader& files,
                     GraBatchOutput& out) {
    out = GraBatchOutput{};
    std::string graph = "QUORIN.GRA";
    BatchStream in(request);
    int word = in.Word();
    if (word == kScreen) {
        in.SkipField();
        in.SkipField();
        const std::string third = in.Field(2);
        const std::optional<std::int16_t> hold = in.Integer16();
        if (!hold) return -1;
        // The hold time counts only when the third field begins with "2" or a higher character;
        // otherwise it is -1. "SCREEN a;b;2;30" holds for 30, while "SCREEN a;b;1;30" gives -1,
        // though its number must still be readable.
        out.HoldSeconds = !third.empty() && static_cast<unsigned char>(third[0]) >= '2'
                              ? *hold
                              : std::int16_t{-1};
        word = in.Word();
    }
    if (word == kGraph) {
        in.SkipWhite();
        for (int i = 0; i < 8; ++i)
            in.SkipField();
        // The engine follows the name with more values after a ";": they are no part of it.
        graph = in.ToBlank(kNameMost, ';');
        // Drops what is left up to the next blank. From "sales;3;4" the name is sales, and without
        // this step ";3;4" would be taken for the next word.
        in.ToBlank(std::numeric_limits<std::size_t>::max());
        word = in.Word();
    }
    // A name given here replaces the one from GRAPH, or the default when there was none.
    if (word == kUsing) {
        in.SkipWhite();
        if (!in.AtEnd() && (in.Peek() == '\'' || in.Peek() == '"')) {
            const char quote = in.Peek();
            in.Advance();
            graph = in.Until(quote, kNameMost);
            if (!in.AtEnd() && in.Peek() == quote) in.Advance();
        } else {
            graph = in.ToBlank(kNameMost);
        }
        word = in.Word();
    }
    // Until the file is read no clause has touched the spec, and a failure is handed back with the
    // callback's own number.
    if (const int read = files(spec, graph); read != 0) return read;

    // Records that OUTPDEST was given, even with a value that asks for neither printer nor file,
    // because it then overrules the graph file's own save setting.
    bool destination = false;
    // The range also takes in words without a case below, such as VIEWPORT and PRINTNO; the
    // default branch passes over one argument for each.
    while (word >= kTitle && word <= kOutpFile) {
        switch (word) {
            case kTitle:
            case kSubtitle:
            case kFootnote:
            case kXAxis:
            case kYAxis:
            case kYRAxis: {
                const std::optional<std::string> text = in.Text();
                if (!text) return -2;
                SetTitle(spec, word, *text);
                break;
            }
            case kRotate: {
                const std::optional<std::int32_t> v = in.Integer32();
                if (!v) return -1;
                if (*v != 0) out.Orientation = 2;
                break;
            }
            case kSize:
            case kBy: {
                // A size that is no number is refused rather than ending the request unread.
                const std::optional<double> v = in.Real();
                if (!v) return -1;
                (word == kSize ? out.Width : out.Height) = static_cast<float>(*v);
                break;
            }
            case kOutpDest: {
                const std::optional<std::int16_t> d = in.Integer16();
                if (!d) return -1;
                // 1 prints, 2 writes a file, and other numbers switch both off. A later OUTPDEST
                // replaces an earlier one.
                out.Print = *d == 1 ? 1 : 0;
                out.ToFile = *d == 2 ? 1 : 0;
                destination = true;
                break;
            }
            case kOutpFile:
                in.SkipWhite();
                out.OutputFile = in.ToBlank(kNameMost);
                break;
            default:
                in.Word();
                break;
        }
        word = in.Word();
    }
    if (word == kElement)
        if (const int r = ReadElements(spec, in, word); r != 0) return r;
    // Words that are unknown or out of order stop the loop above and are refused here. Failed
    // texts and numbers have already returned, so the end at this point is the true end of the
    // request.
    if (word != kBatchEnd) return -1;
    if (!destination && spec.SaveToFile != 0) out.ToFile = 1;
    // A file destination needs a name: the request's own comes first, then the one saved in the
    // graph file. When both are empty the file output is switched off.
    if (out.ToFile != 0 && out.OutputFile.empty()) {
        out.OutputFile = std::string(spec.SaveFileName.View().substr(0, kNameMost));
        if (out.OutputFile.empty()) out.ToFile = 0;
    }
    return 0;
}

namespace {

// The frequency letters A S Q B M T W D, in keyword order, as frequency codes.
constexpr std::int32_t kLetterCodes[] = {100, 600, 200, 700, 300, 800, 402, 462};

// The leading decimal digits of a part of a date word; 0 when there are none.
int LeadingNumber(std::string_view part) {
    int n = 0;
    for (const char c : part) {
        if (!IsDigit(c)) break;
        n = n * 10 + (c - '0');
    }
    return n;
}

// substr throws when its start lies beyond the end, so a word too short for a part gives an empty
// view, which LeadingNumber turns into 0.
std::string_view Part(std::string_view word, std::size_t at, std::size_t count) {
    return at < word.size() ? word.substr(at, count) : std::string_view();
}

// A PERIOD word: the year from the first four characters; the month from the sixth alone when
// the seventh is ":", else from the sixth and seventh; the day after it.
GraDate PeriodDate(std::string_view word) {
    // "2024-03-15" and "2024-3:15" both give 15 March 2024. The separators aren't checked, and
    // missing parts become 0; the caller tests whether the date is valid.
    GraDate d;
    d.Year = LeadingNumber(Part(word, 0, 4));
    if (word.size() > 6 && word[6] == ':') {
        d.Month = LeadingNumber(Part(word, 5, 1));
        d.Day = LeadingNumber(Part(word, 7, 2));
    } else {
        d.Month = LeadingNumber(Part(word, 5, 2));
        d.Day = LeadingNumber(Part(word, 8, 2));
    }
    return d;
}

// The placement code of HORIZONTAL or VERTICAL; -1 for a wrong first word. A second word
// that makes no placement leaves `code` as it was.
int Placement(BatchStream& in, int first_side, int second_side, int code) {
    // The codes are 0 for the whole, 1 and 2 for the first and second half, and 3, 4 and 5 for the
    // first, middle and last third. LEFT THIRD is 3 and BOTTOM HALF is 2. WHOLE takes no second
    // word.
    const int first = in.Word();
    if (first == kWhole) return 0;
    if (first != first_side && first != second_side && first != kMiddle) return -1;
    const int second = in.Word();
    if (first == first_side) return second == kHalf ? 1 : second == kThird ? 3 : code;
    if (first == second_side) return second == kHalf ? 2 : second == kThird ? 5 : code;
    return second == kThird ? 4 : code;
}

// The USING name: up to the next blank, or a name in double quotes that may hold blanks.
std::string PageGraphName(BatchStream& in) {
    in.SkipWhite();
    // Reads as far as the first blank, which may lie inside the quotes. For "my sales" in double
    // quotes this yields the quote and my; the steps below remove the quote, put the blank back
    // and add sales.
    std::string name = in.ToBlank(kNameMost);
    const std::size_t quote = name.find('"');
    if (quote == std::string::npos) return name;
    name.erase(0, quote + 1);
    // The closing quote is already in the piece when the name holds no blank; what follows it is
    // dropped.
    if (const std::size_t end = name.find('"'); end != std::string::npos) {
        name.resize(end);
        return name;
    }
    if (!in.AtEnd() && in.Peek() == ' ') in.Advance();
    name += ' ';
    name += in.Until('"', kNameMost);
    if (!in.AtEnd()) in.Advance();
    return name;
}

}  // namespace

int ReadBatchPageRequest(GraPageSpec& page, std::string_view request,
                         const BatchGraphFileReader& files, const std::string& default_font,
                         GraBatchOutput& out) {
    // The defaults go in before the first word is read, so FONT and FONTSIZE clauses can replace
    // them for their own heading.
    page.Text.FontName.Set(GraString(default_font));
    page.Text.Size.Set(20.0f);
    for (GraPageHeading* h : {&page.Header, &page.Subheader, &page.Footer})
        h->Style.FontName.Set(GraString(default_font));
    out = GraBatchOutput{};
    // Set apart from the record's reset, so a page without hold or orientation clauses reports 0
    // for both.
    out.HoldSeconds = 0;
    out.Orientation = 0;
    // The heading that font, size and style clauses apply to: the one named last. Until a heading
    // has been read it is null, and such a clause is refused with a result of its own.
    GraPageHeading* current = nullptr;
    bool scrolling = false;
    BatchStream in(request);

    int word = in.Word();
    while (word != kUsing) {
        switch (word) {
            case kBatchEnd:
                // A request that ends before USING is complete and adds no graph.
                return 0;
            case kScreen:
            case kLess:
            case kMore:
                break;
            case kSize:
            case kBy: {
                const std::optional<double> v = in.Real();
                if (!v) return kPageBadWord;
                (word == kSize ? out.Width : out.Height) = static_cast<float>(*v);
                break;
            }
            case kScroll: {
                const int answer = in.Word();
                // YES lets a later HOLD take effect, and NO sets the hold to -1. Other answers
                // change nothing.
                if (answer == kYes) scrolling = true;
                if (answer == kNo) out.HoldSeconds = -1;
                break;
            }
            case kHold: {
                const std::optional<std::int16_t> v = in.Integer16();
                if (!v) return kPageBadWord;
                // The number is always read, to keep the cursor in step, but is kept only after
                // SCROLL YES: "HOLD 5 SCROLL YES" leaves the hold at 0.
                if (scrolling) out.HoldSeconds = *v;
                break;
            }
            case kDisplay:
            case kPrint:
            case kCapture: {
                // YES switches the output on; every other word switches it off.
                const std::int16_t yes = in.Word() == kYes ? 1 : 0;
                (word == kDisplay ? out.Display : word == kPrint ? out.Print : out.ToFile) = yes;
                break;
            }
            case kSaveFile:
                in.SkipWhite();
                out.OutputFile = in.ToBlank(kNameMost);
                break;
            case kHeader:
            case kSubheader:
            case kFooter: {
                const std::optional<std::string> text = in.Text(kHeadingMost);
                if (!text) return -2;
                current = word == kHeader      ? &page.Header
                          : word == kSubheader ? &page.Subheader
                                               : &page.Footer;
                current->Text = GraString(*text);
                break;
            }
            case kFontSize: {
                if (current == nullptr) return kPageFontSizeFirst;
                const std::optional<double> v = in.Real();
                if (!v) return kPageBadWord;
                current->Style.Size.Set(static_cast<float>(*v));
                break;
            }
            case kFont: {
                if (current == nullptr) return kPageFontFirst;
                const std::optional<std::string> text = in.Text();
                if (!text) return -2;
                current->Style.FontName.Set(GraString(*text));
                break;
            }
            case kBold:
            case kItalic:
            case kUnderline: {
                if (current == nullptr) return kPageStyleFirst;
                const std::int32_t on = in.Word() == kYes ? 1 : 0;
                TextStyle& style = current->Style;
                (word == kBold     ? style.Bold
                 : word == kItalic ? style.Italic
                                   : style.Underline)
                    .Set(on);
                break;
            }
            case kOrientation: {
                const int which = in.Word();
                if (which == kLandscape)
                    out.Orientation = 1;
                else if (which == kPortrait)
                    out.Orientation = 2;
                else
                    return kPageBadWord;
                break;
            }
            default:
                return kPageBadWord;
        }
        word = in.Word();
    }

    // The first loop ends only at USING, so the first pass below either sets this pointer or
    // returns, and the other clauses can rely on it.
    GraPageGraph* graph = nullptr;
    while (word != kBatchEnd) {
        switch (word) {
            case kUsing: {
                const std::string name = PageGraphName(in);
                auto made = std::make_unique<GraPageGraph>();
                const int read = files(made->Spec, name);
                // A file that is not there adds no graph; one that fails to read stays.
                if (read == 4) return kPageNoGraph;
                // The page takes ownership before the result is tested. Each graph is allocated on
                // its own, so the pointer refers to the graph and not to a slot in the list.
                page.Graphs.push_back(std::move(made));
                graph = page.Graphs.back().get();
                if (read != 0) return kPageNoGraph;
                break;
            }
            case kTitle:
            case kSubtitle:
            case kFootnote:
            case kXAxis:
            case kYAxis:
            case kYRAxis: {
                const std::optional<std::string> text = in.Text();
                if (!text) return -2;
                SetTitle(graph->Spec, word, *text);
                break;
            }
            case kElement:
                if (const int r = ReadElements(graph->Spec, in, word); r != 0) return r;
                // The word that ended the items is the next clause.
                continue;
            case kHorizontal:
            case kVertical: {
                // Bound to the graph's present code, which Placement gives back when the second
                // word makes no placement, so the earlier choice stands.
                int& code = word == kHorizontal ? graph->Horizontal : graph->Vertical;
                const int placed = word == kHorizontal ? Placement(in, kLeft, kRight, code)
                                                       : Placement(in, kTop, kBottom, code);
                if (placed < 0) return kPageBadOption;
                code = placed;
                break;
            }
            case kWindow: {
                double v[4];
                for (double& x : v) {
                    const std::optional<double> r = in.Real();
                    if (!r) return kPageBadWord;
                    x = *r;
                }
                // The numbers come as left, top, right, bottom, in fractions of 1. This test and
                // the order test together hold all four within 0 to 1. "0 0 0.5 1" is the left
                // half. Nothing is stored until both pass, so a refused window leaves the earlier
                // one intact.
                if (v[0] < 0 || v[2] > 1 || v[1] < 0 || v[3] > 1) return kPageWindowRange;
                if (v[2] <= v[0] || v[3] <= v[1]) return kPageWindowOrder;
                graph->Left = static_cast<float>(v[0]);
                graph->Top = static_cast<float>(v[1]);
                graph->Right = static_cast<float>(v[2]);
                graph->Bottom = static_cast<float>(v[3]);
                graph->WindowGiven = 1;
                break;
            }
            case kFrequency: {
                const int letter = in.Word();
                // Keeps the index into kLetterCodes within its eight entries. M is word 55, so it
                // takes entry 4, the code 300.
                if (letter < kLetterA || letter > kLetterD) return kPageBadFrequency;
                graph->Spec.DataArea.Frequency =
                    GraFrequency::FromCode(kLetterCodes[letter - kLetterA]);
                break;
            }
            case kPeriod: {
                in.SkipWhite();
                const GraDate start = PeriodDate(in.ToBlank(10));
                in.SkipWhite();
                const GraDate end = PeriodDate(in.ToBlank(10));
                // Both words are consumed before either is judged, and a bad start is reported
                // ahead of a bad end. The area changes only when both dates are valid.
                if (!start.IsValid()) return kPageBadStart;
                if (!end.IsValid()) return kPageBadEnd;
                DataAreaSpec& area = graph->Spec.DataArea;
                area.Start = GraDateOrPeriod::FromDate(start);
                area.End = GraDateOrPeriod::FromDate(end);
                area.OwnPeriod = 1;
                break;
            }
            case kBox:
                // Only YES has an effect; another answer leaves the edge as the graph file set it.
                if (in.Word() == kYes) graph->Spec.BoundingBox.Edge.Visible.Set(1);
                break;
            case kSizeMult: {
                const std::optional<double> v = in.Real();
                if (!v) return kPageBadWord;
                graph->Spec.FontSizeFactor = static_cast<float>(*v);
                break;
            }
            // Page clauses such as HEADER or HOLD are refused once the first USING has been read.
            default:
                return kPageBadWord;
        }
        word = in.Word();
    }
    return 0;
}

}  // namespace quorin::graph
