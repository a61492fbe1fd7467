// The formula edit form on the headless driver, laid out from our FF.INI: a period marker
// edited and confirmed, a required row left empty, an option marker whose option is chosen
// again keeping its edited value, Cancel and closing giving back what came in; and the
// definitions file holding a section for every function and option, with rows the markers have.
#include "addin/ff/quorin_edit_form.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "addin/common/general.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace addin {
namespace {

namespace ui = quorin::ui;

constexpr const char* kOptionList =
    ",AutoClear,AutoUpdate,Dates,DateStyle,Direction,Editor,Ignore,Labels,Minimize,Missing,"
    "Names,NameStyle,Range,ShowFunctions,Status,TextStyle,WebServer";
constexpr const char* kOptionText =
    ",No,No,Yes,0,Across,Notepad,No,No,No,#N/A,Yes,"
    "Bank:Name.Version,A1:IV256,No,QUORINXLS.txt,None,No";

class EditForm : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
        ASSERT_FALSE(LocateFile(kDefinitionsFile).empty());
    }
    static QuorinEdit Edit(const std::string& task, const std::string& args) {
        QuorinEdit edit;
        edit.task = task;
        edit.args = args;
        edit.option_list = kOptionList;
        edit.option_text = kOptionText;
        return edit;
    }
    static ui::TextBox& Field(ui::Form& form, int i) {
        return form.Get<ui::TextBox>("objField", i);
    }
    static ui::ComboBox& Combo(ui::Form& form, int i) {
        return form.Get<ui::ComboBox>("objCombo", i);
    }
    ui::UiDriver driver_;
};

TEST_F(EditForm, PeriodMarkerEditedAndRequiredRows) {
    driver_.OnModal(kQuorinEditFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Edit QUORIN Functions");
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbTask").text(), "QuorinPeriod");
        EXPECT_EQ(form.Get<ui::Label>("objLabel", 1).caption, "Start period:");
        EXPECT_EQ(form.Get<ui::Label>("objLabel", 2).caption, "End period:");
        EXPECT_FALSE(form.Get("objLabel", 3).visible);
        EXPECT_EQ(Field(form, 1).text(), "1981");
        EXPECT_EQ(Field(form, 2).text(), "1985");
        EXPECT_EQ(Field(form, 1).tool_tip_text, "The first period");
        // A required row left empty stops the OK.
        Field(form, 2).SetText("  ");
        driver_.Click(form.Get("btnOK"));
        EXPECT_EQ(form.Get<ui::Label>("lblStatus").caption, "Enter required item");
        Field(form, 2).SetText("1990Q4");
        driver_.Click(form.Get("btnOK"));
    });
    QuorinEdit edit = Edit("QuorinPeriod", "\"1981\", 1985");
    ASSERT_TRUE(ShowQuorinEditForm(edit));
    EXPECT_EQ(edit.task, "QuorinPeriod");
    EXPECT_EQ(edit.args, "\"1981\",\"1990Q4\"");

    // Cancel and closing give back the task and arguments that came in.
    for (const bool close : {false, true}) {
        driver_.OnModal(kQuorinEditFormName, [&](ui::Form& form) {
            driver_.Choose(form.Get("cmbTask"), "QuorinText");
            EXPECT_EQ(Field(form, 1).text(), "");
            if (close)
                driver_.Close(form);
            else
                driver_.Click(form.Get("btnCancel"));
        });
        QuorinEdit again = Edit("QuorinPeriod", "\"1981\", 1985");
        EXPECT_FALSE(ShowQuorinEditForm(again));
        EXPECT_EQ(again.task, "QuorinPeriod");
        EXPECT_EQ(again.args, "\"1981\", 1985");
    }
}

// Choosing the option that is laid out already (the list shows it in its own case, the marker
// may name it in another) keeps the value being edited; another option takes its current value.
TEST_F(EditForm, OptionMarkerKeepsItsEditedValue) {
    driver_.OnModal(kQuorinEditFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbTask").text(), "QuorinOption");
        EXPECT_EQ(form.Get<ui::Label>("objLabel", 1).caption, "Option:");
        EXPECT_EQ(Combo(form, 1).text(), "Direction");
        auto& value = Combo(form, 2);
        ASSERT_EQ(value.list_count(), 3);
        EXPECT_EQ(value.List(0), "Default");  // the row is named Value, no option of that name
        EXPECT_EQ(value.text(), "Down");
        driver_.Choose(Combo(form, 1), "Direction");
        EXPECT_EQ(Combo(form, 2).text(), "Down");
        driver_.Choose(Combo(form, 1), "Names");
        EXPECT_EQ(Combo(form, 2).text(), "Yes");
        driver_.Choose(Combo(form, 1), "Direction");
        EXPECT_EQ(Combo(form, 2).text(), "Across");  // the current value, from the options
        driver_.Choose(Combo(form, 2), "Default");
        driver_.Click(form.Get("btnOK"));
    });
    QuorinEdit edit = Edit("QuorinOption", "\"direction\", \"Down\"");
    ASSERT_TRUE(ShowQuorinEditForm(edit));
    EXPECT_EQ(edit.task, "QuorinOption");
    EXPECT_EQ(edit.args, "\"Direction\",\"\"");
}

// The file buttons fill the row the definitions name; a bank row keeps a list of files.
TEST_F(EditForm, FileButtonsFillTheirRows) {
    // The open dialog takes only a file that exists.
    const std::string bank = (std::filesystem::temp_directory_path() /
                              ("edit_form_" + std::to_string(::getpid()) + ".bnk"))
                                 .string();
    std::ofstream(bank) << "x";
    driver_.OnModal(kQuorinEditFormName, [&](ui::Form& form) {
        EXPECT_TRUE(form.Get("btnFileOpen").visible);
        EXPECT_FALSE(form.Get("btnFileSave").visible);
        driver_.AnswerFile(bank);
        driver_.Click(form.Get("btnFileOpen"));
        EXPECT_EQ(Field(form, 1).text(), "first.bnk," + bank);
        driver_.CancelFileDialog();
        driver_.Click(form.Get("btnFileOpen"));
        EXPECT_EQ(Field(form, 1).text(), "first.bnk," + bank);
        driver_.Click(form.Get("btnOK"));
    });
    QuorinEdit edit = Edit("QuorinBank", "\"first.bnk\"");
    ASSERT_TRUE(ShowQuorinEditForm(edit));
    EXPECT_EQ(edit.args, "\"first.bnk," + bank + "\",");

    driver_.OnModal(kQuorinEditFormName, [&](ui::Form& form) {
        EXPECT_TRUE(form.Get("btnFileSave").visible);
        driver_.AnswerFile("out.cmd");
        driver_.Click(form.Get("btnFileSave"));
        EXPECT_EQ(Field(form, 1).text(), "out.cmd");
        driver_.Click(form.Get("btnOK"));
    });
    std::filesystem::remove(bank);
    QuorinEdit export_edit = Edit("QuorinExport", "\"old\", 2");
    ASSERT_TRUE(ShowQuorinEditForm(export_edit));
    EXPECT_EQ(export_edit.args, "\"out.cmd\",\"2\"");
}

// The series search fills the row the definitions name; a long answer is cut at a comma.
class SearchDialogs : public quorin::com::Dispatch {
  public:
    std::string answer;
    const quorin::com::MemberTable& Members() const override {
        static const quorin::com::MemberTable table(
            "Test.SearchDialogs",
            {{1,
              "QuorinSearch",
              quorin::com::Method,
              {{quorin::com::VarType::Variant, false}},
              [](Dispatch& self, quorin::com::Args) {
                  return quorin::com::CallResult::Value(
                      quorin::com::Variant::Str(static_cast<SearchDialogs&>(self).answer));
              }}});
        return table;
    }
};

TEST_F(EditForm, SearchFillsTheIndexRow) {
    auto dialogs = std::make_shared<SearchDialogs>();
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += (i ? "," : "") + std::string("BANK:SERIES") + std::to_string(i);
    for (const auto& [answer, expected, status] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"GDP,CPI", "GDP,CPI", "Ready"},
             {many, many.substr(0, many.substr(0, 248).rfind(',')), "Index truncated to 248"}}) {
        dialogs->answer = answer;
        driver_.OnModal(kQuorinEditFormName, [&](ui::Form& form) {
            ASSERT_TRUE(form.Get("btnIndex").visible);
            driver_.Click(form.Get("btnIndex"));
            EXPECT_EQ(Field(form, 1).text(), expected);
            EXPECT_EQ(form.Get<ui::Label>("lblStatus").caption, status);
            driver_.Click(form.Get("btnCancel"));
        });
        QuorinEdit edit = Edit("QuorinNames", "");
        edit.dialogs = dialogs;
        EXPECT_FALSE(ShowQuorinEditForm(edit));
    }
}

// The transformation menu of the series row wraps each series in a function; Undo strips it.
TEST_F(EditForm, TransformationMenuWrapsAndUndoes) {
    driver_.OnModal(kQuorinEditFormName, [&](ui::Form& form) {
        auto& series = Field(form, 1);
        EXPECT_EQ(series.text(), "GDP, CPI");
        driver_.AnswerPopup("cmdLog");
        driver_.Mouse(series, 2, 0, 10, 10);
        EXPECT_EQ(series.text(), "LOG(GDP), LOG(CPI)");
        driver_.AnswerPopup("cmdUndoFunctions");
        driver_.Mouse(series, 2, 0, 10, 10);
        EXPECT_EQ(series.text(), "GDP, CPI");
        driver_.Click(form.Get("btnOK"));
    });
    QuorinEdit edit = Edit("QuorinNames", "\"GDP, CPI\"");
    ASSERT_TRUE(ShowQuorinEditForm(edit));
    EXPECT_EQ(edit.args, "\"GDP, CPI\",,,");
}

TEST_F(EditForm, TextRules) {
    EXPECT_EQ(EditQuote("  a b "), "\"a b\"");
    EXPECT_EQ(EditQuote(""), "\"\"");
    EXPECT_EQ(EditQuote("\"x"), "\"x\"");
    EXPECT_EQ(EditUnquote(" 'x' "), "x");
    EXPECT_EQ(EditUnquote("\""), "");
    EXPECT_EQ(FindChoice("Across,Down", "down", -1), 1);
    EXPECT_EQ(FindChoice("Across,Down", "Ac", -1), 0);
    EXPECT_EQ(FindChoice(",Across", "", 7), 7);
    EXPECT_EQ(FindChoice("Across,Down", "Up", 5), 5);
    // A number is no position here, unlike in the data forms' lists.
    EXPECT_EQ(FindChoice("Across,Down", "1", 5), 5);
    EXPECT_EQ(FindChoice("0,1", "1", 5), 1);
}

// Every function of the form and every option keyword has its section, and every row names an
// argument the marker has.
TEST_F(EditForm, DefinitionsCoverEveryFunctionAndOption) {
    const std::map<std::string, std::set<std::string>> arguments = {
        {"QuorinAssign", {"Name", "Value"}},
        {"QuorinBank", {"Bank", "Web"}},
        {"QuorinComment", {"Comment"}},
        {"QuorinDates", {"Direction", "DateStyle", "Frequency", "Start", "End"}},
        {"QuorinExport", {"File", "Decimals"}},
        {"QuorinFindDate", {"Series", "Parameter", "Item", "DateStyle"}},
        {"QuorinFindDetail", {"Series", "Fields", "Direction", "Unused", "TextStyle"}},
        {"QuorinFrequency", {"Frequency"}},
        {"QuorinLink", {"User", "Password", "Billing"}},
        {"QuorinNames", {"Series", "Direction", "NameStyle", "TextStyle"}},
        {"QuorinPeriod", {"Start", "End"}},
        {"QuorinRun", {"Workbook", "Assignments", "Print", "Clear"}},
        {"QuorinText", {"Text", "TextStyle"}},
    };
    const std::string file = LocateFile(kDefinitionsFile);
    const int tasks = CountArguments(kEditTasks);
    for (int i = 1; i <= tasks; ++i) {
        const std::string task = GetArgument(i, kEditTasks);
        if (task == "QuorinOption") continue;
        const std::string list = ReadIniString(task, "List", "", file);
        ASSERT_FALSE(list.empty()) << task;
        ASSERT_TRUE(arguments.contains(task)) << task;
        EXPECT_EQ(static_cast<std::size_t>(CountArguments(list)), arguments.at(task).size())
            << task;
        for (int k = 1; k <= CountArguments(list); ++k)
            EXPECT_TRUE(arguments.at(task).contains(GetArgument(k, list))) << task;
        EXPECT_FALSE(ReadIniString(task, "Tip", "", file).empty()) << task;
    }
    const int options = CountArguments(kOptionList);
    for (int i = 2; i <= options; ++i) {
        const std::string section = "QuorinOption" + GetArgument(i, kOptionList);
        EXPECT_EQ(ReadIniString(section, "Name", "", file), "Option") << section;
        EXPECT_FALSE(ReadIniString(section, "TipValue", "", file).empty()) << section;
    }
}

}  // namespace
}  // namespace addin
