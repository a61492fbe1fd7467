// The profile form: the block of markers it writes, FF.OPT, and the form on the headless driver
// over a workbook of the spreadsheet host (this program's own class here), reading profile
// markers from two sheets and writing one block back.
#include "addin/ff/profile_form.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "addin/common/general.h"
#include "invoke/excelhost/host.h"
#include "lite/password_scrambler.h"
#include "platform/com/registry.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace addin {
namespace {

namespace com = quorin::com;
namespace ui = quorin::ui;
namespace fs = std::filesystem;
using com::DispatchPtr;
using com::Variant;

// Calls a member by name and hands back its object. A null object, a failed call and a result that
// is no object all give null, so calls can be nested without checks in between.
DispatchPtr O(const DispatchPtr& o, const std::string& name, std::vector<Variant> args = {}) {
    if (!o) return nullptr;
    const com::CallResult r = o->Call(name, std::move(args));
    return r.ok() && r.value.Target().type() == com::VarType::Object ? r.value.Target().object()
                                                                     : nullptr;
}

// Each test gets its own headless driver, its own configuration directory and a host application
// with one added workbook, so the markers and FF.OPT of one test do not reach the next.
class Profile : public ::testing::Test {
  protected:
    void SetUp() override {
        // What the driver reports as a failure becomes a failure of the running test; otherwise it
        // could pass unnoticed.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        root_ = fs::temp_directory_path() / ("addin_profile_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "config");
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // The class must be registered before CreateObject asks for it by name; this is how the
        // test gets the in-program host.
        com::RegisterLocalClass("Excel.Application",
                                [] { return quorin::excelhost::CreateHostApplication(); });
        host_ = com::CreateObject("Excel.Application").value.object();
        ASSERT_TRUE(host_);
        O(O(host_, "Workbooks"), "Add");
    }
    void TearDown() override {
        host_->Call("Quit");
        com::UnregisterLocalClass("Excel.Application");
        ::unsetenv("XDG_CONFIG_HOME");
        // The directory name is the same for all tests of one process, so a FF.OPT left here would
        // be found by the next test.
        fs::remove_all(root_);
    }
    // Sheets are counted from 1, in the workbook that is active at the time of the call.
    DispatchPtr Cell(int sheet, const std::string& address) {
        const DispatchPtr sheets = O(O(host_, "ActiveWorkbook"), "Worksheets");
        return O(O(sheets, "Item", {Variant::I4(sheet)}), "Range", {Variant::Str(address)});
    }
    std::string Formula(int sheet, const std::string& address) {
        return Cell(sheet, address)->Call("Formula").value.text();
    }
    // The assertion leaves only this helper when it fails; the calling test is marked failed but
    // runs on.
    void Put(int sheet, const std::string& address, const std::string& formula) {
        ASSERT_TRUE(Cell(sheet, address)->Put("Formula", Variant::Str(formula)).ok());
    }

    ui::UiDriver driver_;
    fs::path root_;
    DispatchPtr host_;
};

// ProfileBlock works on the values alone, so no form is shown and no cell is read. An empty first
// period takes the second, giving "1995" twice, and the blank item between the commas of the local
// banks brings no marker.
TEST_F(Profile, TheBlockOfMarkers) {
    ProfileValues v;
    v.period1 = "";
    v.period2 = "1995";
    v.local_banks = "us, ,eu";
    v.web_banks = "";
    EXPECT_EQ(ProfileBlock(v), (std::vector<std::string>{
                                   "=QuorinComment(\"QUORIN Profile\")",
                                   "=QuorinOption(\"Direction\", \"Across\")",
                                   "=QuorinOption(\"Dates\", \"Yes\")",
                                   "=QuorinOption(\"Names\", \"Yes\")",
                                   "=QuorinOption(\"Labels\", \"No\")",
                                   "=QuorinOption(\"Date Style\", \"0\")",
                                   "=QuorinFrequency(\"Annual\")",
                                   "=QuorinPeriod(\"1995\", \"1995\")",
                                   "=QuorinBank(\"us\", \"No\")",
                                   "=QuorinBank(\"eu\", \"No\")",
                               }));
    // Web banks alone bring the link with its three empty arguments; no frequency, no period.
    v.frequency = v.period2 = v.local_banks = "";
    v.web_banks = "WEB1";
    const std::vector<std::string> web = ProfileBlock(v);
    // One comment, five options, one bank and one link make 8; the bank is therefore at index 6
    // and the link last.
    EXPECT_EQ(web.size(), 8u);
    EXPECT_EQ(web[6], "=QuorinBank(\"WEB1\", \"Yes\")");
    EXPECT_EQ(web[7], "=QuorinLink(\"\", \"\", \"\")");
    // The password is written scrambled with the user.
    v.user = "ann";
    v.password = "secret";
    const std::string link = ProfileBlock(v).back();
    EXPECT_EQ(link,
              "=QuorinLink(\"ann\", \"" + lite::ProtectPassword("secret", "ann") + "\", \"\")");
    // The equality above would also hold if scrambling left the text as it was; this check rules
    // that out.
    EXPECT_EQ(link.find("secret"), std::string::npos);
}

// Follows one profile all the way: markers on two sheets into the form, changes in the form, one
// block back into the workbook, and FF.OPT read again into fresh values.
TEST_F(Profile, ReadsTwoSheetsAndWritesOneBlockAndTheFile) {
    // The profile's comment on sheet 1; its markers spread over both sheets.
    Put(1, "C3", "=QuorinComment(\"QUORIN Profile\")");
    Put(1, "C4", "=QuorinOption(\"WebServer\", \"Yes\")");
    // The short name "Lab" is taken for the Labels option, which the ticked chkLabels shows below.
    Put(1, "C5", "=QuorinOption(\"Lab\", \"Yes\")");
    Put(1, "C6", "=QuorinBank(\"WEBBANK\")");
    // An option that is no part of the profile. It must survive when the old markers are emptied.
    Put(1, "F1", "=QuorinOption(\"Status\", \"log.txt\")");
    Put(2, "A1", "=QuorinPeriod(\"90\", \"95\")");
    Put(2, "A2", "=QuorinBank(\"EU\", \"No\")");
    Put(2, "A3", "=QuorinOption(\"Date Style\", \"2\")");
    // The marker holds the password scrambled with "ann", so the form can show "pw" only if it is
    // unscrambled with the same user.
    Put(2, "A4", "=QuorinLink(\"ann\", \"" + lite::ProtectPassword("pw", "ann") + "\", \"b1\")");
    // The handler is set before the form is shown, because the modal call returns only once the
    // form has been closed.
    driver_.OnModal(kQuorinProfileFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "QUORIN Profile");
        EXPECT_EQ(form.Get<ui::TextBox>("txtPeriod1").text(), "90");
        EXPECT_EQ(form.Get<ui::TextBox>("txtPeriod2").text(), "95");
        EXPECT_EQ(form.Get<ui::TextBox>("txtLocal").text(), "EU");
        // A bank without its flag follows the WebServer option.
        EXPECT_EQ(form.Get<ui::TextBox>("txtWeb").text(), "WEBBANK");
        EXPECT_EQ(form.Get<ui::TextBox>("txtUser").text(), "ann");
        EXPECT_EQ(form.Get<ui::TextBox>("txtPassword").text(), "pw");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkLabels").value(), 1);
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbDateStyle").text(), "February 23 2000");
        // Neither sheet has a frequency marker, so the value from creation is still there.
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbFrequency").text(), "Annual");
        driver_.Choose(form.Get("cmbFrequency"), "Quarterly");
        form.Get<ui::TextBox>("txtPeriod2").SetText("96");
        // Without this tick, OK would write the workbook but no FF.OPT, and the file checks below
        // would fail.
        form.Get<ui::CheckBox>("chkProfile").SetValue(1);
        driver_.Click(form.Get("btnOK"));
    });
    ProfileValues values;
    values.excel = host_;
    ASSERT_TRUE(ShowQuorinProfileForm(values));
    // One block, at the comment; the other sheet's markers emptied, other options kept.
    const std::vector<std::string> block = ProfileBlock(values);
    for (std::size_t i = 0; i < block.size(); ++i)
        EXPECT_EQ(Formula(1, "C" + std::to_string(3 + i)), block[i]) << i;
    // C4 held the WebServer option before. The comment stays in C3, the five options fill C4 to
    // C8, and so the frequency lands in C9 and the period in C10.
    EXPECT_EQ(Formula(1, "C4"), "=QuorinOption(\"Direction\", \"Across\")");
    EXPECT_EQ(Formula(1, "C9"), "=QuorinFrequency(\"Quarterly\")");
    EXPECT_EQ(Formula(1, "C10"), "=QuorinPeriod(\"90\", \"96\")");
    for (const char* cell : {"A1", "A2", "A3", "A4"})
        EXPECT_EQ(Formula(2, cell), "") << cell;
    EXPECT_EQ(Formula(1, "F1"), "=QuorinOption(\"Status\", \"log.txt\")");
    // FF.OPT holds the values, the password only scrambled; the next opening reads them.
    const std::string file = LocateFile("FF.OPT");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(ReadIniString("QUORIN", "Frequency", "", file), "Quarterly");
    EXPECT_EQ(ReadIniString("Link", "Password", "", file), lite::ProtectPassword("pw", "ann"));
    // Fresh values start with period2 "85", labels "No" and no password or banks, so the values
    // checked below can only have come from the file.
    ProfileValues again;
    ReadProfileFile(again);
    EXPECT_EQ(again.period2, "96");
    EXPECT_EQ(again.password, "pw");
    EXPECT_EQ(again.labels, "Yes");
    EXPECT_EQ(again.web_banks, "WEBBANK");
}

// Covers both ends of the form with update_sheet set: Cancel must leave workbook and file alone,
// and OK must touch the active sheet only.
TEST_F(Profile, CancelStoresNothingAndOneSheetOnlyWhenAsked) {
    Put(1, "B2", "=QuorinPeriod(\"70\", \"75\")");
    Put(2, "B2", "=QuorinBank(\"EU\", \"No\")");
    // With update_sheet the active sheet decides what is read and written, so the test fixes it
    // instead of relying on the host's choice.
    O(O(O(host_, "ActiveWorkbook"), "Worksheets"), "Item", {Variant::I4(1)})->Call("Activate");
    driver_.OnModal(kQuorinProfileFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::TextBox>("txtPeriod1").text(), "70");
        // The other sheet is not read with UpdateSheet.
        EXPECT_EQ(form.Get<ui::TextBox>("txtLocal").text(), "");
        driver_.Click(form.Get("btnCancel"));
    });
    ProfileValues values;
    values.excel = host_;
    values.update_sheet = true;
    EXPECT_FALSE(ShowQuorinProfileForm(values));
    EXPECT_EQ(Formula(1, "B2"), "=QuorinPeriod(\"70\", \"75\")");
    EXPECT_TRUE(LocateFile("FF.OPT").empty());
    // OK on the active sheet alone: the other sheet's marker stays.
    driver_.OnModal(kQuorinProfileFormName,
                    [&](ui::Form& form) { driver_.Click(form.Get("btnOK")); });
    // A new set of values, so that nothing from the cancelled showing carries over.
    ProfileValues sheet_only;
    sheet_only.excel = host_;
    sheet_only.update_sheet = true;
    EXPECT_TRUE(ShowQuorinProfileForm(sheet_only));
    EXPECT_EQ(Formula(2, "B2"), "=QuorinBank(\"EU\", \"No\")");
    // The old period marker was emptied. There is no comment marker here, so the new block starts
    // at the active cell, and it does not cover B2.
    EXPECT_EQ(Formula(1, "B2"), "");
    // OK alone writes no file, because "Save Profile" was not ticked.
    EXPECT_TRUE(LocateFile("FF.OPT").empty());
}

}  // namespace
}  // namespace addin
