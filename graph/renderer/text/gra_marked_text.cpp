/*
 * Turns a text into drawable lines and appends them to the caller's vector. For marked-up text,
 * parseMarkedUpText copies plain runs into a buffer, hands "&" to readEntity and "<" to readTag,
 * and resumes at the position they give back, which is at least one character further on, so the
 * loop ends. The readers keep no state between calls; the buffer, size and font depth that last
 * across tags live in the parser. splitTextLines knows no markup and only cuts at a separator.
 */
#include "graph/renderer/text/gra_marked_text.h"

#include <cstdlib>

namespace quorin::graph {
namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kBlanks = " \t\r\n";
constexpr std::string_view kNumberChars = "0123456789.";

bool IsIn(std::string_view set, char c) {
    return set.find(c) != std::string_view::npos;
}

// The end of the run of characters of `set` from `from`.
std::size_t RunEnd(std::string_view text, std::size_t from, std::string_view set) {
    // The bound is tested before the character is read. An unchanged result means an empty run,
    // which callers test for.
    while (from < text.size() && IsIn(set, text[from]))
        ++from;
    return from;
}

}  // namespace

void readEntity(std::string_view text, std::size_t position, std::string& result,
                std::size_t& next) {
    result = "&";
    next = position + 1;
    if (next >= text.size()) return;
    // The whole run of letters is the name, so "&ltx" is looked up as "ltx" and stays as text.
    const std::size_t end = RunEnd(text, next, kLetters);
    if (end == next) return;
    const std::string_view name = text.substr(next, end - next);
    if (name == "lt")
        result = "<";
    else if (name == "gt")
        result = ">";
    else if (name == "amp")
        result = "&";
    else
        return;
    next = end;
    // The semicolon is optional, but is swallowed when present.
    if (next < text.size() && text[next] == ';') ++next;
}

void readTag(std::string_view text, std::size_t position, GraTagToken& token, std::size_t& next) {
    // Set up as no tag first: every early return below then leaves an empty token and resumes just
    // after the "<".
    token = GraTagToken{};
    next = position + 1;
    const std::size_t n = text.size();
    std::size_t p = position + 1;
    if (p >= n) return;
    TagKind kind = TagKind::Start;
    if (text[p] == '/') {
        kind = TagKind::End;
        if (++p >= n) return;
    }
    std::size_t end = RunEnd(text, p, kLetters);
    if (end == p || end >= n) return;
    std::string name(text.substr(p, end - p));
    p = RunEnd(text, end, kBlanks);
    if (p >= n) return;
    std::string attribute, value;
    TagValueKind value_kind = TagValueKind::None;
    end = RunEnd(text, p, kLetters);
    if (end > p) {
        if (end >= n) return;
        attribute = text.substr(p, end - p);
        value_kind = TagValueKind::NoValue;
        p = RunEnd(text, end, kBlanks);
        if (p >= n) return;
        if (text[p] == '=') {
            p = RunEnd(text, p + 1, kBlanks);
            if (p >= n) return;
            const char first = text[p];
            if (first == '"' || first == '\'') {
                // Only the same quote character closes the value, so the other quote, blanks and
                // ">" may stand inside it.
                const std::size_t close = text.find(first, p + 1);
                if (close == std::string_view::npos || close + 1 >= n) return;
                value_kind = TagValueKind::Quoted;
                value = text.substr(p + 1, close - p - 1);
                p = close + 1;
            } else {
                // The first character picks the set for the whole value: "x1" is a word that stops
                // at "1", which then fails the ">" test.
                const bool digit = first >= '0' && first <= '9';
                end = RunEnd(text, p, digit ? kNumberChars : kLetters);
                if (end == p || end >= n) return;
                value_kind = digit ? TagValueKind::Number : TagValueKind::Word;
                value = text.substr(p, end - p);
                p = end;
            }
            p = RunEnd(text, p, kBlanks);
            if (p >= n) return;
        }
    }
    // One attribute at most: a second one, or a slash before the ">", ends up here and rejects the
    // tag.
    if (text[p] != '>') return;
    token.kind = kind;
    token.name = std::move(name);
    token.attribute = std::move(attribute);
    token.valueKind = value_kind;
    token.value = std::move(value);
    next = p + 1;
}

void parseMarkedUpText(std::string_view text, GraTextLines& lines) {
    std::string buffer;
    std::int32_t size_set = 0;
    float size = 0;
    int font_depth = 0;
    auto finish_line = [&] {
        GraTextLine line;
        line.text = GraString(buffer);
        line.sizeSet = size_set;
        line.size = size;
        lines.push_back(std::move(line));
        buffer.clear();
        // A font still open carries its size over to the next line.
        size_set = font_depth > 0 ? 1 : 0;
    };
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t mark = text.find_first_of("&<", position);
        if (mark == std::string_view::npos) {
            buffer.append(text.substr(position));
            break;
        }
        buffer.append(text.substr(position, mark - position));
        if (text[mark] == '&') {
            std::string result;
            readEntity(text, mark, result, position);
            buffer += result;
            continue;
        }
        GraTagToken token;
        readTag(text, mark, token, position);
        // Only the "<" is added; what follows is read again, so entities in it are still decoded.
        if (token.kind == TagKind::NotATag) {
            buffer += '<';
        } else if (token.kind == TagKind::Start && token.name == "br") {
            finish_line();
        } else if (token.kind == TagKind::Start && token.name == "font") {
            if (token.attribute == "size" && token.valueKind == TagValueKind::Number) {
                size_set = 1;
                // Only the outermost font sets the size: 30 nested in 20 leaves 20. The size holds
                // for the whole line, including text before the tag.
                if (font_depth == 0) size = std::strtof(token.value.c_str(), nullptr);
                ++font_depth;
            }
        } else if (token.kind == TagKind::End && token.name == "font") {
            // A stray end tag must not take the depth below zero, or the next font would not count
            // as outermost.
            if (font_depth > 0) --font_depth;
        }
    }
    // Runs even with an empty buffer, so an empty text gives one line and a trailing break gives
    // an empty last one.
    finish_line();
}

void splitTextLines(std::string_view text, GraTextLines& lines, char separator) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        GraTextLine line;
        // Without a further separator, npos as the count takes the rest, which is empty after a
        // trailing separator.
        line.text = GraString(text.substr(from, at == std::string_view::npos ? at : at - from));
        lines.push_back(std::move(line));
        if (at == std::string_view::npos) return;
        from = at + 1;
    }
}

}  // namespace quorin::graph
