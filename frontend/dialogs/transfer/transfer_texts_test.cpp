/*
 * Runs the helpers of the transfer dialogs on fixed inputs and compares the results with expected
 * texts, paths and codes. Most cases are plain calls driven from small tables; two groups reach
 * outside the process. The link file test writes through WriteLinkFile and reads the result back
 * with ReadLinkSettings, and the mail test lets SendSeriesMail start a shell script that logs its
 * arguments. Both work in fixed folders under the temporary directory, which they empty first and
 * remove at the end.
 */
#include "frontend/dialogs/transfer/transfer_texts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dialogs/zolt32d/engine_dialogs.h"
#include "portlib/web_internet.h"

namespace quorin::frontend::dialogs {
namespace {

namespace fs = std::filesystem;

// The cut is at the first '.' after the last separator, "/" or "\" alike: "host.old.lin" gives
// "host.lin", while the '.' of "my.dir" or "sub.x" does not count. Blanks around the typed name
// are dropped before the extension is looked for.
TEST(LinkFilePaths, OnlyTheFileNameLosesItsExtension) {
    struct Case {
        std::string work_dir, typed, extension, path;
    } cases[] = {
        {"/home/u/work", "mylink", "lin", "/home/u/work/mylink.lin"},
        {"/home/u/work/", "mylink", "unl", "/home/u/work/mylink.unl"},
        {"/w", "/links/host.old.lin", "lin", "/links/host.lin"},
        {"/w", "C:\\LINKS\\host.old.lin", "lin", "C:\\LINKS\\host.lin"},
        // A folder with a '.' keeps it: the link goes into the folder.
        {"/w", "/home/u/my.dir/link", "lin", "/home/u/my.dir/link.lin"},
        {"/w.d", "sub.x/link", "unl", "/w.d/sub.x/link.unl"},
        {"/w", "  spaced.lin  ", "unl", "/w/spaced.unl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkFilePath(c.work_dir, c.typed, c.extension), c.path) << c.typed;
    // The stem keeps the typed folder and is not joined to a work folder, unlike the path.
    EXPECT_EQ(LinkFileStem("/home/u/my.dir/host.old.lin"), "/home/u/my.dir/host");
    EXPECT_EQ(LinkFileStem(" mylink "), "mylink");
}

TEST(LinkFilePaths, WrittenFilesReadBackWithScrambledPasswords) {
    const fs::path dir = fs::temp_directory_path() / "transfer_link_files";
    // Files left by an aborted run would satisfy the exists checks below, so the folder starts
    // empty.
    fs::remove_all(dir);
    fs::create_directories(dir / "my.dir");
    const std::string lin = LinkFilePath((dir / "my.dir").string(), "host.old.lin", "lin");
    ASSERT_EQ(lin, (dir / "my.dir" / "host.lin").string());
    quorin::dialogs::link_settings s;
    s.server = "data.example";
    // The quote inside the password checks that such a character survives the scrambling and the
    // way back.
    s.password = "se'cret";
    s.proxy_password = "pp";
    s.use_proxy = 2;
    ASSERT_TRUE(quorin::dialogs::WriteLinkFile(lin, s));
    std::ifstream in(lin);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("se'cret"), std::string::npos) << "password stored in the clear";
    EXPECT_NE(text.str().find(webScramblePassword("se'cret")), std::string::npos);
    EXPECT_NE(text.str().find("USE_PROXY=REGISTRY"), std::string::npos);
    const auto back = quorin::dialogs::ReadLinkSettings(lin);
    EXPECT_EQ(back.server, "data.example");
    EXPECT_EQ(back.password, "se'cret");
    EXPECT_EQ(back.proxy_password, "pp");
    // The test sets neither host_dir nor secure, so these two values come from the defaults.
    EXPECT_EQ(back.host_dir, "ssl/qh");
    EXPECT_EQ(back.secure, "YES");
    // The number 2 stands in the file as the word REGISTRY and has to be turned back into 2.
    EXPECT_EQ(back.use_proxy, 2);
    // One WriteLinkFile call also leaves the unlink file beside the link file. A cut at the '.' of
    // the folder would have produced "my.lin" instead.
    EXPECT_TRUE(fs::exists(dir / "my.dir" / "host.unl"));
    EXPECT_FALSE(fs::exists(dir / "my.lin"));
    fs::remove_all(dir);
}

TEST(RemoteBanks, FirstWordOfEachListedLine) {
    const std::string list =
        "Open banks, in search order\r\n"
        "   WORK            WORK.BNK                     primary\r\n"
        "   USECON          USECON.BNK                   auto-search protected\r\n"
        "   INTL            INTL.BNK                     \r\n"
        "   SUPPORT         SUPPORT.BNK                  \r\n";
    EXPECT_EQ(RemoteBankNames(list), "USECON,INTL");
    EXPECT_EQ(RemoteBankNames("   WORK  W.BNK\r\n   SUPPORT S.BNK\r\n"), "");
    // Neither a SUPPORT line nor CR is needed: the list then runs to the end of the text, and a
    // tab counts as indentation.
    EXPECT_EQ(RemoteBankNames("   WORK  W.BNK\n\tA1   A1.BNK\n"), "A1");
    // A host without WORK and SUPPORT: the engine's heading line is no bank.
    EXPECT_EQ(RemoteBankNames("    Open banks, in search order\r\n"
                              "   PRICES          PRICES.BNK     primary auto-search\r\n"
                              "   XRATES          XRATES.BNK     auto-search\r\n"),
              "PRICES,XRATES");
    // A message line without any listed bank must not yield its first word, "No", as a name.
    EXPECT_EQ(RemoteBankNames(" No banks are open on the host\r\n"), "");
}

// The value -1 is there so that a test such as "result <= 1" would not pass.
TEST(SeriesMail, OnlySentOrCancelledPass) {
    struct Case {
        int result;
        bool accepted;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {-1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(MailResultAccepted(c.result), c.accepted) << c.result;
}

TEST(DdeSenders, ColumnLettersAndRcLetters) {
    struct Case {
        int column, row;
        std::string name;
    } cases[] = {{1, 0, "A"},    {26, 0, "Z"},    {27, 0, "AA"}, {52, 1, "AZ1"},
                 {256, 0, "IV"}, {702, 3, "ZZ3"}, {703, 0, ""},  {0, 1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(ColumnLetters(c.column, c.row), c.name) << c.column;
    // Case does not matter, and "FRANCAIS" shows that a longer name beginning with the code is
    // accepted too.
    struct Rc {
        std::string language;
        char row, column;
    } rcs[] = {{"fra", 'L', 'C'},
               {"FRANCAIS", 'L', 'C'},
               {"deu", 'R', 'S'},
               {"enu", 'R', 'C'},
               {"", 'R', 'C'}};
    for (const Rc& r : rcs) {
        EXPECT_EQ(RcLetters(r.language).row, r.row) << r.language;
        EXPECT_EQ(RcLetters(r.language).column, r.column) << r.language;
    }
    EXPECT_EQ(LanguageOfLocale("fr_FR.UTF-8"), "FRA");
    EXPECT_EQ(LanguageOfLocale("de_DE.UTF-8"), "DEU");
    EXPECT_EQ(LanguageOfLocale("C.UTF-8"), "ENU");
    EXPECT_EQ(LanguageOfLocale(""), "ENU");
}

// A stub mail program on PATH records its arguments (and an attachment's text).
class MailStub : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / "transfer_mail_stub";
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "scratch");
        // Copied into a string because setenv may invalidate the pointer getenv gave; TearDown
        // needs the old value.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The stub's folder goes first, so that the stub is found before an installed program of
        // the same name.
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
    }
    // PATH belongs to the whole process, so it is put back for the tests that run after this one.
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // Writes a script that logs each argument followed by '|' and exits with the given status.
    // After "--subject" and its text the third argument is the mode; for --attach the file named
    // by the fourth is copied at once, because SendSeriesMail deletes it after the call.
    void Stub(int status) {
        const fs::path stub = dir_ / "bin" / "xdg-email";
        // The unnamed stream closes at the end of the statement; a script still open for writing
        // could not be executed.
        std::ofstream(stub)
            << "#!/bin/sh\nlog=" << (dir_ / "args").string()
            << "\n: > \"$log\"\nfor a in \"$@\"; do printf '%s|' \"$a\" >> \"$log\"; "
               "done\nif [ \"$3\" = --attach ]; then cat \"$4\" > \"$log.att\"; fi\n"
               "exit "
            << status << "\n";
        fs::permissions(stub, fs::perms::owner_all);
    }
    std::string Read(const std::string& name) {
        std::ifstream in(dir_ / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
    std::string old_path_;
};

TEST_F(MailStub, BodyAttachmentAndFailure) {
    Stub(0);
    const std::string scratch = (dir_ / "scratch").string();
    EXPECT_EQ(SendSeriesMail("GDP\t1\t2", false, scratch), kMailSent);
    EXPECT_EQ(Read("args"), "--subject|QUORIN Series|--body|GDP\t1\t2|");

    EXPECT_EQ(SendSeriesMail("A\r\nB", true, scratch), kMailSent);
    EXPECT_EQ(Read("args"), "--subject|QUORIN Series|--attach|" + scratch + "/SERIES.TXT|");
    // The CR LF inside the text arrives unchanged in the attachment.
    EXPECT_EQ(Read("args.att"), "A\r\nB");
    EXPECT_FALSE(fs::exists(dir_ / "scratch" / "SERIES.TXT"));

    // Any failing status is mapped: 4 has to come back as kMailFailure, not as 4.
    Stub(4);
    const int failed = SendSeriesMail("x", false, scratch);
    EXPECT_EQ(failed, kMailFailure);
    EXPECT_FALSE(MailResultAccepted(failed));
    fs::remove(dir_ / "bin" / "xdg-email");
    EXPECT_FALSE(MailResultAccepted(SendSeriesMail("x", false, scratch)));
    // An attachment that cannot be written sends nothing.
    EXPECT_EQ(SendSeriesMail("x", true, (dir_ / "no_such").string()), kMailFailure);
}

}  // namespace
}  // namespace quorin::frontend::dialogs
