// The engine session driven whole against the real engine: local connect, login to a
// listening engine, attach from the stored attachment, disconnect with and without the stop
// command, the messages of the client link's results and of the local engine's checks.
#include "frontend/session/server_session.h"

#include <sys/stat.h>

#include <filesystem>

#include "frontend/session/connect_forms.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/session_test_util.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;
using testing::RecordingHost;
using testing::SessionTest;

// The search restarts one character after each hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Reads the profile itself instead of the session's fields, so a test sees what was really stored.
// An entry that has been removed comes back as the default given here, which is how the tests
// below notice that an attachment is gone.
std::string Stored(const char* section, const char* key) {
    std::string value;
    ProfileReadString(section, key, "", value, 100, ProfileFileName);
    return value;
}

TEST_F(SessionTest, LocalConnectGreetsTwiceAndStoresItsAttachment) {
    ConnectLocal(session_);
    EXPECT_EQ(host_.connected, 1);
    // The streamed output is printed if the check fails, so the log shows what the session wrote
    // in place of the expected banner.
    EXPECT_NE(host_.output.find("Connect to QUORIN Session   Program: "), std::string::npos)
        << host_.output;
    // The count is exact: one greeting would mean that one of the two was lost, three that the
    // connect ran a step again.
    EXPECT_EQ(CountOf(host_.output, "Quorin version: 2.30"), 2) << host_.output;
    EXPECT_NE(host_.output.find("\r\n => Query QUORIN;\r\n"), std::string::npos);
    // 8 stands for an engine on this machine's own kind of system. IsWindowsServer below must
    // answer true for it as well, not just for type 0.
    EXPECT_EQ(session_.server_type, 8);
    EXPECT_TRUE(session_.wide_real);
    EXPECT_TRUE(session_.windows_login);
    EXPECT_TRUE(IsWindowsServer(session_));
    EXPECT_EQ(session_.connect_host, "dos");
    EXPECT_EQ(Stored("Sharing", "Protocol"), "1");
    // The length is checked apart from the value: if session and profile both held the same
    // shortened key, the comparison on the next line would still pass.
    EXPECT_EQ(Stored("Sharing", "Key").size(), 32u) << "the whole key is kept";
    EXPECT_EQ(Stored("Sharing", "Key"), session_.attachment.key);
    // The session that started the engine also fills its attachment, as the offer to later
    // sessions. Having one therefore does not make a session an attached one.
    EXPECT_FALSE(IsAttachedSession(session_));
}

TEST_F(SessionTest, SecondSessionAttachesFromTheStoredAttachmentWithoutTheForms) {
    ConnectLocal(session_);
    RecordingHost second_host;
    second_.hooks = &second_host;
    InitExecutor(second_);
    // The callback stands for the connection form. Being called at all fails the test, and the
    // false it returns is the answer of a cancelled form, so the sequence does not go on to a
    // login.
    ConnectSequence(second_, [] {
        ADD_FAILURE() << "a stored attachment needs no connection form";
        return false;
    });
    ASSERT_TRUE(second_.connected);
    EXPECT_TRUE(IsAttachedSession(second_));
    EXPECT_EQ(second_.connect_host, "dos");
    EXPECT_NE(second_host.output.find("Connect to existing session"), std::string::npos);
    EXPECT_EQ(second_host.refreshes, 1) << "the panels are refreshed once connected";
    std::string command = "TELL 'from the second';";
    std::int16_t mode = -1;
    EXPECT_EQ(ExecuteCommand(second_, command, 0, mode), "from the second\r\n");
    // The stored key now equals the second session's, so a later client would attach with what the
    // newest session has written.
    EXPECT_EQ(Stored("Sharing", "Key"), second_.attachment.key) << "the second shares anew";

    // Another client is left: the attached session goes without stopping the engine.
    driver_->AnswerBox(platform::AnswerYes, "Disconnect from the QUORIN Session?");
    ConfirmDisconnect(second_);
    EXPECT_FALSE(second_.connected);
    EXPECT_NE(second_host.output.find("Disconnect from QUORIN Session"), std::string::npos);
    // The first session still gets its reply, which shows that the engine outlived the second
    // one's disconnect.
    EXPECT_EQ(Run("TELL 'first goes on';"), "first goes on\r\n");
}

TEST_F(SessionTest, AttachmentThatIsNoLongerServedFallsBackToTheForms) {
    // A stored attachment whose port nobody serves.
    SaveSharingAttachment(1, "", fixture::FreePort(), std::string(32, 'a'));
    int forms_shown = 0;
    // Program and folder are set before the sequence because the callback below fills in nothing
    // but the login kind, where a real form would supply all of them.
    session_.program = fixture::Engine;
    session_.folder = folder_.string();
    ConnectSequence(session_, [&] {
        ++forms_shown;
        session_.windows_login = true;
        return true;
    });
    EXPECT_EQ(forms_shown, 1);
    EXPECT_TRUE(session_.connected);
    EXPECT_FALSE(IsAttachedSession(session_));
    // A failed attach has to stay silent, since the form is the remedy. The streamed front() is
    // evaluated only when the check fails, that is, when there is a box to read; on an empty list
    // it would be invalid.
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().front().text;
}

TEST_F(SessionTest, StoredAttachmentWithACutKeyIsNoAttachment) {
    // The lengths 16, 31 and 0 all fall short of the 32 characters of a whole key; 31 tests the
    // edge, one character too few.
    for (const std::string& key : {std::string(16, 'b'), std::string(31, 'c'), std::string()}) {
        // Saving accepts the short key and returns 0, so the length is judged on loading. The save
        // has to be repeated in each pass because LoadAttachment removes the entry it turns down.
        ASSERT_EQ(SaveSharingAttachment(1, "", "4000", key), 0);
        EXPECT_FALSE(LoadAttachment(session_)) << key;
        EXPECT_EQ(session_.attachment_result, 1);
        EXPECT_EQ(Stored("Sharing", "Protocol"), "") << "the garbled attachment is gone";
    }
}

TEST_F(SessionTest, LoginToAListeningEngineWithItsSecret) {
    const std::string port = StartDaemon();
    // Each attempt sets all the fields again, so the two logins differ in the password alone and
    // nothing the failed one left in the session can influence the second.
    auto login = [&](const std::string& password) {
        session_.windows_login = false;
        session_.host = "127.0.0.1";
        session_.service = port;
        session_.user = "someone";
        session_.password = password;
        session_.folder = folder_.string();
        session_.program = "squor32";
        // The environment is one string of NAME=value entries separated by CR LF, here two of
        // them.
        session_.environment = "HOME=/tmp\r\nLANG=C";
        return ConnectToServer(session_);
    };
    // The answer is queued before the login because the box comes up inside ConnectToServer. The
    // text given is a part of the box's text: the headline before it is checked further down.
    driver_->AnswerBox(platform::AnswerOk, "Wrong Password was specified for User Name.");
    EXPECT_FALSE(login("not the secret"));
    EXPECT_FALSE(session_.connected);
    // An assertion, not an expectation, so that the test ends here instead of indexing an empty
    // list in the next check.
    ASSERT_EQ(driver_->boxes().size(), 1u);
    EXPECT_EQ(driver_->boxes()[0].text,
              "Server Connection Error.\r\nWrong Password was specified for User Name.");

    ASSERT_TRUE(login(fixture::Secret));
    EXPECT_NE(host_.output.find("Connect to Host: 127.0.0.1   Program: squor32   User: someone"),
              std::string::npos)
        << host_.output;
    EXPECT_EQ(session_.connect_host, "127.0.0.1");
    EXPECT_EQ(Run("TELL 'logged in';"), "logged in\r\n");
    EXPECT_EQ(Stored("Sharing", "Host"), "127.0.0.1");
}

TEST_F(SessionTest, RefusedDisconnectSendsTheStopCommandAndTheEngineEnds) {
    ConnectLocal(session_);
    driver_->AnswerBox(platform::AnswerYes, "Disconnect from the QUORIN Session?");
    // A typed stop takes the same way as ConfirmDisconnect: the question first, then the
    // disconnect, and the session's stop command when the engine refuses to let its last client
    // go.
    Run("stop;");
    EXPECT_FALSE(session_.connected);
    EXPECT_EQ(session_.handle, nullptr);
    EXPECT_EQ(host_.close_links, 1);
    EXPECT_EQ(host_.after_disconnect, 1);
    EXPECT_NE(host_.output.find("\r\nDisconnect from QUORIN Session\r\n\r\n"), std::string::npos);
    EXPECT_EQ(Stored("Sharing", "Protocol"), "") << "the attachment of a stopped engine is gone";
    // The stopped engine let go of its bank: a new engine in the folder opens it.
    ServerSession next;
    RecordingHost next_host;
    next.hooks = &next_host;
    ConnectLocal(next);
    std::string command = "TELL 'work bank reopened';";
    std::int16_t mode = -1;
    EXPECT_EQ(ExecuteCommand(next, command, 0, mode), "work bank reopened\r\n");
    EXPECT_EQ(next_host.output.find("WORK.BNK is in use"), std::string::npos) << next_host.output;
    // The live session moves into the fixture's object, which outlasts this body. The handle is a
    // plain pointer, so the end of the local object would not close it.
    second_ = std::move(next);
    // The move copied the pointer to next_host, a local that is destroyed when this body ends.
    // Clearing it keeps later work on second_ from calling a dead host.
    second_.hooks = nullptr;
}

TEST_F(SessionTest, DisconnectRejectedAgainKeepsTheSessionAndWritesNothing) {
    ConnectLocal(session_);
    // A command the engine carries out without ending takes the place of the stop. The disconnect
    // tried after it is refused again, and this second refusal is the one the user sees.
    session_.stop_command = "TELL 'not stopping';";
    // Comparing with this copy afterwards shows that neither the disconnect banner nor the reply
    // to the substituted command reached the output window.
    const std::string before = host_.output;
    driver_->AnswerBox(platform::AnswerYes, "Disconnect from the QUORIN Session?");
    driver_->AnswerBox(platform::AnswerOk,
                       "You must STOP the server session before disconnecting.");
    Run("stop;");
    EXPECT_TRUE(session_.connected);
    EXPECT_EQ(host_.output, before);
    EXPECT_EQ(host_.after_disconnect, 0);
    ASSERT_EQ(driver_->boxes().size(), 2u);
    EXPECT_EQ(driver_->boxes()[1].text,
              "Server Disconnect Rejected.\r\nYou must STOP the server session before "
              "disconnecting.");
    EXPECT_EQ(Run("TELL 'still usable';"), "still usable\r\n");
}

TEST_F(SessionTest, TypedStopAsksFirstAndUpperCaseShowsTheOptionsDialog) {
    ConnectLocal(session_);
    int options_shown = 0;
    session_.disconnect_options = [&](ServerSession&) { ++options_shown; };
    struct stop_case {
        const char* typed;
        int options;
    };
    // Exactly "stop;" skips the dialog. The others differ from it by case, by the missing
    // semicolon and by an added option, and each of these is enough to show it.
    const stop_case cases[] = {{"stop;", 0}, {"STOP;", 1}, {"stop", 1}, {"Stop <save=no>;", 1}};
    for (const stop_case& c : cases) {
        options_shown = 0;
        // Answering no keeps the session connected, so one connection serves all four cases; each
        // pass needs its own answer because each typed stop asks again.
        driver_->AnswerBox(platform::AnswerNo, "Disconnect from the QUORIN Session?");
        EXPECT_EQ(Run(c.typed), "");
        EXPECT_EQ(options_shown, c.options) << c.typed;
        EXPECT_TRUE(session_.connected) << c.typed;
    }
    EXPECT_EQ(host_.history, "") << "the typed stop is not sent";
}

TEST_F(SessionTest, EngineThatDropsTheLinkMidReplyEndsTheExchangeAndTheSession) {
    const std::string port = StartDaemon();
    session_.windows_login = false;
    session_.host = "127.0.0.1";
    session_.service = port;
    session_.user = "someone";
    session_.password = fixture::Secret;
    session_.folder = folder_.string();
    session_.program = "squor32";
    ASSERT_TRUE(ConnectToServer(session_));
    // The engine is stopped while its prompt is still open, and only then is OK clicked, so the
    // answer goes out over a link that is already broken. With the steps swapped, the reply could
    // finish normally.
    driver_->OnModal("frmPrompt", [&](ui::Form& form) {
        StopListeningEngine();
        driver_->Click(form.Get("cmdOK"));
    });
    driver_->AnswerBox(platform::AnswerOk, "Server Error occurred executing command.");
    EXPECT_EQ(Run("ACCEPT TYPE LABEL X PROMPT 'Label please?';"), "");
    // The busy flag has to be cleared on the failure path too, or the session would still look
    // occupied after the exchange has ended.
    EXPECT_FALSE(session_.busy);
    // Our engine runs on this kind of machine, so the login counts as a local session.
    driver_->AnswerBox(platform::AnswerYes, "Disconnect from the QUORIN Session?");
    // Just the word "Error" is matched, which leaves open which link result the broken connection
    // reports.
    driver_->AnswerBox(platform::AnswerOk, "Error");
    ConfirmDisconnect(session_);
    EXPECT_FALSE(session_.connected) << "a broken link is no session";
    // The hook runs although the disconnect itself reported an error, so the program's windows
    // still learn that the session is over.
    EXPECT_EQ(host_.after_disconnect, 1);
}

TEST(CommError, EveryCodeHasItsHeadlineAndDetail) {
    struct comm_case {
        int code;
        const char* text;
    };
    // The pairs 63 and 64, and 191 and 192, pin the edges between ranges. Codes without a detail
    // of their own get the number, with a blank in the place of the sign: 0 gives "code 0", while
    // -1 gives "code-1".
    const comm_case cases[] = {
        {0, "Remote Procedure Call Error.\r\nCommunications error code 0"},
        {15, "Remote Procedure Call Error.\r\nCommunications error code 15"},
        {19, "Network Error.\r\nThe host connection has been broken."},
        {20, "Network Error.\r\nCan't start TPC/IP support."},
        {24, "Network Error.\r\nUnknown or invalid host name."},
        {26, "Network Error.\r\nCommunications error code 26"},
        {30, "Network Error.\r\nService provider is busy or not available."},
        {31, "Network Error.\r\nConnection attempt failed due to timeout."},
        {63, "Network Error.\r\nCommunications error code 63"},
        {64, "Server Connection Error.\r\nCommunications error code 64"},
        {65, "Server Connection Error.\r\nUser Name does not exist on the host."},
        {72, "Server Connection Error.\r\nThe program does not exist."},
        {77, "Server Connection Error.\r\nCan not communicate with server program."},
        {97,
         "Server Sharing Error.\r\nMaximum number of clients already share this server "
         "session."},
        {103, "Server Sharing Error.\r\nCommunications error code 103"},
        {105,
         "Server Attachment Error.\r\nWrong attachment key was specified for this server "
         "location."},
        {112, "Server Disconnect Rejected.\r\nCommunications error code 112"},
        {113,
         "Server Disconnect Rejected.\r\nYou must STOP the server session before "
         "disconnecting."},
        {120, "Error During Communications.\r\nCommunications error code 120"},
        {128, "Error During Server Communications.\r\nCommunications error code 128"},
        {191, "Error During Server Communications.\r\nCommunications error code 191"},
        {192, "Error During Communications.\r\nCommunications error code 192"},
        {-1, "Error During Communications.\r\nCommunications error code-1"},
    };
    for (const comm_case& c : cases)
        EXPECT_EQ(CommErrorText(c.code), c.text) << c.code;

    // This test has no fixture, so it creates its own driver, which must exist before
    // ShowCommError brings up its box.
    ui::UiDriver driver;
    ServerSession session;
    session.message_title = "QUORIN Windows";
    driver.AnswerBox(platform::AnswerOk);
    ShowCommError(session, 66);
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes()[0].title, "QUORIN Windows");
    EXPECT_EQ(driver.boxes()[0].style, platform::BoxOk | platform::BoxIconWarning);
    EXPECT_EQ(driver.beeps(), 1);
}

TEST(SessionBoxes, UnexpectedErrorsAndTheSystemBoxesHaveTheirTextsAndIcons) {
    ui::UiDriver driver;
    // One answer for each of the five boxes below, given without a text because the texts are
    // compared afterwards.
    for (int i = 0; i < 5; ++i)
        driver.AnswerBox(platform::AnswerOk);
    // Errors 7 and 14 have fixed messages; 5 takes the general form, made of the number and the
    // text passed in.
    ShowUnexpectedError("QUORIN Windows", 7, "");
    ShowUnexpectedError("QUORIN Windows", 14, "");
    ShowUnexpectedError("QUORIN Windows", 5, "Invalid procedure call");
    InfoBox("Saved");
    ErrorBox("Not saved");
    ASSERT_EQ(driver.boxes().size(), 5u);
    // In the order of the calls above, since the loop compares by position.
    const std::pair<const char*, std::uint32_t> expected[] = {
        {"Out of Memory.  Close other applications to make more available.",
         platform::BoxIconWarning},
        {"Out of String Space.  Please re-start QUORIN Windows.", platform::BoxIconWarning},
        {"Unexpected error # 5 occurred: Invalid procedure call", platform::BoxIconWarning},
        {"Saved", platform::BoxIconInformation},
        {"Not saved", platform::BoxIconError},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(driver.boxes()[i].text, expected[i].first);
        EXPECT_EQ(driver.boxes()[i].style, platform::BoxOk | expected[i].second);
    }
    // InfoBox is given no title, so the box carries the standard one instead of the caller's.
    EXPECT_EQ(driver.boxes()[3].title, "WQUORIN");
}

// Adds nothing to SessionTest; it gives the checks of the local engine a suite name of their own.
class LocalEngineCheck : public SessionTest {};

TEST_F(LocalEngineCheck, EachMissingPieceIsNamed) {
    const fs::path locked = folder_ / "locked";
    fs::create_directory(locked);
    // Read and execute without write: the folder can be found and entered, so the write check is
    // the one that fails.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path bare = folder_ / "bare";
    fs::create_directory(bare);
    const std::string engine = fixture::Engine;
    struct check_case {
        std::string program;
        std::string folder;
        bool clear_apath;
        std::string message;
    };
    // Each case leaves out one piece and has the earlier ones in place, so the message names the
    // check that stopped it. On this system "d:\data" is simply a name that does not exist, and it
    // is quoted unchanged.
    const std::vector<check_case> cases = {
        {(folder_ / "nosuch").string(), folder_.string(), false,
         "Cannot find " + (folder_ / "nosuch").string()},
        {engine, (folder_ / "gone").string(), false,
         "Cannot find directory " + (folder_ / "gone").string()},
        {engine, "d:\\data", false, "Cannot find directory d:\\data"},
        {engine, bare.string(), true, "Cannot find the Support bank"},
    };
    std::vector<check_case> all = cases;
    // Root may write despite the permission bits, so under that user the locked folder would not
    // be refused.
    if (::geteuid() != 0)
        all.push_back({engine, locked.string(), false, "Cannot write to " + locked.string()});
    const std::string apath = std::getenv("APATH");
    for (const check_case& c : all) {
        // The Support bank is also looked for through APATH, so the bare folder counts as lacking
        // it only while the variable is unset.
        if (c.clear_apath) unsetenv("APATH");
        // Copies, because CheckLocalEngine takes both by reference and may replace them.
        std::string program = c.program;
        std::string folder = c.folder;
        driver_->AnswerBox(platform::AnswerOk, c.message);
        EXPECT_FALSE(CheckLocalEngine(session_, program, folder)) << c.message;
        ASSERT_FALSE(driver_->boxes().empty());
        EXPECT_EQ(driver_->boxes().back().text, c.message);
        EXPECT_EQ(driver_->boxes().back().style, platform::BoxOk);
        // Restored in each pass, so the unset variable does not carry over into the cases that
        // follow.
        setenv("APATH", apath.c_str(), 1);
    }
    fs::permissions(locked, fs::perms::owner_all);

    // Everything in place: the folder becomes the current one.
    const fs::path work = folder_ / "work";
    fs::create_directory(work);
    std::string program = engine;
    std::string folder = work.string();
    EXPECT_TRUE(CheckLocalEngine(session_, program, folder));
    // A successful check changes the current folder of the whole process, which stays changed
    // after the call returns.
    EXPECT_EQ(fs::current_path(), work);
}

TEST_F(LocalEngineCheck, ProgramFoundElsewhereIsOfferedAndTheDefaultIsTheEngine) {
    const std::string engine_folder = fs::path(fixture::Engine).parent_path().string();
    const std::string path = std::getenv("PATH");
    // The engine's folder goes first in the search path, so this engine is found ahead of any
    // other of the same name.
    setenv("PATH", (engine_folder + ":" + path).c_str(), 1);
    // The file name is right but the folder "old" was not created, so the program has to be looked
    // up elsewhere and offered to the user.
    std::string program = (folder_ / "old" / "squor32").string();
    driver_->AnswerBox(platform::AnswerYes, "Use " + std::string(fixture::Engine) + "?");
    EXPECT_TRUE(ConfirmEngineProgram(session_, program));
    EXPECT_EQ(program, fixture::Engine);

    // The Windows default program and folder stand for the engine and the starting folder.
    std::string standard = "c:\\wquor32\\squor32.exe";
    std::string folder = "c:\\wquor32";
    EXPECT_TRUE(CheckLocalEngine(session_, standard, folder));
    EXPECT_EQ(standard, fixture::Engine);
    setenv("PATH", path.c_str(), 1);
    // The one box is the offer made earlier; the default path added none.
    EXPECT_EQ(driver_->boxes().size(), 1u) << "the default asks nothing";
}

}  // namespace
}  // namespace quorin::frontend
