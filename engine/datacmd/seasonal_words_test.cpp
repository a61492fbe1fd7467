/*
 * Checks how ReadX11Choices turns the choice text of a seasonal adjustment command into an
 * x11_word_choices, and what it answers when it refuses. One test compares the fields after texts
 * that are taken whole, for the monthly and the quarterly word. The other runs a table of faulty
 * texts and compares only the returned string, so the state of the choices after a refusal is not
 * pinned down.
 */
#include "datacmd/seasonal_words.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

// Seventeen items: seven shared with the quarterly word, then seven weights, the length of month,
// the holiday and the trading-day letter.
constexpr const char* MonthlyDefaults =
    "D10,D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N N";

TEST(X11WordChoices, TheDialogsTextsAreTakenItemByItem) {
    x11_word_choices c;
    EXPECT_EQ(ReadX11Choices(MonthlyDefaults, true, c), "");
    EXPECT_EQ(c.tables, (std::vector<std::string>{"D10", "D11"}));
    EXPECT_TRUE(c.additive);
    EXPECT_FALSE(c.summary_only);
    EXPECT_EQ(c.decimals, 1);
    EXPECT_EQ(c.print_level, "Short");
    EXPECT_DOUBLE_EQ(c.sigma_lower, 1.5);
    EXPECT_DOUBLE_EQ(c.sigma_upper, 2.5);
    EXPECT_TRUE(c.weights.empty()) << "seven zeros are no prior weights";
    EXPECT_FALSE(c.length_of_month);
    EXPECT_EQ(c.holidays, 'N');
    EXPECT_EQ(c.trading, 'N');

    x11_word_choices w;
    // Blanks around the comma do not split the table list, and lower-case tables, words and
    // letters are accepted; tables and letters come back in capitals.
    EXPECT_EQ(ReadX11Choices("d12 , c17 multiplicative summary 3 long 1.2 2.8 "
                             "1.00 1.00 1.00 1.00 1.00 0.50 0.50 yes e f",
                             true, w),
              "");
    EXPECT_EQ(w.tables, (std::vector<std::string>{"D12", "C17"}));
    EXPECT_FALSE(w.additive);
    EXPECT_TRUE(w.summary_only);
    EXPECT_EQ(w.weights, (std::vector<double>{1, 1, 1, 1, 1, 0.5, 0.5}));
    EXPECT_TRUE(w.length_of_month);
    EXPECT_EQ(w.holidays, 'E');
    EXPECT_EQ(w.trading, 'F');

    // The quarterly word stops after the upper sigma limit, so seven items are complete here.
    x11_word_choices q;
    EXPECT_EQ(ReadX11Choices("D11 Multiplicative Summary 2 Standard 1.50 2.50", false, q), "");
    EXPECT_FALSE(q.monthly);
    EXPECT_EQ(q.tables, (std::vector<std::string>{"D11"}));
    EXPECT_EQ(q.print_level, "Standard");
}

TEST(X11WordChoices, AChoiceTheProgramsCannotTakeIsNamed) {
    struct Case {
        const char* text;
        bool monthly;
        // The refused item as typed, the name of a missing one, or a group judged together: 2.50
        // and 1.50 each read as numbers, but as lower and upper limit they are refused as a pair.
        const char* named;
    };
    // Position matters: E is refused here as the trading-day letter, though the test above has it
    // taken as the holiday.
    const Case cases[] = {
        {"", false, "tables"},
        {"D11 Additive Full 1 Short 1.50", false, "upper sigma limit"},
        {"D11 Additive Full 1 Short 1.50 2.50 0.0", false, "0.0"},
        {"D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N", true,
         "trading day"},
        {"D14 Additive Full 1 Short 1.50 2.50", false, "D14"},
        {"D10,,D11 Additive Full 1 Short 1.50 2.50", false, "D10,,D11"},
        {"D11 Logadditive Full 1 Short 1.50 2.50", false, "Logadditive"},
        {"D11 Additive Some 1 Short 1.50 2.50", false, "Some"},
        {"D11 Additive Full 4 Short 1.50 2.50", false, "4"},
        {"D11 Additive Full one Short 1.50 2.50", false, "one"},
        {"D11 Additive Full 1 Brief 1.50 2.50", false, "Brief"},
        {"D11 Additive Full 1 Short 2.50 1.50", false, "sigma limits 2.50 1.50"},
        {"D11 Additive Full 1 Short 0 2.50", false, "sigma limits 0 2.50"},
        {"D11 Additive Full 1 Short x 2.50", false, "x"},
        {"D11 Additive Full 1 Short 1.50 2.50 8 0 0 0 0 0 0 No N N", true, "weights"},
        {"D11 Additive Full 1 Short 1.50 2.50 0 0 0 0 0 0 0 Maybe N N", true, "Maybe"},
        {"D11 Additive Full 1 Short 1.50 2.50 0 0 0 0 0 0 0 No X N", true, "X"},
        {"D11 Additive Full 1 Short 1.50 2.50 0 0 0 0 0 0 0 No N E", true, "E"},
        {"D11 Additive Full 1 Short 1.50 2.50 0 0 0 0 0 0 0 No NN N", true, "NN"},
    };
    for (const Case& c : cases) {
        x11_word_choices choices;
        EXPECT_EQ(ReadX11Choices(c.text, c.monthly, choices), c.named) << c.text;
    }
}

}  // namespace
}  // namespace quorin
