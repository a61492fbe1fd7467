// The disconnect options dialog against the real engine: the stop command of every box setting,
// the boxes kept in the profile, the options folder sent and read back, refused when missing,
// and a later disconnect that sends the command so the engine writes its options file there.
#include "frontend/dialogs/options/set_disconnect_form.h"

#include <filesystem>

#include "frontend/dialogs/options/option_test_util.h"
#include "frontend/session/profile_store.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::options {
namespace {

namespace fs = std::filesystem;
using SetDisconnectTest = testing::OptionFormsTest;

constexpr const char* Boxes[] = {"chkSaveOptions", "chkSaveBanks", "chkSaveVars", "chkEraseWork"};

TEST(StopCommand, EveryBoxSetting) {
    for (int bits = 0; bits < 16; ++bits) {
        const bool options = (bits & 1) != 0;
        const bool banks = (bits & 2) != 0;
        const bool vars = (bits & 4) != 0;
        const bool erase = (bits & 8) != 0;
        std::string expected = erase ? "Stop Erase" : "Stop";
        expected += options ? " Options Yes" : " Options No";
        if (vars) expected += " Args";
        if (banks) expected += " Banks";
        EXPECT_EQ(StopCommandText(options, banks, vars, erase), expected + ";") << bits;
    }
    EXPECT_EQ(StopCommandText(true, true, true, true), "Stop Erase Options Yes Args Banks;");
    EXPECT_EQ(StopCommandText(false, false, false, false), "Stop Options No;");
}

// Each box setting, through the dialog: the session's command, the profile and the folder.
TEST_F(SetDisconnectTest, OkBuildsTheStopCommandWritesTheProfileAndSetsTheFolder) {
    const fs::path opts = folder_ / "opts";
    fs::create_directory(opts);
    EXPECT_EQ(session_.stop_command, "Stop;");
    for (int bits = 0; bits < 16; ++bits) {
        std::string shown;
        EXPECT_FALSE(Open(SetDisconnectFormName, [&](ui::Form& form) {
            for (int b = 0; b < 4; ++b)
                form.Get<ui::CheckBox>(Boxes[b]).SetValue((bits >> b) & 1);
            Retype(SetDisconnectFormName, "txtOptionsFile", opts.string());
            Click(SetDisconnectFormName, "cmdOK");
        })) << bits;
        EXPECT_EQ(session_.stop_command, StopCommandText(bits & 1, bits & 2, bits & 4, bits & 8))
            << bits;
        const char* keys[] = {"SaveOpts", "SaveBanks", "SaveVars", "EraseWork"};
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(ProfileReadInt("Disconnect", keys[b], -1, ProfileFileName), (bits >> b) & 1)
                << bits << " " << keys[b];
        // Shown again: the boxes from the profile, the folder from the engine.
        Open(SetDisconnectFormName, [&](ui::Form& form) {
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(form.Get<ui::CheckBox>(Boxes[b]).value(), (bits >> b) & 1) << bits;
            EXPECT_EQ(Text(SetDisconnectFormName, "txtOptionsFile"), opts.string());
            Click(SetDisconnectFormName, "cmdCancel");
        });
    }
    EXPECT_NE(host_.history.find("SET STOP OPTDIR=\"" + opts.string() + "\";"), std::string::npos)
        << host_.history;
}

TEST_F(SetDisconnectTest, AMissingFolderIsRefusedBeforeAnythingChanges) {
    const std::string history = host_.history;
    driver_->AnswerBox(platform::AnswerOk,
                       "The Options File Directory does not exist: /no/such/folder");
    EXPECT_TRUE(Open(SetDisconnectFormName, [&](ui::Form&) {
        Click(SetDisconnectFormName, "chkEraseWork");
        Retype(SetDisconnectFormName, "txtOptionsFile", "/no/such/folder");
        Click(SetDisconnectFormName, "cmdOK");
    }));
    EXPECT_EQ(session_.stop_command, "Stop;");
    EXPECT_EQ(host_.history, history);
}

// The command the dialog built is what the disconnect sends: the engine saves its options in
// the chosen folder.
TEST_F(SetDisconnectTest, ALaterDisconnectSendsTheCommandAndTheEngineWritesItsOptions) {
    const fs::path opts = folder_ / "opts";
    fs::create_directory(opts);
    EXPECT_FALSE(Open(SetDisconnectFormName, [&](ui::Form& form) {
        form.Get<ui::CheckBox>("chkSaveOptions").SetValue(1);
        Retype(SetDisconnectFormName, "txtOptionsFile", opts.string());
        Click(SetDisconnectFormName, "cmdOK");
    }));
    ASSERT_EQ(session_.stop_command, "Stop Options Yes;");
    driver_->AnswerBox(platform::AnswerYes);
    ConfirmDisconnect(session_);
    EXPECT_FALSE(session_.connected);
    EXPECT_FALSE(fs::is_empty(opts)) << "no options file in " << opts;
}

// A typed stop command other than "stop;" shows the dialog first.
TEST_F(SetDisconnectTest, ATypedStopAsksForTheOptionsFirst) {
    int shown = 0;
    driver_->OnModal(SetDisconnectFormName, [&](ui::Form&) {
        ++shown;
        Click(SetDisconnectFormName, "cmdCancel");
    });
    driver_->AnswerBox(platform::AnswerNo);
    Run("STOP OPTIONS;");
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace quorin::frontend::options
