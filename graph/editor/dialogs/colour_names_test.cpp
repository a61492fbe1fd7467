/*
 * Checks the colour names against fixed samples, the editor's palette and the X11 colour database,
 * and the colour picker against scripted dialog answers. The table tests rely on its order: 16
 * palette colours, 39 basic colours, then the database names.
 */
#include "graph/editor/dialogs/colour_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "graph/editor/spec/graph_spec.h"
#include "platform/ui/ui_test_util.h"
#include "platform/ui/ui_types.h"

namespace quorin::chart {
namespace {

// Red is the low byte, so Rgb(1, 2, 3) is 1 + 512 + 196608 = 197121.
constexpr std::int32_t Rgb(int r, int g, int b) {
    return r + 256 * g + 65536 * b;
}

TEST(ColourNames, NamesAndTextsOfColours) {
    const struct {
        std::int32_t colour;
        const char* name;
    } cases[] = {
        {0, "Black"},
        {255, "X-Red"},
        {Rgb(128, 128, 128), "Gray 50%"},
        {Rgb(190, 190, 190), "Gray"},
        {127, "Red"},
        {Rgb(250, 250, 210), "LtGoldenrod"},
        {Rgb(238, 221, 130), "LtGoldenrod"},
        {Rgb(255, 128, 128), "Coral"},
        {Rgb(255, 127, 80), "Coral"},
        {Rgb(47, 79, 79), "DkSlateGray"},
        {Rgb(1, 2, 3), "RGB(1,2,3)"},
        {Rgb(255, 128, 0), "Orange5"},
        {Rgb(255, 255, 255), "White"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameColor(c.colour), c.name) << c.colour;
    EXPECT_EQ(RGBString(Rgb(255, 128, 0)), "RGB(255,128,0)");
    EXPECT_EQ(RGBString(0), "RGB(0,0,0)");
}

TEST(ColourNames, EveryValueHasOneNameAndThePaletteComesFirst) {
    std::set<std::int32_t> values;
    // The lookup map keeps the first name for a value, so a repeated value would make the later
    // name unreachable.
    for (const ColourName& c : kColourNames)
        EXPECT_TRUE(values.insert(Rgb(c.red, c.green, c.blue)).second) << c.name;
    for (int i = 0; i < 16; ++i) {
        const ColourName& c = kColourNames[static_cast<std::size_t>(i)];
        EXPECT_EQ(Rgb(c.red, c.green, c.blue), colorOfIndex(i)) << c.name;
    }
}

// The database's names with Dk, Lt and Med written out; the two LtGoldenrod entries are the
// database's LightGoldenrodYellow and LightGoldenrod.
TEST(ColourNames, TheDatabaseNamesHaveTheDatabasesValues) {
    std::ifstream database(QUORIN_X11_RGB_TXT);
    ASSERT_TRUE(database) << QUORIN_X11_RGB_TXT;
    std::map<std::string, std::int32_t> values;
    // Three numbers, then a name that may contain spaces but ends at its last visible character.
    const std::regex line_form(R"(\s*(\d+)\s+(\d+)\s+(\d+)\s+(.*\S))");
    for (std::string line; std::getline(database, line);) {
        std::smatch m;
        if (line.starts_with("!") || !std::regex_match(line, m, line_form)) continue;
        std::string key;
        // Names are compared in lower case without spaces, so "light goldenrod" and
        // "LightGoldenrod" share one key.
        for (char ch : m[4].str())
            if (ch != ' ') key.push_back(static_cast<char>(std::tolower(ch)));
        values.emplace(key, Rgb(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])));
    }
    std::string differences;
    int goldenrods = 0;
    for (std::size_t i = 16 + 39; i < kColourNames.size(); ++i) {
        const ColourName& c = kColourNames[i];
        std::string name = c.name;
        if (name == "LtGoldenrod") {
            // Both entries have the same short name, so only their order in the table tells them
            // apart; the yellow one must come first.
            name = goldenrods++ == 0 ? "LightGoldenrodYellow" : "LightGoldenrod";
        } else {
            for (const auto& [shortened, full] :
                 {std::pair{"Dk", "Dark"}, std::pair{"Lt", "Light"}, std::pair{"Med", "Medium"}}) {
                const std::string prefix = shortened;
                // The capital after the prefix shows that a new word starts there, so a name that
                // merely begins with these letters is left alone.
                if (name.starts_with(prefix) && std::isupper(name[prefix.size()])) {
                    name = full + name.substr(prefix.size());
                    break;
                }
            }
        }
        std::string key;
        for (char ch : name)
            key.push_back(static_cast<char>(std::tolower(ch)));
        const auto found = values.find(key);
        if (found == values.end() || found->second != Rgb(c.red, c.green, c.blue))
            differences +=
                std::string(c.name) + " " + RGBString(Rgb(c.red, c.green, c.blue)) + "\n";
    }
    // Differences are gathered into one text so that a single failure lists them all.
    EXPECT_EQ(differences, "");
    EXPECT_EQ(goldenrods, 2);
    EXPECT_EQ(kColourNames.size() - 55, 491u);
}

class ShowColors : public ui::testing::UiTest {};

TEST_F(ShowColors, TheChosenColourOrTheInitialOneWhenCancelled) {
    // The answer is set up before the call, which then finds it waiting.
    driver().AnswerColor(ui::Rgb(10, 20, 30));
    EXPECT_EQ(showColors(255), Rgb(10, 20, 30));
    driver().CancelDialog();
    EXPECT_EQ(showColors(255), 255);
    driver().CancelDialog();
    // A negative start is not handed to the dialog, yet a cancel still returns it unchanged.
    EXPECT_EQ(showColors(-1), -1);
}

}  // namespace
}  // namespace quorin::chart
