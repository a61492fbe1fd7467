/*
 * Checks the reply-page parser in two ways: against short pages whose values are written out, and
 * against simple reference readers kept here. The reference readers are a stack walk for lookups
 * and a one-node-per-word tree for the parser's own tree. To compare trees, both are flattened to
 * the same list of kind, page offset, size and depth, with each run of words split first. Nodes
 * hold views into the page, so a test keeps the page's characters alive for as long as it reads
 * the tree. The last test covers the exception that carries an HTTP status.
 */
#include "portlib/web_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A reply of the shape the data service sends for one series.
constexpr std::string_view kSeriesPage = R"(<HTML><HEAD><TITLE>Receive</TITLE></HEAD>
<BODY bgcolor=white>
<ZLQAUTHCODE>0</ZLQAUTHCODE>
<ZLQRECEIVE_REPLY>
 <ZLQRECEIVE_ITEM>
  <ZOLTFLD_TSNAME>GDP US</ZOLTFLD_TSNAME>
  <ZOLTFLD_FREQ_CODE>300</ZOLTFLD_FREQ_CODE>
  <ZOLTFLD_LABEL_ARRAY>  Gross domestic product &amp; income, &#65;&LT;b&gt; &quot;real&quot; &nbsp;</ZOLTFLD_LABEL_ARRAY>
  <ZOLTFLD_START_DATE>1999/3/15</ZOLTFLD_START_DATE>
  <zoltfld_end_date>2001\12</zoltfld_end_date>
  <ZLQNOBS>24</ZLQNOBS>
 </ZLQRECEIVE_ITEM>
 <ZLQRECEIVE_ITEM>
  <ZOLTFLD_TSNAME>CPI</ZOLTFLD_TSNAME>
 </ZLQRECEIVE_ITEM>
</ZLQRECEIVE_REPLY>
</BODY></HTML>)";

TEST(WebPage, FixturePageGivesItsElementValues) {
    WebPage page;
    ASSERT_TRUE(page.parse(kSeriesPage));
    // The element holds two nodes, the text "GDP" and a run holding "US". The lookup reads the
    // first child alone, so the second word is not part of the answer.
    EXPECT_EQ(page.text("ZOLTFLD_TSNAME"), "GDP");  // ends at the first blank
    EXPECT_EQ(page.integer("ZOLTFLD_FREQ_CODE"), 300);
    // A free-text element is one token: the blanks before its first word are dropped and the inner
    // ones stay. "&#65;" and "&LT;" decode whatever their case, while "&nbsp;" is not among the
    // decoded names and stays as written.
    EXPECT_EQ(page.text("zoltfld_label_array"),
              "Gross domestic product & income, A<b> \"real\" &nbsp;");
    EXPECT_EQ(page.date("ZOLTFLD_START_DATE"), (WebDate{1999, 3, 15}));
    // Found although the page writes the tag in lower case. "2001\12" splits at the backslash, and
    // the absent day reads as 0.
    EXPECT_EQ(page.date("ZOLTFLD_END_DATE"), (WebDate{2001, 12, 0}));
    EXPECT_EQ(page.integer("ZLQNOBS"), 24);
    EXPECT_EQ(page.text("TITLE"), "Receive");
    // An absent element gives no value at all, which differs from a present but empty one: that
    // gives "" or 0.
    EXPECT_FALSE(page.text("ZOLTFLD_VECTOR").has_value());
    EXPECT_FALSE(page.integer("ZLQCOUNT").has_value());
    EXPECT_EQ(page.replyStatus(nullptr), 0);
}

TEST(WebPage, ElementsNestAndEveryListEndsEmpty) {
    WebPage page;
    ASSERT_TRUE(page.parse(kSeriesPage));
    const WebNode* reply = page.find("ZLQRECEIVE_REPLY");
    ASSERT_NE(reply, nullptr);
    const auto& nodes = page.nodes();
    // The reply's children: two items, then the empty node.
    std::vector<std::string_view> children;
    // The step to next comes after the push, so the empty node that ends the list (its next is -1)
    // is collected too. That is why two items give three children.
    for (auto at = reply->firstChild; at >= 0; at = nodes[static_cast<std::size_t>(at)].next) {
        children.push_back(nodes[static_cast<std::size_t>(at)].text);
        // Parents are indices into the node vector. Comparing addresses works because nothing
        // parses into this page between the find and this loop.
        EXPECT_EQ(&nodes[static_cast<std::size_t>(nodes[static_cast<std::size_t>(at)].parent)],
                  reply);
    }
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], "ZLQRECEIVE_ITEM");
    EXPECT_EQ(children[1], "ZLQRECEIVE_ITEM");
    EXPECT_EQ(nodes[static_cast<std::size_t>(reply->firstChild)].kind, WebTokenKind::StartTag);
    EXPECT_TRUE(nodes[static_cast<std::size_t>(reply->firstChild)].known());

    // BODY's attribute is its first child; the ">" after it closes BODY's list.
    const WebNode* body = page.find("BODY");
    ASSERT_NE(body, nullptr);
    // The tag name ends at the blank, so the attribute is read as text inside BODY and the ">"
    // left over closes that list. What the page writes after it, ZLQAUTHCODE first, therefore lies
    // beside BODY in the tree and not under it.
    EXPECT_EQ(nodes[static_cast<std::size_t>(body->firstChild)].text, "bgcolor=white");
    for (const auto& node : nodes) {
        if (node.next < 0) {
            EXPECT_EQ(node.kind, WebTokenKind::None);
        }
    }
}

TEST(WebPage, FindSearchesChildrenBeforeLaterSiblings) {
    WebPage page;
    ASSERT_TRUE(
        page.parse("<ZLQRECEIVE_ITEM><ZLQCOUNT>1</ZLQCOUNT></ZLQRECEIVE_ITEM>"
                   "<ZLQCOUNT>2</ZLQCOUNT>"));
    // The nested count comes first in depth-first order, so 1 wins over the 2 that stands at the
    // top level.
    EXPECT_EQ(page.integer("ZLQCOUNT"), 1);
    // An unknown tag is found but holds nothing.
    ASSERT_TRUE(page.parse("<FONT>7</FONT><ZLQCOUNT></ZLQCOUNT>"));
    // Only the service's elements open a list. The "7" becomes a sibling of FONT, and the lookup
    // on the tag, which exists, gives an empty text.
    EXPECT_EQ(page.text("FONT"), "");
    // The element is there but its first child is the empty node, so the integer is 0 and not a
    // missing value.
    EXPECT_EQ(page.integer("ZLQCOUNT"), 0);
    EXPECT_EQ(page.text("ZLQCOUNT"), "");
}

// Looking up several elements in one walk finds what one lookup each would find.
TEST(WebPage, FindEachAgreesWithFind) {
    // The list repeats a name, since each slot must get its own answer even when another slot
    // asked for the same element. It also mixes cases and includes FONT, which has no place among
    // the known elements.
    const std::string_view tags[] = {"ZOLTFLD_TSNAME", "zoltfld_vector", "ZLQCOUNT",
                                     "FONT",           "ZOLTFLD_IMAGE",  "ZOLTFLD_TSNAME"};
    // An element after the object's end must not be found inside it: in the first page
    // ZOLTFLD_IMAGE follows the closing tag, so its slot has to come back null.
    const char* pages[] = {
        "<ZOLTFLD_TS_OBJECT><ZOLTFLD_TSNAME>A</ZOLTFLD_TSNAME><ZOLTFLD_VECTOR>2 1 2"
        "</ZOLTFLD_VECTOR></ZOLTFLD_TS_OBJECT><ZOLTFLD_IMAGE>after</ZOLTFLD_IMAGE>",
        // Nested before later siblings, duplicates, an unknown tag, and an element that the
        // page's end leaves open.
        "<ZOLTFLD_TS_OBJECT><ZLQRECEIVE_ITEM><ZLQCOUNT>1</ZLQCOUNT><FONT>f</FONT>"
        "</ZLQRECEIVE_ITEM><ZLQCOUNT>2</ZLQCOUNT><zoltfld_tsname>b</zoltfld_tsname>"
        "<ZOLTFLD_TSNAME>c</ZOLTFLD_TSNAME><ZOLTFLD_VECTOR>1 9",
        "<ZOLTFLD_TS_OBJECT></ZOLTFLD_TS_OBJECT><ZOLTFLD_TSNAME>out</ZOLTFLD_TSNAME>",
        "<ZOLTFLD_TS_OBJECT><ZLQRECEIVE_ITEM><ZLQRECEIVE_ITEM><ZOLTFLD_IMAGE>deep"
        "</ZOLTFLD_IMAGE></ZLQRECEIVE_ITEM></ZLQRECEIVE_ITEM><ZOLTFLD_IMAGE>x</ZOLTFLD_IMAGE>",
    };
    for (const char* text : pages) {
        SCOPED_TRACE(text);
        WebPage page;
        ASSERT_TRUE(page.parse(text));
        const WebNode* object = page.find("ZOLTFLD_TS_OBJECT");
        ASSERT_NE(object, nullptr);
        // Left uninitialised, so findEach has to write each slot, with null for the names it does
        // not meet.
        const WebNode* found[std::size(tags)];
        page.findEach(*object, tags, found);
        for (std::size_t i = 0; i < std::size(tags); ++i) {
            EXPECT_EQ(found[i], page.find(tags[i], *object)) << tags[i];
            // For a null slot both sides must be empty optionals, so elementText has to accept
            // null.
            EXPECT_EQ(page.elementText(found[i]), page.text(tags[i], *object)) << tags[i];
        }
    }
}

// A lookup from the top gives the first start tag of that name in a depth-first walk of
// the whole tree, whether the name is one of the service's elements or not.
TEST(WebPage, FindFromTheTopIsTheFirstInADepthFirstWalk) {
    // The reference lookup keeps its own stack of node indices and uses no index of known
    // elements. It starts at node 0, which exists after parsing even an empty page.
    const auto walk = [](const WebPage& page, std::string_view tag) -> const WebNode* {
        const auto& nodes = page.nodes();
        std::vector<std::int32_t> pending = {0};
        while (!pending.empty()) {
            const std::int32_t at = pending.back();
            pending.pop_back();
            // A -1 stands for no child or no next node, and both are pushed unchecked below.
            if (at < 0) continue;
            const WebNode& node = nodes[static_cast<std::size_t>(at)];
            if (WebPage::is(node, tag)) return &node;
            // The sibling is pushed before the child, so the child is popped first and a whole
            // subtree is searched before the next sibling.
            pending.push_back(node.next);
            pending.push_back(node.firstChild);
        }
        return nullptr;
    };
    const std::string_view tags[] = {"ZLQAUTHCODE", "zlqauthcode",         "ZOLTFLD_INFOMESSAGE",
                                     "ZLQCOUNT",    "ZOLTFLD_TS_OBJECT",   "ZOLTFLD_VECTOR",
                                     "FONT",        "ZLQNOTAUTHORIZED",    "HTML",
                                     "ZLQFAILED",   "ZOLTMSG_MESSAGE_LIST"};
    const std::string_view pages[] = {
        kSeriesPage,
        // Nested before later siblings, names in other cases, duplicates at several depths.
        "<ZLQRECEIVE_ITEM><zlqcount>1</zlqcount><ZOLTFLD_TS_OBJECT><ZLQCOUNT>2</ZLQCOUNT>"
        "</ZOLTFLD_TS_OBJECT></ZLQRECEIVE_ITEM><ZLQCOUNT>3</ZLQCOUNT><ZLQAUTHCODE>4"
        "</ZLQAUTHCODE><zlqAuthCode>5</zlqAuthCode>",
        // An unknown tag before a known one of the same list, a lone ">" closing a list, and
        // elements the page's end leaves open.
        "<HTML><FONT>x</FONT><ZOLTMSG_MESSAGE_LIST a > <ZLQFAILED>1</ZLQFAILED><ZLQRECEIVE_ITEM>"
        "<ZOLTFLD_INFOMESSAGE>late news",
        // A message that comes last, after the status.
        "<ZLQAUTHCODE>0</ZLQAUTHCODE><ZOLTMSG_MESSAGE_LIST><ZLQRECEIVE_ITEM><ZOLTFLD_TS_OBJECT>"
        "<ZOLTFLD_VECTOR>2 1 2</ZOLTFLD_VECTOR></ZOLTFLD_TS_OBJECT></ZLQRECEIVE_ITEM>"
        "</ZOLTMSG_MESSAGE_LIST><ZOLTFLD_INFOMESSAGE>at the end</ZOLTFLD_INFOMESSAGE>",
        // No elements at all, and a page cut inside a tag's opening after some.
        "just text",
        "<ZLQNOTAUTHORIZED>1</ZLQNOTAUTHORIZED><ZLQCOUNT>2</ZLQCOUNT><",
    };
    for (const std::string_view text : pages) {
        SCOPED_TRACE(text);
        WebPage page;
        // The result is not checked because the last page ends in a bare "<" and fails to parse;
        // lookups must still agree on the nodes read before that point.
        page.parse(text);
        for (const std::string_view tag : tags)
            EXPECT_EQ(page.find(tag), walk(page, tag)) << tag;
    }
    // A page read after another forgets the first one's elements.
    WebPage page;
    ASSERT_TRUE(page.parse("<ZLQAUTHCODE>0</ZLQAUTHCODE>"));
    ASSERT_TRUE(page.parse("<ZLQFAILED>1</ZLQFAILED>"));
    // Both pages put their start tag at node 0. An entry kept from the first page would make this
    // lookup return the ZLQFAILED node, so each parse has to reset the table of first known tags.
    EXPECT_EQ(page.find("ZLQAUTHCODE"), nullptr);
    EXPECT_EQ(page.replyStatus(nullptr), -3);
    page.clear();
    EXPECT_EQ(page.find("ZLQFAILED"), nullptr);
}

TEST(WebPage, PagesEndingInsideATagOpeningFailAsUnexpectedEof) {
    // Each of these stops right after "<" or "</", before any character of a name.
    const std::string_view truncated[] = {"<", "</", "<BODY>text <",
                                          "<ZLQAUTHCODE>0</ZLQAUTHCODE> </"};
    for (auto text : truncated) {
        SCOPED_TRACE(std::string(text));
        WebPage page;
        EXPECT_FALSE(page.parse(text));
        EXPECT_EQ(page.error(), "Unexpected EOF");
    }
    // Cut anywhere else, a page parses and its last token is kept.
    const std::string_view cut[] = {"", "   ", "<ZLQAUTHCODE", "<ZLQAUTHCODE>-2",
                                    "<BODY><ZLQCOUNT>5"};
    // An empty or blank page has no status, hence -4. "<ZLQAUTHCODE" cut inside its name still
    // counts as the element, and its missing value reads as 0. The last page has a count but no
    // status element, so it is -4 again.
    const std::int32_t status[] = {-4, -4, 0, -2, -4};
    for (std::size_t i = 0; i < std::size(cut); ++i) {
        SCOPED_TRACE(std::string(cut[i]));
        WebPage page;
        EXPECT_TRUE(page.parse(cut[i]));
        EXPECT_EQ(page.replyStatus(nullptr), status[i]);
    }
    WebPage page;
    ASSERT_TRUE(page.parse("<BODY><ZLQCOUNT>5"));
    EXPECT_EQ(page.integer("ZLQCOUNT"), 5);
}

TEST(WebPage, ReplyStatusFollowsTheFirstElementThatDecides) {
    struct Case {
        std::string_view page;
        std::int32_t status;
    };
    // ZLQNOTAUTHORIZED and ZLQFAILED decide by being present: they give -1 and -3 whether empty or
    // filled. Only ZLQAUTHCODE is read for its number, and in the pages with two such elements the
    // earlier one gives the status.
    const Case cases[] = {
        {"<BODY>nothing here</BODY>", -4},
        {"<ZLQAUTHCODE>0</ZLQAUTHCODE><ZLQNOTAUTHORIZED>x</ZLQNOTAUTHORIZED>", 0},
        {"<ZLQNOTAUTHORIZED></ZLQNOTAUTHORIZED><ZLQFAILED></ZLQFAILED>", -1},
        {"<zlqfailed>db</zlqfailed>", -3},
        {"<ZLQAUTHCODE>-2</ZLQAUTHCODE>", -2},
        {"<ZLQAUTHCODE>17</ZLQAUTHCODE>", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page));
        WebPage page;
        ASSERT_TRUE(page.parse(c.page));
        EXPECT_EQ(page.replyStatus(nullptr), c.status);
    }
    WebPage page;
    ASSERT_TRUE(
        page.parse("<ZOLTFLD_INFOMESSAGE>  Service   down at 5 &amp; back</ZOLTFLD_INFOMESSAGE>"));
    std::vector<std::string> messages;
    // A message is handed to the callback but settles nothing, so the status stays -4. Its text is
    // decoded, loses its leading blanks and keeps the inner ones.
    EXPECT_EQ(page.replyStatus([&](const std::string& m) { messages.push_back(m); }), -4);
    EXPECT_EQ(messages, std::vector<std::string>{"Service   down at 5 & back"});
}

TEST(WebPage, EntitiesDecode) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // A decimal reference may end at ";" or at the end of the text, but a letter after its digits
    // leaves it undecoded. For 321 the low 8 bits are 321 - 256 = 65, which is "A". Output is not
    // scanned again, so "&amp;amp;" stops at "&amp;".
    const Case cases[] = {
        {"&#65;", "A"},       {"&AMP;", "&"},         {"&Lt;&gT;&quot;", "<>\""},
        {"&nbsp;", "&nbsp;"}, {"a&#66", "aB"},  // up to the end of the token
        {"&#321;", "A"},                        // the low 8 bits
        {"&#x41;", "&#x41;"},                   // only decimal references
        {"&#;", "&#;"},       {"&#6a;", "&#6a;"},     {"&", "&"},
        {"&amp", "&amp"},     {"&amp;amp;", "&amp;"},  // decoded once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(webDecodeEntities(c.in), c.out);
    }
}

TEST(WebPage, IntegersAndDatesReadLikeTheServiceWritesThem) {
    struct Case {
        std::string_view text;
        std::int32_t value;
    };
    // Values out of range stop at the nearest 32-bit limit. The lowest one is written as
    // -2147483647 - 1 because 2147483648 by itself does not fit a 32-bit int.
    const Case cases[] = {
        {"42", 42},
        {"-17", -17},
        {"+8", 8},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"2147483647", 2147483647},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webDecimal(c.text), c.value) << c.text;

    // The two lengths stand on either side of kLongestInteger. 79 digits are still converted and
    // stop at the upper limit, while 80 are not converted and read as 0.
    const std::string digits79(79, '1');
    const std::string digits80(80, '1');
    WebPage page;
    const std::string text = "<ZLQCOUNT>" + digits79 + "</ZLQCOUNT><ZLQNOBS>" + digits80 +
                             "</ZLQNOBS><ZOLTFLD_UPDATE>2005/x/</ZOLTFLD_UPDATE>";
    ASSERT_TRUE(page.parse(text));
    EXPECT_EQ(page.integer("ZLQCOUNT"), 2147483647);
    EXPECT_EQ(page.integer("ZLQNOBS"), 0);
    // Each part is read as an integer of its own: "x" has no digits and the part after the last
    // "/" is empty, so both give 0.
    EXPECT_EQ(page.date("ZOLTFLD_UPDATE"), (WebDate{2005, 0, 0}));
}

TEST(WebPage, FreeTextElementsKeepBlanksOthersEndAtThem) {
    bool free_text = false;
    EXPECT_TRUE(webKnownTag("zoltfld_vlist", &free_text));
    EXPECT_TRUE(free_text);
    EXPECT_TRUE(webKnownTag("ZOLTFLD_TSNAME", &free_text));
    EXPECT_FALSE(free_text);
    // A name must match in full: a mere beginning of a known name is rejected here, and one letter
    // too many on the next line. The second argument may be null when the caller does not need the
    // flag.
    EXPECT_FALSE(webKnownTag("ZOLTFLD", &free_text));
    EXPECT_FALSE(webKnownTag("ZOLTFLD_TSNAMEX", nullptr));

    WebPage page;
    ASSERT_TRUE(page.parse(
        "<ZOLTFLD_VLIST>\n a  b\tc \n</ZOLTFLD_VLIST><ZOLTFLD_DBNAME> x y</ZOLTFLD_DBNAME>"));
    // Only the blanks before the first word go. The trailing blank and newline belong to the
    // token, because a free-text element runs up to the next "<" or ">".
    EXPECT_EQ(page.text("ZOLTFLD_VLIST"), "a  b\tc \n");
    EXPECT_EQ(page.text("ZOLTFLD_DBNAME"), "x");
}

// Every element of the service is known in any case, each keeping blanks or not as its
// own; names one character off, longer or shorter are not known.
TEST(WebPage, KnownElementsAndTheirNeighbours) {
    struct Case {
        std::string_view name;
        bool freeText;
    };
    // The rows are the 31 names that kKnownTagCount counts, but nothing ties the two together. An
    // element added to the scanner needs its row here as well.
    const Case cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        std::string lower(c.name);
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const std::string& name : {std::string(c.name), lower}) {
            // Starts as the opposite of the expected flag, so a call that returns true without
            // setting it fails the next check.
            bool freeText = !c.freeText;
            EXPECT_TRUE(webKnownTag(name, &freeText));
            EXPECT_EQ(freeText, c.freeText);
        }
        // Four near misses per name: one letter longer, the first letter dropped, the last letter
        // replaced and the first letter replaced.
        const std::string near[] = {std::string(c.name) + "S", std::string(c.name.substr(1)),
                                    std::string(c.name.substr(0, c.name.size() - 1)) + "_",
                                    "_" + std::string(c.name.substr(1))};
        for (const std::string& name : near)
            EXPECT_FALSE(webKnownTag(name, nullptr)) << name;
        // A byte that differs from the name's by the case bit where it has no letter, or by
        // another bit where it has one.
        for (std::size_t at = 0; at < c.name.size(); ++at) {
            std::string name(c.name);
            // Flipping bit 0x20 of a letter only changes its case, and that name is known. "_" is
            // 0x5F and becomes 0x7F, which a comparison that sets 0x20 on all bytes would take for
            // "_". Letters get bit 0x80 flipped instead, so "Z" (0x5A) becomes 0xDA.
            name[at] = static_cast<char>(name[at] ^ (name[at] == '_' ? 0x20 : 0x80));
            EXPECT_FALSE(webKnownTag(name, nullptr)) << at;
        }
    }
    EXPECT_FALSE(webKnownTag("", nullptr));
    EXPECT_FALSE(webKnownTag(std::string(200, 'Z'), nullptr));
}

TEST(WebPage, DeepNestingDoesNotExhaustTheStack) {
    std::string deep;
    // BODY is a known element and none is closed, so each one nests in the one before, 100000
    // lists deep. Parsing and looking up must not recurse once per level, or the call stack would
    // run out.
    for (int i = 0; i < 100000; ++i)
        deep += "<BODY>";
    deep += "<ZLQAUTHCODE>0";
    WebPage page;
    ASSERT_TRUE(page.parse(deep));
    EXPECT_EQ(page.replyStatus(nullptr), 0);
}

// The tree of a page as a plain reader builds it, a node for every token and so for every
// word: what the page's own tree must give once each run of words is taken word by word.
struct PlainNode {
    WebTokenKind kind = WebTokenKind::None;
    std::string_view text;
    // Index of the element whose list holds the node, -1 at the top. No child or next links are
    // kept, since reading order and parents fix the shape of the tree.
    std::int32_t parent = -1;
};

// Keeps `current` on the empty node that ends the open list; a token fills it and a new empty node
// is appended. "<ZOLTFLD_TSNAME>A</ZOLTFLD_TSNAME>" gives node 0 the tag, node 1 the text "A"
// under 0, node 2 the empty end of that list, and node 3 the empty end of the top list. It relies
// on webKnownTag to tell which tags open a list.
std::vector<PlainNode> plainTree(std::string_view page) {
    std::vector<PlainNode> nodes;
    // Returns an index and not a reference, since a later push_back may move the nodes.
    const auto append = [&](std::int32_t parent) {
        nodes.push_back({WebTokenKind::None, {}, parent});
        return static_cast<std::int32_t>(nodes.size() - 1);
    };
    // The same six characters as webBlank, spelled out here, so a change to webBlank does not
    // silently change the reference too.
    const auto blank = [](char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
    };
    // Leaves the current empty node as the end of its list and goes on with a new one beside the
    // parent element. At the top there is nothing to close, so a stray end tag or ">" changes
    // nothing.
    const auto closeList = [&](std::int32_t current) {
        const std::int32_t parent = nodes[static_cast<std::size_t>(current)].parent;
        if (parent < 0) return current;
        return append(nodes[static_cast<std::size_t>(parent)].parent);
    };
    std::int32_t current = append(-1);
    std::size_t at = 0;
    bool freeText = false;
    for (;;) {
        // Blanks before a token are skipped even in free text, which is why such text starts with
        // its first word.
        while (at < page.size() && blank(page[at]))
            ++at;
        if (at == page.size()) break;
        // A ">" is met on its own when a blank ended the tag's name, as in "<BODY a=1>". It closes
        // the list that is open then, and free text ends with it.
        if (page[at] == '>') {
            ++at;
            freeText = false;
            current = closeList(current);
            continue;
        }
        WebTokenKind kind = WebTokenKind::Text;
        if (page[at] == '<') {
            kind = ++at < page.size() && page[at] == '/' ? (++at, WebTokenKind::EndTag)
                                                         : WebTokenKind::StartTag;
            // The page ends inside a tag's opening: the lists stay as they are.
            if (at == page.size()) return nodes;
        }
        const std::size_t start = at;
        // With freeText set, blanks do not end the token. The flag lasts for one token after a
        // free-text tag, because the assignment below clears it unless that token is itself such a
        // tag.
        while (at < page.size() && page[at] != '<' && page[at] != '>' &&
               (freeText || !blank(page[at])))
            ++at;
        const std::string_view text = page.substr(start, at - start);
        // Takes the ">" only when it directly follows the name. After "</B >" the blank is in
        // between, so the end tag closes one list and the leftover ">" closes another.
        if (kind != WebTokenKind::Text && at < page.size() && page[at] == '>') ++at;
        bool keepsBlanks = false;
        const bool known = kind == WebTokenKind::StartTag && webKnownTag(text, &keepsBlanks);
        freeText = known && keepsBlanks;
        // The name in an end tag is not compared with anything: it closes the innermost open list,
        // whatever element that belongs to.
        if (kind == WebTokenKind::EndTag) {
            current = closeList(current);
            continue;
        }
        nodes[static_cast<std::size_t>(current)].kind = kind;
        nodes[static_cast<std::size_t>(current)].text = text;
        // A known tag has just filled `current`, so its index becomes the parent of the new list.
        // Other tokens continue the list they are in.
        current = append(known ? current : nodes[static_cast<std::size_t>(current)].parent);
    }
    // Closes the lists the page left open, one empty node each. "<BODY><ZLQCOUNT>5" fills nodes 0
    // to 2, has its end at node 3, and gets nodes 4 and 5 to end the lists of BODY and of the top.
    while (nodes[static_cast<std::size_t>(current)].parent >= 0)
        current = closeList(current);
    return nodes;
}

// Where a token lies in its page, its kind and the depth of its list: two trees with the
// same sequence of these, in the order of their nodes, are the same tree.
struct Place {
    WebTokenKind kind;
    // Counted from the start of the page. It is 0 for an empty text, whose view may hold no
    // pointer into the page to subtract from.
    std::ptrdiff_t offset;
    std::size_t size;
    int depth;
    friend bool operator==(const Place&, const Place&) = default;
};

// Counts the steps from a list's parent up to the top, so a top-level list has depth 0. It takes
// either node type, as both name their parent by index.
template <typename Node>
int depthOf(const std::vector<Node>& nodes, std::int32_t parent) {
    int depth = 0;
    for (; parent >= 0; parent = nodes[static_cast<std::size_t>(parent)].parent)
        ++depth;
    return depth;
}

std::vector<Place> plainPlaces(std::string_view page) {
    const std::vector<PlainNode> nodes = plainTree(page);
    std::vector<Place> places;
    for (const PlainNode& node : nodes)
        places.push_back({node.kind, node.text.empty() ? 0 : node.text.data() - page.data(),
                          node.text.size(), depthOf(nodes, node.parent)});
    return places;
}

// The words of a text, found the plain way.
void splitWords(std::string_view text, std::vector<std::string_view>& words) {
    constexpr std::string_view kBlanks = " \n\r\t\f\v";
    for (std::size_t at = text.find_first_not_of(kBlanks); at != std::string_view::npos;) {
        // The last word has no blank after it, and the search then gives npos; the minimum turns
        // that into the end of the text.
        const std::size_t end = std::min(text.find_first_of(kBlanks, at), text.size());
        // Words are added to what the caller already has, so the pieces of one element can be
        // gathered over several calls.
        words.push_back(text.substr(at, end - at));
        at = text.find_first_not_of(kBlanks, end);
    }
}

// Gives the parser's tree in the form of plainPlaces. A run becomes one text entry per word, all
// at the run's depth, so "1 NA 2" counts as three tokens.
std::vector<Place> treePlaces(const WebPage& tree, std::string_view page) {
    const auto& nodes = tree.nodes();
    std::vector<Place> places;
    for (const WebNode& node : nodes) {
        const int depth = depthOf(nodes, node.parent);
        if (node.kind != WebTokenKind::Words) {
            places.push_back({node.kind, node.text.empty() ? 0 : node.text.data() - page.data(),
                              node.text.size(), depth});
            continue;
        }
        EXPECT_FALSE(node.text.empty());
        EXPECT_FALSE(webBlank(node.text.front()));
        EXPECT_FALSE(webBlank(node.text.back()));
        std::vector<std::string_view> words;
        splitWords(node.text, words);
        for (const std::string_view word : words)
            places.push_back({WebTokenKind::Text, word.data() - page.data(), word.size(), depth});
    }
    return places;
}

// Pages of many kinds, made from pieces the service writes and pieces it should not.
std::vector<std::string> madePages() {
    // Pieces are joined without regard to sense, so a "<" may run into "1.5" and form a tag of
    // that name, and end tags may close lists they did not open.
    const char* const pieces[] = {"<",
                                  ">",
                                  "</",
                                  " ",
                                  "\t",
                                  "\r\n",
                                  "\f\v",
                                  "1.5",
                                  "NA",
                                  "-2",
                                  "&amp;",
                                  "x y",
                                  "<ZOLTFLD_VECTOR>",
                                  "</ZOLTFLD_VECTOR>",
                                  "<ZOLTFLD_IMAGE>",
                                  "<zoltfld_label_array> ",
                                  "<ZOLTFLD_TS_OBJECT>",
                                  "<B>",
                                  "</B >",
                                  "<BODY a=1  b=2>",
                                  "<ZLQCOUNT>",
                                  "</ZLQCOUNT>"};
    std::vector<std::string> pages;
    // A fixed start value gives the same 3000 pages on each run, so a failing page can be
    // reproduced.
    std::uint64_t seed = 2026;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // The low bits of a generator that wraps at a power of two repeat after short periods, so
        // only the upper 31 bits are used.
        return seed >> 33;
    };
    for (int i = 0; i < 3000; ++i) {
        // Up to 23 pieces; 0 is possible and gives an empty page.
        std::string page;
        for (auto count = next() % 24; count > 0; --count)
            page += pieces[next() % std::size(pieces)];
        pages.push_back(std::move(page));
    }
    return pages;
}

// A page of series of 10 MB, their observations parted by blanks of every kind.
std::string largePage() {
    std::string page = "<HTML><BODY><ZLQAUTHCODE>0</ZLQAUTHCODE><ZOLTMSG_MESSAGE_LIST>\n";
    const char* const blanks[] = {" ", "  ", "\t", "\r\n", " \f", "\v"};
    for (int item = 0; page.size() < 10u * 1000 * 1000; ++item) {
        page += "<ZLQRECEIVE_ITEM><ZOLTFLD_TS_OBJECT><ZOLTFLD_TSNAME>S" + std::to_string(item) +
                "</ZOLTFLD_TSNAME><ZOLTFLD_VECTOR> 300";
        for (int k = 0; k < 300; ++k) {
            // Shifting by the item number starts each series on a different blank from the one
            // before, so the six kinds fall at varying places.
            page += blanks[(item + k) % std::size(blanks)];
            page += k % 17 == 0 ? "NA" : std::to_string(item * 300 + k) + ".25";
        }
        // The blank before the end tag must stay outside the run, which ends with its last word.
        page += " </ZOLTFLD_VECTOR></ZOLTFLD_TS_OBJECT></ZLQRECEIVE_ITEM>\n";
    }
    return page + "</ZOLTMSG_MESSAGE_LIST></BODY></HTML>";
}

// The tree keeps a run of words as one node; taken word by word it is the plain tree, and
// the words of every element's list are the plain tree's text tokens there.
TEST(WebPage, RunsOfWordsGiveThePlainTree) {
    std::vector<std::string> pages = {
        std::string(kSeriesPage),
        "<ZOLTFLD_VECTOR>3 1 NA 2</ZOLTFLD_VECTOR>",
        "<ZOLTFLD_VECTOR> \t3\t1 \r\n 2\f\v3  </ZOLTFLD_VECTOR>",
        "<ZOLTFLD_VECTOR></ZOLTFLD_VECTOR><ZOLTFLD_VECTOR>  </ZOLTFLD_VECTOR>",
        "<ZOLTFLD_VECTOR>2 &amp;1 &#50; &lt;</ZOLTFLD_VECTOR>",
        "<ZOLTFLD_VECTOR>4 1 <B>2</B> 3 > 4 5</ZOLTFLD_VECTOR>",
        "<ZOLTFLD_VECTOR>3 1<ZOLTFLD_IMAGE>7 7 </ZOLTFLD_IMAGE>2 3 <ZLQCOUNT>9 8</ZLQCOUNT>",
        "<BODY a=1  b=2 ><ZOLTFLD_DBNAME> x y</ZOLTFLD_DBNAME></ZOLTFLD_DBNAME x y>",
        "<ZOLTFLD_VECTOR>3 1\n2 ",
        "<ZOLTFLD_VECTOR>3 1 2 <",
        "<ZOLTFLD_VECTOR>3 1 2</",
        "<ZOLTFLD_VECTOR>3 1 2<ZOLTFLD_VEC",
        "just some text",
        "",
        largePage(),
    };
    for (std::string& page : madePages())
        pages.push_back(std::move(page));
    // One object reads all the pages in turn, so anything left over from an earlier page would
    // show as a difference.
    WebPage tree;
    for (const std::string& page : pages) {
        // Only the first 200 characters, as one of the pages is 10 MB long.
        SCOPED_TRACE(page.substr(0, 200));
        tree.parse(page);
        const std::vector<Place> plain = plainPlaces(page);
        // Stops the test on a difference, since the loop below steps through both trees together
        // and would index the wrong nodes.
        ASSERT_EQ(treePlaces(tree, page), plain);
        const std::vector<PlainNode> nodes = plainTree(page);
        // Both trees have their nodes in the same order, a run standing for its words.
        std::size_t plainAt = 0;
        for (const WebNode& node : tree.nodes()) {
            if (node.kind == WebTokenKind::StartTag && node.known()) {
                std::vector<std::string_view> words;
                tree.eachPiece(node, [&](std::string_view piece) {
                    splitWords(piece, words);
                    return true;
                });
                std::vector<std::string_view> expected;
                for (std::size_t k = plainAt + 1; k < nodes.size(); ++k) {
                    const int depth = depthOf(nodes, nodes[k].parent);
                    const int own = depthOf(nodes, nodes[plainAt].parent) + 1;
                    // Nodes are stored in reading order, so the first one shallower than the
                    // element's own list marks the end of its subtree.
                    if (depth < own) break;
                    // Deeper text belongs to nested elements, which eachPiece does not enter. The
                    // token is split because a free-text one may hold several words.
                    if (depth == own && nodes[k].kind == WebTokenKind::Text)
                        splitWords(nodes[k].text, expected);
                }
                ASSERT_EQ(words.size(), expected.size()) << node.text;
                for (std::size_t k = 0; k < words.size(); ++k) {
                    // The same bytes of the page, not only the same spelling.
                    EXPECT_EQ(words[k].data(), expected[k].data());
                    EXPECT_EQ(words[k].size(), expected[k].size());
                }
            }
            // Moves past the plain nodes this node stands for. A run counts the places where a
            // word follows a blank, plus one for the word it starts with: "1\t2  3" has two such
            // places and so covers three nodes.
            plainAt += node.kind == WebTokenKind::Words
                           ? static_cast<std::size_t>(
                                 std::count_if(node.text.begin(), node.text.end(),
                                               [&, blankBefore = false](char c) mutable {
                                                   const bool starts = blankBefore && !webBlank(c);
                                                   blankBefore = webBlank(c);
                                                   return starts;
                                               })) +
                                 1
                           : 1;
        }
        EXPECT_EQ(plainAt, nodes.size());
    }
}

// A visitor that says stop is given no more pieces.
TEST(WebPage, EachPieceStopsWhenAsked) {
    WebPage page;
    ASSERT_TRUE(page.parse("<ZOLTFLD_VECTOR>5 1\t2  3<B>4</ZOLTFLD_VECTOR>"));
    const WebNode* vector = page.find("ZOLTFLD_VECTOR");
    ASSERT_NE(vector, nullptr);
    // The count, a run of three, and a word after an unknown tag.
    const std::vector<std::string_view> all = {"5", "1\t2  3", "4"};
    // The fourth round asks for more than there is: the visitor never says stop, and the walk ends
    // with the list after three pieces.
    for (std::size_t wanted = 1; wanted <= 4; ++wanted) {
        std::vector<std::string_view> pieces;
        page.eachPiece(*vector, [&](std::string_view piece) {
            pieces.push_back(piece);
            // Turns false on the piece that reaches the wanted number, so that piece is still
            // delivered but none after it.
            return pieces.size() < wanted;
        });
        EXPECT_EQ(pieces, std::vector<std::string_view>(
                              all.begin(), all.begin() + std::min<std::size_t>(wanted, 3)));
    }
}

TEST(WeblinkException, StatusTextsAndTheirCut) {
    // The text belongs to the exception, and the temporary lives until the comparison is done. A
    // pointer kept longer than that would dangle.
    EXPECT_STREQ(CWeblinkException(404).what(),
                 "The server has not found anything matching the requested URI (Uniform "
                 "Resource Identifier)");
    EXPECT_STREQ(CWeblinkException(407).what(), "Proxy authentication required");
    EXPECT_STREQ(CWeblinkException(503).what(), "The service is temporarily overloaded");
    // A status without a text of its own, negative ones included, is reported with its number.
    EXPECT_STREQ(CWeblinkException(306).what(), "Unknown HTML error 306");
    EXPECT_STREQ(CWeblinkException(-5).what(), "Unknown HTML error -5");
    EXPECT_EQ(CWeblinkException(500).status(), 500);

    char buffer[8] = "xxxxxxx";
    // Room for 5 means 4 characters and the NUL, so "The " with its blank is what fits.
    EXPECT_EQ(CWeblinkException(503).message(buffer, 5), 4u);
    EXPECT_STREQ(buffer, "The ");
    EXPECT_EQ(CWeblinkException(503).message(buffer, 1), 0u);
    EXPECT_STREQ(buffer, "");
    // With no room there is no place even for the NUL, so only the returned count is checked.
    EXPECT_EQ(CWeblinkException(503).message(buffer, 0), 0u);
}

}  // namespace
