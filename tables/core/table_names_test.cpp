// File names with another extension and the print codes of page headers and footers.
#include "tables/core/table_names.h"

#include <gtest/gtest.h>

namespace quorin::tables {
namespace {

TEST(ChangeExtension, CutsOnlyTheFileNamesOwnDot) {
    // The names cover several dots, no dot at all, and dots in folder names with either separator.
    const std::pair<const char*, const char*> cases[] = {
        {"TEMP.PRI", "TEMP.TBL"},
        {"sales", "sales.TBL"},
        {"a.b.pri", "a.TBL"},
        {"/home/u/.cache/quorin/TEMP.PRI", "/home/u/.cache/quorin/TEMP.TBL"},
        {"/home/u/.cache/TEMP", "/home/u/.cache/TEMP.TBL"},
        {"C:\\v1.2\\TEMP.PRI", "C:\\v1.2\\TEMP.TBL"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ChangeExtension(name, ".TBL"), expected) << name;
}

TEST(HeaderCodes, TranslatesPlacesPagesStampsAndEscapes) {
    PageSetup page;
    page.HeaderFont.Name = "Arial";
    page.HeaderFont.Size = 10.0F;
    page.HeaderFont.Bold = true;
    page.FooterFont.Name = "Courier";
    page.Scale = 0.5F;
    // Knows two codes only; any other one fails, which is how "$d9" below reaches the error
    // result.
    const StampFormatter stamp = [](std::string_view code) -> std::optional<std::string> {
        if (code == "$d2") return "16/12/2026";
        if (code == "$t1") return "16:07";
        return std::nullopt;
    };
    const std::string headerFont = "/fn\"Arial\"/fz\"5.00\"/fb1/fi0/fu0/fk0/fs1/f1";
    // One text passes through most branches: "$p" gives "/p", "|" gives "/c", "||" gives "/r" and
    // "/" is doubled, while the size 10 is scaled to 5.00.
    EXPECT_EQ(HeaderCodes("Page $p|$d2||x/y", page, stamp).text,
              headerFont + "/lPage /p/c16/12/2026/rx//y");
    struct Case {
        const char* text;
        const char* codes;
        bool failed;
    };
    // The cases hold the exceptions: blanks alone, a single character after trimming, a bar at the
    // end, a stamp without its digit, an unknown "$" pair, a "$" at the end and a failing stamp.
    const Case cases[] = {
        {"   ", "", false},
        {" x ", "/lx", false},
        {"a\\b|", "/la/nb|", false},
        {"at $t", "/lat 16:07", false},
        {"$x and $", "/l$x and $", false},
        {"on $d9", "", true},
    };
    for (const Case& c : cases) {
        const PrintCodes got = HeaderCodes(c.text, page, stamp);
        // Results of up to three characters, here "" and "/lx", come from texts that get no font
        // codes, so the font prefix is expected only for longer ones.
        const std::string expected =
            std::string(c.codes).size() > 3 ? headerFont + c.codes : std::string(c.codes);
        EXPECT_EQ(got.text, expected) << c.text;
        EXPECT_EQ(got.failed, c.failed) << c.text;
    }
    // The footer uses its own font and the number 2. Its size was not set above, so 4.00 is the
    // default size at half scale.
    EXPECT_EQ(FooterCodes("ab", page, stamp).text,
              "/fn\"Courier\"/fz\"4.00\"/fb0/fi0/fu0/fk0/fs2/f2/lab");
}

}  // namespace
}  // namespace quorin::tables
