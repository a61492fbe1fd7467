// The web link's reply pages: a scanner that cuts an HTML answer into tokens, the tree of
// the elements the data service sends, the lookups the operations read values with, entity
// decoding, and the texts of HTTP failures. Tokens point into the page text, which the
// caller owns and keeps unchanged while the tree is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class WebTokenKind : std::uint8_t {
    None = 0,  // the empty node that ends every list
    PageEnd = 1,
    StartTag = 2,
    EndTag = 3,
    Text = 4,
    Close = 5,  // a ">" on its own
    // The words that follow a text token up to the next "<" or ">", as one token from the
    // first character of the second word to the last of the last; a series' observations
    // are such a run, hundreds of words long.
    Words = 6,
};

// The blanks that part a page's words.
constexpr bool webBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A page has a node for every token, so the fields are ordered to keep a node at 32 bytes.
struct WebNode {
    std::string_view text;
    std::int32_t firstChild = -1;
    std::int32_t next = -1;
    std::int32_t parent = -1;
    WebTokenKind kind = WebTokenKind::None;
    // Which of the service's elements a start tag is, else -1: a lookup of one of them
    // compares this instead of the names.
    std::int8_t tag = -1;

    // A start tag of the service's elements.
    bool known() const { return tag >= 0; }
};

// A date element's parts; a missing part is 0.
struct WebDate {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    friend bool operator==(const WebDate&, const WebDate&) = default;
};

class WebPage {
  public:
    static constexpr std::size_t kLongestInteger = 79;
    // How many of the service's elements the scanner knows.
    static constexpr std::size_t kKnownTagCount = 31;

    WebPage() { firstKnown_.fill(-1); }

    // Builds the tree of `page`, replacing any earlier one. False when the page ends
    // inside a tag's opening ("Unexpected EOF"); the tree then holds what came before.
    bool parse(std::string_view page);
    void clear();
    const std::string& error() const { return error_; }

    // The first start tag of that name (ignoring case), depth first from the top.
    const WebNode* find(std::string_view tag) const;
    // The element's first child token, decoded; none when the element is absent.
    std::optional<std::string> text(std::string_view tag) const;
    // The first child read as a decimal integer; over 79 characters it reads as 0.
    std::optional<std::int32_t> integer(std::string_view tag) const;
    // The first child split at "/" or "\" into year, month and day.
    std::optional<WebDate> date(std::string_view tag) const;

    // The same lookups inside one element: the first start tag of that name among its
    // descendants, depth first.
    const WebNode* find(std::string_view tag, const WebNode& within) const;
    std::optional<std::string> text(std::string_view tag, const WebNode& within) const;
    std::optional<std::int32_t> integer(std::string_view tag, const WebNode& within) const;
    std::optional<WebDate> date(std::string_view tag, const WebNode& within) const;
    // Several lookups inside one element in one walk: found[i] becomes the first start tag
    // named tags[i] among its descendants, depth first, as find would give it, or null.
    void findEach(const WebNode& within, std::span<const std::string_view> tags,
                  std::span<const WebNode*> found) const;
    // The values of an element found so, as text, integer and date read them.
    std::optional<std::string> elementText(const WebNode* element) const;
    std::optional<std::int32_t> elementInteger(const WebNode* element) const;
    std::optional<WebDate> elementDate(const WebNode* element) const;
    // Calls visit(piece) for each piece of text of the element's own list in order, until
    // visit returns false: a text token, or a run of words. A piece starts with a word; a
    // run's words are parted by blanks, and a free-text element's text keeps its own.
    template <typename Visit>
    void eachPiece(const WebNode& element, Visit&& visit) const;
    // The node at a list index (firstChild, next, parent); null for -1.
    const WebNode* at(std::int32_t index) const;
    // Whether the node is a start tag of that name (ignoring case).
    static bool is(const WebNode& node, std::string_view tag);

    // The exchange's status the page carries: the authorisation code, else -1 refused,
    // -3 database failure, -4 no status at all. An information message goes to `message`.
    std::int32_t replyStatus(const std::function<void(const std::string&)>& message) const;

    const std::vector<WebNode>& nodes() const { return nodes_; }

  private:
    const WebNode* findFrom(std::int32_t start, std::int32_t stop, std::string_view tag) const;
    // Whether the node is a start tag named `tag`, whose place among the service's
    // elements is `known` (-1 for other names).
    static bool matches(const WebNode& node, std::string_view tag, int known);
    static const WebNode* firstChild(const WebNode* element, const WebPage& page);
    static std::optional<std::string> textOf(const WebNode* child);
    static std::optional<std::int32_t> integerOf(const WebNode* child);
    static std::optional<WebDate> dateOf(const WebNode* child);

    std::vector<WebNode> nodes_;
    // For each of the service's elements, the node of its first start tag, or -1.
    std::array<std::int32_t, kKnownTagCount> firstKnown_;
    std::string error_;
};

template <typename Visit>
void WebPage::eachPiece(const WebNode& element, Visit&& visit) const {
    for (std::int32_t at = element.firstChild; at >= 0;) {
        const WebNode& node = nodes_[static_cast<std::size_t>(at)];
        at = node.next;
        if ((node.kind == WebTokenKind::Text || node.kind == WebTokenKind::Words) &&
            !visit(node.text))
            return;
    }
}

// Whether `name` is one of the service's elements, and whether its content keeps blanks.
bool webKnownTag(std::string_view name, bool* freeText);

// "&amp;", "&lt;", "&gt;", "&quot;" (any case) and "&#" with decimal digits become their
// characters; any other "&" stays.
std::string webDecodeEntities(std::string_view text);

// A decimal integer as the service writes it: optional sign, digits up to the first other
// character, held at the 32-bit limits.
std::int32_t webDecimal(std::string_view text);

// An HTTP status that ended an exchange, with its text.
class CWeblinkException : public std::exception {
  public:
    explicit CWeblinkException(std::int32_t status);
    std::int32_t status() const { return status_; }
    const char* what() const noexcept override { return text_.c_str(); }
    // Copies the text cut to `room` less one, then a NUL; returns the characters copied.
    std::size_t message(char* buffer, std::size_t room) const;
    static std::string statusText(std::int32_t status);

  private:
    std::int32_t status_;
    std::string text_;
};
