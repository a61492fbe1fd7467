// frmExpTable: its option and command texts, and the dialog driven headless with the engine's
// settings and commands answered by the test.
#include "invoke/exp_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace quorin::invoke {
namespace {

// Checks the text-building functions directly, then drives the dialog through a headless UI
// driver. The fixture stands in for the engine with two callbacks: one answers settings queries
// from a map, the other records each command and fails those with a chosen prefix. Each dialog
// test registers its modal script first, because ShowExpTableDialog runs that script while it is
// showing the form, and checks the recorded commands afterwards.
TEST(ExpTableTexts, OptionTextsExtensionsAndSettings) {
    EXPECT_EQ(TableOptionText(2, 1, "", false), "Format=CSV Align=Right Background=\"\" Border=No");
    EXPECT_EQ(TableOptionText(-1, -1, "  back.gif ", true),
              "Format=HTM Align=Left Background=\"back.gif\" Border=Yes");
    // A background that already carries double quotes must not get a second pair.
    EXPECT_EQ(TableOptionText(0, 2, "\"my back.gif\"", false),
              "Format=PRI Align=Center Background=\"my back.gif\" Border=No");

    struct Case {
        const char* file;
        int format;
        const char* matched;
    };
    // The near misses matter most: ".htm" has its dot in the right place but is only four
    // characters long, and in "sales.html" the fourth character from the end is "h", so both stay
    // unchanged.
    const std::vector<Case> cases = {
        {"sales.htm", 2, "sales.csv"},
        {" sales.htm ", 0, "sales.pri"},
        {"a.tx", 2, "a.tx"},
        {".htm", 2, ".htm"},
        {"sales", 2, "sales"},
        {"sales.html", 2, "sales.html"},
        {"dir.d/sales", 3, "dir.d/sales"},
        {"", 4, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchFileExtension(c.file, c.format), c.matched) << c.file;

    EXPECT_EQ(FormatIndexOf(" csv "), 2);
    EXPECT_EQ(FormatIndexOf("HTM"), 4);
    // An empty answer, which is also what a failed query gives, selects HTM at position 4.
    EXPECT_EQ(FormatIndexOf(""), 4);
    EXPECT_EQ(AlignIndexOf("center"), 2);
    EXPECT_EQ(AlignIndexOf("MIDDLE"), 0);
}

class ExpTableDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    ExpTablePorts Ports() {
        return {[this](const std::string& query) {
                    asked_.push_back(query);
                    // Indexing the map adds an empty entry for an unknown query, so a setting
                    // without a value is answered like a failed query.
                    return settings_[query];
                },
                [this](const std::string& command) {
                    sent_.push_back(command);
                    // rfind with position 0 tests only the start of the command, so a command
                    // fails exactly when it begins with failing_. The initial "(none)" starts no
                    // engine command, so everything succeeds.
                    return command.rfind(failing_, 0) != 0;
                }};
    }
    ui::UiDriver driver_;
    // The trailing blank, the capitals and the quotes are deliberate: the dialog has to normalise
    // them before the checks on positions and texts can hold.
    std::map<std::string, std::string> settings_ = {
        {"Current ExpTable Format", "rtf "},
        {"Current ExpTable Align", "CENTER"},
        {"Current ExpTable Background", "\"paper.gif\""},
        {"Current ExpTable Border", "YES"},
    };
    std::vector<std::string> asked_;
    std::vector<std::string> sent_;
    std::string failing_ = "(none)";
};

TEST_F(ExpTableDialogTest, OpensOnTheEnginesSettingsAndFollowsTheFormat) {
    driver_.OnModal(kExpTableForm, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Export Table");
        auto& format = form.Get<ui::ComboBox>("cboFormat");
        EXPECT_EQ(format.list_index(), 3);
        EXPECT_EQ(form.Get<ui::ComboBox>("cboAlign").list_index(), 2);
        EXPECT_EQ(form.Get<ui::TextBox>("txtBackground").text(), "paper.gif");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkBorder").value(), 1);
        EXPECT_EQ(form.Get<ui::CheckBox>("chkSave").value(), 0);
        EXPECT_TRUE(form.Get("cboAlign").enabled());
        EXPECT_FALSE(form.Get("txtBackground").enabled());
        form.Get<ui::TextBox>("txtFile").SetText("sales.htm");
        driver_.Choose(format, "CSV");
        EXPECT_EQ(form.Get<ui::TextBox>("txtFile").text(), "sales.csv");
        EXPECT_FALSE(form.Get("cboAlign").enabled());
        EXPECT_FALSE(form.Get("chkBorder").enabled());
        driver_.Choose(format, "HTM");
        EXPECT_TRUE(form.Get("txtBackground").enabled());
        EXPECT_EQ(form.Get<ui::TextBox>("txtFile").text(), "sales.htm");
        driver_.Click(form.Get("cmdCancel"));
    });
    EXPECT_TRUE(ShowExpTableDialog(Ports()));
    EXPECT_TRUE(sent_.empty());
    // One query for each of the four settings; changing the format in the dialog asks nothing
    // more.
    EXPECT_EQ(asked_.size(), 4u);
}

TEST_F(ExpTableDialogTest, OkSendsTheExportAndWithSaveOptionsTheSettingsFirst) {
    driver_.OnModal(kExpTableForm, [&](ui::Form& form) {
        // The answer has to be queued before the click, because the message box comes up inside
        // it.
        driver_.AnswerBox(1, "Enter the Table file name");
        driver_.Click(form.Get("cmdOK"));
        EXPECT_TRUE(sent_.empty());
        form.Get<ui::TextBox>("txtTable").SetText(" my table.tbl ");
        form.Get<ui::TextBox>("txtFile").SetText("out.rtf");
        form.Get<ui::TextBox>("txtReplace").SetText(" REPLACE='a','b' ");
        // A failing export leaves the dialog open.
        failing_ = "ExpTable<";
        driver_.Click(form.Get("cmdOK"));
        EXPECT_TRUE(form.visible());
        failing_ = "(none)";
        driver_.Click(form.Get("cmdOK"));
    });
    EXPECT_TRUE(ShowExpTableDialog(Ports()));
    // The table name is quoted because it contains a blank, while out.rtf stays bare; the blanks
    // around the name and the replace string are gone.
    const std::string exported =
        "ExpTable<Format=RTF Align=Center Background=\"paper.gif\" Border=Yes> Using=\"my "
        "table.tbl\" File=out.rtf REPLACE='a','b';";
    // The same command appears twice: the first attempt failed, the second closed the dialog.
    EXPECT_EQ(sent_, (std::vector<std::string>{exported, exported}));

    sent_.clear();
    driver_.OnModal(kExpTableForm, [&](ui::Form& form) {
        form.Get<ui::TextBox>("txtTable").SetText("t.tbl");
        form.Get<ui::TextBox>("txtBackground").SetText("");
        form.Get<ui::CheckBox>("chkBorder").SetValue(0);
        form.Get<ui::CheckBox>("chkSave").SetValue(1);
        // The settings fail: nothing is exported and the dialog stays.
        failing_ = "Set ExpTable";
        driver_.Click(form.Get("cmdOK"));
        EXPECT_TRUE(form.visible());
        failing_ = "(none)";
        driver_.Click(form.Get("cmdOK"));
    });
    EXPECT_TRUE(ShowExpTableDialog(Ports()));
    const std::string set = "Set ExpTable Format=RTF Align=Center Background=\"\" Border=No;";
    // The failed settings command stops the first attempt before any export. Once the settings are
    // stored, the export carries no option list, and the empty file name leaves out File=.
    EXPECT_EQ(sent_, (std::vector<std::string>{set, set, "ExpTable Using=t.tbl;"}));
}

}  // namespace
}  // namespace quorin::invoke
