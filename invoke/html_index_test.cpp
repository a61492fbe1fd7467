// The HTML index: its item lists, text files, outline and name list, the text rules of its
// pages, and the pages of the three styles built from a fixture index file, compared byte for
// byte with golden pages and read by Python's HTML parser.
#include "invoke/html_index.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "invoke/index_lists.h"

namespace quorin::invoke {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes bare LF line ends, while the classes under test save with CR LF, so reading is tested on
// the other form. An existing file is replaced, which lets the tests reuse one name.
void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines)
        out << line << "\n";
}

class IndexFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/html_index_XXXXXX";
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // folder.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

TEST(QuorinItemList, SplitsAtItsOneCharacterSeparatorAndTrims) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
        const char* list;
    };
    // A separator at the end adds an empty item, so "a;b;" has three and ";" has two. Empty or
    // blank text has no items at all, not one empty item.
    const std::vector<Case> cases = {
        {"  Prices ; prices.htm  ", {"Prices", "prices.htm"}, "Prices;prices.htm"},
        {"a;b;", {"a", "b", ""}, "a;b;"},
        {"", {}, ""},
        {"   ", {}, ""},
        {";", {"", ""}, ";"},
        {"one", {"one"}, "one"},
    };
    for (const auto& c : cases) {
        const QuorinItemList list(c.text, ';');
        ASSERT_EQ(list.Count(), static_cast<std::int32_t>(c.items.size())) << c.text;
        for (std::size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(list.Item(static_cast<std::int32_t>(i + 1)), c.items[i]) << c.text;
        // Items are numbered from 1. An index on either side of the range gives an empty string
        // instead of failing.
        EXPECT_EQ(list.Item(0), "");
        EXPECT_EQ(list.Item(list.Count() + 1), "");
        EXPECT_EQ(list.List(), c.list) << c.text;
    }
    QuorinItemList list("a,b");
    // A separator must be one character; this one is refused and the default comma stays.
    list.SetSeparator(";;");
    EXPECT_EQ(list.Separator(), ",");
    // Setting an item past the end lengthens the list: item 3 is created empty, hence the two
    // commas in a row. SetCount then cuts the list back to its first item.
    list.SetItem(4, "d");
    EXPECT_EQ(list.List(), "a,b,,d");
    list.SetCount(1);
    EXPECT_EQ(list.List(), "a");
    list.SetItem(0, "ignored");
    EXPECT_EQ(list.List(), "a");
}

TEST_F(IndexFolder, ATextFileHoldsAtMostItsMaxLines) {
    QuorinTextFile file;
    EXPECT_EQ(file.Max(), 25);
    // The limit is clamped, not refused: 0 becomes 1, and 5000 becomes kMostTextLines.
    file.SetMax(0);
    EXPECT_EQ(file.Max(), 1);
    file.SetMax(5000);
    EXPECT_EQ(file.Max(), kMostTextLines);
    for (int i = 1; i <= 1025; ++i)
        file.AddLine("line " + std::to_string(i));
    EXPECT_EQ(file.Count(), 1024);
    EXPECT_EQ(file.TextLine(1024), "line 1024");
    EXPECT_EQ(file.TextLine(1025), "");
    file.file_name = (folder_ / "out.txt").string();
    ASSERT_TRUE(file.SaveFile());
    const std::string saved = Contents(file.file_name);
    EXPECT_EQ(saved.substr(0, 16), "line 1\r\nline 2\r\n");
    // The last line, nine characters and CR LF, makes 11 bytes, so nothing follows it in the file.
    EXPECT_EQ(saved.size() - saved.rfind("line 1024\r\n"), 11u);

    std::vector<std::string> many;
    for (int i = 1; i <= 2000; ++i)
        many.push_back(std::to_string(i));
    WriteLines(folder_ / "many.txt", many);
    QuorinTextFile loaded;
    loaded.SetMax(1024);
    loaded.file_name = (folder_ / "many.txt").string();
    ASSERT_TRUE(loaded.LoadFile());
    EXPECT_EQ(loaded.Count(), 1024);
    EXPECT_EQ(loaded.TextLine(1024), "1024");
    loaded.file_name = (folder_ / "absent.txt").string();
    EXPECT_FALSE(loaded.LoadFile());
}

// The outline as "A(A1,A2),B".
std::string Describe(const QuorinLinkList& list) {
    std::string text;
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
        if (i > 1) text += ",";
        text += list.Item(i)->item;
        // An item's link is either a nested list, whose entries are added in parentheses by
        // recursion, or something else that marks a leaf. The type check must come before the link
        // is followed.
        if (QuorinLinkList::IsLinkList(list.Item(i)->link.get()))
            text += "(" + Describe(*list.Item(i)->link) + ")";
    }
    return text;
}

TEST_F(IndexFolder, AnOutlineIsReadFromTheIndentationOfItsLines) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool ok;
        const char* outline;
    };
    // The first line that is not blank sets the base level, whatever its indentation. A later line
    // left of it, such as "B" after "  A", ends the load with false, while "  B" at the same
    // indentation is a sibling. Lines starting with "!" get no special treatment at this stage.
    const std::vector<Case> cases = {
        {"children", {"A", "  A1", "  A2", "B"}, true, "A(A1,A2),B"},
        {"blank lines", {"", "A", "", "  A1", "   ", "  A2", "", "B", ""}, true, "A(A1,A2),B"},
        {"any step", {"A", "  A1", "     A11", "B"}, true, "A(A1(A11)),B"},
        {"back two levels", {"A", "  A1", "    A11", "B"}, true, "A(A1(A11)),B"},
        // Between two open levels: the children of A go on, none is lost.
        {"between levels", {"A", "    A1", "  A2", "  A3", "B"}, true, "A(A1,A2,A3),B"},
        {"between levels, deeper after", {"A", "    A1", "  A2", "    A21"}, true, "A(A1,A2(A21))"},
        {"second line less indented", {"  A", "B"}, false, "A"},
        {"first line indented", {"  A", "    A1", "  B"}, true, "A(A1),B"},
        {"only blank lines", {"", "  "}, false, ""},
        {"comment lines are entries",
         {"A;a ! x", "!HTML OptionStyle=1"},
         true,
         "A;a ! x,!HTML OptionStyle=1"},
    };
    for (const auto& c : cases) {
        WriteLines(folder_ / "outline.txt", c.lines);
        QuorinLinkList list;
        EXPECT_EQ(list.LoadFile((folder_ / "outline.txt").string()), c.ok) << c.name;
        // The outline is compared after a failed load too: the entries read before the bad line
        // stay in the list.
        EXPECT_EQ(Describe(list), c.outline) << c.name;
    }
    QuorinLinkList list;
    EXPECT_FALSE(list.LoadFile((folder_ / "absent.txt").string()));

    WriteLines(folder_ / "outline.txt", {"A", "     A1", "       A11", "B"});
    ASSERT_TRUE(list.LoadFile((folder_ / "outline.txt").string()));
    // Saving indents by depth, not by the original columns: with 3 spaces a level, the lines read
    // at 5 and 7 are written at 3 and 6.
    ASSERT_TRUE(list.SaveFile((folder_ / "saved.txt").string(), 3));
    EXPECT_EQ(Contents(folder_ / "saved.txt"), "A\r\n   A1\r\n      A11\r\nB\r\n");
}

TEST_F(IndexFolder, ANameListKeepsUniqueKeysWithoutRegardToCase) {
    QuorinNameList names;
    names.file_name = (folder_ / "names.txt").string();
    // The blank line is skipped and the spaces around "=" are trimmed, which leaves two entries.
    WriteLines(names.file_name, {"Alpha = 1", "", "beta=two words"});
    ASSERT_TRUE(names.LoadFile());
    EXPECT_EQ(names.Count(), 2);
    EXPECT_EQ(names.Key(1), "Alpha");
    EXPECT_EQ(names.Item("ALPHA"), "1");
    EXPECT_EQ(names.Item(2), "two words");
    // An existing key is found without regard to case, but takes the new spelling: the file saved
    // below says "BETA", not "beta". An empty key is ignored, so only "gamma" adds an entry.
    names.SetItem("BETA", "2");
    names.SetItem(1, "one");
    names.SetItem("gamma", "3");
    names.SetItem("", "ignored");
    EXPECT_EQ(names.Count(), 3);
    EXPECT_TRUE(names.Delete("alpha"));
    // Entries can be deleted by key or by number; a number past the end deletes nothing and
    // returns false.
    EXPECT_FALSE(names.Delete(7));
    ASSERT_TRUE(names.SaveFile());
    EXPECT_EQ(Contents(names.file_name), "BETA=2\r\ngamma=3\r\n");

    // Three kinds of bad line: a second "=", a key that differs from an earlier one only in case,
    // and a line without "=".
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"a=1", "b=2=3", "c=4"}, {"a=1", "A=2"}, {"a=1", "no sign"}}) {
        WriteLines(names.file_name, bad);
        EXPECT_FALSE(names.LoadFile()) << bad[1];
        // The load drops the old entries and stops at the bad line, keeping just "a=1" from before
        // it; "c=4" is not reached.
        EXPECT_EQ(names.Count(), 1) << bad[1];
    }
}

TEST(HtmlText, EscapesPlainTextAndLeavesMarkup) {
    struct Case {
        const char* text;
        const char* html;
    };
    // Markup is recognised for the text as a whole. "a < b > c" has no "</" and is escaped, while
    // a closing tag alone is enough to leave the text as it stands. A numeric reference carries
    // the byte's own value: 0xE9 gives 233 and 0x80 gives 128.
    const std::vector<Case> cases = {
        {"A & B", "A &amp; B"},
        {"<B>GDP</B>", "<B>GDP</B>"},
        {"x <img src=a.gif>", "x <img src=a.gif>"},
        {"a < b > c", "a &lt; b &gt; c"},
        {"</b> only", "</b> only"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"Money\\Credit", "Money<BR>Credit"},
        {"Caf\xE9 \x80", "Caf&#233; &#128;"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlText(c.text), c.html) << c.text;

    EXPECT_EQ(HtmlColor(0x0000FF), "FF0000");
    // Red is the lowest byte, so the order is reversed for HTML: 0x010000 is blue 1 and comes
    // last. A value of more than 24 bits is written without reordering, here as seven digits.
    EXPECT_EQ(HtmlColor(0x010000), "000001");
    EXPECT_EQ(HtmlColor(0xFFFFFF), "FFFFFF");
    EXPECT_EQ(HtmlColor(0x1ABCDEF), "1ABCDEF");
    EXPECT_EQ(WithHtm("prices"), "prices.htm");
    EXPECT_EQ(WithHtm("prices.asp"), "prices.asp");
}

// The builder on the fixture's index file, its target folder the test's own.
class HtmIndexBuild : public IndexFolder {
  protected:
    QuorinHtmIndex Options(HtmIndexStyle style) {
        QuorinHtmIndex index;
        index.option_style = static_cast<std::int16_t>(style);
        index.option_directory = folder_.string();
        // Switches off the check for linked pages, so an outline can be built without creating a
        // file for each link.
        index.option_files = false;
        index.option_title = "Quorin Data & Notes";
        index.option_home = "http://example.com/home.htm";
        index.font_name = "Arial";
        index.font_bold = true;
        index.fore_color = 0x800000;
        return index;
    }
    // The path is joined by placing two string literals side by side, so the macro must expand to
    // a string literal.
    std::string Fixture() const { return QUORIN_HTML_INDEX_FIXTURES "/outline.txt"; }
    // A sorted set, because a directory is listed in no particular order.
    std::set<std::string> Pages() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(HtmIndexBuild, EachStyleWritesItsPagesAsTheGoldenOnesAndTheyParse) {
    struct Case {
        HtmIndexStyle style;
        const char* golden;
    };
    for (const Case& c :
         {Case{HtmIndexStyle::SimpleIndex, "simple"}, Case{HtmIndexStyle::DrillDown, "drilldown"},
          Case{HtmIndexStyle::Menu, "menu"}}) {
        // All styles build into the same folder, so the pages of the style before must go first or
        // they would be counted among this one's.
        for (const auto& entry : fs::directory_iterator(folder_))
            fs::remove(entry.path());
        QuorinHtmIndex index = Options(c.style);
        ASSERT_TRUE(index.Build(Fixture())) << c.golden << ": " << index.error_text;
        EXPECT_EQ(index.error_text, "");
        const fs::path golden = fs::path(QUORIN_HTML_INDEX_FIXTURES) / c.golden;
        // With this variable set, the pages just built replace the golden ones before the
        // comparison, so their contents are bound to match. Golden pages that are no longer built
        // are not deleted, and the comparison of names below still reports them.
        if (std::getenv("QUORIN_UPDATE_GOLDEN") != nullptr) {
            fs::create_directories(golden);
            for (const auto& entry : fs::directory_iterator(folder_))
                fs::copy_file(entry.path(), golden / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
        }
        std::set<std::string> expected;
        for (const auto& entry : fs::directory_iterator(golden))
            expected.insert(entry.path().filename().string());
        // Compares the names both ways, so a missing page and an extra one both fail.
        EXPECT_EQ(Pages(), expected) << c.golden;
        std::string pages;
        for (const std::string& name : expected) {
            EXPECT_EQ(Contents(folder_ / name), Contents(golden / name)) << c.golden << "/" << name;
            // Quotes each path for the shell that runs the check script; an exit status of 0 means
            // that the script accepted all the pages.
            pages += " '" + (folder_ / name).string() + "'";
        }
        const std::string check = std::string(QUORIN_PYTHON) + " " + QUORIN_HTML_INDEX_FIXTURES +
                                  "/check_html.py" + pages;
        EXPECT_EQ(std::system(check.c_str()), 0) << c.golden;
    }
}

TEST_F(HtmIndexBuild, FailuresNameTheirCauseAndTheEntriesAboveIt) {
    QuorinHtmIndex index = Options(HtmIndexStyle::SimpleIndex);
    index.option_files = true;
    WriteLines(folder_ / "index.txt", {"Top", "  Middle;mid", "    Leaf;leaf", "Other;other"});
    std::ofstream(folder_ / "other.htm") << "x";
    EXPECT_FALSE(index.Build((folder_ / "index.txt").string()));
    // The message names the missing page, then the entry that links to it and its parents, from
    // the innermost out, each on a line of its own.
    EXPECT_EQ(index.error_text, "Cannot find leaf.htm\r\nLeaf;leaf\r\nMiddle;mid\r\nTop");
    // The links are checked before the main page is written, so a failed check leaves no new index
    // page.
    EXPECT_FALSE(fs::exists(folder_ / "Index.htm"));
    std::ofstream(folder_ / "leaf.htm") << "x";
    // mid.htm does not exist either, yet the build succeeds: in this style the link of an entry
    // with children is not checked.
    EXPECT_TRUE(index.Build((folder_ / "index.txt").string())) << index.error_text;

    // An outline indented more than the option lines at its end cannot be read.
    WriteLines(folder_ / "indented.txt", {"  Top;top", "!HTML OptionStyle=0"});
    EXPECT_FALSE(index.Build((folder_ / "indented.txt").string()));
    EXPECT_EQ(index.error_text, "Cannot read " + (folder_ / "indented.txt").string());

    // One past Menu, the last style.
    index.option_style = 3;
    EXPECT_FALSE(index.Build((folder_ / "index.txt").string()));
    EXPECT_EQ(index.error_text, "Sorry, style is not implemented");

    std::vector<std::string> long_outline;
    for (int i = 0; i < 1100; ++i)
        long_outline.push_back("Entry " + std::to_string(i));
    WriteLines(folder_ / "long.txt", long_outline);
    // Restores a valid style after the 3 set above; the same builder is used throughout, so each
    // step starts from the options the last one left.
    index.option_style = 0;
    index.option_files = false;
    // A page that fails leaves the page it would replace as it was.
    std::ofstream(folder_ / "Index.htm") << "old page";
    EXPECT_FALSE(index.Build((folder_ / "long.txt").string()));
    // 1100 entries are more than the page's text can hold. The error names the page being written,
    // not the index file.
    EXPECT_EQ(index.error_text, "Too many lines in " + (folder_ / "Index.htm").string());
    EXPECT_EQ(Contents(folder_ / "Index.htm"), "old page");

    index.option_directory = (folder_ / "absent").string();
    EXPECT_FALSE(index.Build((folder_ / "index.txt").string()));
    // No page can be written to a folder that does not exist; the message names the About page,
    // the first to fail.
    EXPECT_EQ(index.error_text, "Cannot build About.htm");
}

TEST_F(HtmIndexBuild, OptionsShapeThePageStartAndItsButtons) {
    WriteLines(folder_ / "index.txt", {"Prices;prices", "Rates;rates.asp"});
    struct Case {
        std::int32_t font_size;
        const char* size;
    };
    // The font size is mapped to the HTML scale of 1 to 7: 10 gives 2, and sizes beyond the scale
    // stop at its ends, 3 giving 1 and 40 giving 7.
    for (const Case& c : {Case{10, "SIZE=2>"}, Case{3, "SIZE=1>"}, Case{40, "SIZE=7>"}}) {
        QuorinHtmIndex index = Options(HtmIndexStyle::SimpleIndex);
        index.font_size = c.font_size;
        // An empty About name means that neither the page nor its button is made. The search below
        // covers the whole page, so no other text in it may contain "About".
        index.option_about.clear();
        index.option_home.clear();
        // The name is trimmed and, having no ".", gets ".htm", so the main page is Main.htm.
        index.option_index = "  Main  ";
        index.fore_color = 0x0000FF;
        ASSERT_TRUE(index.Build((folder_ / "index.txt").string())) << index.error_text;
        const std::string page = Contents(folder_ / "Main.htm");
        EXPECT_NE(page.find("<FONT COLOR=\"#FF0000\" FACE=\"Arial\" " + std::string(c.size)),
                  std::string::npos)
            << page;
        EXPECT_EQ(page.find("About"), std::string::npos);
        EXPECT_FALSE(fs::exists(folder_ / "About.htm"));
        // The links follow the same rule: "prices" gets ".htm", while "rates.asp" already has a
        // "." and stays as it is.
        EXPECT_NE(page.find("<A HREF=\"prices.htm\">Prices</A><BR>\r\n"
                            "<A HREF=\"rates.asp\">Rates</A><BR>\r\n"),
                  std::string::npos)
            << page;
    }
}

}  // namespace
}  // namespace quorin::invoke
