/*
 * Source texts are scanned inside a started console engine, and the references, the self-reference
 * flag and the status that come out are checked. InEngine starts the engine, runs a case's body in
 * it and returns the printed output, so failures can be looked for there as well as in
 * CommandStatus. Listed turns an entry's references into one line of text for comparing.
 */
#include "model/update_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/command_state.h"
#include "kernel/console_test_util.h"
#include "kernel/machine.h"
#include "kernel/scanner.h"

namespace quorin {
namespace {

// A console engine, started for each case.
class SourceReferences : public fixture::SupportSessionTest {
  protected:
    template <class Body>
    std::string InEngine(Body body) {
        // The arguments are writable arrays because argv holds plain char pointers, and the list
        // ends with a null pointer as it does for main.
        char arg0[] = "squor32";
        char arg1[] = "-c";
        char* argv[] = {arg0, arg1, nullptr};
        SetProgramArguments(2, argv);
        return fixture::RunInStartedEngine("", body);
    }
};

std::string Listed(const transformation_type& entry) {
    std::string text;
    for (const transformation_reference& ref : entry.references) {
        if (!text.empty()) text += ' ';
        text += std::string(TrimRightName(ref.name));
        const std::string version(TrimRightName(ref.version));
        // Version A is the one the cases pass to ReadSourceReferences, so it is left unwritten:
        // X.B + X is listed as X.B X.
        if (version != "A") text += "." + version;
    }
    return text;
}

TEST_F(SourceReferences, ScannedFromTheSourceText) {
    struct source_case {
        std::string source;
        bool transformation;
        std::string references;  // in the order met, other versions after "."
        bool self;
    };
    const source_case cases[] = {
        {"X + Y * 2", true, "X Y", false},
        {"LOG(X) + Y[-1]", true, "X Y", false},  // a function is no series
        {"S + X", true, "S X", true},
        {"S[-1] + X", true, "S X", false},  // its own lag is no circle
        {"S.1 + X", true, "S X", false},
        {"IF X > 0 THEN Y ELSE Z", true, "X Y Z", false},
        {"X AND NOT Y OR Z", true, "X Y Z", false},
        {"X.B + X + X", true, "X.B X", false},
        {"OTHER:X + 1", true, "X", false},
        {"(X + 1) / 2", true, "X", false},
        {"7", true, "", false},
        {"X Y", false, "", false},
        {"1 2 3", false, "", false},
    };
    std::string output = InEngine([&] {
        for (const source_case& c : cases) {
            transformation_type entry;
            const bool transformation =
                ReadSourceReferences(MakeName16("S"), c.source, MakeName16("A"), entry);
            EXPECT_EQ(transformation, c.transformation) << c.source;
            EXPECT_EQ(CommandStatus, 1) << c.source;
            // A refused text may leave words met before the refusal in the entry, X in the case of
            // X Y, so its references are not compared.
            if (transformation) {
                EXPECT_EQ(Listed(entry), c.references) << c.source;
                EXPECT_EQ(entry.self_reference, c.self) << c.source;
            }
        }
    });
    // TellFailedSeries opens its line with these characters. Being no transformation is not an
    // error and must not print it.
    EXPECT_EQ(output.find(" ** "), std::string::npos) << output;
}

TEST_F(SourceReferences, MoreThanFiftySeriesFailWithTheSeriesNamed) {
    // V0 to V50 make 51 different series, one past the limit.
    std::string source = "V0";
    for (int i = 1; i <= 50; ++i)
        source += " + V" + std::to_string(i);
    bool transformation = true;
    std::uint8_t status = 1;
    std::string output = InEngine([&] {
        transformation_type entry;
        transformation = ReadSourceReferences(MakeName16("SUM"), source, MakeName16("A"), entry);
        status = CommandStatus;
        // With a failed status ReadSourceReferences returns false at once, so the status is saved
        // for the checks below and reset before the second scan.
        CommandStatus = 1;
        // Fifty are taken.
        entry.references.clear();
        std::string fifty = "V0";
        for (int i = 1; i < 50; ++i)
            fifty += " + V" + std::to_string(i);
        EXPECT_TRUE(ReadSourceReferences(MakeName16("SUM"), fifty, MakeName16("A"), entry));
        EXPECT_EQ(entry.references.size(), 50u);
    });
    EXPECT_FALSE(transformation);
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("A source text refers to more than 50 series"), std::string::npos)
        << output;
    EXPECT_NE(output.find(" ** SUM"), std::string::npos) << output;
}

TEST_F(SourceReferences, TheScannerIsLeftAsItWas) {
    InEngine([&] {
        // A pending word and comma are planted as if a command were half read. Scanning A + B goes
        // through the same token buffer and scanner, so both must be put back afterwards.
        tokenBuffer = token_type{};
        tokenBuffer.kind = TokWord;
        tokenBuffer.word = MakeName16("PENDING");
        Scanner.current = ',';
        transformation_type entry;
        ReadSourceReferences(MakeName16("S"), "A + B", MakeName16("A"), entry);
        EXPECT_EQ(tokenBuffer.kind, TokWord);
        EXPECT_EQ(std::string(TrimRightName(tokenBuffer.word)), "PENDING");
        EXPECT_EQ(Scanner.current, ',');
    });
}

}  // namespace
}  // namespace quorin
