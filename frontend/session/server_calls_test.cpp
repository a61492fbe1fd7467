// The server call wrappers and file transfers against the real engine: files of every size
// class and every byte value both ways, text mode towards a host engine, a download cut off
// half-way, the clipboard, and numbers through the session wrapper.
#include "frontend/session/server_calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "frontend/session/profile_store.h"
#include "frontend/session/server_transfer.h"
#include "frontend/session/session_test_util.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;
using testing::SessionTest;

// The stream is a temporary, so the file is closed by the end of the statement and whatever
// follows finds all the bytes. Opening truncates an existing file, and the string is written by
// length, so NUL bytes in it survive.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives 256 bytes a round: five rounds make 1280 bytes, past one 1024-byte block, and forty make
// 10240. NUL, CR and LF are among them, so an unwanted text conversion would show.
std::string AllByteValues(int rounds) {
    std::string bytes;
    for (int r = 0; r < rounds; ++r)
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>(b);
    return bytes;
}

class CallsTest : public SessionTest {
  protected:
    // A fatal failure in the base SetUp returns from that function alone, so it is tested here
    // before connecting.
    void SetUp() override {
        SessionTest::SetUp();
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
    }
    // Client and engine share folder_ in these tests: the engine finds a bare name such as
    // engine.bin there, and Path names the same file for a direct look at the disk.
    std::string Path(const char* name) const { return (folder_ / name).string(); }
};

TEST_F(CallsTest, FilesOfEverySizeClassGoBothWaysUnchanged) {
    struct size_case {
        std::string name;
        std::string bytes;
    };
    // The sizes sit on and around the 1024-byte block: 1024 and 3072 end exactly on a boundary,
    // 1025 leaves a last block of one byte. The order counts too, for the 1025 bytes go over the
    // 3072 of the case before and would show a leftover tail.
    const std::vector<size_case> cases = {
        {"empty", ""},
        {"one byte", "x"},
        {"one block", std::string(1024, 'a')},
        {"three blocks", std::string(3 * 1024, 'b')},
        {"block and one", std::string(1025, 'c')},
        {"every byte value", AllByteValues(5)},
    };
    for (const size_case& c : cases) {
        Write(Path("client.bin"), c.bytes);
        // Each copy replaces what the engine's file held, a longer file included.
        EXPECT_EQ(UploadServerFile(session_, Path("client.bin"), "engine.bin", false), 0) << c.name;
        // The engine's copy is read straight from disk, so an error made going up cannot be hidden
        // by the opposite one coming down.
        EXPECT_TRUE(ReadWhole(Path("engine.bin")) == c.bytes) << c.name;
        EXPECT_EQ(CopyFileFromServer(session_, "engine.bin", Path("back.bin")), 0) << c.name;
        EXPECT_TRUE(ReadWhole(Path("back.bin")) == c.bytes) << c.name;
    }
    EXPECT_EQ(UploadServerFile(session_, Path("no-such-file"), "x.bin", false), TransferFailed);
    EXPECT_EQ(DownloadServerFile(session_, "no-such-file", Path("x.bin"), false), TransferFailed);
}

TEST_F(CallsTest, TextModeConvertsLineEndsOnlyForAHostEngine) {
    // A CR LF pair split across the first two blocks still arrives as one LF.
    std::string text(1023, 'x');
    // The x's fill bytes 0 to 1022, so the CR is byte 1023, the last of the first block, and its
    // LF opens the second.
    text += "\r\nend\r\n";
    Write(Path("text.txt"), text);
    ASSERT_EQ(UploadServerFile(session_, Path("text.txt"), "same.txt", true), 0);
    EXPECT_EQ(ReadWhole(Path("same.txt")), text)
        << "an engine of this kind takes the file as it is";

    // The link still goes to the same local engine; only the client's idea of its kind changes, so
    // host.txt shows what the client sent.
    session_.server_type = 1;  // a host engine
    ASSERT_EQ(UploadServerFile(session_, Path("text.txt"), "host.txt", true), 0);
    EXPECT_EQ(ReadWhole(Path("host.txt")), std::string(1023, 'x') + "\nend\n");
    ASSERT_EQ(DownloadServerFile(session_, "host.txt", Path("back.txt"), true), 0);
    EXPECT_EQ(ReadWhole(Path("back.txt")), text);
    // Binary mode leaves the LF ends alone, though the session still counts as one with a host
    // engine.
    ASSERT_EQ(DownloadServerFile(session_, "host.txt", Path("binary.txt"), false), 0);
    EXPECT_EQ(ReadWhole(Path("binary.txt")), std::string(1023, 'x') + "\nend\n");
}

TEST_F(CallsTest, FailedFetchLeavesTheOldClientFileWhole) {
    Write(Path("old.txt"), "the old contents");
    EXPECT_EQ(FetchFileFromServer(session_, "$" + Path("old.txt") + "$missing.txt", false), "");
    EXPECT_EQ(ReadWhole(Path("old.txt")), "the old contents");
    Write(Path("new.txt"), "the new contents");
    EXPECT_EQ(FetchFileFromServer(session_, "$" + Path("old.txt") + "$new.txt", false),
              Path("old.txt"));
    EXPECT_EQ(ReadWhole(Path("old.txt")), "the new contents");
    int beside = 0;
    // Calling rfind with position 0 is a starts-with test. The dot after old.txt lets the finished
    // file pass and catches a copy with a suffix.
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.path().filename().string().rfind("old.txt.", 0) == 0) ++beside;
    EXPECT_EQ(beside, 0) << "no partial copy is left beside it";
}

TEST_F(CallsTest, SendKeepsTheEnginesFileUntilTheDataAreInHand) {
    Write(Path("engine.txt"), "engine's own");
    EXPECT_EQ(SendFileToServer(session_, "$" + Path("missing.txt") + "$engine.txt", false), "");
    EXPECT_EQ(ReadWhole(Path("engine.txt")), "engine's own");
    // Root reads files whatever their permissions, so the unreadable case would not fail for it
    // and is left out.
    if (::geteuid() != 0) {
        Write(Path("unreadable.txt"), "secret");
        // The file exists but cannot be opened, so a check for existence alone would pass and the
        // engine's file could be lost.
        fs::permissions(Path("unreadable.txt"), fs::perms::none);
        EXPECT_EQ(SendFileToServer(session_, "$" + Path("unreadable.txt") + "$engine.txt", false),
                  "");
        EXPECT_EQ(ReadWhole(Path("engine.txt")), "engine's own");
    }
    Write(Path("client.txt"), "replacement");
    EXPECT_EQ(SendFileToServer(session_, "$" + Path("client.txt") + "$engine.txt", false),
              "engine.txt");
    EXPECT_EQ(ReadWhole(Path("engine.txt")), "replacement");
    EXPECT_EQ(SendFileToServer(session_, "$" + Path("client.txt") + "$", false), "client.txt")
        << "an empty server name is the client's name part";
}

TEST_F(CallsTest, ClipboardGoesToAndFromTheEnginesFiles) {
    Write(Path("clip.txt"), "engine's own");
    ui::TheClipboard().Clear();
    EXPECT_EQ(ClipboardToServerFile(session_, "clip.txt"), TransferFailed);
    EXPECT_EQ(ReadWhole(Path("clip.txt")), "engine's own") << "an empty clipboard touches nothing";

    // One character over the limit, 32768 in all. The box answer is set up first because the box
    // comes up inside the call.
    ui::TheClipboard().SetText(std::string(ClipboardPasteLimit + 1, 'z'));
    driver_->AnswerBox(platform::AnswerOk, "File Paste Error");
    EXPECT_EQ(ClipboardToServerFile(session_, "clip.txt"), TransferFailed);
    EXPECT_EQ(ReadWhole(Path("clip.txt")), "engine's own") << "a text too long erases nothing";

    // The tab arrives in the file as one blank, while the CR LF stays.
    ui::TheClipboard().SetText("a\tb\r\nc");
    EXPECT_EQ(ClipboardToServerFile(session_, "clip.txt"), 0);
    EXPECT_EQ(ReadWhole(Path("clip.txt")), "a b\r\nc");
    Write(Path("lines.txt"), std::string(3000, 'q') + "\r\nlast");
    EXPECT_EQ(ServerFileToClipboard(session_, "lines.txt"), 0);
    EXPECT_EQ(ui::TheClipboard().GetText(), std::string(3000, 'q') + "\r\nlast");
    EXPECT_EQ(ServerFileToClipboard(session_, "missing.txt"), TransferFailed);
    EXPECT_EQ(DeleteServerFile(session_, "lines.txt"), 0);
    EXPECT_FALSE(fs::exists(Path("lines.txt")));
}

TEST_F(CallsTest, LargeNumbersBelowTheMissingValueComeBackInFull) {
    std::int32_t frequency = -1, first = -1, last = -1;
    std::int16_t first_index = -1, last_index = -1, count = -1, status = -99;
    EXPECT_EQ(Run("SET FREQ ANNUAL; SET PERIOD 2000 2002;"), "");
    EXPECT_NE(Run("SERIES BIG = 2.1E+13, 3, -9.5E+12;").find("Sample ANNUAL"), std::string::npos);
    struct compute_case {
        const char* expression;
        const char* text;
    };
    // The series has one value for each year from 2000 to 2002, so each text has three numbers,
    // split by tabs and closed by CR LF. Multiplying by 0 keeps the three periods and puts the
    // same constant in each; fifteen nines still fit a double exactly.
    const compute_case cases[] = {
        {"BIG", "21000000000000\t3\t-9500000000000\r\n"},
        {"BIG*0+999999999999999", "999999999999999\t999999999999999\t999999999999999\r\n"},
    };
    for (const compute_case& c : cases) {
        const std::string text = ServerCompute(session_, c.expression, "NA", 0, 0, 0, 0, frequency,
                                               first, last, first_index, last_index, count, status);
        EXPECT_EQ(status, 0) << c.expression;
        EXPECT_EQ(text, c.text) << c.expression;
    }
}

TEST_F(CallsTest, WrappersAnswerTrimmedTextsAndCarryFailures) {
    std::int16_t status = -99;
    EXPECT_EQ(Run("ASSIGN ANSWER LITERAL \"forty two\";"), "");
    EXPECT_EQ(ServerAssign(session_, "#ANSWER", status), "forty two");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ServerAssign(session_, "#ANSWER=  bye now", status), "");
    EXPECT_EQ(ServerAssign(session_, "#ANSWER", status), "bye now");
    const std::string options = GetOptionSetting(session_, "PRINT");
    EXPECT_FALSE(options.empty());
    driver_->AnswerBox(platform::AnswerOk,
                       "Could not get Option Settings for \"NOSUCHCMD\" command.");
    EXPECT_EQ(GetOptionSetting(session_, "NOSUCHCMD"), "");
    EXPECT_EQ(ServerBank(session_, "", status), 1) << "the first bank, WORK, is writable";
    EXPECT_EQ(status, 0);

    Run("SET FREQ ANNUAL; SET PERIOD 2000 2001; SERIES GDP = 1, 2;");
    const std::string dumped = DumpObjectText(session_, 2, "GDP", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(dumped.find("GDP"), std::string::npos) << dumped;
    // Kind 99 has no type word, so the name follows the option directly; kind 8 gives EQUATION.
    EXPECT_EQ(DumpCommand(99, "X", "d.tmp"), "DUMP <RESPECT=NO> X d.tmp;");
    EXPECT_EQ(DumpCommand(8, "E", "d.tmp"), "DUMP <RESPECT=NO> EQUATION E d.tmp;");
    EXPECT_EQ(DumpObjectText(session_, 2, "NOSUCH", status), "");
    EXPECT_NE(status, 0);
}

// The names of the dump scratch files in a folder.
std::vector<std::string> DumpFiles(const fs::path& folder) {
    std::vector<std::string> names;
    // Looks in this folder alone, not in subfolders. The order of a directory listing is not
    // fixed, so comparing with a list is firm only while one name is expected.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("dump", 0) == 0) names.push_back(name);
    }
    return names;
}

// A dump goes through a scratch file of the call alone: a file planted under the old fixed
// name, in the working folder or the private one, is neither read nor touched, a failed dump
// does not pass for an earlier one, and no scratch file stays behind.
TEST_F(CallsTest, DumpUsesAPrivateScratchFileRemovedAfter) {
    const fs::path scratch = TempDirectory();
    ASSERT_FALSE(scratch.empty());
    Write(folder_ / "dump.tmp", "SERIES PLANTED;");
    Write(scratch / "dump.tmp", "SERIES PLANTED;");
    Run("SET FREQ ANNUAL; SET PERIOD 2000 2001; SERIES GDP = 1, 2;");
    std::int16_t status = -1;
    const std::string dumped = DumpObjectText(session_, 2, "GDP", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(dumped.find("GDP"), std::string::npos) << dumped;
    EXPECT_EQ(dumped.find("PLANTED"), std::string::npos) << dumped;
    // Comes after a good dump, so a scratch file left by that one could turn up here as text.
    EXPECT_EQ(DumpObjectText(session_, 2, "NOSUCH", status), "");
    EXPECT_NE(status, 0);
    EXPECT_EQ(ReadWhole((folder_ / "dump.tmp").string()), "SERIES PLANTED;");
    EXPECT_EQ(ReadWhole((scratch / "dump.tmp").string()), "SERIES PLANTED;");
    EXPECT_EQ(DumpFiles(scratch), (std::vector<std::string>{"dump.tmp"}));
    EXPECT_EQ(DumpFiles(folder_), (std::vector<std::string>{"dump.tmp"}));
    // This planted file is in the scratch folder, not in folder_; left there, a later listing of
    // dump files would count it.
    fs::remove(scratch / "dump.tmp");
}

// A download whose engine goes away half-way leaves the client's file as it was.
class CutTransferTest : public SessionTest {};

TEST_F(CutTransferTest, DownloadKilledHalfWayLeavesTheOldFileWhole) {
    const std::string port = StartDaemon();
    // With windows_login off, ConnectToServer uses the host and service given here instead of the
    // local engine.
    session_.windows_login = false;
    session_.host = "127.0.0.1";
    session_.service = port;
    session_.user = "someone";
    session_.password = fixture::Secret;
    session_.folder = folder_.string();
    session_.program = "squor32";
    ASSERT_TRUE(ConnectToServer(session_));
    // The 10240 bytes make ten blocks of 1024, so the third comes well before the end.
    Write(folder_ / "big.bin", AllByteValues(40));
    Write(folder_ / "copy.bin", "the old copy");
    transfer_settings_type settings;
    int blocks = 0;
    settings.progress = [&](std::int64_t) {
        // The engine is stopped from inside the progress call, in the middle of the transfer; the
        // count of 3 checked below shows that no further progress was reported.
        if (++blocks == 3) StopListeningEngine();
    };
    // Goes below the session wrapper, which takes no settings and so could not pass the progress
    // callback.
    EXPECT_EQ(DownloadFile(&session_.handle, "big.bin", (folder_ / "copy.bin").string(), settings),
              TransferFailed);
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(ReadWhole((folder_ / "copy.bin").string()), "the old copy");
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_NE(entry.path().filename().string().rfind("copy.bin.", 0), 0u) << entry.path();
    // No disconnect has run, so the flag is cleared by hand.
    session_.connected = false;
}

// An engine on another machine writes the dump in its own folder under a name of this run,
// which is read through the link and deleted.
TEST_F(CutTransferTest, RemoteDumpIsReadAndItsFileDeleted) {
    const std::string port = StartDaemon();
    session_.windows_login = false;
    session_.host = "127.0.0.1";
    session_.service = port;
    session_.user = "someone";
    session_.password = fixture::Secret;
    session_.folder = folder_.string();
    session_.program = "squor32";
    ASSERT_TRUE(ConnectToServer(session_));
    Run("SET FREQ ANNUAL; SET PERIOD 2000 2001; SERIES GDP = 1, 2;");
    std::int16_t status = -1;
    EXPECT_NE(DumpObjectText(session_, 2, "GDP", status).find("GDP"), std::string::npos);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(DumpObjectText(session_, 2, "NOSUCH", status), "");
    EXPECT_NE(status, 0);
    // The engine's folder is folder_, so this covers the file of the good dump and whatever the
    // failed one may have started.
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_NE(entry.path().filename().string().rfind("dump", 0), 0u) << entry.path();
    session_.connected = false;
}

}  // namespace
}  // namespace quorin::frontend
