/*
 * Runs the whole program inside a folder per test and compares what comes out: exit status,
 * console text, error file and printout. A test writes a command file and usually a data file,
 * lets the driver run, and reads the results back, either through run_monthly or through a
 * RunFolder of its own when it needs earlier files, a missing file or the quarterly program. The
 * last test instead builds an X11Run by hand and calls the singular-system stop directly. Expected
 * texts are compared character by character, so blanks and line ends in the driver's messages are
 * part of what is fixed here.
 */
#include "seasonal/run_driver.h"

#include <gtest/gtest.h>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::command_file;
using testing::count_of;
using testing::monthly_series;
using testing::RunFolder;

// The traits choose the program: with this one the driver works on the msadj files and counts
// months, with the next one on the qsadj files and counts quarters.
const ProgramTraits& kMonthly = ProgramTraits::monthly_program();
const ProgramTraits& kQuarterly = ProgramTraits::quarterly_program();

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Neither BEGOB nor LSTOB is given, so the tests lean on their defaults: 1985 to 1994 runs from
// 1/85 to 12/94. The pairs stay in command-file order, and a keyword appended later replaces the
// value given here, which is how other tests change a year or blank the format.
Pairs basic_run(const std::string& begyr = "1985", const std::string& lstyr = "1994") {
    return {{"FMT", "1"}, {"SER", "CONST CONTRACTS"}, {"BEGYR", begyr}, {"LSTYR", lstyr}};
}

struct Outcome {
    // Not one of the program's exit statuses, so a status that was not set cannot match an
    // expected one.
    int status = -1;
    std::string console, errors, printout;
    // Keeps a printout that was not written apart from one that is empty; the text alone would not
    // tell them apart.
    bool printout_written = false;
};

// Whatever the tests look at is copied into the Outcome before returning, because the folder
// object ends with this function.
Outcome run_monthly(const std::string& commands, const std::string& data) {
    RunFolder folder;
    folder.write("msadj.opt", commands);
    folder.write("msadj.dat", data);
    Outcome o;
    o.status = folder.run(kMonthly, o.console);
    o.errors = folder.read("msadj.err");
    o.printout_written = folder.exists("msadj.out");
    o.printout = folder.read("msadj.out");
    return o;
}

TEST(RunDriver, TenYearsWithDefaultsCompleteAStandardMultiplicativeRun) {
    const Outcome o = run_monthly(command_file(basic_run()), monthly_series("CONST ", 1985, 1994));
    // The console and the error text are streamed into the failure message, since they tell why a
    // run was rejected.
    EXPECT_EQ(o.status, kRunCompleted) << o.console << o.errors;
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(count_of(o.console, "ERRORS FOUND"), 0);
    EXPECT_NE(o.console.find("     Z-11.2 IS NOW EXECUTING . . . CONST CONTRACTS"),
              std::string::npos);
    EXPECT_NE(o.console.find("     Z-11.2 RUN FOR CONST CONTRACTS"), std::string::npos);
    EXPECT_NE(o.console.find("Stop - Program terminated.\n"), std::string::npos);
    EXPECT_NE(o.printout.find("\n                                    TYPE OF RUN - MULTIPLICATIVE "
                              "SEASONAL ADJUSTMENT.\n                                          "
                              "STANDARD PRINTOUT.      NO  CHARTS.\n"),
              std::string::npos);
    EXPECT_NE(o.printout.find("PERIOD COVERED-  1/85 TO 12/94\n"), std::string::npos);
    EXPECT_NE(o.printout.find("\n      CONST CONTRACTS   1/85 - 12/94  MULTIPLICATIVE SEASONAL "
                              "ADJUSTMENT.  STANDARD PRINTOUT\n"),
              std::string::npos);
    // All seven prior weights at zero: no prior-weight line.
    EXPECT_EQ(count_of(o.printout, "PRIOR TRADING DAY ADJUSTMENT WITH"), 0);
    // The printout opens with a line that holds just a 1. A line starting with 1 also follows
    // table B 1, and a later test uses it to find where that table ends.
    EXPECT_EQ(o.printout.substr(0, 2), "1\n");
    EXPECT_NE(o.printout.find(" B 1.  ORIGINAL SERIES"), std::string::npos);
    // 22 characters are the four blanks, the 17 of the closing words and the line end, so nothing
    // may be printed after this line.
    EXPECT_EQ(o.printout.substr(o.printout.size() - 22), "    END OF Z-11.2 RUN\n");
}

// Comparing whole printouts means 85 must have become 1985 before any stage prints or computes
// with it.
TEST(RunDriver, ATwoDigitAndAFourDigitYearGiveTheSameRun) {
    const std::string data = monthly_series("CONST ", 1985, 1994);
    const Outcome two = run_monthly(command_file(basic_run("85", "94")), data);
    const Outcome four = run_monthly(command_file(basic_run()), data);
    // Checked first because two failed runs could also leave equal printouts.
    EXPECT_EQ(two.status, kRunCompleted);
    EXPECT_EQ(two.printout, four.printout);
}

// Values read before the bad record stay in force, so the exit status depends on where that record
// stands. After a full set of options the run still completes; in front of them nothing usable has
// been read and the run is rejected.
TEST(RunDriver, CommandFileReadingStopsAtAnUnknownKeywordOrAnUnreadableValue) {
    struct Case {
        std::string name;
        std::string commands;
        std::string console_line;
        int status;
    };
    const std::string good = command_file(basic_run());
    // The number in the line follows the cause: 50 for a record that is not a keyword, 4 for
    // letters in an integer field, 3 for a value missing at the end. OVERIT takes no value, so Y
    // is read as the next keyword and INDEC with its 9 is not reached. A leading blank belongs to
    // the keyword, hence two blanks before FMT in the last message.
    const std::vector<Case> cases{
        {"lower-case keyword after the options", good + "fmt\n2\n",
         " ERROR IN MSADJ.OPT!!!!! 50 fmt\n", kRunCompleted},
        {"record after OVERIT is a keyword", good + "OVERIT\nY\nINDEC\n9\n",
         " ERROR IN MSADJ.OPT!!!!! 50 Y\n", kRunCompleted},
        {"letter in an integer field", good + "BEGOB\nAB\n", " ERROR IN MSADJ.OPT!!!!! 4 BEGOB\n",
         kRunCompleted},
        {"keyword without its value at the end", good + "INDEC\n",
         " ERROR IN MSADJ.OPT!!!!! 3 INDEC\n", kRunCompleted},
        {"keyword with a leading blank", " FMT\n1\n" + good, " ERROR IN MSADJ.OPT!!!!! 50  FMT\n",
         kRunRejected},
    };
    for (const Case& c : cases) {
        const Outcome o = run_monthly(c.commands, monthly_series("CONST ", 1985, 1994));
        EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.console << o.errors;
        // rfind from position 0 matches just at the start, so the error line must come before any
        // other console output.
        EXPECT_EQ(o.console.rfind(c.console_line, 0), 0u) << c.name << "\n" << o.console;
    }
}

// Each rejected case must produce its exact error file and also remove the printout and table file
// left by an earlier run, so that old results cannot pass for those of the rejected one.
TEST(RunDriver, RejectedOptionsLogTheirMessagesAndLeaveNoPrintout) {
    struct Case {
        std::string name;
        Pairs pairs;
        std::string message;  // "" when the run completes
    };
    // Takes the pairs by value, so calls can be nested and basic_run stays untouched. The new pair
    // goes to the end, where it overrides an earlier one with the same keyword.
    auto with = [](Pairs p, std::string keyword, std::string value) {
        p.emplace_back(std::move(keyword), std::move(value));
        return p;
    };
    // The length cases sit right at the limits: 1/90 to 11/92 is 12 + 12 + 11 = 35 months, and
    // 1/60 to 1/90 is 30 x 12 + 1 = 361. BEGYR 0 yields two messages because the checks go on
    // after the first failure. Equal sigma limits pass, since just an upper limit below the lower
    // one is refused, and codes may be in lower case.
    const std::vector<Case> cases{
        {"35 months", with(with(basic_run("90", "92"), "BEGOB", "1"), "LSTOB", "11"),
         "          THE SERIES IS LESS THAN 36 MONTHS LONG\n"},
        {"LastObs 361", with(basic_run("60", "90"), "LSTOB", "1"),
         "          SERIES EXCEEDS 20 CALENDAR YEARS IN LENGTH\n"},
        {"BEGOB 13", with(basic_run(), "BEGOB", "13"),
         "          THE ENTRY FOR BEGOB  IS     13, WHICH IS NOT DEFINED\n          THE ENTRY "
         "SHOULD BE BETWEEN      1 AND     12\n"},
        {"BEGYR 0", with(basic_run(), "BEGYR", "0"),
         "          THE ENTRY FOR BEGYR  IS      0, WHICH IS NOT DEFINED\n          THE ENTRY "
         "SHOULD BE GREATER THAN ZERO\n          SERIES EXCEEDS 20 CALENDAR YEARS IN LENGTH\n"},
        {"no format", with(basic_run(), "FMT", ""),
         "          FORMAT FOR DATA INPUT NOT ENTERED\n"},
        {"PRTOUT X", with(basic_run(), "PRTOUT", "X"),
         "          THE ENTRY FOR PRTOUT IS NOT DEFINED\n"},
        {"upper below lower", with(with(basic_run(), "SIGLIM(1)", "3.0"), "SIGLIM(2)", "2.0"),
         "UPPER SIGMA LIMIT IS LESS THAN LOWER SIGMA LIMIT\n"},
        {"negative weight", with(basic_run(), "PTDWT(3)", "-0.25"),
         "          PTDWT(3) =  -0.2500, NEGATIVE WEIGHTS NOT ALLOWED\n"},
        {"weights in an additive run", with(with(basic_run(), "ADDMUL", "a"), "PTDWT(1)", "1.0"),
         "          PRIOR TRADING DAY ADJUSTMENT NOT ALLOWED FOR AN ADDITIVE ADJUSTMENT\n"},
        {"SMA X", with(basic_run(), "SMA(1)", "X"),
         [] {
             std::string months;  // every month takes SMA(1)'s choice
             for (int m = 1; m <= 12; ++m) {
                 // The month number fills two columns, so months 1 to 9 get an extra blank.
                 months += "          SEASONAL MOVING AVERAGE SELECTED FOR MONTH " +
                           std::string(m < 10 ? " " : "") + std::to_string(m) + " IS UNDEFINED\n";
             }
             return months;
         }()},
        {"equal sigma limits", with(with(basic_run(), "SIGLIM(1)", "2.0"), "SIGLIM(2)", "2.0"), ""},
        {"lower-case codes", with(with(with(basic_run(), "PRTOUT", "f"), "TREND", "pS"), "TD", "a"),
         ""},
    };
    for (const Case& c : cases) {
        RunFolder folder;
        folder.write("msadj.opt", command_file(c.pairs));
        // The data reach from 1960 to 1994 so that the completing cases find their period and the
        // rejections come from the options, not from missing values.
        folder.write("msadj.dat", monthly_series("CONST ", 1960, 1994));
        folder.write("msadj.out", "an earlier printout");
        folder.write("msadj.tbl", "an earlier table file");
        std::string console;
        const int status = folder.run(kMonthly, console);
        const std::string errors = folder.read("msadj.err");
        // An empty message marks a case that must complete; the checks on the error file and the
        // removed files below hold for rejections alone.
        if (c.message.empty()) {
            EXPECT_EQ(status, kRunCompleted) << c.name << "\n" << errors;
            continue;
        }
        EXPECT_EQ(status, kRunRejected) << c.name;
        // The whole file is compared, so an extra or repeated message fails too. The monthly
        // reject line shows the series name cut to CONST, while the quarterly one prints HOUSING
        // STARTS in full.
        EXPECT_EQ(errors,
                  "     ERROR MESSAGES FOR Z-11.2 RUN   1 : \n      REJECT CONST \n" + c.message +
                      "    EXECUTION FOR THIS Z-11.2 RUN CEASES.\n    WILL ATTEMPT TO EXECUTE "
                      "REMAINDER OF COMMANDS IN msadj.opt" +
                      std::string(71, ' ') + "\n")
            << c.name;
        EXPECT_FALSE(folder.exists("msadj.out")) << c.name;
        EXPECT_FALSE(folder.exists("msadj.tbl")) << c.name;
        // The line that says the run is now executing is absent: a rejection ends the run before
        // that point.
        EXPECT_EQ(console,
                  "    END OF Z-11.2 RUN\n  ERRORS FOUND IN Z-11.2 RUN(S) STORED IN msadj.opt\n  "
                  "CHECK msadj.err FOR ERROR MESSAGES\nStop - Program terminated.\n")
            << c.name;
    }
}

// 1/60 to 12/89 is 30 x 12 = 360 months, the longest length accepted; the 361 case above is one
// month more.
TEST(RunDriver, LastObs360PassesTheLengthCheck) {
    Pairs pairs = basic_run("60", "89");
    const Outcome o = run_monthly(command_file(pairs), monthly_series("CONST ", 1960, 1989));
    EXPECT_EQ(o.status, kRunCompleted) << o.errors;
}

// Without a decimal point the last five digits are the fraction: 200000 is read as 2.00000 and
// 250000 as 2.50000. A value with a point, such as 3.0 in the rejection cases, is taken as
// written.
TEST(RunDriver, SigmaLimitsWithoutAPointHaveFiveImpliedDecimals) {
    Pairs pairs = basic_run();
    pairs.emplace_back("SIGLIM(1)", "200000");
    pairs.emplace_back("SIGLIM(2)", "250000");
    const Outcome o = run_monthly(command_file(pairs), monthly_series("CONST ", 1985, 1994));
    EXPECT_NE(o.printout.find("SIGMA LIMITS FOR GRADUATING EXTREME VALUES ARE 2.0 AND 2.5\n"),
              std::string::npos);
}

// The error file holds at most thirty message texts per run. The next message is replaced by the
// line saying that messages are discontinued, and the run ends there.
TEST(RunDriver, TheThirtyFirstMessageEndsTheRunWithoutItsText) {
    // Which message comes thirty-first depends on the order of the option checks and on how many
    // texts each option gives. SMA(1) alone gives twelve, one per month, which leaves eighteen for
    // the others. CHART still gets its text and ASCIBM does not, so adding or moving a check
    // shifts this boundary.
    const Pairs pairs{
        {"RESET", "X"},        {"BEGOB", "13"}, {"LSTOB", "13"}, {"BEGYR", "0"},
        {"LSTYR", "0"},        {"INDEC", "9"},  {"FMT", ""},     {"OUTDEC", "9"},
        {"ADDMUL", "X"},       {"SEAADJ", "X"}, {"PRTOUT", "X"}, {"SIGLIM(1)", "-0.5"},
        {"SIGLIM(2)", "-1.0"}, {"SMA(1)", "X"}, {"TREND", "XX"}, {"SSPAN", "X"},
        {"CHART", "X"},        {"ASCIBM", "X"}, {"HOLDAY", "X"}};
    const Outcome o = run_monthly(command_file(pairs), "");
    EXPECT_EQ(o.status, kRunRejected);
    // Thirty message texts: the month messages of SMA are twelve of them.
    EXPECT_EQ(count_of(o.errors, "SEASONAL MOVING AVERAGE SELECTED"), 12);
    EXPECT_EQ(count_of(o.errors, "THE ENTRY FOR TREND  IS NOT DEFINED"), 1);
    EXPECT_EQ(count_of(o.errors, "THE ENTRY FOR SSPAN  IS NOT DEFINED"), 1);
    EXPECT_EQ(count_of(o.errors, "THE ENTRY FOR CHART  IS NOT DEFINED"), 1);
    EXPECT_EQ(count_of(o.errors, "ASCIBM"), 0);
    // 54 is ten blanks, 43 characters of text and the line end, so this is the last line of the
    // file.
    EXPECT_EQ(o.errors.substr(o.errors.size() - 54),
              "          ERROR MESSAGES FOR THIS SERIES DISCONTINUED\n");
    // The usual closing lines of a rejection do not follow when the messages were cut off.
    EXPECT_EQ(count_of(o.errors, "CEASES"), 0);
    EXPECT_FALSE(o.printout_written);
    EXPECT_NE(o.console.find("ERRORS FOUND IN Z-11.2 RUN(S)"), std::string::npos);
}

// How far a run gets decides where the message goes: without a command file it appears on the
// console, without a data file it goes into the error file.
TEST(RunDriver, MissingFilesStopTheRunWithTheirMessages) {
    {
        RunFolder folder;
        std::string console;
        EXPECT_EQ(folder.run(kMonthly, console), kRunRejected);
        // Which file, where it was looked for, and how to call the program.
        EXPECT_TRUE(console.starts_with(
            "          Z-11.2 COMMAND FILE  msadj.opt DOES NOT EXIST\n          LOOKED FOR IN " +
            folder.path().string() + "\n\nUsage: msadj [--help]\n"))
            << console;
        EXPECT_NE(console.find("Keywords (value layout, default):"), std::string::npos);
        EXPECT_TRUE(console.ends_with("\nStop - Program terminated.\n")) << console;
        // The run stops before the error file is created.
        EXPECT_FALSE(folder.exists("msadj.err"));
    }
    {
        RunFolder folder;
        folder.write("msadj.opt", command_file(basic_run()));
        std::string console;
        EXPECT_EQ(folder.run(kMonthly, console), kRunRejected);
        EXPECT_NE(folder.read("msadj.err").find("          DATA FILE  msadj.dat DOES NOT EXIST\n"),
                  std::string::npos);
        // The options were accepted, so the printout was already open and keeps its closing line.
        // This differs from rejected options, which leave no printout at all.
        EXPECT_EQ(folder.read("msadj.out"), "    END OF Z-11.2 RUN\n");
    }
}

// A run without messages must still clear the file, or a caller that reads it would take old
// messages for new ones.
TEST(RunDriver, AnEarlierErrorFileIsEmptiedByARunWithoutMessages) {
    RunFolder folder;
    folder.write("msadj.opt", command_file(basic_run()));
    folder.write("msadj.dat", monthly_series("CONST ", 1985, 1994));
    folder.write("msadj.err", "old messages\n");
    std::string console;
    EXPECT_EQ(folder.run(kMonthly, console), kRunCompleted);
    EXPECT_EQ(folder.read("msadj.err"), "");
}

// Builds one record per year: four values of 18 columns, a two-digit year and the identifier, 72 +
// 2 + 6 = 80 columns with the six-letter identifiers used here. The value is 500 plus ten per year
// since the first plus the quarter, so 1986 quarter 3 in a series from 1985 is 513. Values are
// positive and differ from each other.
std::string quarterly_series(const std::string& ident, int first_year, int last_year) {
    std::string text;
    for (int y = first_year; y <= last_year; ++y) {
        std::string record;
        for (int q = 1; q <= 4; ++q) {
            std::string field = std::to_string(500 + 10 * (y - first_year) + q);
            // Right-aligns the value in its field; the text must not be longer than 18 characters,
            // or the unsigned subtraction would wrap.
            record += std::string(18 - field.size(), ' ') + field;
        }
        // The remainder loses its leading zero, so a year such as 2005 gives 5 and is padded to 05
        // below.
        std::string year = std::to_string(y % 100);
        text += record + (year.size() < 2 ? "0" : "") + year + ident + "\n";
    }
    return text;
}

// The record is read by column, not trimmed: S alone stands in the first column and leaves the
// second empty, which is rejected, while PS, blank S and blank 7 have their code in the second.
TEST(RunDriver, QuarterlyTrendCodeSitsInTheRecordsSecondColumn) {
    struct Case {
        std::string trend;
        int status;
    };
    for (const Case& c : std::vector<Case>{{"S", kRunRejected},
                                           {"PS", kRunCompleted},
                                           {" S", kRunCompleted},
                                           {" 7", kRunCompleted}}) {
        RunFolder folder;
        folder.write("qsadj.opt", command_file({{"FMT", "1"},
                                                {"SER", "HOUSING STARTS"},
                                                {"BEGOB", "1"},
                                                {"BEGYR", "1985"},
                                                {"LSTOB", "4"},
                                                {"LSTYR", "1994"},
                                                {"TREND", c.trend}}));
        folder.write("qsadj.dat", quarterly_series("HOUSIN", 1985, 1994));
        std::string console;
        EXPECT_EQ(folder.run(kQuarterly, console), c.status) << c.trend << folder.read("qsadj.err");
        if (c.status == kRunRejected) {
            EXPECT_EQ(folder.read("qsadj.err"),
                      "     ERROR MESSAGES FOR Z-11E.2 RUN   1 : \n      REJECT HOUSING STARTS \n"
                      "          THE ENTRY FOR TREND  IS NOT DEFINED\n    EXECUTION FOR THIS "
                      "Z-11E.2 RUN CEASES.\n    WILL ATTEMPT TO EXECUTE REMAINDER OF COMMANDS IN "
                      "qsadj.opt" +
                          std::string(71, ' ') + "\n");
        } else {
            const std::string out = folder.read("qsadj.out");
            EXPECT_NE(out.find("PERIOD COVERED- 1ST QUAR,1985 TO 4TH QUAR,1994"), std::string::npos)
                << out;
            // The quarterly line has two blanks before the series name where the monthly one has a
            // single blank.
            EXPECT_NE(console.find("     Z-11E.2 IS NOW EXECUTING . . .  HOUSING STARTS"),
                      std::string::npos);
        }
    }
}

// TD is a keyword of the monthly program but not of this one, so it stops the reading with the
// quarterly number 49 and a fixed file name in the message. It stands last so that DRIVE and the
// other options have already been read.
TEST(RunDriver, QuarterlyUnknownKeywordAndDriveTableFile) {
    RunFolder folder;
    // The folder is made first because the earlier table file is written into it.
    std::filesystem::create_directories(folder.path() / "out");
    folder.write("out/qsadj.tbl", "an earlier table file");
    folder.write("qsadj.opt", command_file({{"FMT", "1"},
                                            {"SER", "HOUSING STARTS"},
                                            {"BEGYR", "85"},
                                            {"LSTOB", "4"},
                                            {"LSTYR", "94"},
                                            {"DRIVE", "out/ ignored"},
                                            {"TD", "N"}}));
    folder.write("qsadj.dat", quarterly_series("HOUSIN", 1985, 1994));
    std::string console;
    EXPECT_EQ(folder.run(kQuarterly, console), kRunCompleted) << folder.read("qsadj.err");
    EXPECT_EQ(console.rfind(" ERROR IN V11.OPT!!!!!! 49 TD\n", 0), 0u) << console;
    // The earlier table file is removed from the folder that DRIVE names, not just from the run
    // folder.
    EXPECT_FALSE(folder.exists("out/qsadj.tbl"));
}

}  // namespace
}  // namespace quorin::seasonal

namespace quorin::seasonal {
namespace {

// A series written with two-digit years 95 ... 99, 00 ... 06 is found, read and printed with
// its whole years; the same values labelled 1949 ... 1960 print as they always did.
TEST(RunDriver, SeriesAcrossTheCenturyPrintTheirYearsWhole) {
    struct Case {
        int first, last;
        std::string period, summary;
    };
    for (const Case& c :
         std::vector<Case>{{1995, 2006, "PERIOD COVERED-  1/95 TO 12/06\n", "   1/95 - 12/06  "},
                           {1949, 1960, "PERIOD COVERED-  1/49 TO 12/60\n", "   1/49 - 12/60  "}}) {
        const Outcome o =
            run_monthly(command_file(basic_run(std::to_string(c.first), std::to_string(c.last))),
                        monthly_series("CONST ", c.first, c.last));
        EXPECT_EQ(o.status, kRunCompleted) << o.errors;
        for (int y = c.first; y <= c.last; ++y) {
            // Table rows carry the four-digit year, while the period lines keep two digits, so
            // 2006 appears as a row label and as 12/06.
            EXPECT_NE(o.printout.find("\n    " + std::to_string(y) + "     "), std::string::npos)
                << y << "\n"
                << o.printout;
        }
        EXPECT_NE(o.printout.find(c.period), std::string::npos);
        EXPECT_NE(o.printout.find("CONST CONTRACTS" + c.summary), std::string::npos) << o.printout;
        // No field of B 1 overflows (later tables print blank cells as asterisks).
        const std::size_t b1 = o.printout.find(" B 1.");
        // Looks just at the text from the B 1 title up to the next line starting with 1, because
        // asterisks in later tables are expected.
        EXPECT_EQ(count_of(o.printout.substr(b1, o.printout.find("\n1", b1) - b1), "**"), 0);
    }
}

// The series prints as B 1 at every printout level; the banner names the level.
TEST(RunDriver, EveryPrintoutLevelPrintsTheSeries) {
    struct Case {
        std::string code, words;
    };
    // The words are padded to 18 characters each, so the line keeps the same width at the four
    // levels.
    for (const Case& c : std::vector<Case>{{"S", "  SHORT  PRINTOUT."},
                                           {"D", "STANDARD PRINTOUT."},
                                           {"L", "    LONG PRINTOUT."},
                                           {"F", "  FULL   PRINTOUT."}}) {
        Pairs pairs = basic_run();
        pairs.emplace_back("PRTOUT", c.code);
        const Outcome o = run_monthly(command_file(pairs), monthly_series("CONST ", 1985, 1994));
        EXPECT_EQ(o.status, kRunCompleted);
        EXPECT_NE(o.printout.find("\n" + std::string(42, ' ') + c.words), std::string::npos)
            << c.code << "\n"
            << o.printout;
        EXPECT_EQ(count_of(o.printout, " B 1.  ORIGINAL SERIES"), 1) << c.code;
    }
}

// A zero value switches the run to additive adjustment: it completes, and the console
// points at the error file.
TEST(RunDriver, AZeroValueCompletesAnAdditiveRunWithItsMessages) {
    std::string data = monthly_series("CONST ", 1985, 1994);
    // Both texts are six characters wide, so the following fields stay in their columns. The value
    // replaced is that of March 1985, the month named in the message below.
    data.replace(data.find("  1003"), 6, "     0");
    const Outcome o = run_monthly(command_file(basic_run()), data);
    EXPECT_EQ(o.status, kRunCompleted);
    // These are notices and not a rejection: the file has no reject heading and the exit status
    // stays that of a completed run.
    EXPECT_EQ(o.errors,
              "          THE  DATA  FOR  3/85 IS ZERO OR NEGATIVE\n"
              "          SWITCHED TO ADDITIVE ADJUSTMENT DUE TO NEGATIVE DATA VALUES\n");
    EXPECT_NE(o.printout.find("TYPE OF RUN -     ADDITIVE   SEASONAL ADJUSTMENT.\n"),
              std::string::npos)
        << o.printout;
    EXPECT_NE(o.console.find("COMPLETED.\n\n\n  ERRORS FOUND IN Z-11.2 RUN(S) STORED IN msadj.opt\n"
                             "  CHECK msadj.err FOR ERROR MESSAGES\n"),
              std::string::npos)
        << o.console;
}

// The quarterly program counts quarters: its range, length and size messages.
TEST(RunDriver, QuarterlyChecksCountQuarters) {
    struct Case {
        std::string begyr, lstob, lstyr, message;
    };
    // From the first quarter of 1985 to the third of 1987 there are 4 + 4 + 3 = 11 quarters, one
    // too few. From 1960 to the second quarter of 1991 there are 31 x 4 + 2 = 126, which is
    // refused, while 125 in the last case still passes.
    for (const Case& c : std::vector<Case>{
             {"85", "5", "94",
              "          THE ENTRY FOR LSTOB  IS      5, WHICH IS NOT DEFINED\n          THE ENTRY "
              "SHOULD BE BETWEEN      1 AND      4\n"},
             {"85", "3", "87", "          THE SERIES IS LESS THAN 12 QUARTERS LONG\n"},
             {"60", "2", "91", "          SERIES EXCEEDS 30 CALENDAR YEARS IN LENGTH\n"},
             {"60", "1", "91", ""}}) {
        RunFolder folder;
        folder.write("qsadj.opt", command_file({{"FMT", "1"},
                                                {"SER", "HOUSING STARTS"},
                                                {"BEGYR", c.begyr},
                                                {"LSTOB", c.lstob},
                                                {"LSTYR", c.lstyr}}));
        folder.write("qsadj.dat", quarterly_series("HOUSIN", 1960, 1994));
        std::string console;
        const int status = folder.run(kQuarterly, console);
        const std::string errors = folder.read("qsadj.err");
        if (c.message.empty()) {
            EXPECT_EQ(status, kRunCompleted) << errors;
            continue;
        }
        EXPECT_EQ(status, kRunRejected);
        // Compares the file's beginning alone, up to the first closing line; the rest of that text
        // is compared in full by the trend code test.
        EXPECT_EQ(errors.rfind("     ERROR MESSAGES FOR Z-11E.2 RUN   1 : \n      REJECT HOUSING "
                               "STARTS \n" +
                                   c.message + "    EXECUTION FOR THIS Z-11E.2 RUN",
                               0),
                  0u)
            << errors;
    }
}

// Calls the stop by itself, without a series that would lead to a singular fit, and does so for
// both programs because the error file's name comes from the traits.
TEST(RunDriver, ASingularTrendFitStopsWithItsMessageOnTheConsoleAndInTheErrorFile) {
    for (const ProgramTraits* program : {&kMonthly, &kQuarterly}) {
        RunFolder folder;
        std::ostringstream console;
        X11Run run(*program, folder.path(), console);
        run.error_file.open(folder.path() / program->error_file);
        run.printout_file.open(folder.path() / "printout");
        // The run object normally gets this state from the driver; here the files are opened and
        // the flag is set by hand so that the stop finds a printout in progress.
        run.printout_open = true;
        run.printout_file << "written so far\n";
        EXPECT_EQ(StopOnSingularSystem(run), kSingularSystem);
        EXPECT_EQ(console.str(),
                  "MATRIX APPEARS SINGULAR, WILL NOT PROCEED FURTHER\nReturn code 10\n");
        // The line in the error file starts with a blank, the console line does not.
        EXPECT_EQ(folder.read(std::string(program->error_file)),
                  " MATRIX APPEARS SINGULAR, WILL NOT PROCEED FURTHER\n");
        // The run object and its streams are still alive here, so the text is in the file just
        // because the stop flushed or closed it. Nothing is added to the printout, not even the
        // closing line, and unlike after rejected options the file is kept.
        EXPECT_EQ(folder.read("printout"), "written so far\n");
    }
}

}  // namespace
}  // namespace quorin::seasonal
