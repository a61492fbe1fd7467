// Panel field texts: escaping only what must be, splitting back, old texts read as before, and
// values read whole from a profile file.

#include "frontend/session/panel_values.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "frontend/session/profile_store.h"

namespace quorin::frontend {
namespace {

TEST(PanelValues, FieldsJoinEscapedAndSplitBack) {
    struct row {
        std::vector<std::string> fields;
        std::string text;
    };
    const row rows[] = {
        {{"A", "B", "1", "0"}, "A|B|1|0"},  // texts without a bar or "~" as before
        {{"a|b", "c"}, "a~|b|c"},
        {{"~home", "x~"}, "~~home|x~~"},
        {{"", "", "%%typed"}, "||%%typed"},
        {{"|"}, "~|"},
        {{"~|"}, "~~~|"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(JoinPanelFields(r.fields), r.text);
        EXPECT_EQ(SplitPanelFields(r.text), r.fields) << r.text;
    }
    // A "~" before another character, or at the end, is an old text's own character.
    EXPECT_EQ(SplitPanelFields("a~b|c~"), (std::vector<std::string>{"a~b", "c~"}));
    EXPECT_EQ(SplitPanelFields(""), (std::vector<std::string>{""}));
}

TEST(PanelValues, LongValuesAreReadWhole) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("panel_values_" + std::to_string(::getpid()) + ".pnl"))
                                 .string();
    std::string cells;
    for (int k = 0; k < 800; ++k)
        cells += (k ? "|" : "") + std::to_string(k);
    ASSERT_TRUE(ProfileWriteString("P", "13", cells, file));
    ASSERT_TRUE(ProfileWriteString("P", "3", std::string(5000, 'y'), file));
    EXPECT_EQ(ReadPanelValue("P", "13", "!", file), cells);
    EXPECT_EQ(ReadPanelValue("P", "3", "!", file).size(), 5000u);
    EXPECT_EQ(ReadPanelValue("P", "4", "!&%~_#^", file), "!&%~_#^");
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace quorin::frontend
