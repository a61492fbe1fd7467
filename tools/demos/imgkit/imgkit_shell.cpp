// imgkit: calls the members of one picture object named one a line on standard input and
// prints each result, so that pictures can be made from the shell:
//
//   GetHDC 300 200                          -> 0x00000000 1
//   GradientFillRectangle 1 0 0 300 200 0xFF8000
//   SavePicture 1 g.gif GIF
//
// A line prints the member's HRESULT in hexadecimal, then its out values; a failure adds its
// description in brackets. Arguments are separated by blanks; a text with blanks is written
// in double quotes. Empty lines and lines beginning with "#" are skipped.
#include "picture/imgkit/imgkit.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using picture::HRESULT;
using picture::ImgKit;

// These three results are made by the shell itself, before the picture object is called. main
// prints each with its own fixed wording and does not ask the kit for a description, because no
// member has run at that point.
constexpr HRESULT kUnknownMember = picture::MakeResult(0x80020003u);
constexpr HRESULT kTypeMismatch = picture::MakeResult(0x80020005u);
constexpr HRESULT kBadParamCount = picture::MakeResult(0x8002000Eu);

// Cuts a line into words, which main reads as the member name and its arguments. Each round skips
// blanks, then takes one quoted or bare word and leaves at just behind it. An empty or blank line
// gives an empty vector, which main skips.
std::vector<std::string> SplitArguments(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        // Blanks at the end of a line bring at to the end here; without this check an empty word
        // would be added and counted as an argument.
        if (at >= line.size()) break;
        std::string word;
        // A quote counts only at the start of a word, so a"b stays one word with its quote. The
        // closing quote also ends the word: "a b"c gives the two words a b and c. There is no
        // escape for a quote inside a quoted text.
        if (line[at] == '"') {
            const std::size_t end = line.find('"', at + 1);
            // Without a closing quote the word runs to the end of the line. An empty pair of
            // quotes gives an empty word that is still added, which is how an empty text can be
            // passed.
            word = line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            at = end == std::string::npos ? line.size() : end + 1;
        } else {
            const std::size_t end = line.find_first_of(" \t\r", at);
            word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? line.size() : end;
        }
        words.push_back(word);
    }
    return words;
}

// A 32-bit integer in decimal or, after "0x", hexadecimal.
std::optional<std::int32_t> ParseInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // The size test leaves a bare "0x" to the decimal branch, where stoll stops after the 0 and
    // the used check below refuses it. A sign before the prefix, as in -0x10, is refused in the
    // same way.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used, hex ? 16 : 10);
        // stoll accepts trailing characters, so 12abc would pass as 12 without the used check. The
        // range spans signed and unsigned 32-bit values, from -2147483648 to 4294967295, so that
        // colours and handles can be written in either form.
        if (used != text.size() || value < INT32_MIN || value > UINT32_MAX) return std::nullopt;
        // Values above 2147483647 keep their bits and turn negative: 0xFFFFFFFF is read as
        // 4294967295 and returned as -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    } catch (const std::exception&) {
        // stoll throws both for text that has no number and for one too large for long long; both
        // become an empty result, which main reports as a type mismatch.
        return std::nullopt;
    }
}

// One member's arguments, already checked against its kinds, and its out values.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Carries one line's arguments into a member's run function and its out values back to main. args
// is a reference, so the vector in main has to outlive the call.
struct call {
    const std::vector<std::string>& args;
    std::vector<std::int32_t> outs;
    std::string note;  // shown in brackets after a success

    // The fallback 0 is not reached for arguments of kind "i", since main has parsed each of them
    // before run. Neither accessor checks the index, so an optional argument needs a look at
    // args.size() first.
    std::int32_t integer(std::size_t i) const { return ParseInteger(args[i]).value_or(0); }
    const std::string& text(std::size_t i) const { return args[i]; }
};

struct member {
    // The kinds of the arguments in order, "i" an integer and "t" a text; those after the
    // first least are optional.
    const char* kinds;
    // Together with the length of kinds this bounds the argument count: "itt" with least 2 accepts
    // two or three arguments.
    std::size_t least;
    std::function<HRESULT(ImgKit&, call&)> run;
};

// A property: put with one argument, else get, printing the value.
std::function<HRESULT(ImgKit&, call&)> Property(HRESULT (ImgKit::*get)(std::int32_t*) const,
                                                HRESULT (ImgKit::*put)(std::int32_t)) {
    // The lambda keeps the two member pointers by value, as they must outlast this function inside
    // the table. With kinds "i" and least 0, the line Width reads the property and Width 300 sets
    // it.
    return [get, put](ImgKit& kit, call& c) {
        if (!c.args.empty()) return (kit.*put)(c.integer(0));
        // The value is printed whatever the getter returns, so -1 appears if the getter fails
        // without writing to it.
        std::int32_t value = -1;
        const HRESULT r = (kit.*get)(&value);
        c.outs.push_back(value);
        return r;
    };
}

const std::map<std::string, member>& Members() {
    // Built once, on the first call, and constant afterwards, so main can hold references into it.
    // Names match exactly, including case. A new entry needs kinds and least that agree with the
    // indexes its lambda reads, because main checks arguments against those two alone.
    static const std::map<std::string, member> members{
        {"GetHDC",
         {"ii", 2,
          [](ImgKit& kit, call& c) {
              std::int32_t hdc = 0;
              const HRESULT r = kit.GetHDC(c.integer(0), c.integer(1), &hdc);
              c.outs.push_back(hdc);
              return r;
          }}},
        {"SavePicture",
         {"itt", 2,
          [](ImgKit& kit, call& c) {
              const std::string format = c.args.size() > 2 ? c.text(2) : "GIF";
              // The format word is read loosely (JPEG writes a GIF): say what was written.
              const std::string written = ImgKit::SavedFormat(format);
              c.note = "wrote " + written;
              // Format words that differ from GIF only in case pass without remark. For JPEG,
              // written is GIF and the words differ, so the note becomes "wrote GIF: JPEG is no
              // format word; ...". The note is set before the save runs, and main replaces it if
              // the save fails.
              if (written == "GIF" && !EqualsIgnoringCase(format, "GIF"))
                  c.note += ": " + format + " is no format word; JPG, BMP, TIF and GIF are";
              return kit.SavePicture(c.integer(0), c.text(1), format);
          }}},
        {"FreeHDC", {"i", 1, [](ImgKit& kit, call& c) { return kit.FreeHDC(c.integer(0)); }}},
        {"FillRectangle",
         {"iiiiii", 6,
          [](ImgKit& kit, call& c) {
              return kit.FillRectangle(c.integer(0), c.integer(1), c.integer(2), c.integer(3),
                                       c.integer(4), c.integer(5));
          }}},
        {"GradientFillRectangle",
         {"iiiiii", 6,
          [](ImgKit& kit, call& c) {
              return kit.GradientFillRectangle(c.integer(0), c.integer(1), c.integer(2),
                                               c.integer(3), c.integer(4), c.integer(5));
          }}},
        {"LoadPicture",
         {"t", 1,
          [](ImgKit& kit, call& c) {
              std::int32_t bmp = 0;
              const HRESULT r = kit.LoadPicture(c.text(0), &bmp);
              c.outs.push_back(bmp);
              return r;
          }}},
        {"FillBackground",
         {"iti", 3,
          [](ImgKit& kit, call& c) {
              return kit.FillBackground(c.integer(0), c.text(1), c.integer(2));
          }}},
        {"DeletePicture",
         {"i", 1, [](ImgKit& kit, call& c) { return kit.DeletePicture(c.integer(0)); }}},
        {"AddFrame",
         {"it", 2, [](ImgKit& kit, call& c) { return kit.AddFrame(c.integer(0), c.text(1)); }}},
        {"jpgQuality", {"i", 0, Property(&ImgKit::get_jpgQuality, &ImgKit::put_jpgQuality)}},
        {"Width", {"i", 0, Property(&ImgKit::get_Width, &ImgKit::put_Width)}},
        {"Height", {"i", 0, Property(&ImgKit::get_Height, &ImgKit::put_Height)}},
        {"LoadPictureEx",
         {"ti", 1,
          [](ImgKit& kit, call& c) {
              // This handle goes in and comes out through the same variable: it starts as the
              // optional second argument, or 0, and is printed after the call, ahead of the
              // bitmap.
              std::int32_t hdc = c.args.size() > 1 ? c.integer(1) : 0;
              std::int32_t bmp = 0;
              const HRESULT r = kit.LoadPictureEx(c.text(0), &hdc, &bmp);
              c.outs.push_back(hdc);
              c.outs.push_back(bmp);
              return r;
          }}},
        {"OpenClipboard",
         {"i", 0,
          [](ImgKit& kit, call& c) {
              return kit.OpenClipboard(c.args.empty() ? 0 : c.integer(0));
          }}},
        {"CloseClipboard", {"", 0, [](ImgKit& kit, call&) { return kit.CloseClipboard(); }}},
        {"CopyFromClipboard",
         {"iiiii", 5,
          [](ImgKit& kit, call& c) {
              return kit.CopyFromClipboard(c.integer(0), c.integer(1), c.integer(2), c.integer(3),
                                           c.integer(4));
          }}},
        {"SaveMetafileFromClipbrd",
         {"t", 1, [](ImgKit& kit, call& c) { return kit.SaveMetafileFromClipbrd(c.text(0)); }}},
        {"SaveMetafileFromClipboardToEPS",
         {"ttt", 2,
          [](ImgKit& kit, call& c) {
              std::int32_t x = 0, y = 0;
              // The third text is optional, so its presence is tested before it is read; when left
              // out, an empty string is passed.
              return kit.SaveMetafileFromClipboardToEPS(c.text(0), c.text(1),
                                                        c.args.size() > 2 ? c.text(2) : "", &x, &y);
          }}},
        {"SaveEPS",
         {"itt", 3,
          [](ImgKit& kit, call& c) { return kit.SaveEPS(c.integer(0), c.text(1), c.text(2)); }}},
        {"GetRecordsTypes",
         {"", 0,
          [](ImgKit& kit, call& c) {
              std::int32_t unused = 0, draw = 0, text = 0, blt = 0;
              const HRESULT r = kit.GetRecordsTypes(&unused, &draw, &text, &blt);
              // This order fixes the order of the four printed numbers, so scripts reading them by
              // position depend on it.
              c.outs.insert(c.outs.end(), {unused, draw, text, blt});
              return r;
          }}},
        {"SaveMetafileFromClipbrdToGZEMF",
         {"t", 1,
          [](ImgKit& kit, call& c) { return kit.SaveMetafileFromClipbrdToGZEMF(c.text(0)); }}},
        {"SaveMetafileFromClipboardToGZEPS",
         {"ttt", 2,
          [](ImgKit& kit, call& c) {
              std::int32_t x = 0, y = 0;
              return kit.SaveMetafileFromClipboardToGZEPS(
                  c.text(0), c.text(1), c.args.size() > 2 ? c.text(2) : "", &x, &y);
          }}},
    };
    return members;
}

void PrintResult(HRESULT result, const std::vector<std::int32_t>& outs, const std::string& why) {
    // The cast shows the result's bits as eight hexadecimal digits, while the out values below are
    // signed decimals; a handle with all bits set prints as -1.
    std::printf("0x%08X", static_cast<std::uint32_t>(result));
    for (std::int32_t value : outs)
        std::printf(" %d", value);
    if (!why.empty()) std::printf(" (%s)", why.c_str());
    std::printf("\n");
}

}  // namespace

int main() {
    // One object serves the whole input, so a handle printed by one line can be used in a later
    // one.
    ImgKit kit;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> words = SplitArguments(line);
        // The first word can be empty if the line starts with an empty pair of quotes. Index 0
        // then reads the string's terminating null, and the line ends up as an unknown member.
        if (words.empty() || words[0][0] == '#') continue;
        const auto found = Members().find(words[0]);
        if (found == Members().end()) {
            PrintResult(kUnknownMember, {}, "unknown member " + words[0]);
            continue;
        }
        const std::vector<std::string> args(words.begin() + 1, words.end());
        const member& m = found->second;
        // The count has to be checked before the kinds: the loop below indexes kinds by argument
        // and relies on there being no more arguments than letters.
        if (args.size() < m.least || args.size() > std::strlen(m.kinds)) {
            PrintResult(kBadParamCount, {}, "wrong number of arguments");
            continue;
        }
        // The integers are all checked before run, so a line with one bad number has no effect on
        // the picture object. Texts are passed on unchecked.
        bool integers = true;
        for (std::size_t i = 0; i < args.size(); ++i)
            if (m.kinds[i] == 'i' && !ParseInteger(args[i])) integers = false;
        if (!integers) {
            PrintResult(kTypeMismatch, {}, "an argument is not an integer");
            continue;
        }
        call c{args, {}, {}};
        const HRESULT result = m.run(kit, c);
        std::string why = c.note;
        // A failure drops the member's note in favour of a reason. The kit's description is
        // fetched right after run, before another line can call the kit again.
        if (picture::Failed(result))
            why = result == picture::E_NOTIMPL ? "not implemented" : kit.ErrorInfo().description;
        PrintResult(result, c.outs, why);
        // Output to a pipe is held back in a buffer, so a script that waits for a member's result
        // before it sends the next line would wait forever without this.
        std::fflush(stdout);
    }
    // Failed members do not change the exit status; callers have to read the printed results.
    return 0;
}
