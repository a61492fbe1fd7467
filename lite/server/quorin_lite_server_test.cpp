// ZoltLite.QuorinLite through platform/com as any client reaches it: the server library is
// registered, the object created by ProgID, and each of the 110 members called by dispatch
// identifier and by name with its normal case and its failure case (a result of the member or
// an automation error of a wrong argument).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lite/calendar.h"
#include "platform/com/registry.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::com;

// The one-letter makers keep the table rows short. Which one a row uses matters, because Same
// compares types before values: an expected I(5) does not match an R8 answer of 5.0.
Variant I(std::int32_t v) {
    return Variant::I4(v);
}
Variant S(const char* v) {
    return Variant::Str(v);
}
Variant R(double v) {
    return Variant::R8(v);
}

// Used for the failure messages. The type goes in front of the value, so that I4 7 and Str "7"
// look different in the output; a type outside the four named ones shows its number alone.
std::string Show(const Variant& v) {
    switch (v.type()) {
        case VarType::I4:
            return "I4 " + std::to_string(v.int_value());
        case VarType::R8:
            return "R8 " + std::to_string(v.real_value());
        case VarType::Str:
            return "Str \"" + v.text() + "\"";
        case VarType::Empty:
            return "Empty";
        default:
            return "type " + std::to_string(static_cast<int>(v.type()));
    }
}

// Two results are the same when both type and value agree, so a member that answers with the right
// number in the wrong variant type still fails its row.
bool Same(const Variant& a, const Variant& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case VarType::I4:
            return a.int_value() == b.int_value();
        case VarType::R8:
            // The tolerance is absolute. Near the marker 1.0e15 neighbouring doubles lie 0.125
            // apart, so there it demands an exact match. A NaN compares false and so matches
            // nothing, not even another NaN.
            return std::fabs(a.real_value() - b.real_value()) <= 1e-9;
        case VarType::Str:
            return a.text() == b.text();
        // Equal types are enough here: two Empty variants have no value to compare, which is how
        // the rows for members without a result are checked.
        default:
            return true;
    }
}

// gtest makes a new fixture for each test, so the two tests share neither folder, class
// registration nor object; state carries over only from call to call inside one test.
class QuorinLite : public ::testing::Test {
  protected:
    // The order matters: folder, then environment, then registration, then the object. A failed
    // ASSERT returns at once and gtest skips the test body, but it still runs TearDown.
    void SetUp() override {
        // mkdtemp writes the generated name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/zoltlite_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Both variables are set before the library is registered and the object is created, so
        // code that reads them during those steps finds paths inside this test's folder and not
        // the user's own.
        setenv("QUORIN_CLASSES", (dir_ + "/classes.ini").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        // The copies get upper case names while the tests also ask for "good" in lower case, so on
        // a case-sensitive file system the tests cover the matching of names as well.
        fs::copy_file(fs::path(QUORIN_LITE_FIXTURES) / "good.bnk", fs::path(dir_) / "GOOD.BNK");
        fs::copy_file(fs::path(QUORIN_LITE_FIXTURES) / "compute.bnk",
                      fs::path(dir_) / "COMPUTE.BNK");
        std::string error;
        // The false asks for registration; TearDown passes true to undo it. The result 0 means
        // success, and otherwise the error text goes into the failure message.
        ASSERT_EQ(RegisterServerLibrary(QUORIN_ZOLTLITE, false, &error), 0) << error;
        CallResult created = CreateObject("ZoltLite.QuorinLite");
        ASSERT_TRUE(created.ok()) << created.description;
        object_ = created.value.object();
    }
    void TearDown() override {
        // The object goes first because it comes from the library that the next call unregisters.
        // The folder with the class file is removed last, after the registry has been used.
        object_.reset();
        std::string error;
        RegisterServerLibrary(QUORIN_ZOLTLITE, true, &error);
        unsetenv("QUORIN_CLASSES");
        fs::remove_all(dir_);
    }

    // Held without a trailing slash; the expected bank paths are built as dir_ + "/COMPUTE.BNK".
    std::string dir_;
    DispatchPtr object_;
};

// Runs a table with one row per member. Each row checks the name against the identifier, makes the
// failure call, then makes the normal call twice, once by identifier and once by name. The object
// is never reset between rows, so a new row has to fit the state left by the rows above it and
// leave what the rows below it read.
TEST_F(QuorinLite, EveryMemberByIdentifierAndByName) {
    const std::string folder = dir_;
    // The compute fixture is open but not searched: its names are reached as COMP:NAME.
    ASSERT_EQ(object_->Call("bankOpen", {S("COMPUTE"), S("COMP"), I(0), Variant::Str(folder)})
                  .value.int_value(),
              -1);
    // The daily index comes from the calendar, while the rows write quarterly and annual ones as
    // plain numbers. A quarterly index is (year - 1900) * 4 + quarter - 1: 2001Q2 is 101 * 4 + 1 =
    // 405, and the range 2001Q1 to 2001Q4 set by the setPeriod row is 404 to 407, hence the four
    // periods of the compute rows.
    const std::int32_t april9 =
        lite::Period("Daily Mon-Sun", lite::DateTime{2004, 4, 9}, true).Index();
    // The members answer 0 when there is no period, so an index of 0 here would let the rows that
    // expect april9 pass without proving a date.
    ASSERT_GT(april9, 0);
    // The expected result of the members that return nothing, such as setAgent.
    const Variant none;
    // The number that computeData, convertData and matrixData answer for a position outside their
    // results, and that formatData replaces by its text.
    constexpr double NA = 1.0e15;

    // A row holds the normal call (args, want) and the failure call (bad, then bad_number or
    // bad_want). With a nonzero bad_number the failure call must raise that automation error and
    // bad_want is not read. In the rows, 450 goes with one argument too many or too few, and 13
    // with text where a number is wanted.
    struct Row {
        DispId id;
        const char* name;
        std::vector<Variant> args;
        Variant want;
        std::vector<Variant> bad;
        std::int32_t bad_number;  // 0: the member answers `bad_want`
        Variant bad_want;
    };
    // One argument handed to a member that takes none is enough to raise 450, so these rows need
    // no special value.
    const Variant extra = I(1);
    // Rows run in this order on one object: each sets up what the next ones read. A failure
    // case runs first, so the normal case leaves the state the following rows rely on.
    const std::vector<Row> rows = {
        {72, "version", {}, S("Quorin Object version 1.0"), {extra}, 450, {}},
        {109, "queryAgent", {}, S("FASTFETCH2"), {extra}, 450, {}},
        {110, "setAgent", {S("QUORINXLS")}, none, {}, 450, {}},
        {47, "queryCrucial", {}, I(-1), {extra}, 450, {}},
        {69, "setCrucial", {I(1)}, none, {S("yes")}, 13, {}},
        {105, "querySearch", {}, I(0), {extra}, 450, {}},
        {106, "setSearch", {I(1)}, none, {S("x")}, 13, {}},
        {48, "queryFrequency", {}, I(100), {extra}, 450, {}},
        {50, "queryPeriodStart", {}, I(81), {extra}, 450, {}},
        {49, "queryPeriodEnd", {}, I(85), {extra}, 450, {}},
        {51, "querySeriesVersion", {}, S("A"), {extra}, 450, {}},
        {70, "setFrequency", {S("Quarterly")}, I(-1), {S("Nonsense")}, 0, I(0)},
        {71, "setPeriod", {S("2001Q1"), S("2001Q4")}, I(-1), {S("2001Q4"), S("2001Q1")}, 0, I(0)},
        {5,
         "bankOpen",
         {S("good"), S(""), I(1), Variant::Str(folder)},
         I(-1),
         {S("NOSUCH"), S(""), I(1), Variant::Str(folder)},
         0,
         I(0)},
        {3, "bankCount", {}, I(2), {extra}, 450, {}},
        {1, "bankCaption", {I(0)}, S("Test bank\r\nsecond line"), {I(-1)}, 0, S("")},
        {4, "bankFile", {I(1)}, Variant::Str(folder + "/COMPUTE.BNK"), {I(2)}, 0, S("")},
        {6, "bankPrefix", {I(0)}, S("GOOD"), {S("x")}, 13, {}},
        {7, "bankSearch", {I(0)}, I(-1), {I(1)}, 0, I(0)},
        {99, "bankIndex", {S("comp")}, I(1), {S("NONE")}, 0, I(-1)},
        {8, "compute", {S("COMP:GDP.Q, Diff(COMP:GDP.Q)")}, I(-1), {S("Foo(1)")}, 0, I(0)},
        {9, "computeData", {I(0), I(0)}, R(112), {I(2), I(0)}, 0, R(NA)},
        {10, "computeErrorCode", {}, I(0), {extra}, 450, {}},
        {11, "computeErrorText", {}, S(""), {extra}, 450, {}},
        {12, "computeFrequency", {}, I(200), {extra}, 450, {}},
        {13, "computePeriod", {I(1)}, I(405), {I(4)}, 0, I(0)},
        {14, "computePeriodCount", {}, I(4), {extra}, 450, {}},
        {15, "computeSeries", {I(1)}, S("Diff(COMP:GDP.Q)"), {I(2)}, 0, S("")},
        {16, "computeSeriesCount", {}, I(2), {extra}, 450, {}},
        {17,
         "convert",
         {S("COMP:CPI.M"), S("Average"), S("")},
         I(-1),
         {S("COMP:CPI.M"), S("Av"), S("")},
         0,
         I(0)},
        {18, "convertData", {I(0), I(1)}, R(205), {I(0), I(9)}, 0, R(NA)},
        {19, "convertErrorCode", {}, I(0), {extra}, 450, {}},
        {20, "convertErrorText", {}, S(""), {extra}, 450, {}},
        {21, "convertFrequency", {}, I(200), {extra}, 450, {}},
        {22, "convertPeriod", {I(0)}, I(404), {I(-1)}, 0, I(0)},
        {23, "convertPeriodCount", {}, I(4), {extra}, 450, {}},
        {24, "convertSeries", {I(0)}, S("COMP:CPI.M"), {I(1)}, 0, S("")},
        {25, "convertSeriesCount", {}, I(1), {extra}, 450, {}},
        {26, "dateCycle", {I(200), I(405), I(1)}, I(2), {I(200), I(0), I(1)}, 0, I(0)},
        {27, "dateCycles", {I(200), I(405), I(1)}, I(4), {I(200), I(0), I(1)}, 0, I(0)},
        {28, "dateDay", {I(200), I(405), I(0)}, I(30), {I(999), I(405), I(1)}, 0, I(0)},
        {29, "dateMonth", {I(200), I(405), I(0)}, I(6), {S("x"), I(405), I(0)}, 13, {}},
        {30, "dateYear", {I(200), I(405), I(1)}, I(101), {I(200)}, 450, {}},
        {31, "formatData", {R(2.5), I(2), S("NA")}, S("2.50"), {R(NA), I(2), S("NA")}, 0, S("NA")},
        {32, "formatDate", {I(april9), I(1)}, S("Apr 9 2004"), {S("x"), I(1)}, 13, {}},
        {33, "formatFrequency", {I(200)}, S("Quarterly"), {}, 450, {}},
        {34,
         "formatPeriod",
         {I(200), I(405), I(1), I(0)},
         S("2001Q2"),
         {I(200), I(0), I(1), I(0)},
         0,
         S("")},
        {35, "index", {S("GDP"), I(2)}, I(-1), {S("NOSUCH"), I(2)}, 0, I(0)},
        {36, "indexBank", {}, S("GOOD"), {extra}, 450, {}},
        {37, "indexCaption", {}, S("Gross domestic product\r\nat market prices"), {extra}, 450, {}},
        {38, "indexName", {}, S("GDP"), {extra}, 450, {}},
        {39, "indexType", {}, I(2), {extra}, 450, {}},
        {40, "indexUpdated", {}, I(april9), {extra}, 450, {}},
        {41, "indexVersion", {}, S("Q"), {extra}, 450, {}},
        {42, "list", {S("COLOURS")}, S("RED,WHITE,\"Sky blue\""), {S("NOSUCH")}, 0, S("")},
        {43, "listCount", {S("A, (B,C), \"D,E\"")}, I(3), {S(" ")}, 0, I(0)},
        {44, "listFrequency", {S("GDP.Q + COMP:POP.Q")}, I(200), {S("GDP.Q + CPI.M")}, 0, I(0)},
        {45, "listItem", {S("A, (B,C) ,D"), I(1)}, S("(B,C)"), {S("A, (B,C) ,D"), I(3)}, 0, S("")},
        {46, "listSeries", {S("GDP.Q / POP, 2")}, S("GDP.Q,POP"), {S("Abs(")}, 0, S("")},
        {52, "remoteBank", {I(0)}, S(""), {S("x")}, 13, {}},
        {53, "remoteClose", {S("*")}, I(-1), {S("B")}, 0, I(0)},
        {54, "remoteCount", {}, I(0), {extra}, 450, {}},
        {55, "remoteLink", {S("user"), S("password"), S("")}, I(0), {S("user")}, 450, {}},
        {56, "remoteOpen", {S("B"), I(1)}, I(0), {S("B"), S("x")}, 13, {}},
        {57, "remoteSearch", {I(0)}, I(0), {S("x")}, 13, {}},
        {58, "remoteUnlink", {}, I(-1), {extra}, 450, {}},
        {100, "remoteIndex", {S("B")}, I(-1), {}, 450, {}},
        {103, "remoteBanks", {I(10)}, S(""), {S("x")}, 13, {}},
        {104,
         "remoteSeries",
         {S("B"), S("Q"), S("*"), S(""), S(""), S(""), I(10)},
         S(""),
         {S("B"), S("Q"), S("*")},
         450,
         {}},
        {107, "remoteIndexSeries", {S("A,B")}, none, {}, 450, {}},
        {108, "getURL", {S("https://localhost/page?x=1")}, S(""), {}, 450, {}},
        {59, "series", {S("GDP")}, I(-1), {S("NOSUCH")}, 0, I(0)},
        {60, "seriesBank", {}, S("GOOD"), {extra}, 450, {}},
        {61,
         "seriesCaption",
         {},
         S("Gross domestic product\r\nat market prices"),
         {extra},
         450,
         {}},
        {62, "seriesFrequency", {}, I(200), {extra}, 450, {}},
        {63, "seriesName", {}, S("GDP"), {extra}, 450, {}},
        {64, "seriesPeriodEnd", {}, I(443), {extra}, 450, {}},
        {65, "seriesPeriodStart", {}, I(404), {extra}, 450, {}},
        {66, "seriesSource", {}, S("SERIES GDP"), {extra}, 450, {}},
        {67, "seriesUpdated", {}, I(april9), {extra}, 450, {}},
        {68, "seriesVersion", {}, S("Q"), {extra}, 450, {}},
        {73, "document", {S("GDP"), I(2)}, I(-1), {S("NOSUCH"), I(2)}, 0, I(0)},
        {74, "documentBank", {}, S("GOOD"), {extra}, 450, {}},
        {75, "documentCaption", {}, S(""), {extra}, 450, {}},
        {76, "documentCount", {}, I(2), {extra}, 450, {}},
        {77, "documentName", {}, S("GDP"), {extra}, 450, {}},
        {78, "documentType", {}, I(3), {extra}, 450, {}},
        {79, "documentUpdated", {}, I(april9), {extra}, 450, {}},
        {80, "documentVersion", {}, S("Q"), {extra}, 450, {}},
        {98, "documentItem", {I(1)}, S("Second line"), {I(2)}, 0, S("")},
        {81, "matrix", {S("M")}, I(-1), {S("EMPTYM")}, 0, I(0)},
        {82, "matrixBank", {}, S("GOOD"), {extra}, 450, {}},
        {83, "matrixCaption", {}, S("A matrix"), {extra}, 450, {}},
        {84, "matrixCols", {}, I(3), {extra}, 450, {}},
        {85, "matrixData", {I(1), I(0)}, R(-4.25), {I(0), I(3)}, 0, R(NA)},
        {86, "matrixName", {}, S("M"), {extra}, 450, {}},
        {87, "matrixRows", {}, I(2), {extra}, 450, {}},
        {88, "matrixUpdated", {}, I(april9), {extra}, 450, {}},
        {89, "matrixVersion", {}, S("NULL"), {extra}, 450, {}},
        {90, "structure", {S("SERIES")}, I(-1), {S("NOSUCH")}, 0, I(0)},
        {91, "structureBank", {}, S("GOOD"), {extra}, 450, {}},
        {92, "structureCaption", {}, S("Fields"), {extra}, 450, {}},
        {93, "structureCount", {}, I(8), {extra}, 450, {}},
        {94, "structureItem", {I(1)}, S("Unit of measure"), {I(8)}, 0, S("")},
        {95, "structureName", {}, S("SERIES"), {extra}, 450, {}},
        {96, "structureUpdated", {}, I(april9), {extra}, 450, {}},
        {97, "structureVersion", {}, S("NULL"), {extra}, 450, {}},
        {101,
         "scan",
         {S("GOOD"), S("Q"), S("G*"), S(""), S(""), S(""), I(2), I(10)},
         S("GDP"),
         {S("NONE"), S("Q"), S("G*"), S(""), S(""), S(""), I(2), I(10)},
         0,
         S("")},
        {102, "scanVersions", {S("GOOD"), I(10)}, S("A,NULL,Q,V2"), {S("GOOD"), I(0)}, 0, S("")},
        {2, "bankClose", {S("*")}, I(-1), {S("NONE")}, 0, I(0)},
    };

    // A set drops duplicates and keeps its order, so its size, first and last element are enough
    // for the check after the loop.
    std::set<DispId> covered;
    for (const Row& row : rows) {
        covered.insert(row.id);
        DispId id = 0;
        // An unknown name stops the test here, since comparing its identifier would say nothing.
        ASSERT_TRUE(object_->IdOfName(row.name, id)) << row.name;
        EXPECT_EQ(id, row.id) << row.name;

        // Rows are const, so Invoke gets a vector of its own. The normal call below takes a fresh
        // copy too, and whatever a call does to its vector cannot reach the row.
        std::vector<Variant> bad = row.bad;
        const CallResult failed = object_->Invoke(row.id, Method, bad);
        if (row.bad_number != 0) {
            EXPECT_FALSE(failed.ok()) << row.name;
            EXPECT_EQ(failed.number(), row.bad_number) << row.name;
        } else {
            // Here failure is an ordinary answer: the call itself must succeed and return 0, -1,
            // an empty text or the marker, as bad_want says.
            EXPECT_TRUE(failed.ok()) << row.name << ": " << failed.description;
            EXPECT_TRUE(Same(failed.value, row.bad_want))
                << row.name << " failure case gave " << Show(failed.value);
        }

        std::vector<Variant> args = row.args;
        const CallResult by_id = object_->Invoke(row.id, Method, args);
        // An ASSERT, because later rows build on the state this call sets up; carrying on would
        // only bury the first cause under failures that follow from it. A wrong value alone is
        // reported and the table goes on.
        ASSERT_TRUE(by_id.ok()) << row.name << ": " << by_id.description;
        EXPECT_TRUE(Same(by_id.value, row.want))
            << row.name << " gave " << Show(by_id.value) << ", not " << Show(row.want);
        // The normal case has now run twice, so it must give the same answer on repetition.
        // Opening "good" a second time must not add a second entry, or the bankCount row would
        // find 3 and not 2; closing "*" must still answer -1 when nothing is left open.
        const CallResult by_name = object_->Call(row.name, row.args);
        ASSERT_TRUE(by_name.ok()) << row.name;
        EXPECT_TRUE(Same(by_name.value, row.want))
            << row.name << " by name gave " << Show(by_name.value);
    }
    // The interface is whole: identifiers 1 .. 110, and nothing answers beyond them.
    EXPECT_EQ(covered.size(), 110u);
    // Together with the size this leaves no gap: 110 different integers with smallest 1 and
    // largest 110 must be the whole range.
    EXPECT_EQ(*covered.begin(), 1);
    EXPECT_EQ(*covered.rbegin(), 110);
    std::vector<Variant> none_args;
    // The first identifier past the range and an unknown name must raise the same error, 438.
    EXPECT_EQ(object_->Invoke(111, Method, none_args).number(), 438);
    EXPECT_EQ(object_->Call("NoSuchMember").number(), 438);
}

}  // namespace

namespace {

// Sequences the table cannot express, where one call's failure or order shows in the next. The
// steps share the fixture's object and run from its state at creation, with no bank open and the
// annual frequency set.
TEST_F(QuorinLite, EdgeCasesOfTheMembers) {
    // Calls by name and hands back the bare value. It reports an error with EXPECT, since ASSERT
    // works only in a function that returns void; after an error the caller compares whatever
    // value came back.
    auto call = [this](const char* name, std::vector<Variant> args) {
        CallResult r = object_->Call(name, std::move(args));
        EXPECT_TRUE(r.ok()) << name;
        return r.value;
    };
    const Variant folder = Variant::Str(dir_);
    // A scan opens a bank named by its prefix along the search path for itself alone.
    {
        // APATH is set only while the object is created and removed before the calls below, so
        // they pass only if the object took its search path at creation.
        setenv("APATH", dir_.c_str(), 1);
        CallResult fresh = CreateObject("ZoltLite.QuorinLite");
        unsetenv("APATH");
        ASSERT_TRUE(fresh.ok());
        const DispatchPtr lite = fresh.value.object();
        EXPECT_EQ(lite->Call("scanVersions", {S("good"), I(10)}).value.text(), "A,NULL,Q,V2");
        EXPECT_EQ(lite->Call("scan",
                             {S("COMPUTE"), S("NULL"), S("D1*"), S(""), S(""), S(""), I(12), I(10)})
                      .value.text(),
                  "D1,D10,D11");
        // The two scans found their banks on the path, yet none of them may stay in the list of
        // open banks.
        EXPECT_EQ(lite->Call("bankCount", {}).value.int_value(), 0);
        // A bank that cannot be found gives an empty text and not an automation error.
        EXPECT_EQ(lite->Call("scanVersions", {S("NOSUCH"), I(10)}).value.text(), "");
    }
    EXPECT_EQ(call("bankClose", {S("*")}).int_value(), -1);  // nothing open
    EXPECT_EQ(call("bankCaption", {I(0)}).text(), "");
    // A new object looks for a bare name in the annual version.
    ASSERT_EQ(call("bankOpen", {S("GOOD"), S(""), I(1), folder}).int_value(), -1);
    EXPECT_EQ(call("series", {S("GDP")}).int_value(), 0);
    // A version written in the name overrides the one the object would add, so the same series is
    // found here although the bare name was not.
    EXPECT_EQ(call("series", {S("GOOD:GDP.Q")}).int_value(), -1);
    EXPECT_EQ(call("seriesVersion", {}).text(), "Q");
    EXPECT_EQ(call("series", {S("GDP")}).int_value(), 0);  // a failed lookup clears the entry
    EXPECT_EQ(call("seriesName", {}).text(), "");
    // Reopening by prefix moves the bank to the front and changes its search flag.
    ASSERT_EQ(call("bankOpen", {S("COMPUTE"), S("COMP"), I(1), folder}).int_value(), -1);
    // The bank opened last stands at position 0, in front of GOOD.
    EXPECT_EQ(call("bankPrefix", {I(0)}).text(), "COMP");
    // With an empty file name the prefix picks a bank that is already open, and "good" matches
    // GOOD. The 0 turns its search flag off, which the second check below reads back.
    EXPECT_EQ(call("bankOpen", {S(""), S("good"), I(0), S("")}).int_value(), -1);
    EXPECT_EQ(call("bankPrefix", {I(0)}).text(), "GOOD");
    EXPECT_EQ(call("bankSearch", {I(0)}).int_value(), 0);
    // Positions run from 0 to count - 1, so the count itself is the first one outside and gives an
    // empty caption.
    EXPECT_EQ(call("bankCaption", {call("bankCount", {})}).text(), "");
    // The period range changes only as a whole.
    EXPECT_EQ(call("setPeriod", {S("90"), S("90")}).int_value(), -1);
    // 1995 to 1991 runs backwards and is refused. The start must then still be 90; a 95 would mean
    // that the first half had been stored before the second was checked.
    EXPECT_EQ(call("setPeriod", {S("95"), S("91")}).int_value(), 0);
    EXPECT_EQ(call("queryPeriodStart", {}).int_value(), 90);
    EXPECT_EQ(call("setFrequency", {S("Nonsense")}).int_value(), 0);
    // 100 is the annual code a new object starts with, so the refused name changed nothing.
    EXPECT_EQ(call("queryFrequency", {}).int_value(), 100);
    // Formatting and the calendar.
    EXPECT_EQ(call("formatData", {R(2.5), I(0), S("-")}).text(), "3");
    EXPECT_EQ(call("formatData", {R(-2.5), I(-1), S("-")}).text(), "-3");
    // A NaN is shown as the missing text, just like the marker 1.0e15 in the table.
    EXPECT_EQ(call("formatData", {R(NAN), I(2), S("n/a")}).text(), "n/a");
    // 412 = 103 * 4 + 0 is the first quarter of 2003, and the year is counted from 1900.
    EXPECT_EQ(call("dateYear", {I(200), I(412), I(1)}).int_value(), 103);
    EXPECT_EQ(call("index", {S("GOOD:COLOURS"), I(12)}).int_value(), -1);
    // An object stored without a version answers with the word NULL, not with an empty text.
    EXPECT_EQ(call("indexVersion", {}).text(), "NULL");
    // A compute that fails leaves its code and text, and nothing of the last results.
    ASSERT_EQ(call("setPeriod", {S("2001"), S("2002")}).int_value(), -1);
    EXPECT_EQ(call("compute", {S("COMP:GDP.Q")}).int_value(), 0);  // no annual GDP
    EXPECT_EQ(call("computeErrorCode", {}).int_value(), 6);
    EXPECT_EQ(call("computeErrorText", {}).text(), "Cannot find COMP:GDP.Q");
    EXPECT_EQ(call("compute", {S("#NONESUCH, 1/0, 7")}).int_value(), 0);
    // A "#" item that names no list stays, and is looked up as a series.
    EXPECT_EQ(call("computeErrorText", {}).text(), "Cannot find #NONESUCH.A");
    // Item 2 would have been the constant 7. Because the first item failed the whole compute, even
    // this good item has no data.
    EXPECT_EQ(call("computeData", {I(2), I(0)}).real_value(), 1.0e15);
    // Dividing by zero is no failure of the compute: it succeeds and the item holds the missing
    // marker, while the constant beside it has its 7 in the second period too.
    EXPECT_EQ(call("compute", {S("1/0, 7")}).int_value(), -1);
    EXPECT_EQ(call("computeData", {I(0), I(0)}).real_value(), 1.0e15);
    EXPECT_EQ(call("computeData", {I(1), I(1)}).real_value(), 7);
    // Listing the series of other expressions leaves the results in place.
    EXPECT_EQ(call("listSeries", {S("A + B")}).text(), "A,B");
    EXPECT_EQ(call("listFrequency", {S("GOOD:GDP.Q")}).int_value(), 200);
    // The results still hold the two items 1/0 and 7; had listSeries replaced them, the count or
    // the value read next would have changed.
    EXPECT_EQ(call("computeSeriesCount", {}).int_value(), 2);
    EXPECT_EQ(call("computeData", {I(1), I(1)}).real_value(), 7);
}

}  // namespace
