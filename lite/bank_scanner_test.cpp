// The bank scan: masks, name ranges, types, caption keywords, update dates and limits on a bank
// of 100,000 objects that the real engine writes, each checked against a plain scan of every
// name the test wrote; the edge cases on the small fixture bank; a damaged index.
#include "lite/bank_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "lite/calendar.h"
#include "lite/comma_list.h"
#include "lite/test_engine.h"

namespace lite {
namespace {

namespace fs = std::filesystem;
using namespace test_engine;

// QUORIN_LITE_FIXTURES must be defined by the build as a string literal naming the fixture folder.
std::string Fixture(const char* name) {
    return (fs::path(QUORIN_LITE_FIXTURES) / name).string();
}

// One scanner serves all the cases in turn, so mask, keywords, limit or result left over from one
// Scan would show up as a wrong answer in the next.
TEST(BankScanner, EdgeCasesOnTheSmallBank) {
    BankFile bank(Fixture("good.bnk"), "", true);
    ASSERT_TRUE(bank.Open());
    BankScanner scanner(bank);
    struct Case {
        const char* version;
        const char* mask;
        const char* keys;
        std::int32_t type;
        std::int32_t maximum;
        const char* want;
    };
    // GDP exists twice in version Q, once as type 2 and once as type 3, so type 30 lists the name
    // twice and a single type lists it once. The "q" row checks that the version is found whatever
    // its case.
    const Case cases[] = {
        {"Q", "", "", 30, 100, "BADDATE,GDP,GDP,OLD"},
        {"q", "*", "", 2, 100, "BADDATE,GDP,OLD"},
        {"Q", "*", "", 3, 100, "GDP"},
        {"Q", "G*", "", 30, 100, "GDP,GDP"},
        {"Q", "GDP*", "", 2, 100, "GDP"},
        {"Q", "*D", "", 2, 100, "OLD"},
        {"Q", "*D*", "", 2, 100, ""},  // the tail is all after the first "*"
        {"Q", "???", "", 2, 100, "GDP,OLD"},
        {"Q", "?D?", "", 2, 100, "GDP"},
        {"Q", "B-H", "", 2, 100, "BADDATE,GDP"},
        {"Q", "-GDP", "", 2, 100, "BADDATE,GDP"},
        {"Q", "H-", "", 2, 100, "OLD"},
        {"Q", "*", "domestic, MARKET", 30, 100, "GDP"},
        {"Q", "*", "domestic\tnothing", 30, 100, ""},
        {"Q", "*", "", 30, 0, ""},
        {"Q", "*", "", 30, 1, "BADDATE"},
        {"NOSUCH", "*", "", 30, 100, ""},
        {"NULL", "*", "", 12, 100, "COLOURS,NOTHING"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scanner.Scan(c.version, c.mask, c.keys, "", "", c.type, c.maximum), c.want)
            << c.version << " " << c.mask << " " << c.keys;
        // An empty list is a right answer only if the walk ran to its end, so the flag is checked
        // next to each result, including the empty ones.
        EXPECT_FALSE(scanner.Damaged());
    }
    // Update dates (every object of the bank was updated on 9 April 2004).
    EXPECT_EQ(scanner.Scan("Q", "GDP", "", "2004:4:9", "2004:4:9", 2, 10), "GDP");
    // The bounds include their own day: 9 April on both sides finds GDP above, while a lower bound
    // one day later or an upper bound one day earlier drops it.
    EXPECT_EQ(scanner.Scan("Q", "GDP", "", "2004:4:10", "", 2, 10), "");
    EXPECT_EQ(scanner.Scan("Q", "GDP", "", "", "2004:4:8", 2, 10), "");
    // A date bound that is no day lets nothing through.
    EXPECT_EQ(scanner.Scan("Q", "*", "", "someday", "", 30, 10), "");
    EXPECT_EQ(scanner.ScanVersions(100), "A,NULL,Q,V2");
    EXPECT_EQ(scanner.ScanVersions(2), "A,NULL");
}

TEST(BankScanner, ACycleInTheIndexEndsTheScan) {
    BankFile bank(Fixture("damaged_cycle.bnk"), "", true);
    ASSERT_TRUE(bank.Open());
    BankScanner scanner(bank);
    // The limit is set far above the expected number of names, so it cannot be what ends the walk.
    // Damaged describes the last walk and is therefore read after this call.
    const std::string versions = scanner.ScanVersions(1000);
    EXPECT_TRUE(scanner.Damaged());
    // How many names come before the cycle is left open. The bound only rules out a walk that goes
    // round and lists the same names again.
    EXPECT_LE(ListCount(versions), 4);
}

// The series the engine writes: names of several shapes and lengths, captions from two word
// sets, and four update dates.
struct Written {
    std::string name;
    std::string caption;
    std::int32_t day;  // update date as a day number
};

// Enough names for an index several levels deep, which the walk and its bounds must cross.
constexpr int ObjectCount = 20000;
const char* const Colours[] = {"RED", "GREEN", "BLUE"};
const char* const Drinks[] = {"TEA", "COFFEE"};
const char* const Heads[] = {"GDP", "CPI", "EX", "M"};
// The dates ascend and are handed out in this order, so each one covers a single unbroken run of
// objects. The second is a leap day, which tests the day arithmetic as well.
const DateTime Dates[] = {{2019, 1, 1}, {2020, 2, 29}, {2021, 6, 1}, {2022, 12, 31}};

// The list depends on nothing but the index, because it is built twice, once to write the script
// and once to work out the expected answers, and both must agree. Object 9 is CPI2 with the
// caption "Label RED and COFFEE", and object 44 is GDP11X. Head and number together differ for
// every index, so no name repeats.
std::vector<Written> Objects() {
    std::vector<Written> out;
    for (int i = 0; i < ObjectCount; ++i) {
        // Splits the objects into four equal runs: 0 to 4999 take the first date, 5000 to 9999 the
        // second, and so on. SetUpTestSuite repeats this formula and has to change with it.
        const DateTime& d = Dates[i * 4 / ObjectCount];
        Written w;
        w.name = std::string(Heads[i % 4]) + std::to_string(i / 4) + (i % 11 == 0 ? "X" : "");
        w.caption = std::string("Label ") + Colours[i % 3] + " and " + Drinks[(i / 3) % 2];
        w.day = DayNumber(d.year - 1900, d.month, d.day);
        out.push_back(w);
    }
    return out;
}

class LargeBank : public ::testing::Test {
  protected:
    // Runs once for the whole suite, so the bank is written a single time, and the folder is
    // static because no test object exists yet at this point.
    static void SetUpTestSuite() {
        folder_ = EngineFolder("scan");
        std::ostringstream script;
        script << "OPEN <PRIMARY> LARGE;\nSET FREQ ANNUAL; SET PERIOD 2000 2000;\n";
        const std::vector<Written> objects = Objects();
        // No date has the index -1, so the first object always writes a SET DATE line. After that
        // a line is written only where the date changes, ahead of the series it applies to.
        int last_date = -1;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const int date = static_cast<int>(i * 4 / objects.size());
            if (date != last_date) {
                const DateTime& d = Dates[date];
                script << "SET DATE " << d.year << ":" << d.month << ":" << d.day << ";\n";
                last_date = date;
            }
            const Written& w = objects[i];
            script << "SERIES " << w.name << " '" << w.caption << "' = " << i << ";\n";
        }
        script << "CLOSE LARGE;\n";
        RunScript(folder_, script.str());
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static fs::path folder_;
};
fs::path LargeBank::folder_;

bool Like(std::string_view key, std::string_view pattern) {
    if (key.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != key[i]) return false;
    return true;
}

// The pointers refer into the caller's vector, which must outlive the result and must not grow
// meanwhile. CompareKeys gives the order, since the scan's answer is compared as one string and a
// different order would fail it.
std::vector<const Written*> InKeyOrder(const std::vector<Written>& objects) {
    std::vector<const Written*> sorted;
    for (const Written& w : objects)
        sorted.push_back(&w);
    std::sort(sorted.begin(), sorted.end(),
              [](const Written* a, const Written* b) { return CompareKeys(a->name, b->name) < 0; });
    return sorted;
}

// Every written name, tested one by one, in key order.
std::string BruteForce(const std::vector<const Written*>& sorted, const std::string& mask,
                       const std::vector<std::string>& words, std::int32_t from, std::int32_t to,
                       std::int32_t maximum) {
    std::string result;
    std::int32_t count = 0;
    for (const Written* w : sorted) {
        if (count >= maximum) break;
        bool ok = true;
        const std::size_t dash = mask.find('-');
        const std::size_t star = mask.find('*');
        // The dash is looked for first, so a mask holding one is a name range. Both ends are
        // included and an empty end is open: "-CPI" has no lower end, "M9-" no upper one.
        if (dash != std::string::npos) {
            const std::string low = mask.substr(0, dash), high = mask.substr(dash + 1);
            ok = (low.empty() || CompareKeys(w->name, low) >= 0) &&
                 (high.empty() || CompareKeys(w->name, high) <= 0);
        } else if (star != std::string::npos) {
            const std::string head = mask.substr(0, star), tail = mask.substr(star + 1);
            // The two length tests must come before the substr calls, because a tail longer than
            // the name would make the unsigned subtraction wrap round. Head and tail may share
            // characters: "GDP1*1" fits GDP1.
            ok = w->name.size() >= head.size() && w->name.size() >= tail.size() &&
                 Like(w->name.substr(0, head.size()), head) &&
                 Like(w->name.substr(w->name.size() - tail.size()), tail);
        } else {
            ok = Like(w->name, mask);
        }
        const std::string caption = UpperCase(w->caption);
        for (const std::string& word : words)
            ok = ok && caption.find(word) != std::string::npos;
        ok = ok && w->day >= from && w->day <= to;
        if (!ok) continue;
        if (count++ > 0) result += ',';
        result += w->name;
    }
    return result;
}

TEST_F(LargeBank, ScansAgreeWithAScanOfEveryName) {
    BankFile bank((folder_ / "LARGE.BNK").string(), "", true);
    ASSERT_TRUE(bank.Open()) << ReadText(folder_ / "engine.out");
    BankScanner scanner(bank);
    const std::vector<Written> objects = Objects();
    const std::vector<const Written*> sorted = InKeyOrder(objects);
    // Bounds wide enough to let every day through, for the cases that give no date on that side.
    const std::int32_t all_from = -2147483647, all_to = 2147483647;
    const std::int32_t d2020 = DayNumber(120, 2, 29), d2021 = DayNumber(121, 6, 1);
    struct Case {
        const char* mask;
        const char* keys;
        const char* date1;
        const char* date2;
        std::vector<std::string> words;
        std::int32_t from, to;
        std::int32_t maximum;
    };
    // The words and day bounds on the right are the keys and dates on the left worked out by hand,
    // so the check does not lean on the scanner's own parsing. A lower date of 2021:6:2 is d2021 +
    // 1 and leaves only the objects dated 2022.
    const Case cases[] = {
        {"*", "", "", "", {}, all_from, all_to, 200000},
        {"*", "", "", "", {}, all_from, all_to, 2000},
        {"GDP1*", "", "", "", {}, all_from, all_to, 200000},
        {"*X", "", "", "", {}, all_from, all_to, 200000},
        {"C*9X", "", "", "", {}, all_from, all_to, 200000},
        {"M?2", "", "", "", {}, all_from, all_to, 200000},
        {"EX??", "", "", "", {}, all_from, all_to, 200000},
        {"EX1?3*", "", "", "", {}, all_from, all_to, 200000},
        {"GDP123", "", "", "", {}, all_from, all_to, 200000},
        {"CPI100-CPI2", "", "", "", {}, all_from, all_to, 200000},
        {"-CPI", "", "", "", {}, all_from, all_to, 200000},
        {"M9-", "", "", "", {}, all_from, all_to, 200000},
        {"*", "green, tea", "", "", {"GREEN", "TEA"}, all_from, all_to, 200000},
        {"*", "blue,coffee", "", "", {"BLUE", "COFFEE"}, all_from, all_to, 2000},
        {"G*", "red", "2020:2:29", "2021:6:1", {"RED"}, d2020, d2021, 200000},
        {"*", "", "2021:6:2", "", {}, d2021 + 1, all_to, 200000},
        {"*", "", "", "2019:12:31", {}, all_from, DayNumber(119, 12, 31), 200000},
    };
    for (const Case& c : cases) {
        const std::string got = scanner.Scan("A", c.mask, c.keys, c.date1, c.date2, 30, c.maximum);
        const std::string want = BruteForce(sorted, c.mask, c.words, c.from, c.to, c.maximum);
        // The counts are compared first because they make a short message. The strings can hold
        // thousands of names, and EXPECT_TRUE reports a mismatch without printing both of them.
        EXPECT_EQ(ListCount(got), ListCount(want)) << c.mask << " " << c.keys << " " << c.date1;
        EXPECT_TRUE(got == want) << c.mask << " " << c.keys << " " << c.date1;
        EXPECT_FALSE(scanner.Damaged());
    }
    EXPECT_EQ(scanner.ScanVersions(10), "A");
}

}  // namespace
}  // namespace lite
