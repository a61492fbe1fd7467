// Scanning a reply page into the element tree, reading values from it, and the texts of
// HTTP failures.
#include "portlib/web_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace {

struct KnownTag {
    std::string_view name;
    bool freeText;
};

constexpr KnownTag kKnownTags[] = {
    {"HEAD", false},
    {"BODY", false},
    {"TITLE", false},
    {"ZLQPROTOCOL", false},
    {"ZLQRECEIVE_REPLY", false},
    {"ZLQRECEIVE_ITEM", false},
    {"ZLQRECEIVE_TS_ERROR", true},
    {"ZLQRECEIVE_TS_OBS_ERROR", true},
    {"ZOLTFLD_VLIST", true},
    {"ZLQAUTHCODE", false},
    {"ZLQNOTAUTHORIZED", false},
    {"ZLQBANKAUTHCODE", true},
    {"ZLQNOBS", false},
    {"ZLQFAILED", false},
    {"ZLQCOUNT", false},
    {"ZLQACCOUNT", false},
    {"ZOLTMSG_MESSAGE_LIST", false},
    {"ZOLTFLD_TS_OBJECT", false},
    {"ZOLTFLD_DBNAME", false},
    {"ZOLTFLD_TSNAME", false},
    {"ZOLTFLD_FREQ_CODE", false},
    {"ZOLTFLD_LABEL_ARRAY", true},
    {"ZOLTFLD_TS_OBS", false},
    {"ZOLTFLD_TS_START_DATE", false},
    {"ZOLTFLD_VECTOR", false},
    {"ZOLTFLD_UPDATE", false},
    {"ZOLTFLD_IMAGE", true},
    {"ZOLTFLD_START_DATE", false},
    {"ZOLTFLD_END_DATE", false},
    {"ZOLTFLD_VERSION", false},
    {"ZOLTFLD_INFOMESSAGE", true},
};

static_assert(std::size(kKnownTags) == WebPage::kKnownTagCount);

constexpr std::pair<std::int32_t, std::string_view> kStatusTexts[] = {
    {100, "The request can be continued"},
    {101, "The server has switched protocols in an upgrade header"},
    {200, "The request completed successfully"},
    {201, "The request has been fulfilled and resulted in the creation of a new resource"},
    {202,
     "The request has been accepted for processing, but the processing has not been completed"},
    {203,
     "The returned meta information in the entity-header is not the definitive set available from "
     "the origin server"},
    {204, "The server has fulfilled the request, but there is no new information to send back"},
    {205,
     "The request has been completed, and the client program should reset the document view that "
     "caused the request to be sent to allow the user to easily initiate another input action"},
    {206, "The server has fulfilled the partial GET request for the resource"},
    {300, "The server couldn't decide what to return"},
    {301,
     "The requested resource has been assigned to a new permanent URI (Uniform Resource "
     "Identifier), and any future references to this resource should be done using one of the "
     "returned URIs"},
    {302,
     "The requested resource resides temporarily under a different URI (Uniform Resource "
     "Identifier)"},
    {303,
     "The response to the request can be found under a different URI (Uniform Resource Identifier) "
     "and should be retrieved using a GET method on that resource"},
    {304, "The requested resource has not been modified"},
    {305, "The requested resource must be accessed through the proxy given by the location field"},
    {307, "The redirected request keeps the same verb. HTTP/1.1 behavior"},
    {400, "The request could not be processed by the server due to invalid syntax"},
    {401, "The requested resource requires user authentication"},
    {402, "Not currently implemented in the HTTP protocol"},
    {403, "The server understood the request, but is refusing to fulfill it"},
    {404,
     "The server has not found anything matching the requested URI (Uniform Resource Identifier)"},
    {405, "The method used is not allowed"},
    {406, "No responses acceptable to the client were found"},
    {407, "Proxy authentication required"},
    {408, "The server timed out waiting for the request"},
    {409,
     "The request could not be completed due to a conflict with the current state of the resource. "
     "The user should resubmit with more information"},
    {410,
     "The requested resource is no longer available at the server, and no forwarding address is "
     "known"},
    {411, "The server refuses to accept the request without a defined content length"},
    {412,
     "The precondition given in one or more of the request header fields evaluated to false when "
     "it was tested on the server"},
    {413,
     "The server is refusing to process a request because the request entity is larger than the "
     "server is willing or able to process"},
    {414,
     "The server is refusing to service the request because the request URI (Uniform Resource "
     "Identifier) is longer than the server is willing to interpret"},
    {415,
     "The server is refusing to service the request because the entity of the request is in a "
     "format not supported by the requested resource for the requested method"},
    {449, "The request should be retried after doing the appropriate action"},
    {500,
     "The server encountered an unexpected condition that prevented it from fulfilling the "
     "request"},
    {501, "The server does not support the functionality required to fulfill the request"},
    {502,
     "The server, while acting as a gateway or proxy, received an invalid response from the "
     "upstream server it accessed in attempting to fulfill the request"},
    {503, "The service is temporarily overloaded"},
    {504, "The request was timed out waiting for a gateway"},
    {505,
     "The server does not support, or refuses to support, the HTTP protocol version that was used "
     "in the request message"},
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compared from the end: the service's names share their beginnings.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.rbegin(), a.rend(), b.rbegin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

// Character classes of the scanner: 1 white space, 2 "<" or ">".
struct CharClasses {
    std::uint8_t of[256] = {};
    constexpr CharClasses() {
        for (int c = 0; c < 256; ++c)
            of[c] = webBlank(static_cast<char>(c)) ? 1 : 0;
        of[static_cast<unsigned char>('<')] = 2;
        of[static_cast<unsigned char>('>')] = 2;
    }
};
constexpr CharClasses kClasses;

// The service's elements by the length of their names, each length's in the table's order.
struct TagsByLength {
    static constexpr std::size_t kLongest = 23;
    static constexpr std::size_t kMostOfALength = 6;
    std::int8_t place[kLongest + 1][kMostOfALength] = {};
    std::uint8_t count[kLongest + 1] = {};
    constexpr TagsByLength() {
        for (std::size_t i = 0; i < std::size(kKnownTags); ++i) {
            const std::size_t length = kKnownTags[i].name.size();
            place[length][count[length]++] = static_cast<std::int8_t>(i);
        }
    }
};
constexpr TagsByLength kTagsByLength;
static_assert([] {
    std::size_t longest = 0;
    for (const KnownTag& tag : kKnownTags)
        longest = std::max(longest, tag.name.size());
    return longest == TagsByLength::kLongest;
}());

// The service's names are capitals and underscores only.
static_assert([] {
    for (const KnownTag& tag : kKnownTags)
        for (char c : tag.name)
            if (c != '_' && (c < 'A' || c > 'Z')) return false;
    return true;
}());

// Whether `name`, as long as the element's, is its name in any case: each byte is the
// element's or, where the element has a capital, that capital's small letter. Eight bytes
// are compared at a time.
bool isKnownName(std::string_view known, std::string_view name) {
    std::size_t at = 0;
    for (; at + 8 <= known.size(); at += 8) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, known.data() + at, 8);
        std::memcpy(&b, name.data() + at, 8);
        // The bytes of `a` that are "_", marked by their top bit.
        const std::uint64_t t = a ^ 0x5F5F5F5F5F5F5F5Fu;
        const std::uint64_t underscores =
            ~(((t & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | t) & 0x8080808080808080u;
        const std::uint64_t caseBits = (~underscores & 0x8080808080808080u) >> 2;
        if (((a ^ b) & ~caseBits) != 0) return false;
    }
    for (; at < known.size(); ++at) {
        const auto difference = static_cast<unsigned char>(known[at] ^ name[at]);
        if (difference != 0 && (difference != 0x20 || known[at] == '_')) return false;
    }
    return true;
}

// The place of a name in the table of the service's elements, or -1. Only the names of its
// length are compared: most names differ in length, and a page names an element at every
// start tag.
int knownTagIndex(std::string_view name) {
    if (name.size() > TagsByLength::kLongest) return -1;
    const std::int8_t* const places = kTagsByLength.place[name.size()];
    for (std::size_t i = 0; i < kTagsByLength.count[name.size()]; ++i) {
        if (isKnownName(kKnownTags[places[i]].name, name)) return places[i];
    }
    return -1;
}

struct Token {
    WebTokenKind kind = WebTokenKind::PageEnd;
    std::string_view text;
    bool freeText = false;
    int knownIndex = -1;  // the place of a start tag among the service's elements, else -1
};

// Cuts the page into tokens; after a start tag of a free-text element the next token runs
// to the next "<" or ">" with its blanks. The words that follow any other text token up to
// the next "<" or ">" come as one token.
class Scanner {
  public:
    explicit Scanner(std::string_view page) : page_(page) {}

    // False when the page ends right after "<" or "</".
    bool next(Token& token) {
        if (!words_.empty()) {
            token = Token{};
            token.kind = WebTokenKind::Words;
            token.text = std::exchange(words_, std::string_view());
            return true;
        }
        while (pos_ < page_.size() && classOf(page_[pos_]) == 1)
            ++pos_;
        token = Token{};
        if (pos_ == page_.size()) return true;
        const char c = page_[pos_];
        if (c == '>') {
            token.kind = WebTokenKind::Close;
            token.text = page_.substr(pos_++, 1);
            freeText_ = false;
            return true;
        }
        token.kind = WebTokenKind::Text;
        if (c == '<') {
            ++pos_;
            token.kind = WebTokenKind::StartTag;
            if (pos_ < page_.size() && page_[pos_] == '/') {
                ++pos_;
                token.kind = WebTokenKind::EndTag;
            }
            if (pos_ == page_.size()) return false;
        }
        const std::size_t start = pos_;
        // Free text ends only at "<" or ">"; other tokens at white space too.
        const std::uint8_t stop = freeText_ ? 2 : 1;
        while (pos_ < page_.size() && classOf(page_[pos_]) < stop)
            ++pos_;
        token.text = page_.substr(start, pos_ - start);
        if (token.kind == WebTokenKind::Text && stop == 1) takeWords();
        if (token.kind == WebTokenKind::StartTag || token.kind == WebTokenKind::EndTag) {
            if (pos_ < page_.size() && page_[pos_] == '>') ++pos_;
        }
        if (token.kind == WebTokenKind::StartTag) {
            token.knownIndex = knownTagIndex(token.text);
            token.freeText = token.knownIndex >= 0 && kKnownTags[token.knownIndex].freeText;
        }
        freeText_ = token.freeText;
        return true;
    }

  private:
    static std::uint8_t classOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

    // After a word, the words up to the next "<" or ">" (or the page's end) become the
    // next token, without the blanks around them; none when only blanks are left.
    void takeWords() {
        std::size_t from = pos_;
        while (from < page_.size() && classOf(page_[from]) == 1)
            ++from;
        if (from == page_.size() || classOf(page_[from]) == 2) return;
        // The end of the run is the first "<" or ">": two searches for one byte each are
        // quicker over hundreds of words than a test of every character.
        const char* const begin = page_.data() + from;
        auto size = page_.size() - from;
        if (const void* open = std::memchr(begin, '<', size))
            size = static_cast<std::size_t>(static_cast<const char*>(open) - begin);
        if (const void* close = std::memchr(begin, '>', size))
            size = static_cast<std::size_t>(static_cast<const char*>(close) - begin);
        std::size_t to = from + size;
        pos_ = to;
        while (classOf(page_[to - 1]) == 1)
            --to;
        words_ = page_.substr(from, to - from);
    }

    std::string_view page_;
    std::size_t pos_ = 0;
    bool freeText_ = false;
    std::string_view words_;  // the run that is the next token, if any
};

}  // namespace

bool webKnownTag(std::string_view name, bool* freeText) {
    const int index = knownTagIndex(name);
    if (freeText != nullptr) *freeText = index >= 0 && kKnownTags[index].freeText;
    return index >= 0;
}

void WebPage::clear() {
    nodes_.clear();
    firstKnown_.fill(-1);
    error_.clear();
}

// Each known start tag opens a list of its children that the next end tag or lone ">"
// closes; every list ends with an empty node. Built without recursion, so a deeply nested
// page cannot exhaust the stack.
bool WebPage::parse(std::string_view page) {
    clear();
    // A node for each token: appended after `after` (none: -1) in the list of `parent`.
    auto append = [this](std::int32_t after, std::int32_t parent) {
        const auto index = static_cast<std::int32_t>(nodes_.size());
        WebNode& node = nodes_.emplace_back();
        node.parent = parent;
        if (after >= 0) nodes_[static_cast<std::size_t>(after)].next = index;
        return index;
    };
    Scanner scanner(page);
    std::int32_t current = append(-1, -1);
    Token token;
    for (;;) {
        if (!scanner.next(token)) {
            error_ = "Unexpected EOF";
            return false;
        }
        if (token.kind == WebTokenKind::PageEnd) break;
        const std::int32_t parent = nodes_[static_cast<std::size_t>(current)].parent;
        if (token.kind == WebTokenKind::EndTag || token.kind == WebTokenKind::Close) {
            if (parent >= 0)
                current = append(parent, nodes_[static_cast<std::size_t>(parent)].parent);
            continue;
        }
        WebNode& node = nodes_[static_cast<std::size_t>(current)];
        node.kind = token.kind;
        node.text = token.text;
        node.tag = static_cast<std::int8_t>(token.knownIndex);
        if (node.known()) {
            std::int32_t& first = firstKnown_[static_cast<std::size_t>(token.knownIndex)];
            if (first < 0) first = current;
            const std::int32_t child = append(-1, current);
            nodes_[static_cast<std::size_t>(current)].firstChild = child;
            current = child;
        } else {
            current = append(current, parent);
        }
    }
    // Lists left open by the page's end are closed as its end tags would have.
    for (std::int32_t parent = nodes_[static_cast<std::size_t>(current)].parent; parent >= 0;
         parent = nodes_[static_cast<std::size_t>(parent)].parent) {
        append(parent, nodes_[static_cast<std::size_t>(parent)].parent);
    }
    return true;
}

// Nodes are made in the order of their tokens, which is the order of a depth-first walk
// from the top: the first of the service's elements was noted as the page was read.
const WebNode* WebPage::find(std::string_view tag) const {
    if (nodes_.empty()) return nullptr;
    if (const int known = knownTagIndex(tag); known >= 0)
        return at(firstKnown_[static_cast<std::size_t>(known)]);
    return findFrom(0, -1, tag);
}

const WebNode* WebPage::find(std::string_view tag, const WebNode& within) const {
    if (within.firstChild < 0) return nullptr;
    return findFrom(within.firstChild, within.firstChild, tag);
}

namespace {

// The node after `at` in a depth-first walk that ends on climbing back to `top`; -1 at the end.
std::int32_t NextInWalk(const std::vector<WebNode>& nodes, std::int32_t at, std::int32_t top) {
    const WebNode& node = nodes[static_cast<std::size_t>(at)];
    if (node.firstChild >= 0) return node.firstChild;
    // No children: the next sibling, else the next sibling of the nearest ancestor.
    for (std::int32_t up = at; up >= 0 && up != top;) {
        const WebNode& n = nodes[static_cast<std::size_t>(up)];
        if (n.next >= 0) return n.next;
        up = n.parent;
    }
    return -1;
}

}  // namespace

// Depth first from `start`; climbing back to the parent of `stop` ends the walk.
const WebNode* WebPage::findFrom(std::int32_t start, std::int32_t stop,
                                 std::string_view tag) const {
    const std::int32_t top = stop >= 0 ? nodes_[static_cast<std::size_t>(stop)].parent : -1;
    const int known = knownTagIndex(tag);
    std::int32_t at = start;
    while (at >= 0) {
        const WebNode& node = nodes_[static_cast<std::size_t>(at)];
        if (matches(node, tag, known)) return &node;
        at = NextInWalk(nodes_, at, top);
    }
    return nullptr;
}

void WebPage::findEach(const WebNode& within, std::span<const std::string_view> tags,
                       std::span<const WebNode*> found) const {
    std::fill(found.begin(), found.end(), nullptr);
    const std::size_t wanted = std::min(tags.size(), found.size());
    if (within.firstChild < 0 || wanted == 0) return;
    const std::int32_t top = nodes_[static_cast<std::size_t>(within.firstChild)].parent;
    std::size_t left = wanted;
    // An element the whole page lacks is not looked for: once the others are found the walk
    // can stop, before the hundreds of observations that end a series.
    constexpr std::size_t kRoom = 16;
    int known[kRoom];
    for (std::size_t i = 0; i < wanted; ++i) {
        const int index = knownTagIndex(tags[i]);
        if (i < kRoom) known[i] = index;
        if (index >= 0 && firstKnown_[static_cast<std::size_t>(index)] < 0) --left;
    }
    if (left == 0) return;
    // The walk of findFrom, checking every name at each start tag.
    std::int32_t at = within.firstChild;
    while (at >= 0) {
        const WebNode& node = nodes_[static_cast<std::size_t>(at)];
        if (node.kind == WebTokenKind::StartTag) {
            for (std::size_t i = 0; i < wanted; ++i) {
                if (found[i] == nullptr &&
                    (i < kRoom ? matches(node, tags[i], known[i]) : is(node, tags[i]))) {
                    found[i] = &node;
                    if (--left == 0) return;
                }
            }
        }
        at = NextInWalk(nodes_, at, top);
    }
}

std::optional<std::string> WebPage::elementText(const WebNode* element) const {
    return textOf(firstChild(element, *this));
}
std::optional<std::int32_t> WebPage::elementInteger(const WebNode* element) const {
    return integerOf(firstChild(element, *this));
}
std::optional<WebDate> WebPage::elementDate(const WebNode* element) const {
    return dateOf(firstChild(element, *this));
}

const WebNode* WebPage::at(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size()) return nullptr;
    return &nodes_[static_cast<std::size_t>(index)];
}

bool WebPage::is(const WebNode& node, std::string_view tag) {
    return node.kind == WebTokenKind::StartTag && sameName(node.text, tag);
}

// Names are the same, ignoring case, exactly when both are the same known element, or both
// unknown and spelt alike.
bool WebPage::matches(const WebNode& node, std::string_view tag, int known) {
    if (node.kind != WebTokenKind::StartTag || node.tag != known) return false;
    return known >= 0 || sameName(node.text, tag);
}

// An element without content (or an unknown tag, which has none) reads as an empty token.
const WebNode* WebPage::firstChild(const WebNode* element, const WebPage& page) {
    static const WebNode empty;
    if (element == nullptr) return nullptr;
    if (element->firstChild < 0) return &empty;
    return page.at(element->firstChild);
}

std::optional<std::string> WebPage::textOf(const WebNode* child) {
    if (child == nullptr) return std::nullopt;
    return webDecodeEntities(child->text);
}

std::optional<std::int32_t> WebPage::integerOf(const WebNode* child) {
    if (child == nullptr) return std::nullopt;
    if (child->text.size() > kLongestInteger) return 0;
    return webDecimal(child->text);
}

std::optional<WebDate> WebPage::dateOf(const WebNode* child) {
    if (child == nullptr) return std::nullopt;
    std::int32_t parts[3] = {0, 0, 0};
    std::string_view rest = child->text;
    for (auto& part : parts) {
        if (rest.empty()) break;
        const std::size_t cut = rest.find_first_of("/\\");
        part = webDecimal(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    return WebDate{parts[0], parts[1], parts[2]};
}

std::optional<std::string> WebPage::text(std::string_view tag) const {
    return textOf(firstChild(find(tag), *this));
}
std::optional<std::int32_t> WebPage::integer(std::string_view tag) const {
    return integerOf(firstChild(find(tag), *this));
}
std::optional<WebDate> WebPage::date(std::string_view tag) const {
    return dateOf(firstChild(find(tag), *this));
}
std::optional<std::string> WebPage::text(std::string_view tag, const WebNode& within) const {
    return textOf(firstChild(find(tag, within), *this));
}
std::optional<std::int32_t> WebPage::integer(std::string_view tag, const WebNode& within) const {
    return integerOf(firstChild(find(tag, within), *this));
}
std::optional<WebDate> WebPage::date(std::string_view tag, const WebNode& within) const {
    return dateOf(firstChild(find(tag, within), *this));
}

std::int32_t WebPage::replyStatus(const std::function<void(const std::string&)>& message) const {
    if (auto info = text("ZOLTFLD_INFOMESSAGE"); info && message) message(*info);
    if (auto code = integer("ZLQAUTHCODE")) return *code;
    if (find("ZLQNOTAUTHORIZED") != nullptr) return -1;
    if (find("ZLQFAILED") != nullptr) return -3;
    return -4;
}

std::int32_t webDecimal(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min(value * 10 + (text[at] - '0'), kLimit);
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

std::string webDecodeEntities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '&') {
            out.push_back(text[at++]);
            continue;
        }
        const std::string_view rest = text.substr(at);
        bool replaced = false;
        for (const auto& [entity, c] : kNamed) {
            if (startsWithIgnoringCase(rest, entity)) {
                out.push_back(c);
                at += entity.size();
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        if (rest.size() > 2 && rest[1] == '#') {
            std::size_t end = 2;
            unsigned code = 0;
            while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9')
                code = (code * 10 + static_cast<unsigned>(rest[end++] - '0')) & 0xFFu;
            if (end > 2 && (end == rest.size() || rest[end] == ';')) {
                out.push_back(static_cast<char>(code));
                at += end == rest.size() ? end : end + 1;
                continue;
            }
        }
        out.push_back(text[at++]);
    }
    return out;
}

CWeblinkException::CWeblinkException(std::int32_t status)
    : status_(status), text_(statusText(status)) {}

std::string CWeblinkException::statusText(std::int32_t status) {
    for (const auto& [code, text] : kStatusTexts) {
        if (code == status) return std::string(text);
    }
    return "Unknown HTML error " + std::to_string(status);
}

std::size_t CWeblinkException::message(char* buffer, std::size_t room) const {
    if (buffer == nullptr || room == 0) return 0;
    const std::size_t n = std::min(text_.size(), room - 1);
    std::memcpy(buffer, text_.data(), n);
    buffer[n] = '\0';
    return n;
}
