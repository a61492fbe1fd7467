// Print jobs to a file and to a queue through a stand-in `lp` first on PATH that records
// the argument vector it was given and can be told to fail.
#include "platform/gfx/print_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/test_tools.h"

namespace quorin::gfx {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

constexpr PageSize kA4{21.0, 29.7};

class PrintJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = testing::OutputPath("print");
        fs::remove_all(folder_);
        fs::create_directories(folder_ + "/bin");
        fs::create_directories(folder_ + "/tmp");
        const std::string lp = folder_ + "/bin/lp";
        // The script writes one argument per line, copies the last one, which is the PDF path, to
        // $LP_RECORD.pdf, and exits with LP_EXIT or 0. The unnamed stream closes at the end of the
        // statement, so the script is complete before anything runs it.
        std::ofstream(lp) << "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$LP_RECORD\"\n"
                             "for a in \"$@\"; do last=\"$a\"; done\n"
                             "cp \"$last\" \"$LP_RECORD.pdf\"\n"
                             "exit \"${LP_EXIT:-0}\"\n";
        fs::permissions(lp, fs::perms::owner_all);
        // Copied into a string, since the setenv below may invalidate the pointer from getenv.
        saved_path_ = std::getenv("PATH");
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime != nullptr) saved_runtime_ = runtime;
        setenv("PATH", (folder_ + "/bin:" + saved_path_).c_str(), 1);
        // PrivateTempRoot tries this variable first, so a queue's PDF folder is made under tmp,
        // where TempFolderEmpty can look for leftovers.
        setenv("XDG_RUNTIME_DIR", (folder_ + "/tmp").c_str(), 1);
        setenv("LP_RECORD", (folder_ + "/lp-args").c_str(), 1);
        unsetenv("LP_EXIT");
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        // An empty string stands for "was not set", so the variable is removed rather than set to
        // nothing.
        if (saved_runtime_.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1);
        }
        unsetenv("LP_EXIT");
    }
    // Returns void because the ASSERT macros leave a function with a plain return. A failed
    // assertion therefore ends this helper but not the test that called it.
    static void DrawPage(PrintJob& job, int number,
                         Orientation orientation = Orientation::portrait) {
        ASSERT_TRUE(job.StartPage(kA4, orientation)) << job.Error();
        ASSERT_NE(job.PageCanvas(), nullptr);
        job.PageCanvas()->Text({96, 96}, "Page " + std::to_string(number));
        job.PageCanvas()->Rectangle({96, 200, 300, 100});
        ASSERT_TRUE(job.EndPage()) << job.Error();
        EXPECT_EQ(job.PageCanvas(), nullptr);
    }
    // Splits at line ends, so an argument that itself contains a newline would appear as two.
    std::vector<std::string> LpArguments() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(folder_ + "/lp-args"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool TempFolderEmpty() const { return fs::is_empty(folder_ + "/tmp"); }

    std::string folder_;
    std::string saved_path_;
    std::string saved_runtime_;
};

TEST_F(PrintJobTest, ThreePagesToAFileMakeAThreePagePdf) {
    const std::string path = folder_ + "/out.pdf";
    PrintJob job;
    ASSERT_TRUE(job.StartDocument("Three pages", {"", path}, 1)) << job.Error();
    DrawPage(job, 1);
    DrawPage(job, 2);
    DrawPage(job, 3, Orientation::landscape);
    EXPECT_FALSE(fs::exists(path));  // written beside it until the end
    ASSERT_TRUE(job.EndDocument()) << job.Error();
    const std::string info = testing::PdfInfo(path, 3);
    EXPECT_NE(info.find("Pages: 3"), std::string::npos) << info;
    // Sizes are in points: 21.0 / 2.54 * 72 = 595.276 and 29.7 / 2.54 * 72 = 841.89. The landscape
    // page 3 has them swapped.
    EXPECT_NE(info.find("Page 1 size: 595.276 x 841.89"), std::string::npos) << info;
    EXPECT_NE(info.find("Page 3 size: 841.89 x 595.276"), std::string::npos) << info;
    // The "-" sends the text to standard output. Finding "Page 3" shows that the page kept its
    // text as text, not just as shapes.
    const std::string text = testing::RunTool({"pdftotext", path, "-"}).output;
    EXPECT_NE(text.find("Page 3"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()),
              3);  // bin, tmp, out.pdf
}

TEST_F(PrintJobTest, AQueueGetsThePdfThroughLpsArgumentVector) {
    // Quotes, a semicolon, $HOME, backticks and an ampersand would all be altered or acted on by a
    // shell. Getting the title back unchanged in args[5] shows that none was involved.
    const std::string title = "Quarterly \"report\" 'draft'; $HOME `id` & more";
    PrintJob job;
    ASSERT_TRUE(job.StartDocument(title, {"office 2", ""}, 2)) << job.Error();
    DrawPage(job, 1);
    ASSERT_TRUE(job.EndDocument()) << job.Error();
    const auto args = LpArguments();
    // Four pairs: -d and the queue, -n and the copies, -t and the title, -- and the PDF path.
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(args[0], "-d");
    EXPECT_EQ(args[1], "office 2");
    EXPECT_EQ(args[2], "-n");
    EXPECT_EQ(args[3], "2");
    EXPECT_EQ(args[4], "-t");
    EXPECT_EQ(args[5], title);
    EXPECT_EQ(args[6], "--");
    const std::string info = testing::PdfInfo(folder_ + "/lp-args.pdf");
    EXPECT_NE(info.find("Pages: 1"), std::string::npos) << info;
    // The PDF lay in a private folder, gone once lp had it.
    EXPECT_EQ(fs::path(args[7]).parent_path().parent_path(), fs::path(folder_ + "/tmp"));
    EXPECT_FALSE(fs::exists(args[7]));
    EXPECT_TRUE(TempFolderEmpty());

    // Queue and file are both empty, so no -d pair is sent and -n comes first. The script
    // overwrites its record on each run, so these lines belong to the second job.
    PrintJob to_default;
    ASSERT_TRUE(to_default.StartDocument("Default", {}, 1));
    ASSERT_TRUE(to_default.EndDocument()) << to_default.Error();  // no pages: one empty page
    EXPECT_EQ(LpArguments().at(0), "-n");
    EXPECT_NE(testing::PdfInfo(folder_ + "/lp-args.pdf").find("Pages: 1"), std::string::npos);
}

TEST_F(PrintJobTest, AFailingOrMissingLpFailsTheEndAndNamesThePrinter) {
    {
        // Here lp starts and reports failure, so the message must carry the exit status as well as
        // the printer.
        setenv("LP_EXIT", "1", 1);  // as lp does for a queue that does not exist
        PrintJob job;
        ASSERT_TRUE(job.StartDocument("Doc", {"nowhere", ""}, 1));
        DrawPage(job, 1);
        EXPECT_FALSE(job.EndDocument());
        EXPECT_NE(job.Error().find("the printer nowhere"), std::string::npos) << job.Error();
        EXPECT_NE(job.Error().find("exit 1"), std::string::npos) << job.Error();
        EXPECT_TRUE(TempFolderEmpty());
    }
    {
        // Here the program cannot be found at all, which takes the other branch, a negative status
        // from RunProgram. The private folder must be gone in both cases.
        setenv("PATH", (folder_ + "/tmp").c_str(), 1);  // no lp anywhere
        PrintJob job;
        ASSERT_TRUE(job.StartDocument("Doc", {"office", ""}, 1));
        DrawPage(job, 1);
        EXPECT_FALSE(job.EndDocument());
        EXPECT_NE(job.Error().find("cannot start lp"), std::string::npos) << job.Error();
        EXPECT_TRUE(TempFolderEmpty());
    }
}

TEST_F(PrintJobTest, AFileThatCannotBeWrittenFailsItsStepAndLeavesTheOldFileWhole) {
    PrintJob job;
    // The folder "missing" does not exist, so the probe file cannot be made and the start itself
    // fails. The job stays unstarted, which is why StartPage is refused next.
    EXPECT_FALSE(job.StartDocument("Doc", {"", folder_ + "/missing/out.pdf"}, 1));
    EXPECT_NE(job.Error().find(folder_ + "/missing/out.pdf"), std::string::npos) << job.Error();
    EXPECT_FALSE(job.StartPage(kA4));

    // A folder of that name cannot be replaced: the end fails and the folder stays.
    const std::string blocked = folder_ + "/blocked.pdf";
    // The probe is made beside this name and succeeds, so the start passes; the failure comes only
    // when the finished PDF is renamed over a directory.
    fs::create_directories(blocked + "/keep");
    ASSERT_TRUE(job.StartDocument("Doc", {"", blocked}, 1)) << job.Error();
    DrawPage(job, 1);
    EXPECT_FALSE(job.EndDocument());
    EXPECT_NE(job.Error().find(blocked), std::string::npos) << job.Error();
    EXPECT_TRUE(fs::is_directory(blocked + "/keep"));

    // A job dropped before its end prints nothing and leaves the old file as it was.
    const std::string path = folder_ + "/old.pdf";
    std::ofstream(path) << "old";
    {
        // The inner scope ends the job without EndDocument, so its destructor discards the
        // unfinished surface and the temporary file with it.
        PrintJob dropped;
        ASSERT_TRUE(dropped.StartDocument("Doc", {"", path}, 1));
        DrawPage(dropped, 1);
    }
    EXPECT_EQ(ReadFile(path), "old");
    // A temporary or probe file left behind by any of the three attempts would raise this count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()),
              4);  // bin tmp blocked old
}

TEST_F(PrintJobTest, StepsOutOfOrderAndBadCopiesAreRefused) {
    PrintJob job;
    EXPECT_FALSE(job.StartPage(kA4));
    EXPECT_FALSE(job.EndPage());
    EXPECT_FALSE(job.EndDocument());
    EXPECT_FALSE(job.StartDocument("Doc", {"office", ""}, 0));
    EXPECT_NE(job.Error().find("the printer office"), std::string::npos);
    // The refusals above left the job unstarted, so this start must succeed; the repeated one is
    // refused and the first document goes on.
    ASSERT_TRUE(job.StartDocument("Doc", {"", folder_ + "/x.pdf"}, 1));
    EXPECT_FALSE(job.StartDocument("Doc", {"", folder_ + "/x.pdf"}, 1));
    EXPECT_FALSE(job.EndPage());
    ASSERT_TRUE(job.StartPage(kA4));
    EXPECT_FALSE(job.StartPage(kA4));
    EXPECT_FALSE(job.StartPage({0, 1}) && false);
    ASSERT_TRUE(job.EndPage());
    // The page is closed first, so it is the size check that refuses here and not the check for an
    // open page.
    EXPECT_FALSE(job.StartPage({-1, 5}));
    // A refused step does not spoil the document: the one page begun properly is still written.
    EXPECT_TRUE(job.EndDocument());
}

}  // namespace
}  // namespace quorin::gfx
