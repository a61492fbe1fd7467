// The seasonal adjustment command texts as the windows compose them, case by case.
#include "frontend/dialogs/series_ops/seasonal_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quorin::frontend::dialogs {
namespace {

// Pins the exact command texts with two tables of cases, each case changing a default-built choice
// struct through its `change` function. The first table checks V11Command alone; the second sends
// one X12Choices through both X12Command and TranslateX12, so the X12A text, its X-11 form and the
// items left behind are compared for the same input. A last check follows a translation into
// NotCarriedNote. The `what` text is printed on a mismatch to tell which case failed.
struct v11_case {
    const char* what;
    std::function<void(V11Choices&)> change;
    const char* block;
    const char* expected;
};

// Whole strings are compared, so a choice that moves one place, a doubled blank or a missing ";"
// fails the case.
TEST(SeasonalCommands, V11TextsCarryEveryChoiceInItsPlace) {
    const v11_case cases[] = {
        {"monthly defaults", [](V11Choices& c) { c.names = "gdp,cpi"; }, "",
         "MSADJ gdp,cpi D10,D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No N "
         "N;"},
        {"quarterly with no table sends D11 and Summary",
         [](V11Choices& c) {
             // The quarterly text stops after the upper sigma limit; the weights, length of month,
             // holidays and trading are absent.
             c.monthly = false;
             c.names = "x";
             c.tables = {false, false, false, false, false};
         },
         "", "QSADJ x D11 Additive Summary 1 Short 1.50 2.50;"},
        {"option block at once after the word",
         [](V11Choices& c) {
             c.monthly = false;
             c.names = "x";
         },
         " <1990Q1 2000Q4>", "QSADJ <1990Q1 2000Q4> x D10,D11 Additive Full 1 Short 1.50 2.50;"},
        {"weights with two decimals, lists and options",
         [](V11Choices& c) {
             c.names = "ip";
             c.tables = {false, true, true, true, true};
             c.multiplicative = true;
             // Summary is asked for here with tables checked, so the table list must stay as
             // chosen instead of falling back to D11.
             c.summary = true;
             c.decimals = "3";
             c.print = "Full";
             c.sigma_lower = "1.25";
             c.sigma_upper = "2.75";
             c.use_weights = true;
             // Seven different values, so a swapped or dropped day shows in the text.
             c.weights = {"1.00", "1.10", "1.20", "1.30", "1.40", "0.50", "0.25"};
             c.length_of_month = true;
             // Index 3 gives F and index 2 gives A; the differing letters prove that holidays are
             // written before trading.
             c.holidays = 3;
             c.trading = 2;
         },
         "",
         "MSADJ ip D11,D12,D13,C17 Multiplicative Summary 3 Full 1.25 2.75 1.00 1.10 1.20 1.30 "
         "1.40 0.50 0.25 Yes F A;"},
        {"weights typed but off send zeros",
         [](V11Choices& c) {
             c.names = "ip";
             // The typed values must not reach the command while use_weights is false.
             c.weights = {"1.00", "1.10", "1.20", "1.30", "1.40", "0.50", "0.25"};
             c.holidays = 1;
             c.trading = 1;
         },
         "",
         "MSADJ ip D10,D11 Additive Full 1 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No E D;"},
    };
    for (const v11_case& c : cases) {
        // Built anew for each case, so no change leaks into the next one.
        V11Choices choices;
        c.change(choices);
        EXPECT_EQ(V11Command(choices, c.block), c.expected) << c.what;
    }
}

// One input with its three results; `not_carried` lists the items in the order in which
// TranslateX12 adds them.
struct x12_case {
    const char* what;
    std::function<void(X12Choices&)> change;
    const char* x12;
    const char* x11;
    std::vector<std::string> not_carried;
};

TEST(SeasonalCommands, X12TextAndItsX11Translation) {
    const x12_case cases[] = {
        {"initial choices, monthly",
         [](X12Choices& c) {
             c.monthly = true;
             c.decimals = "2";
             c.series = "gdp";
         },
         "X12A <M Report Decimals 2> gdp D10,D11 \"mode=mult seasonalma=msr print=none "
         "sigmalim=(1.50,2.50)\";",
         "MSADJ gdp D10,D11 Multiplicative Full 2 Short 1.50 2.50 0.0 0.0 0.0 0.0 0.0 0.0 0.0 No "
         "N N;",
         {"seasonalma=msr", "print=none"}},
        {"quarterly with a period, every list and forced totals",
         [](X12Choices& c) {
             c.period = "1990Q1 2000Q4";
             // Four decimals stay in the X12A text, but the X-11 text gets 3 and the list gets
             // "decimals 4".
             c.decimals = "4";
             // The blanks around the names and the sigma limits must be gone from both texts,
             // while the comma inside the names stays.
             c.series = "  gdp,cpi ";
             c.mode = 3;
             c.moving_average = 0;
             c.print = 1;
             c.sigma_lower = " 1.25";
             c.sigma_upper = "2.75 ";
             // SAA appears in the X12A table list, brings force=totals, and is missing from the
             // X-11 tables.
             c.tables = {false, false, true, true, true, true};
         },
         "X12A <Q 1990Q1 2000Q4 Report Decimals 4> gdp,cpi D12,D13,C17,SAA \"mode=pseudoadd "
         "seasonalma=s3x1 print=all sigmalim=(1.25,2.75) force=totals\";",
         "QSADJ gdp,cpi D12,D13,C17 Multiplicative Full 3 Short 1.25 2.75;",
         {"mode=pseudoadd", "decimals 4", "seasonalma=s3x1", "print=all", "SAA", "force=totals"}},
        {"additive and log additive; only SAA leaves D11 and Summary",
         [](X12Choices& c) {
             c.decimals = "0";
             c.series = "x";
             // Log additive becomes Multiplicative without a "mode=" entry in the list, unlike
             // pseudo additive.
             c.mode = 2;
             c.moving_average = 5;
             c.print = 2;
             // With SAA alone no X-11 table is left, so the word falls back to D11 and Summary.
             c.tables = {false, false, false, false, false, true};
         },
         "X12A <Q Report Decimals 0> x SAA \"mode=logadd seasonalma=stable print=alltables "
         "sigmalim=(1.50,2.50) force=totals\";",
         "QSADJ x D11 Multiplicative Summary 0 Short 1.50 2.50;",
         {"seasonalma=stable", "print=alltables", "SAA", "force=totals"}},
        {"additive",
         [](X12Choices& c) {
             c.decimals = "1";
             c.series = "x";
             // Mode 1 is the one mode that gives Additive on the X-11 side.
             c.mode = 1;
             c.moving_average = 3;
             c.print = 0;
         },
         "X12A <Q Report Decimals 1> x D10,D11 \"mode=add seasonalma=s3x9 print=brief "
         "sigmalim=(1.50,2.50)\";",
         "QSADJ x D10,D11 Additive Full 1 Short 1.50 2.50;",
         {"seasonalma=s3x9", "print=brief"}},
    };
    for (const x12_case& c : cases) {
        X12Choices choices;
        c.change(choices);
        EXPECT_EQ(X12Command(choices), c.x12) << c.what;
        // The empty option block leaves one blank between the word and the names.
        const X12Translation t = TranslateX12(choices, "");
        EXPECT_EQ(t.command, c.x11) << c.what;
        // Comparing the vectors checks the order as well as the items.
        EXPECT_EQ(t.not_carried, c.not_carried) << c.what;
    }
    // Mode, average and print keep their initial values, so the note names msr and none; 2
    // decimals fit the X-11 word and are not mentioned.
    X12Choices quarterly;
    quarterly.series = "x";
    quarterly.decimals = "2";
    EXPECT_EQ(NotCarriedNote(TranslateX12(quarterly, "")),
              "X12A items not carried over to QSADJ: seasonalma=msr print=none");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
