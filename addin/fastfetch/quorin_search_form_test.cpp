// The local bank search: the APATH bank listing, the found list's items and label, the keyword
// history, and the form on the headless driver over a double of the light automation object
// (checks before a scan, the scan's arguments, gathering and its limit, OK, Cancel, the tab).
#include "addin/fastfetch/quorin_search_form.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "addin/common/general.h"
#include "addin/fastfetch/library.h"
#include "addin/fastfetch/lite_double_test_util.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace addin {
namespace {

namespace ui = quorin::ui;
namespace fs = std::filesystem;
using testing::LiteDouble;
using testing::Variant;
namespace com = quorin::com;

// Drives the bank search form without a screen, against a scripted double in place of the
// automation object. ShowQuorinSearchForm is modal, so a form test first hands its steps to
// OnModal and then makes that call, which returns once those steps press OK or Cancel or close the
// window. Expected message boxes are queued with AnswerBox before the action that raises them.
// Bank files and the configuration directory share one temporary root, and checks made after the
// call read the returned names and the options left there.
class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ADD_FAILURE is non-fatal, so a problem the driver reports marks the test failed while
        // its remaining steps still run.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
        // The process id keeps test processes that run at the same time out of each other's
        // directories. Tests within one process reuse the path, so TearDown has to remove it.
        root_ = fs::temp_directory_path() / ("addin_search_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "config");
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        lite_ = std::make_shared<LiteDouble>();
    }
    // Environment variables belong to the process; left set, they would point the next test at a
    // directory that is deleted here.
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("APATH");
        fs::remove_all(root_);
    }
    // The content is no bank header, so these files serve for listing by name and not for reading
    // a description.
    void Touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    // Two open banks with the versions A and Q (Q current); a scan answers `scanned`.
    void OpenBanks(const std::string& scanned) {
        // `scanned` is captured by value because the responder is called long after OpenBanks has
        // returned. Arguments arrive as text, numbers included, hence the comparison with "0".
        lite_->respond = [scanned](const std::string& m, const std::vector<std::string>& a) {
            if (m == "bankCount") return Variant::I4(2);
            // The prefixes are lower case while the tests expect "US" and "EU", so the form has to
            // do the upper-casing.
            if (m == "bankPrefix") return Variant::Str(a[0] == "0" ? "us" : "eu");
            if (m == "bankFile") return Variant::Str("/b/" + a[0] + ".bnk");
            if (m == "scanVersions") return Variant::Str("A,Q");
            // The object's lists travel as comma text. Its item index starts at 0 and GetArgument
            // counts from 1: index 1 of "A,Q" asks for argument 2, "Q".
            if (m == "listCount") return Variant::I4(CountArguments(a[0]));
            if (m == "listItem") return Variant::Str(GetArgument(std::stoi(a[1]) + 1, a[0]));
            // Q is second in the version list, so a form that merely took the first version would
            // show A and fail.
            if (m == "querySeriesVersion") return Variant::Str("Q");
            if (m == "scan") return Variant::Str(scanned);
            return Variant::I4(0);
        };
    }
    static ui::TextBox& Box(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    static ui::ListBox& List(ui::Form& form, const char* name) {
        return form.Get<ui::ListBox>(name);
    }

    ui::UiDriver driver_;
    fs::path root_;
    std::shared_ptr<LiteDouble> lite_;
};

TEST_F(SearchTest, ApathBanksListedOnceSortedWithoutOpenOnes) {
    Touch(root_ / "one" / "zeta.bnk");
    Touch(root_ / "one" / "Alpha.BNK");
    Touch(root_ / "one" / "open.bnk");
    Touch(root_ / "one" / "notes.txt");
    Touch(root_ / "two" / "alpha.bnk");
    Touch(root_ / "two" / "beta.bnk");
    // One text covers both separators, both kinds of quote, a trailing slash and a folder that was
    // never created, which must add nothing and raise no error.
    const std::string apath = "'" + (root_ / "one").string() + "/';\"" + (root_ / "two").string() +
                              "\":" + (root_ / "none").string();
    // The predicate is asked with the bare upper-case name: open.bnk arrives as "OPEN", without
    // brackets or extension.
    const auto banks = ApathBanks(apath, [](const std::string& name) { return name == "OPEN"; });
    // Fatal on purpose, since the lines below index three entries.
    ASSERT_EQ(banks.size(), 3u);
    EXPECT_EQ(banks[0].first, "[ALPHA]");
    // Compared as paths, not strings, so a doubled separator left by the trailing slash in `apath`
    // makes no difference.
    EXPECT_EQ(fs::path(banks[0].second), root_ / "one" / "Alpha.BNK");  // the earlier folder
    EXPECT_EQ(banks[1].first, "[BETA]");
    EXPECT_EQ(banks[2].first, "[ZETA]");
}

TEST_F(SearchTest, FoundItemsLabelsAndKeywordHistory) {
    // Blanks around a name are trimmed, and the empty piece after the last comma gives no item.
    EXPECT_EQ(FoundItems("US", " GDP , CPI,", "A"),
              (std::vector<std::string>{"US:GDP.A", "US:CPI.A"}));
    EXPECT_TRUE(FoundItems("US", "", "A").empty());
    EXPECT_EQ(FoundLabel(199, 200), "199 Series &Found:");
    EXPECT_EQ(FoundLabel(200, 200), "Maximum 200 Series &Found:");
    // The new text is trimmed and put first; "GROSS PRODUCT" goes as its duplicate and the blank
    // entry is dropped, so four older entries leave two.
    EXPECT_EQ(NextKeywordHistory(" gross product ", {"Money", "GROSS PRODUCT", "", "Prices"}),
              (std::vector<std::string>{"gross product", "Money", "Prices"}));
    std::vector<std::string> full;
    for (int i = 0; i < 10; ++i)
        full.push_back("k" + std::to_string(i));
    // Eleven candidates, the new one and ten older, are cut to ten.
    EXPECT_EQ(NextKeywordHistory("new", full).size(), 10u);
    EXPECT_EQ(NextKeywordHistory("", full), full);
}

TEST_F(SearchTest, ChecksThenScanThenGatherInTheUsersOrder) {
    OpenBanks("GDP,CPI");
    driver_.OnModal(kQuorinSearchFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Search Local QUORIN Databanks");
        EXPECT_EQ(List(form, "lstBanks").List(1), "EU");
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbVersion").text(), "Q");
        EXPECT_FALSE(form.Get("btnOK").enabled());
        // The results page is refused before a search succeeds.
        driver_.Click(form.Get("tabSearch"));
        form.Get<ui::TabStrip>("tabSearch").SetTab(1);
        EXPECT_EQ(form.Get<ui::TabStrip>("tabSearch").tab(), 0);
        // The count covers both steps above: clicking the strip on its current page is silent, and
        // the refused change beeps once.
        EXPECT_EQ(driver_.beeps(), 1);
        // The first mask has both a bank and a version and must report the version, which fixes
        // the order of the checks. The last row leaves the mask empty so that the date check is
        // reached.
        const struct {
            const char *mask, *from, *message;
        } refused[] = {{"US:G*.A", "", "Version not allowed in mask"},
                       {"US:G*", "", "Bank not allowed in mask"},
                       {"", "13/45/99", "13/45/99 is an invalid date"}};
        for (const auto& r : refused) {
            Box(form, "txtMask").SetText(r.mask);
            Box(form, "txtUpdate1").SetText(r.from);
            driver_.AnswerBox(1, r.message);
            driver_.Click(form.Get("btnSearch"));
        }
        Box(form, "txtUpdate1").SetText("1999");
        Box(form, "txtKeywords").SetText("gross  domestic");
        driver_.Click(form.Get("btnSearch"));
        // The empty mask is sent as "*", the double blank yields no empty keyword, and the open
        // end of the date range stays an empty argument. Using back() also requires the scan to be
        // the last call the search makes on the object.
        EXPECT_EQ(lite_->calls.back(), "scan(US,Q,*,gross,domestic,1999,,2,200)");
        EXPECT_EQ(form.Get<ui::TabStrip>("tabSearch").tab(), 1);
        EXPECT_EQ(form.Get<ui::Label>("lblSeries").caption, "2 Series &Found:");
        auto& found = List(form, "lstSeries");
        found.SetSelected(0, true);
        found.SetSelected(1, true);
        driver_.DoubleClick(found);  // every chosen item, not only the one clicked
        // The gathered list is GDP, CPI. The test selects nothing in it, so Up has to act on the
        // item added last, giving CPI, GDP.
        driver_.Click(form.Get("picUp"));
        driver_.Click(form.Get("btnOK"));
    });
    EXPECT_EQ(ShowQuorinSearchForm(lite_), "US:CPI.Q,US:GDP.Q");
    // History keeps the keywords as typed, double blank included, although the scan received them
    // split.
    EXPECT_EQ(ReadIniString(kSearchSection, "Search1", "", OptionFileForWriting()),
              "gross  domestic");
    EXPECT_EQ(ReadIniString(kSearchSection, "MaxSeries", "", OptionFileForWriting()), "200");
}

TEST_F(SearchTest, GatheringStopsAtTheLimit) {
    std::string scanned;
    for (int i = 0; i < 203; ++i)
        scanned += (i ? ",S" : "S") + std::to_string(i);
    OpenBanks(scanned);
    driver_.OnModal(kQuorinSearchFormName, [&](ui::Form& form) {
        driver_.Click(form.Get("btnSearch"));
        // The object caps what it returns; the form labels what it was given.
        EXPECT_EQ(form.Get<ui::Label>("lblSeries").caption, "Maximum 203 Series &Found:");
        auto& found = List(form, "lstSeries");
        for (int i = 0; i < 198; ++i)
            found.SetSelected(i, true);
        driver_.Click(form.Get("picRight"));
        // Selections survive gathering, so the first 198 are cleared to leave just the last five
        // for the second pass.
        for (int i = 0; i < 198; ++i)
            found.SetSelected(i, false);
        for (int i = 198; i < 203; ++i)
            found.SetSelected(i, true);
        driver_.AnswerBox(1, "The maximum number of selections is 200");
        // 198 are held and five more offered: S198 and S199 fit, S200 meets the limit and raises
        // the message. What was added before the message stays.
        driver_.Click(form.Get("picRight"));
        EXPECT_EQ(List(form, "lstResult").list_count(), 200);
        EXPECT_EQ(List(form, "lstResult").List(199), "US:S199.Q");
        driver_.Click(form.Get("picDelete"));
        EXPECT_EQ(List(form, "lstResult").list_count(), 0);
        // Closing the window without a button must give the same empty answer as Cancel.
        driver_.Close(form);
    });
    EXPECT_EQ(ShowQuorinSearchForm(lite_), "");
}

// What a tip window of the form shows: its title line and its text; "" for none shown.
std::string ShownTip() {
    // A tip is a form of its own, so it is looked up among the application's forms and not among
    // the search form's controls.
    for (ui::Form* form : ui::App().Forms())
        if (form->name().starts_with("frmTip") && form->loaded() && form->visible())
            return form->Get<ui::Label>("lblTitle").caption + "|" +
                   form->Get<ui::Label>("lblText").caption;
    return "";
}

// A pointer move with no button over line `line` of a list (the headless driver moves no
// pointer).
void Hover(ui::Control& list, int line) {
    // Half a line is added to aim at the middle of the row, away from the boundary with its
    // neighbours.
    const int y = line * ui::TextHeight(list.font) + ui::TextHeight(list.font) / 2;
    if (list.events.MouseMove) list.events.MouseMove(0, 0, 0, y);
}

TEST_F(SearchTest, BankTipTextFromTheFileHeader) {
    // A header with its created (3 February 2001) and updated (25 November 2002) dates packed
    // as day, month and years since 1980, and no label record.
    auto packed = [](int y, int m, int d) { return (y - 1980) * 512 + m * 32 + d; };
    std::string header(256, '\0');
    // Writes the low byte first whatever the host's byte order, so the header is the same on any
    // machine.
    auto put = [&header](std::size_t at, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Packs to 21 * 512 + 2 * 32 + 3 = 10819.
    put(8, packed(2001, 2, 3));
    put(32, packed(2002, 11, 25));
    const fs::path file = root_ / "one" / "macro.bnk";
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the header is on disk before
    // BankTipText opens the file.
    std::ofstream(file, std::ios::binary) << header;
    std::string title, text;
    BankTipText("[MACRO]", file.string(), false, title, text);
    EXPECT_EQ(title, "MACRO");
    EXPECT_EQ(text, file.string() +
                        "\r\nLast Updated November 25 2002\r\nCreated February 3 2001\r\n[APATH]");
    // A file that cannot be read shows its path only; an open bank is searched automatically.
    BankTipText("US", "/no/such.bnk", true, title, text);
    EXPECT_EQ(text, "/no/such.bnk\r\nAUTOSEARCH");
    EXPECT_EQ(TipDateText(com::SerialOfDate(1999, 1, 9)), "January 9 1999");
    const struct {
        int y, top, height, count, at;
    } items[] = {{0, 0, 200, 3, 0},    {399, 0, 200, 3, 1}, {250, 1, 200, 3, 2},
                 {650, 0, 200, 3, -1}, {-1, 0, 200, 3, -1}, {10, 0, 0, 3, -1}};
    for (const auto& i : items)
        EXPECT_EQ(ListItemAt(i.y, i.top, i.height, i.count), i.at) << i.y;
}

TEST_F(SearchTest, DescriptionTipsFollowThePointer) {
    OpenBanks("GDP,CPI");
    // A copy is needed because `respond` is replaced next; the new responder falls back on it for
    // the bank questions.
    auto banks = lite_->respond;
    std::string current;
    lite_->respond = [banks, &current](const std::string& m, const std::vector<std::string>& a) {
        if (m == "series") {
            current = a[0];
            // -1 says the series was found and 0 that it was not, so US:CPI.Q ends with the
            // "(Empty)" tip.
            return Variant::I4(a[0] == "US:GDP.Q" ? -1 : 0);
        }
        if (m == "seriesFrequency") return Variant::I4(204);
        if (m == "formatFrequency") return Variant::Str("Quarterly");
        if (m == "seriesPeriodStart") return Variant::I4(7960);
        if (m == "seriesPeriodEnd") return Variant::I4(8040);
        if (m == "formatPeriod") return Variant::Str(a[1] == "7960" ? "1990:1" : "2010:1");
        if (m == "seriesCaption") return Variant::Str("Gross domestic product");
        // An empty source must leave no blank line: the expected tip goes straight from the
        // caption to the update date.
        if (m == "seriesSource") return Variant::Str("");
        if (m == "seriesUpdated") return Variant::I4(9);
        if (m == "formatDate") return Variant::Str("2002:11:25");
        return banks(m, a);
    };
    driver_.OnModal(kQuorinSearchFormName, [&](ui::Form& form) {
        auto& bank_list = List(form, "lstBanks");
        // Tips are off at first: a move over a bank shows nothing.
        Hover(bank_list, 1);
        EXPECT_EQ(ShownTip(), "");
        driver_.Click(form.Get("cmdShowTips"));
        EXPECT_EQ(bank_list.left, 300);
        Hover(bank_list, 1);
        // /b/1.bnk does not exist, so the tip has no label or dates, just the path and how the
        // bank is found.
        EXPECT_NE(ShownTip().find("EU|/b/1.bnk\nAUTOSEARCH"), std::string::npos) << ShownTip();
        // Over the form the tip goes.
        form.events.MouseMove(0, 0, 0, 0);
        EXPECT_EQ(ShownTip(), "");
        driver_.Click(form.Get("btnSearch"));
        auto& found = List(form, "lstSeries");
        Hover(found, 0);
        // Hovering also moves the list's current item to the line under the pointer.
        EXPECT_EQ(found.list_index(), 0);
        EXPECT_EQ(ShownTip(),
                  "(i) US:GDP.Q|Quarterly data from 1990:1 to 2010:1\n"
                  "Gross domestic product\nLast updated 2002:11:25")
            << ShownTip();
        Hover(found, 1);
        EXPECT_NE(ShownTip().find("US:CPI.Q|(Empty)"), std::string::npos) << ShownTip();
        // Below the last item nothing is under the pointer.
        Hover(found, 5);
        EXPECT_EQ(ShownTip(), "");
        driver_.Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(ShowQuorinSearchForm(lite_), "");
    // The tip is a separate window, so leaving the search form must take it down too.
    EXPECT_EQ(ShownTip(), "");
}

TEST_F(SearchTest, NoBanksAndNothingChosen) {
    // Queued outside the modal steps because this box comes up while the form is being opened,
    // before those steps run.
    driver_.AnswerBox(1, "No QUORIN databanks");
    driver_.OnModal(kQuorinSearchFormName, [&](ui::Form& form) {
        driver_.AnswerBox(1, "No local QUORIN data banks");
        driver_.Click(form.Get("btnSearch"));
        driver_.AnswerBox(1, "No series selected");
        // OK is disabled while nothing is gathered; enabling it by force reaches the handler's own
        // check for an empty result.
        form.Get("btnOK").SetEnabled(true);
        driver_.Click(form.Get("btnOK"));
        driver_.Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(ShowQuorinSearchForm(lite_), "");
    EXPECT_EQ(ReadIniString(kSearchSection, "MaxSeries", "<none>", OptionFileForWriting()),
              "<none>");
}

}  // namespace
}  // namespace addin
