// TPrintFile through a stand-in `lp` first on PATH that keeps the PDF it was handed, read back
// with pdftotext: the listing's lines in order, an empty file as an empty job, a missing file
// as 1 without a job, a failing printer as 1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dialogs/zolt32t/zolt32t.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

class PrintFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/zolt32t_print.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        fs::create_directories(folder_ / "bin");
        fs::create_directories(folder_ / "run");
        const fs::path lp = folder_ / "bin" / "lp";
        // The script takes its last argument as the PDF and names the copy after the number of
        // jobs already kept, so the first is job0.pdf. It copies before it exits with LP_EXIT, so
        // a job reported as failed is kept too.
        std::ofstream(lp) << "#!/bin/sh\n"
                             "for a in \"$@\"; do last=\"$a\"; done\n"
                             "n=$(ls \"$LP_JOBS\" | wc -l)\n"
                             "cp \"$last\" \"$LP_JOBS/job$n.pdf\"\n"
                             "exit \"${LP_EXIT:-0}\"\n";
        // The script needs its execute bit, or the search along PATH would pass over it and could
        // find a real printer command.
        fs::permissions(lp, fs::perms::owner_all);
        fs::create_directories(folder_ / "jobs");
        // Kept for TearDown, and appended to the new PATH so that the shell's own tools and
        // pdftotext are still found.
        saved_path_ = ::getenv("PATH");
        ::setenv("PATH", ((folder_ / "bin").string() + ":" + saved_path_).c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        ::setenv("LP_JOBS", (folder_ / "jobs").c_str(), 1);
        ::unsetenv("LP_EXIT");
    }
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        ::unsetenv("LP_EXIT");
        fs::remove_all(folder_);
    }
    int Jobs() const {
        return static_cast<int>(
            std::distance(fs::directory_iterator(folder_ / "jobs"), fs::directory_iterator()));
    }
    // The text of a job's PDF, as pdftotext lays it out.
    std::string JobText(int job) {
        // Jobs count from 0, following the names the script gives.
        const fs::path pdf = folder_ / "jobs" / ("job" + std::to_string(job) + ".pdf");
        const fs::path text = folder_ / "job.txt";
        const std::string command =
            "pdftotext -layout '" + pdf.string() + "' '" + text.string() + "'";
        // If the conversion fails the test goes on with an empty text, so the searches that follow
        // fail as well.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return ReadAll(text);
    }
    fs::path folder_;
    std::string saved_path_;
};

TEST_F(PrintFileTest, AListingPrintsItsLinesInOrderAsOneJob) {
    const fs::path listing = folder_ / "out.lst";
    std::ofstream out(listing, std::ios::binary);
    // The heading and the 70 numbered lines make 71 lines, all with CRLF ends.
    out << " => PRINT X;\r\n";
    for (int i = 1; i <= 70; ++i)
        out << "Line " << i << " of the listing\r\n";
    out.close();
    ASSERT_EQ(TPrintFile(listing.c_str()), 0);
    ASSERT_EQ(Jobs(), 1);
    const std::string text = JobText(0);
    std::size_t at = text.find("=> PRINT X;");
    ASSERT_NE(at, std::string::npos) << text;
    for (int i = 1; i <= 70; ++i) {
        const std::size_t next = text.find("Line " + std::to_string(i) + " of the listing", at);
        ASSERT_NE(next, std::string::npos) << "line " << i << " missing or out of order";
        at = next;
    }
    EXPECT_NE(text.find('\f'), std::string::npos) << "70 lines take a second page";
}

TEST_F(PrintFileTest, AnEmptyFilePrintsAnEmptyJob) {
    const fs::path empty = folder_ / "empty.lst";
    std::ofstream(empty).close();
    // No lines still count as one page, so the printer command is run and one job is kept.
    EXPECT_EQ(TPrintFile(empty.c_str()), 0);
    EXPECT_EQ(Jobs(), 1);
}

TEST_F(PrintFileTest, AMissingFileStartsNoJob) {
    // Both calls fail before a document is started, which the empty jobs folder confirms.
    EXPECT_EQ(TPrintFile((folder_ / "missing.lst").c_str()), 1);
    EXPECT_EQ(TPrintFile(nullptr), 1);
    EXPECT_EQ(Jobs(), 0);
}

TEST_F(PrintFileTest, APrinterFailureIsReported) {
    const fs::path listing = folder_ / "out.lst";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // printing reads it.
    std::ofstream(listing) << "one line\n";
    ::setenv("LP_EXIT", "1", 1);
    // The exit status of the printer command has to come back through the print job to give this
    // 1.
    EXPECT_EQ(TPrintFile(listing.c_str()), 1);
}

}  // namespace
