// The web bank search: the service's bank list and search answer split, the frequency handed
// back, and the form on the headless driver over a double of the light automation object (the
// bank grid by category, choosing and sorting banks, the day's cache, names or labels, OK).
#include "addin/fastfetch/quorin_search_web_form.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "addin/common/general.h"
#include "addin/fastfetch/dialogs.h"
#include "addin/fastfetch/library.h"
#include "addin/fastfetch/lite_double_test_util.h"
#include "platform/ui/control.h"
#include "platform/ui/grid.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace addin {
namespace {

namespace ui = quorin::ui;
namespace fs = std::filesystem;
using testing::LiteDouble;
using testing::Variant;

// Kept apart from the text literals because a hex escape runs on over the hex digits after it:
// "\xffEconomy" would take in the E.
const std::string M(1, '\xff');

// A bank of the service's list: ID, category, label, tip, source.
std::string Bank(const std::string& id, const std::string& category, const std::string& source) {
    // The label and tip are made from the ID, so a bank "aa" is expected as "aa label" and "aa
    // tip". No separator follows the source; callers put M between two banks, or the fields would
    // shift by one.
    return id + M + category + M + id + " label" + M + id + " tip" + M + source;
}

// Gives each test fresh option and runtime directories, a driver for the headless forms and a
// double that records the calls made to it. Tests change the service's answers through Serve and
// the form's day through now_.
class WebSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failure the driver reports counts against the running test without stopping it, since
        // ADD_FAILURE is not fatal.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
        // The process ID keeps test programs running side by side out of each other's directories.
        // Tests within one process share the path, which TearDown removes.
        root_ = fs::temp_directory_path() / ("addin_web_search_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "run");
        // The XDG rules want the runtime directory open to its owner alone, so the bits the umask
        // left for others are replaced before the variable points there.
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        lite_ = std::make_shared<LiteDouble>();
        // Within Economy the service sends zz before aa, so its own order and the sorted one
        // differ. ZOLT against OTHER gives one bank of the own source and one of another.
        banks_ = Bank("zz", "Economy", "ZOLT") + M + Bank("aa", "Economy", "OTHER") + M +
                 Bank("mm", "Trade", "zolt");
        // The three entries cover a label, a separator with nothing after it, and no separator.
        Serve(banks_, "GDP" + M + "Gross product,CPI" + M + ",M1");
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(root_);
    }
    void Serve(std::string banks, std::string series) {
        // The strings are captured by value because the double keeps the function after Serve has
        // returned. Members other than these two, such as the series call for a description, get
        // the number 0.
        lite_->respond = [banks, series](const std::string& m, const std::vector<std::string>&) {
            if (m == "remoteBanks") return Variant::Str(banks);
            if (m == "remoteSeries") return Variant::Str(series);
            return Variant::I4(0);
        };
    }
    int Asked(const std::string& member) const {
        // Counts over the whole test, since the fixture does not clear the recorded calls. The
        // opening bracket in the prefix stops a member from matching a longer name that begins the
        // same way.
        int n = 0;
        for (const std::string& c : lite_->calls)
            n += c.starts_with(member + "(");
        return n;
    }
    static ui::Grid& Grid(ui::Form& form) { return form.Get<ui::Grid>("gridBanks"); }
    static ui::ListBox& List(ui::Form& form, const char* name) {
        return form.Get<ui::ListBox>(name);
    }
    static std::vector<std::string> Items(ui::ListBox& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.list_count(); ++i)
            out.push_back(list.List(i));
        return out;
    }
    static std::vector<std::string> Column(ui::Grid& grid, int col) {
        // Category rows are read along with bank rows, so the expected lists hold both.
        std::vector<std::string> out;
        for (int r = 0; r < grid.rows(); ++r)
            out.push_back(grid.TextMatrix(r, col));
        return out;
    }

    ui::UiDriver driver_;
    fs::path root_;
    std::shared_ptr<LiteDouble> lite_;
    std::string banks_;
    std::time_t now_ = std::time(nullptr);
    // Reads now_ at each call, so setting now_ moves the day for forms opened later.
    Clock clock_ = [this] { return now_; };
};

TEST(WebSearchText, BanksSeriesAndFrequency) {
    // Two whole banks make ten fields and "cut" is the eleventh; that last group has one field of
    // five and is dropped. The size is asserted first, so a short list ends the test before
    // banks[1] is read.
    const auto banks = SplitWebBanks(Bank("a", "C", "ZOLT") + M + Bank("b", "D", "X") + M + "cut");
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[1].id, "b");
    EXPECT_EQ(banks[1].category, "D");
    EXPECT_EQ(banks[1].tip, "b tip");
    EXPECT_EQ(banks[1].source, "X");
    EXPECT_TRUE(SplitWebBanks("").empty());

    const auto series = SplitWebSeries("GDP" + M + "Gross product,CPI" + M + ",M1");
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0].label, "Gross product");
    EXPECT_EQ(series[1].label, "CPI");  // an empty label is the name
    EXPECT_EQ(series[2].label, "M1");
    EXPECT_TRUE(SplitWebSeries("").empty());

    // Entries 8 and 9 are Weekly and Daily and give 0, while the positions tested before them come
    // back unchanged. -1 and 10 lie outside the ten entries, 0 to 9, and give 0 as well.
    const struct {
        int position, index;
    } cases[] = {{0, 0}, {3, 3}, {4, 4}, {5, 5}, {8, 0}, {9, 0}, {-1, 0}, {10, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyIndexOnOk(c.position), c.index) << c.position;
}

TEST_F(WebSearchTest, GridByCategoryChoosingSortingAndSearch) {
    int frequency = 5;  // BiMonthly February
    // The handler is only registered here; it runs while the form is open, inside the
    // ShowQuorinSearchWebForm call at the end. Its steps build on one another, so the marks left
    // by one click matter to the checks after it.
    driver_.OnModal(kQuorinSearchWebFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Search Veltran Web Databanks");
        auto& grid = Grid(form);
        ASSERT_TRUE(grid.visible);
        // Category headings take rows of their own: 0 Economy, 1 ZZ, 2 AA, 3 Trade, 4 MM. The row
        // numbers in the clicks below count them, and the IDs are shown in capitals.
        EXPECT_EQ(Column(grid, 1),
                  (std::vector<std::string>{"Economy", "ZZ", "AA", "Trade", "MM"}));
        EXPECT_EQ(grid.CellBackColor(0, 2), ui::Rgb(245, 245, 220));
        EXPECT_EQ(grid.CellForeColor(1, 1), ui::Grid::NoCellColor);  // own source
        EXPECT_EQ(grid.CellForeColor(2, 1), ui::Rgb(0, 0, 128));     // another source
        EXPECT_EQ(grid.selection_mode(), ui::Grid::SelectionByRow);
        EXPECT_EQ(grid.focus_rect, ui::Grid::FocusLight);
        EXPECT_FALSE(grid.grid_lines);
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbFrequency").text(), "BiMonthly February");

        // The answer is set before the click because the message box opens and must be closed
        // while the click is still running.
        driver_.AnswerBox(1, "Select a databank");
        driver_.Click(form.Get("btnSearch"));

        driver_.ClickCell(grid, 1, 1);  // ZZ chosen
        EXPECT_EQ(grid.CellBackColor(1, 1), ui::SystemHighlight);
        driver_.ClickCell(grid, 0, 1);  // the category flips each bank: ZZ off, AA on
        EXPECT_EQ(grid.CellBackColor(1, 1), ui::Grid::NoCellColor);
        EXPECT_EQ(grid.CellBackColor(2, 1), ui::SystemHighlight);
        driver_.ClickCell(grid, 4, 1);  // MM chosen

        // Sorted, then back in the service's order with the marks kept; one-bank groups stay.
        form.Get<ui::Menu>("cmdSort").events.Click();
        EXPECT_EQ(Column(grid, 1),
                  (std::vector<std::string>{"Economy", "AA", "ZZ", "Trade", "MM"}));
        // The mark belongs to the bank and not to the row: AA was chosen in row 2 and is still
        // highlighted in row 1.
        EXPECT_EQ(grid.CellBackColor(1, 1), ui::SystemHighlight);
        // Row 2 now holds ZZ, of the own source, so AA's navy must not stay behind in it, and the
        // tip in column 3 must have moved with the bank.
        EXPECT_EQ(grid.CellForeColor(2, 1), ui::Grid::NoCellColor);
        EXPECT_EQ(grid.TextMatrix(2, 3), "zz tip");
        EXPECT_TRUE(form.Get<ui::Menu>("cmdSort").checked);
        form.Get<ui::Menu>("cmdSort").events.Click();
        EXPECT_EQ(Column(grid, 1),
                  (std::vector<std::string>{"Economy", "ZZ", "AA", "Trade", "MM"}));
        EXPECT_EQ(grid.CellBackColor(2, 1), ui::SystemHighlight);
        // While a bank is chosen, the highlight's text colour takes the place of the navy for
        // another source.
        EXPECT_EQ(grid.CellForeColor(2, 2), ui::SystemHighlightText);
        driver_.ClickCell(grid, 2, 1);  // unchosen again: navy
        EXPECT_EQ(grid.CellForeColor(2, 2), ui::Rgb(0, 0, 128));
        // Chosen once more, so that the search below asks for both AA and MM.
        driver_.ClickCell(grid, 2, 1);

        form.Get<ui::TextBox>("txtUpdate2").SetText("13/45/99");
        driver_.AnswerBox(1, "13/45/99 is an invalid date");
        driver_.Click(form.Get("btnSearch"));
        // The bad date is cleared first, or the next click would bring up the same box instead of
        // searching.
        form.Get<ui::TextBox>("txtUpdate2").SetText("");
        form.Get<ui::TextBox>("txtMask").SetText("");
        form.Get<ui::TextBox>("txtKeywords").SetText("gross product");
        driver_.Click(form.Get("btnSearch"));
        // The chosen banks come joined as AA,MM, then B from "BiMonthly February", and * for the
        // empty mask. The keywords are split at the blank into gross,product; two empty fields
        // follow, as no dates are given, and then the limit of 200.
        EXPECT_EQ(lite_->calls.back(), "remoteSeries(AA,MM,B,*,gross,product,,,200)");
        EXPECT_EQ(form.Get<ui::TabStrip>("tabSearch").tab(), 1);
        EXPECT_EQ(form.Get<ui::Label>("lblSeries").caption, "3 Series &Found:");
        auto& found = List(form, "lstSeries");
        EXPECT_EQ(Items(found), (std::vector<std::string>{"GDP", "CPI", "M1"}));
        found.SetSelected(0, true);
        found.SetSelected(2, true);
        // GDP and M1 are gathered and CPI is left out. Moving M1 up makes the gathered order
        // differ from the found one, so a refill that lost the order would show.
        driver_.Click(form.Get("picRight"));
        driver_.Click(form.Get("picUp"));  // M1 first
        // Labels shown: both lists refilled, the gathered order kept.
        form.Get<ui::Menu>("cmdLabels").events.Click();
        EXPECT_EQ(Items(found), (std::vector<std::string>{"Gross product", "CPI", "M1"}));
        EXPECT_EQ(Items(List(form, "lstResult")),
                  (std::vector<std::string>{"M1", "Gross product"}));
        // Refilling the list drops its selection.
        EXPECT_EQ(found.list_index(), -1);
        // The frequency is changed after the search, so the value handed back is the one standing
        // at OK and not the one searched with.
        form.Get<ui::ComboBox>("cmbFrequency").SetListIndex(3);
        driver_.Click(form.Get("btnOK"));
    });
    EXPECT_EQ(ShowQuorinSearchWebForm(lite_, frequency, clock_), "M1,GDP");  // names
    EXPECT_EQ(frequency, 3);
    // The form's choices are kept in the option file: labels were switched on once, sorting on and
    // off again, and the keywords are stored as typed.
    const std::string file = OptionFileForWriting();
    EXPECT_EQ(ReadIniString(kSearchWebSection, "Labels", "", file), "True");
    EXPECT_EQ(ReadIniString(kSearchWebSection, "Sort", "", file), "False");
    EXPECT_EQ(ReadIniString(kSearchWebSection, "Search1", "", file), "gross product");
}

// The dialogs' member starts the frequency list where its second argument says and, on OK,
// hands the position chosen back through it in the caller's own type; Cancel leaves it as it
// came, and a caller that gives only the object gets the names alone.
TEST_F(WebSearchTest, TheDialogsMemberHandsTheFrequencyBack) {
    const quorin::com::DispatchPtr dialogs = NewFastFetchDialogs();
    // Text is accepted as a position: "6" opens on Monthly. "none" is no number and opens on the
    // first entry, yet the choice still comes back as text, "1". The Cancel row expects its 7
    // untouched, and choosing entry 8, Weekly, turns the long 3 into a long 0.
    const struct {
        Variant given;
        const char* shown;  // the frequency entry the form opens on
        int choose;         // -1: Cancel
        Variant expected;
        const char* names;
    } cases[] = {
        {Variant::I2(5), "BiMonthly February", 3, Variant::I2(3), "GDP"},
        {Variant::I4(3), "Quarterly", 8, Variant::I4(0), "GDP"},  // weekly: 0
        {Variant::Str("6"), "Monthly", 6, Variant::Str("6"), "GDP"},
        {Variant::I4(7), "Tenday", -1, Variant::I4(7), ""},
        {Variant::Str("none"), "*", 1, Variant::Str("1"), "GDP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        driver_.OnModal(kQuorinSearchWebFormName, [&](ui::Form& form) {
            auto& frequencies = form.Get<ui::ComboBox>("cmbFrequency");
            EXPECT_EQ(frequencies.text(), c.shown);
            if (c.choose < 0) {
                driver_.Click(form.Get("btnCancel"));
                return;
            }
            frequencies.SetListIndex(c.choose);
            driver_.ClickCell(Grid(form), 1, 1);
            driver_.Click(form.Get("btnSearch"));
            List(form, "lstSeries").SetSelected(0, true);
            driver_.Click(form.Get("btnOK"));
        });
        // A copy, because the member writes through the reference and the table is constant.
        Variant frequency = c.given;
        // The handler above runs inside this call, which returns once the form is closed.
        const quorin::com::CallResult r =
            dialogs->Call("QuorinSearchWeb", {Variant::Object(lite_), Variant::Ref(frequency)});
        ASSERT_TRUE(r.ok()) << r.description;
        EXPECT_EQ(r.value.Target().text(), c.names);
        EXPECT_EQ(frequency.type(), c.expected.type());
        EXPECT_EQ(frequency.int_value(), c.expected.int_value());
        EXPECT_EQ(frequency.text(), c.expected.text());
    }
    driver_.OnModal(kQuorinSearchWebFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbFrequency").text(), "*");
        driver_.ClickCell(Grid(form), 1, 1);
        driver_.Click(form.Get("btnSearch"));
        // The second series is taken, so that the answer CPI differs from the GDP of the cases
        // above.
        List(form, "lstSeries").SetSelected(1, true);
        driver_.Click(form.Get("btnOK"));
    });
    const quorin::com::CallResult alone =
        dialogs->Call("QuorinSearchWeb", {Variant::Object(lite_)});
    ASSERT_TRUE(alone.ok()) << alone.description;
    EXPECT_EQ(alone.value.Target().text(), "CPI");
}

TEST_F(WebSearchTest, DailyCacheAndNoBanks) {
    const struct {
        // The first opening asks the service, the second finds the day's list and leaves the count
        // at 1, and the third, 86400 seconds or one day on, asks again and makes it 2.
        long long day_shift;
        int asked;  // remoteBanks calls after this opening
    } openings[] = {{0, 1}, {0, 1}, {86400, 2}};
    for (const auto& o : openings) {
        // The old list is overwritten with text that holds no whole bank. If the form still used
        // it on the next day, the five rows expected below would be missing.
        if (o.day_shift != 0) WriteTextFile("stale", ScratchFilePath(kCacheFile));
        now_ = std::time(nullptr) + o.day_shift;
        int frequency = 8;
        driver_.OnModal(kQuorinSearchWebFormName, [&](ui::Form& form) {
            // Three banks and two category headings, whether the list came from the service or
            // from the cache.
            EXPECT_EQ(Grid(form).rows(), 5);
            form.Get<ui::ComboBox>("cmbFrequency").SetListIndex(8);  // Weekly
            driver_.ClickCell(Grid(form), 4, 1);
            driver_.Click(form.Get("btnSearch"));
            // W is the first character of Weekly. With no keywords their place is one empty field,
            // followed by the two for the dates.
            EXPECT_EQ(lite_->calls.back(), "remoteSeries(MM,W,*,,,,200)");
            List(form, "lstSeries").SetSelected(0, true);
            driver_.Click(form.Get("btnOK"));  // nothing gathered: the chosen found series
        });
        EXPECT_EQ(ShowQuorinSearchWebForm(lite_, frequency, clock_), "GDP");
        EXPECT_EQ(frequency, 0);
        EXPECT_EQ(Asked("remoteBanks"), o.asked);
    }
    EXPECT_EQ(ReadFirstLine(ScratchFilePath(kCacheFile)), banks_);  // rewritten on the next day

    // No web session and no cache of the day: no grid, and no empty list kept as the day's.
    fs::remove(ScratchFilePath(kCacheFile));
    Serve("", "");
    int frequency = 2;
    driver_.OnModal(kQuorinSearchWebFormName, [&](ui::Form& form) {
        EXPECT_FALSE(Grid(form).visible);
        EXPECT_EQ(form.Get<ui::Label>("lblBanks").caption, "No Web Databanks Found");
        driver_.AnswerBox(1, "Select a databank");
        driver_.Click(form.Get("btnSearch"));
        driver_.Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(ShowQuorinSearchWebForm(lite_, frequency, clock_), "");
    // Cancel leaves the caller's position alone.
    EXPECT_EQ(frequency, 2);
    EXPECT_FALSE(fs::exists(ScratchFilePath(kCacheFile)));
}

TEST_F(WebSearchTest, CategoriesRepeatWhenSentApart) {
    // Category A is sent, then B, then A again. A heading is written whenever the category changes
    // from the bank before, so A heads two groups of one bank: heading A, bank A, heading B, bank
    // B, heading A, bank C.
    Serve(Bank("a", "A", "ZOLT") + M + Bank("b", "B", "ZOLT") + M + Bank("c", "A", "ZOLT"), "");
    int frequency = 0;
    driver_.OnModal(kQuorinSearchWebFormName, [&](ui::Form& form) {
        EXPECT_EQ(Column(Grid(form), 1), (std::vector<std::string>{"A", "A", "B", "B", "A", "C"}));
        // Descriptions on: the grid makes room for the bank tip below it.
        form.Get<ui::Menu>("cmdShowTips").events.Click();
        EXPECT_EQ(Grid(form).height, 1530);
        form.Get<ui::Menu>("cmdHideTips").events.Click();
        EXPECT_EQ(Grid(form).height, 3015);
        // Closing the window counts as Cancel and gives an empty answer.
        driver_.Close(form);
    });
    EXPECT_EQ(ShowQuorinSearchWebForm(lite_, frequency, clock_), "");
}

// The tips shown: each visible tip window's title and text.
std::vector<std::string> ShownTips() {
    std::vector<std::string> out;
    // Tip windows are known by the "frmTip" prefix that CreateTrackingTip gives them. The title
    // comes with its information mark, and a tip without a title yields an entry that begins with
    // "|".
    for (ui::Form* form : ui::App().Forms())
        if (form->name().starts_with("frmTip") && form->loaded() && form->visible())
            out.push_back(form->Get<ui::Label>("lblTitle").caption + "|" +
                          form->Get<ui::Label>("lblText").caption);
    return out;
}

TEST_F(WebSearchTest, BankTipBelowTheGridAndOverflowTipsOverLongItems) {
    // Eighty wide letters without a blank overflow the list, and the tip cannot break them into
    // lines, so its text can be compared whole.
    const std::string longer(80, 'W');
    Serve(banks_, "GDP,LONG" + M + longer);
    int frequency = 0;
    driver_.OnModal(kQuorinSearchWebFormName, [&](ui::Form& form) {
        auto& grid = Grid(form);
        const int line = grid.RowHeight(0);
        // Raises the grid's event directly, 10 twips below the top of the row. It counts from row
        // 0, so it fits only an unscrolled grid.
        auto hover_row = [&](int row) { grid.events.MouseMove(0, 0, 1000, row * line + 10); };
        hover_row(1);
        EXPECT_TRUE(ShownTips().empty());  // descriptions are off
        form.Get<ui::Menu>("cmdShowTips").events.Click();
        hover_row(2);
        EXPECT_EQ(ShownTips(), (std::vector<std::string>{"(i) aa label|aa tip"}));
        EXPECT_EQ(grid.row(), 2);
        hover_row(3);  // a category row
        EXPECT_TRUE(ShownTips().empty());
        grid.top_row = 2;  // scrolled: the rows count from the first one shown
        // With row 2 at the top, a height of 10 means row 2; without the scroll offset it would be
        // taken for the Economy heading.
        driver_.MoveMouse(grid, 0, 0, 1000, 10);
        EXPECT_EQ(grid.row(), 2);
        EXPECT_EQ(ShownTips(), (std::vector<std::string>{"(i) aa label|aa tip"}));
        grid.top_row = 0;

        driver_.ClickCell(grid, 1, 1);
        driver_.Click(form.Get("btnSearch"));
        // Labels are switched on because the long text is a label; by name the item would read
        // just LONG.
        form.Get<ui::Menu>("cmdLabels").events.Click();
        auto& found = List(form, "lstSeries");
        // Items are one text height tall, so item / 2 falls in the middle of the first and item +
        // item / 2 in the middle of the second.
        const int item = ui::TextHeight(found.font);
        found.events.MouseMove(0, 0, 10, item / 2);  // GDP fits: its description only
        EXPECT_EQ(ShownTips().size(), 1u);
        found.events.MouseMove(0, 0, 10, item + item / 2);
        const std::vector<std::string> tips = ShownTips();
        // The overflow tip has no title, hence the leading "|". It is looked for among the shown
        // tips because the description's tip can be up at the same time.
        EXPECT_NE(std::find(tips.begin(), tips.end(), "|" + longer), tips.end());
        // The description names the series, whatever the list shows.
        EXPECT_EQ(lite_->calls.back().rfind("series", 0), 0u);
        bool named = false;
        for (const std::string& c : lite_->calls)
            named = named || c == "series(LONG)";
        EXPECT_TRUE(named);
        // Forty items down is well past the two in the list, and both kinds of tip must go.
        found.events.MouseMove(0, 0, 10, 40 * item);  // below the items
        EXPECT_TRUE(ShownTips().empty());
        driver_.Close(form);
    });
    EXPECT_EQ(ShowQuorinSearchWebForm(lite_, frequency, clock_), "");
}

}  // namespace
}  // namespace addin
