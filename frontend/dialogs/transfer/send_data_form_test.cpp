// SendData and frmMSMail headless against the real engine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::dialogs {
namespace {

namespace fs = std::filesystem;

// Gives each case a small annual data set in the engine and ports that merely record their calls.
// Cases drive the form through typed text and clicks, and queue the answers to boxes and modal
// windows before the click that raises them.
class SendDataFormTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before env_ is used.
        if (HasFatalFailure()) return;
        TransferPorts ports;
        ports.show_panels = [this](ui::Form&, const std::string& title) { panels_ = title; };
        ports.show_current_frequency = [this] { ++frequency_shown_; };
        ports.show_current_period = [this] { ++period_shown_; };
        RegisterTransferDialogs(*env_, ports);
        // Offers mail whatever is installed on the machine; the case on the profile sets it to 0
        // itself.
        ProfileWriteString("Mail", "MAPI", "1", WindowsProfileName);
        // The frequency and period come first, because the three values of each series are meant
        // for 2001 to 2003.
        Engine("SET FREQUENCY ANNUAL;");
        Engine("SET PERIOD 2001 2003;");
        // The missing value should show as NA, and 3.456 as 3.46 at two decimals.
        Engine("SERIES GDP = 1.5, MISSING, 3.456;");
        Engine("SERIES CPI = 2, 3, 4;");
        Engine("LIST ML = CPI, GDP;");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a changed PATH would reach later cases.
        // old_path_ is empty unless StubMail ran.
        if (!old_path_.empty()) setenv("PATH", old_path_.c_str(), 1);
        DialogTest::TearDown();
    }
    // Joins the cells with tabs and ends rows with a bare line feed, unlike the CR LF of the sent
    // text.
    std::string GridText(ui::Form& form) {
        auto& grid = form.Get<ui::Grid>("grdData");
        std::string text;
        for (int r = 0; r < grid.rows(); ++r) {
            for (int c = 0; c < grid.cols(); ++c)
                text += (c > 0 ? "\t" : "") + grid.TextMatrix(r, c);
            text += "\n";
        }
        return text;
    }
    // Typing comes first because it is what enables the button.
    ui::Form& Retrieve(const std::string& names) {
        ui::Form& form = Show(SendDataFormName);
        Type(form, "txtNames", names);
        Click(form, "btnRetrieve");
        return form;
    }
    // Sets the start cell and then stretches the selection to the far corner, headings included.
    void SelectAll(ui::Form& form) {
        auto& grid = form.Get<ui::Grid>("grdData");
        grid.SetRow(0);
        grid.SetCol(0);
        grid.SetRowSel(grid.rows() - 1);
        grid.SetColSel(grid.cols() - 1);
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& b : driver_->boxes())
            texts.push_back(b.text);
        return texts;
    }
    // A mail program of the test's own that writes its arguments, one a line, to a file.
    std::string StubMail() {
        const fs::path bin = folder_ / "bin";
        fs::create_directories(bin);
        // The script also appends the attached file to its log, so a case can check the contents
        // without needing the file afterwards.
        const fs::path log = folder_ / "mail.log";
        std::ofstream(bin / "xdg-email")
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string()
            << "'\nif [ \"$1\" = --subject ] && [ \"$3\" = --attach ]; then cat \"$4\" >> '"
            << log.string() << "'; fi\n";
        // MailOffered looks for an executable file, and the program could not be run without this
        // either.
        fs::permissions(bin / "xdg-email", fs::perms::owner_all);
        old_path_ = getenv("PATH");
        // Put in front of the old PATH, so the stub is found before an installed program.
        setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
        return log.string();
    }

    std::string panels_;
    int frequency_shown_ = 0, period_shown_ = 0;
    std::string old_path_;
};

TEST_F(SendDataFormTest, RetrievesListsAndLaysOutEveryWay) {
    ui::Form& form = Retrieve("gdp, #ml, log(gdp)");
    // #ml opens into its members in lower case, and gdp stays twice because duplicates are not
    // removed.
    EXPECT_EQ(form.Get<ui::TextBox>("txtNames").text(), "gdp,cpi,gdp,log(gdp)");
    EXPECT_FALSE(form.Get("btnRetrieve").enabled());
    EXPECT_TRUE(form.Get("btnSend").enabled());
    // The logarithm is the natural one: log(1.5) is 0.405 and shows as 0.41, log(3.456) is 1.240
    // and shows as 1.24. A missing value stays NA through it.
    EXPECT_EQ(GridText(form),
              "DATE\tGDP\tCPI\tGDP\tLOG(GDP)\n"
              "200101\t1.50\t2.00\t1.50\t0.41\n"
              "200201\tNA\t3.00\tNA\tNA\n"
              "200301\t3.46\t4.00\t3.46\t1.24\n");
    Click(form, "optDatesAcross");
    Click(form, "chkQuotes");
    EXPECT_EQ(GridText(form),
              "NAME\t200101\t200201\t200301\n"
              "\"GDP\"\t\"1.50\"\t\"NA\"\t\"3.46\"\n"
              "\"CPI\"\t\"2.00\"\t\"3.00\"\t\"4.00\"\n"
              "\"GDP\"\t\"1.50\"\t\"NA\"\t\"3.46\"\n"
              "\"LOG(GDP)\"\t\"0.41\"\t\"NA\"\t\"1.24\"\n");
    // With names and dates both off, the first row is already values; the 25 characters compared
    // cover the first row, its line break and the first cell of the second.
    Click(form, "chkNames");
    Click(form, "chkDates");
    EXPECT_FALSE(form.Get("chkFmtDates").enabled());
    EXPECT_EQ(GridText(form).substr(0, 25), "\"1.50\"\t\"NA\"\t\"3.46\"\n\"2.00\"");
    // The text after << is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(driver_->boxes().empty()) << BoxTexts().front();
}

TEST_F(SendDataFormTest, RefusesLongPeriodsAndListsFailedNames) {
    driver_->AnswerBox(platform::AnswerOk, "Retrieve failed for Series nosuch");
    ui::Form& form = Retrieve("gdp, nosuch");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Retrieve failed for Series nosuch"});
    EXPECT_EQ(GridText(form), "DATE\tGDP\n200101\t1.50\n200201\tNA\n200301\t3.46\n");
    Engine("SET FREQUENCY MONTHLY;");
    // 150 years of 12 months are 1800 periods, well over the limit of 1460.
    Engine("SET PERIOD 1950M1 2099M12;");
    Engine("SERIES MON = 1;");
    driver_->AnswerBox(platform::AnswerOk, "Period too long.");
    Type(form, "txtNames", "mon");
    Click(form, "btnRetrieve");
    EXPECT_EQ(BoxTexts().back(), "Period too long.");
    // The refused retrieval leaves the earlier grid on the screen.
    EXPECT_EQ(GridText(form), "DATE\tGDP\n200101\t1.50\n200201\tNA\n200301\t3.46\n");
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2003;");
    // The engine computes no monthly series at the annual frequency: no mixed rows reach the
    // grid, the monthly one is listed as failed.
    driver_->AnswerBox(platform::AnswerOk, "Retrieve failed for Series mon");
    Type(form, "txtNames", "gdp, mon");
    Click(form, "btnRetrieve");
    EXPECT_EQ(GridText(form), "DATE\tGDP\n200101\t1.50\n200201\tNA\n200301\t3.46\n");
}

TEST_F(SendDataFormTest, ClipboardAndFile) {
    ui::Form& form = Retrieve("gdp.a, cpi");
    SelectAll(form);
    driver_->AnswerBox(platform::AnswerOk, "Selected data output to Clipboard.");
    Click(form, "btnSend");
    // The clipboard gets the cells as shown: the version in GDP.A and the full labels such as
    // 200101 stay.
    EXPECT_EQ(
        ui::TheClipboard().GetText(),
        "DATE\tGDP.A\tCPI\r\n200101\t1.50\t2.00\r\n200201\tNA\t3.00\r\n200301\t3.46\t4.00\r\n");
    // Cell 1, 1 is the first value below and beside the headings.
    driver_->ClickCell(form.Get<ui::Grid>("grdData"), 1, 1);
    driver_->AnswerBox(platform::AnswerOk, "Single cell output to Clipboard.");
    Click(form, "btnSend");
    EXPECT_EQ(ui::TheClipboard().GetText(), "1.50\r\n");

    // The file: annual labels cut to the year, version suffixes gone, one more line break.
    Click(form, "optDatesAcross");
    SelectAll(form);
    Choose(form, "lstDestination", "File");
    const std::string prn = (folder_ / "OUT.PRN").string();
    driver_->AnswerFile(prn);
    driver_->AnswerBox(platform::AnswerOk, "Selected data output to File " + prn + " .");
    Click(form, "btnSend");
    EXPECT_EQ(testing::ReadWhole(prn),
              "NAME\t2001\t2002\t2003\r\nGDP\t1.50\tNA\t3.46\r\nCPI\t2.00\t3.00\t4.00\r\n\r\n");
    // A folder that cannot be written leaves no file and says so.
    const fs::path locked = folder_ / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write in spite of the permission bits, so the refusal cannot be provoked there.
    if (::geteuid() != 0) {
        driver_->AnswerFile((locked / "X.PRN").string());
        driver_->AnswerBox(platform::AnswerOk,
                           "Could not write the file " + (locked / "X.PRN").string() + " .");
        Click(form, "btnSend");
        EXPECT_TRUE(fs::is_empty(locked));
    }
    // Write permission is given back so that the folder can be removed.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(SendDataFormTest, MailMethodsThroughTheDesktopMailProgram) {
    const std::string log = StubMail();
    ui::Form& form = Retrieve("gdp.a");
    auto& list = form.Get<ui::ListBox>("lstDestination");
    ASSERT_EQ(list.List(list.list_count() - 1), "MS-Mail");
    SelectAll(form);
    Choose(form, "lstDestination", "MS-Mail");
    // The steps are left with the driver beforehand, since the click on Send does not return until
    // the chooser has closed.
    driver_->OnModal(MailMethodFormName, [this](ui::Form& mail) {
        EXPECT_EQ(mail.caption, "MS-Mail");
        Click(mail, "optGrid");
        Click(mail, "btnSend");
    });
    Click(form, "btnSend");
    // The body has lost the version in GDP.A but keeps 200101, as labels are cut only for a file.
    // The extra line feed at the end is the stub's own, written after each argument.
    EXPECT_EQ(testing::ReadWhole(log),
              "--subject\nQUORIN "
              "Series\n--body\nDATE\tGDP\r\n200101\t1.50\r\n200201\tNA\r\n200301\t3.46\r\n\n");
    driver_->OnModal(MailMethodFormName, [this](ui::Form& mail) {
        Click(mail, "optDumpFile");
        Click(mail, "btnSend");
    });
    Click(form, "btnSend");
    const std::string sent = testing::ReadWhole(log);
    // Shows that the dump went as an attachment and that its contents reached the program, without
    // fixing the engine's exact wording.
    EXPECT_NE(sent.find("--attach\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("GDP"), std::string::npos) << sent;
    // Close sends nothing; a failing mail program is said so.
    fs::remove(log);
    driver_->OnModal(MailMethodFormName, [this](ui::Form& mail) { Click(mail, "btnClose"); });
    Click(form, "btnSend");
    EXPECT_FALSE(fs::exists(log));
    // Overwriting the file keeps its execute permission, so the program still starts and then
    // fails.
    std::ofstream(folder_ / "bin" / "xdg-email") << "#!/bin/sh\nexit 3\n";
    driver_->OnModal(MailMethodFormName, [this](ui::Form& mail) {
        Click(mail, "optGrid");
        Click(mail, "btnSend");
    });
    driver_->AnswerBox(platform::AnswerOk, "Error sending the mail.");
    Click(form, "btnSend");
}

TEST_F(SendDataFormTest, GeneralOptionsPeriodIsRestoredAtUnload) {
    // The general options window as it stands after its OK, for the current command.
    ui::App().RegisterForm("SetGenOptions", [](ui::Form& g) {
        Place<ui::ListBox>(g, ui::ControlKind::ListBox, "lstFrequency", 0, 0, 900, 900);
        for (const char* box : {"txtFirstPer", "txtLastPer", "txtDecimals"})
            Place<ui::TextBox>(g, ui::ControlKind::TextBox, box, 0, 0, 900, 300);
        // Made with index 0, because GeneralOptions looks for optTarget under that index.
        Place<ui::OptionButton>(g, ui::ControlKind::OptionButton, "optTarget", 0, 0, 900, 300, "",
                                nullptr, 0);
    });
    env_->ports.show_general_options = [](CommandOptionSlots&) {
        ui::Form& g = ui::App().LoadForm("SetGenOptions");
        g.Get<ui::ListBox>("lstFrequency").AddItem("Annual");
        g.Get<ui::ListBox>("lstFrequency").SetListIndex(0);
        // The spaces check that the value is trimmed before it goes into the command.
        g.Get<ui::TextBox>("txtFirstPer").SetText(" 2002 ");
        g.Get<ui::TextBox>("txtLastPer").SetText("2003");
        g.Get<ui::TextBox>("txtDecimals").SetText("1");
        g.Get<ui::OptionButton>("optTarget", 0).SetValue(true);
        g.tag = "OK";
    };
    ui::Form& form = Retrieve("cpi");
    std::int16_t status = 0;
    // Read before the change, so the expected restore command uses the engine's own spelling of
    // the period.
    const std::string first = Trim(ServerAssign(session_, "current period start", status));
    const std::string last = Trim(ServerAssign(session_, "current period end", status));
    sent_.clear();
    Click(form, "btnGenOptions");
    // No Set Frequency is sent: Annual in upper case equals the frequency already in force.
    EXPECT_EQ(sent_, std::vector<std::string>{"Set Period 2002 2003;"});
    // The shorter period and the single decimal both show that the values were fetched and laid
    // out again.
    EXPECT_EQ(GridText(form), "DATE\tCPI\n200201\t3.0\n200301\t4.0\n");
    sent_.clear();
    ui::App().Unload(form);
    EXPECT_EQ(sent_, std::vector<std::string>{"Set Period " + first + " " + last + ";"});
    // Shown once, at the restore; the change made through the options does not refresh the
    // display.
    EXPECT_EQ(period_shown_, 1);
}

TEST_F(SendDataFormTest, MailOnlyWhenTheProfileOffersIt) {
    // Must come before Show, because the destination list is filled while the form loads.
    ProfileWriteString("Mail", "MAPI", "0", WindowsProfileName);
    ui::Form& form = Show(SendDataFormName);
    auto& list = form.Get<ui::ListBox>("lstDestination");
    // The five fixed destinations without mail.
    EXPECT_EQ(list.list_count(), 5);
    EXPECT_EQ(form.Get("grdData").enabled(), false);
    EXPECT_EQ(form.Get<ui::Grid>("grdData").TextMatrix(0, 0), "(no data)");
    Click(form, "btnPanel");
    EXPECT_EQ(panels_, "Send Series Data");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
