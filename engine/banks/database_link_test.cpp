// The database link against a recording fake driver: the lines a driver's messages make,
// the rc lines, the answers to 116, a read-only source, the limit of a listing, the cases
// where a connection must be reset or closed, the buffers handed to the readers, the names
// of a search and the periods that cross.
#include "banks/database_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "banks/bank_units_test_util.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/object_lists.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

// What the fake driver answers and what it was asked.
struct fake_state {
    std::int32_t connect_result = 0;
    std::string connect_message;
    std::int32_t writeable_result = 0;
    // What FakeWriteable stores for the caller: 0 lets the bank open for writing, 2 makes it open
    // protected.
    std::int32_t writeable_value = 0;
    std::int32_t put_result = 0;
    std::int32_t series_rows = 0;    // rows a series search gives
    std::int32_t object_rows = 0;    // rows an object search gives
    std::int32_t elements = 0;       // NElements of the object rows
    std::string list_text;           // what the list reader writes
    std::vector<std::string> calls;  // routine names, in order
    std::int32_t list_buffer = 0;    // the size the list reader was given
    std::int32_t fields_asked = 0;   // the count the structure reader was given
    // Rows the current search still has to give: set by FakeFind, counted down by the row readers
    // and zeroed by a reset.
    std::int32_t rows_left = 0;
    std::int32_t disconnects = 0;
    std::int32_t resets = 0;
    std::int32_t find_result = 0;
    std::string series_name;              // the name of every series row (else S000, S001 ...)
    const CvnSearchNode* tree = nullptr;  // what the last search was given
    bool fetched = false;
    bool counted = false;
    bool transactions = false;  // the driver has the transaction steps
    bool in_transaction = false;
    bool doomed = false;  // a call failed inside the transaction
    std::int32_t begin_result = 0;
};
// The fake routines are plain functions without a context argument, so what they answer and record
// has to live in one shared object. SetUp replaces it before each fixture test; a test that
// changes an answer halfway does so by assigning a field.
fake_state Fake;

// The text goes through "%s", so a percent sign in it is not taken as a format, and a text longer
// than the buffer is cut with its NUL kept.
void Say(char* buffer, std::int32_t size, const std::string& text) {
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", text.c_str());
}

std::int32_t FakeConnect(std::int32_t* connection, const char*, const char*, char* err,
                         std::int32_t size) {
    Fake.calls.emplace_back("connect");
    Say(err, size, Fake.connect_message);
    // The handle is stored only on success, so a refused login leaves the caller's value as it
    // was.
    if (Fake.connect_result == 0) *connection = 7;
    return Fake.connect_result;
}
std::int32_t FakeDisconnect(std::int32_t, char*, std::int32_t) {
    Fake.calls.emplace_back("disconnect");
    ++Fake.disconnects;
    return 0;
}
std::int32_t FakeDescribe(std::int32_t, char* text, std::int32_t size, char*, std::int32_t) {
    Say(text, size, "Fake:server\\user\\*\\db");
    return 0;
}
std::int32_t FakeReset(std::int32_t, char*, std::int32_t) {
    Fake.calls.emplace_back("reset");
    ++Fake.resets;
    // The rest of the result set is dropped, so a reader called after a reset gets
    // CVN_NO_MORE_HEADERS.
    Fake.rows_left = 0;
    return 0;
}
std::int32_t FakeWriteable(std::int32_t, std::int32_t* value, char* err, std::int32_t size) {
    *value = Fake.writeable_value;
    if (Fake.writeable_result != 0) Say(err, size, "cannot tell\n");
    return Fake.writeable_result;
}
// Stands for both the series and the object search. It records the type and the object name, as in
// "find 1 S020", and which of the optional arguments were used, then prepares rows_left for the
// next_series or next_object calls that follow. The name is not matched against anything: the
// number of rows depends on the type alone, so a test sets series_rows to say whether a name is
// found.
std::int32_t FakeFind(std::int32_t, std::int32_t type, const CvnNames* names, const CvnNames*,
                      const char*, std::int32_t, const CvnSearchNode* tree, const CvnTimestamp*,
                      std::int32_t* total, std::int32_t fetch, std::int32_t limit, char* err,
                      std::int32_t size) {
    Fake.calls.push_back("find " + std::to_string(type) + " " + names->objectName);
    Fake.tree = tree;
    Fake.fetched = fetch != 0;
    Fake.counted = total != nullptr;
    if (Fake.find_result != 0) {
        Say(err, size, "search refused\n");
        return Fake.find_result;
    }
    const std::int32_t rows = type == CVN_SERIES ? Fake.series_rows : Fake.object_rows;
    if (total != nullptr) *total = rows;
    // Without fetch no rows wait, since the caller wanted the count alone. With it a positive
    // limit caps them: 150 rows under a limit of 100 leave 100, and a limit of 0 leaves 150.
    Fake.rows_left = fetch != 0 ? (limit > 0 ? std::min(rows, limit) : rows) : 0;
    return 0;
}
std::int32_t FakeNextSeries(std::int32_t, CvnNames* names, CvnSeriesText*, CvnSeriesInfo* info,
                            char*, std::int32_t) {
    if (Fake.rows_left <= 0) return CVN_NO_MORE_HEADERS;
    // The number is taken before the count goes down: a search that left its 3 rows reads 3, 2, 1
    // and so gives rows 0, 1, 2, named S000, S001, S002 when no fixed name is set.
    const std::int32_t row = Fake.series_rows - Fake.rows_left--;
    if (Fake.series_name.empty())
        std::snprintf(names->objectName, CVN_NAME_SIZE, "S%03d", row);
    else
        std::snprintf(names->objectName, CVN_NAME_SIZE, "%s", Fake.series_name.c_str());
    std::snprintf(names->versionName, CVN_NAME_SIZE, "A");
    *info->ReleaseNumber = 3;
    *info->FrequencyCode = 100;
    *info->SeriesNumber = row + 1;
    return 0;
}
std::int32_t FakeNextObject(std::int32_t, std::int32_t, CvnObjectHeader* header, char*,
                            std::int32_t) {
    if (Fake.rows_left <= 0) return CVN_NO_MORE_HEADERS;
    const std::int32_t row = Fake.object_rows - Fake.rows_left--;
    std::snprintf(header->objectName, CVN_NAME_SIZE, "O%03d", row);
    std::snprintf(header->versionName, CVN_NAME_SIZE, "A");
    *header->ReleaseNumber = 3;
    *header->ObjectNumber = row + 1;
    *header->NElements = Fake.elements;
    return 0;
}
// Shared by the four writers, so a test sees "put" whatever the type written. A refusal inside an
// open transaction also dooms it, which FakeCommit later answers with a rollback; outside a
// transaction the refusal concerns that write alone.
std::int32_t FakePut(char* err, std::int32_t size) {
    Fake.calls.emplace_back("put");
    if (Fake.put_result != 0) Say(err, size, "refused\n");
    if (Fake.put_result != 0 && Fake.in_transaction) Fake.doomed = true;
    return Fake.put_result;
}
std::int32_t FakePutStructure(std::int32_t, const CvnObjectHeader*, const CvnStructureField*,
                              char* err, std::int32_t size) {
    return FakePut(err, size);
}
std::int32_t FakePutDocument(std::int32_t, const CvnObjectHeader*, const char* const*, char* err,
                             std::int32_t size) {
    return FakePut(err, size);
}
std::int32_t FakePutList(std::int32_t, const CvnObjectHeader*, const char*, char* err,
                         std::int32_t size) {
    return FakePut(err, size);
}
std::int32_t FakePutMatrix(std::int32_t, const CvnObjectHeader*, const double*, char* err,
                           std::int32_t size) {
    return FakePut(err, size);
}
std::int32_t FakeReadList(std::int32_t, std::int32_t, char* text, std::int32_t size, char* err,
                          std::int32_t err_size) {
    Fake.list_buffer = size;
    // The text needs one byte more than its length for the NUL: "A,B" is refused with a size of 3
    // and accepted with 4.
    if (static_cast<std::int32_t>(Fake.list_text.size()) >= size) {
        Say(err, err_size, "List buffer too small\n");
        return -1;
    }
    std::memcpy(text, Fake.list_text.c_str(), Fake.list_text.size() + 1);
    return 0;
}
std::int32_t FakeReadStructure(std::int32_t, std::int32_t, std::int32_t fields,
                               CvnStructureField* records, char* err, std::int32_t size) {
    Fake.fields_asked = fields;
    // Refused before a record is touched, because the loop below writes one record per element and
    // would run past an array of fewer fields.
    if (Fake.elements > fields) {
        Say(err, size, "Field Number 33 out of range\n");
        return -1;
    }
    for (std::int32_t i = 0; i < Fake.elements; ++i) {
        std::snprintf(records[i].name, CVN_NAME_SIZE, "F%d", i + 1);
        *records[i].length = 5;
        *records[i].format = 'A';
    }
    return 0;
}
// The call is recorded before the answer, so a driver without transactions still shows one
// "begin". The transaction counts as open only when the steps exist and begin_result is 0.
std::int32_t FakeBegin(std::int32_t, char*, std::int32_t) {
    Fake.calls.emplace_back("begin");
    if (!Fake.transactions) return CVN_NOT_SUPPORTED;
    Fake.in_transaction = Fake.begin_result == 0;
    return Fake.begin_result;
}
// A doomed transaction is rolled back by its commit, which fails.
std::int32_t FakeCommit(std::int32_t, char* err, std::int32_t size) {
    Fake.calls.emplace_back(Fake.doomed ? "rollback" : "commit");
    // Copied because the flag is cleared before the answer is chosen; the next transaction must
    // start undoomed.
    const bool doomed = Fake.doomed;
    Fake.in_transaction = false;
    Fake.doomed = false;
    if (!doomed) return 0;
    Say(err, size, "A statement of the transaction failed\nRolling back transaction(s)...\n");
    return -1;
}
std::int32_t FakeSqlExec(std::int32_t, const char*, char* err, std::int32_t size) {
    Say(err, size, "no SQL here\n");
    return 999;
}

// Wires the fakes into the table that SetUp hands to the link by address. A test that reaches a
// routine not assigned here needs a fake for it first.
const cvn_routines FakeRoutines = [] {
    cvn_routines r;
    r.connect = FakeConnect;
    r.disconnect = FakeDisconnect;
    r.describe = FakeDescribe;
    r.reset = FakeReset;
    r.writeable = FakeWriteable;
    r.find = FakeFind;
    r.next_series = FakeNextSeries;
    r.next_object = FakeNextObject;
    r.put_structure = FakePutStructure;
    r.put_document = FakePutDocument;
    r.put_list = FakePutList;
    r.put_matrix = FakePutMatrix;
    r.read_list = FakeReadList;
    r.read_structure = FakeReadStructure;
    r.sql_exec = FakeSqlExec;
    r.begin_transaction = FakeBegin;
    r.commit_transaction = FakeCommit;
    return r;
}();

// Runs each test with one fake driver and a fresh bank table. A test sets the answers in Fake,
// opens the bank with OpenFake, calls the link, and then compares Fake.calls, the captured screen
// and CommandStatus.
class DatabaseLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartBaseUnits();
        InitDates();
        fixture::StartBankUnits();
        fixture::SilenceMessageTexts();
        InitDatabaseLink();
        // Cleared and installed before a test can open a bank, so no call reaches a real driver
        // and no recorded call is left from the test before.
        Fake = fake_state{};
        SetDatabaseRoutinesForTest(&FakeRoutines);
        // Several tests end with the status at 0, and a command in that state would do nothing in
        // the next one.
        CommandStatus = 1;
    }
    void TearDown() override {
        // Closed while the fake routines are still installed, because closing disconnects the
        // banks that are open, through those routines.
        CloseDatabaseLink();
        SetDatabaseRoutinesForTest(nullptr);
        SetMessageTextSourceForTest(nullptr);
        fixture::StopBankUnits();
    }

    // Opens the fake source as bank DB; the slot, 0 when it failed.
    int OpenFake(bool protect = false) {
        database_open_options options;
        options.PROTECT = protect;
        options.login = "server\\user\\secret\\db";
        filename file;
        file.name = "SOURCE";
        OpenExternalBanks({{file, MakeName16("DB")}}, options);
        // The slot is found by name rather than taken from the open: a refused source leaves no
        // bank called DB, and the lookup then gives 0.
        return FindBankSlot(MakeName16("DB"));
    }

    // A target of type in the bank of slot.
    target_node Target(std::uint8_t type, int slot, std::int32_t record = 0) {
        target_node node;
        node.key = MakeTargetKey(MakeName16("OBJ"), type);
        node.type = type;
        node.bank_slot = static_cast<std::uint8_t>(slot);
        node.record = record;
        // The reading tests pass the index a header lookup gave, which marks the target found; the
        // writing tests leave the record at 0, a target not found yet.
        node.found = record != 0 ? 1 : 0;
        return node;
    }

    // Keeps what is shown from the start of the test, the opening included. Tests that compare the
    // text from its beginning therefore clear it after OpenFake.
    fixture::ScreenCapture screen_;
};

// The result decides only the mark of the first line: " ** " for a failure, four spaces for 0.
// Lines after the first are indented in both cases.
TEST(DatabaseMessages, LinesFollowTheDriversText) {
    struct line_case {
        std::int32_t result;
        const char* text;
        std::vector<std::string> lines;
    };
    // Control bytes and bytes outside ASCII end a line just as a newline does, so
    // "bell\x07inside\x1b[31m" makes three lines and the escape byte never reaches the screen. An
    // empty line between two texts is kept, while blank text at the end makes no line. In "caf\xe9
    // menu" the space after the cut stays, hence the five spaces before "menu".
    const line_case cases[] = {
        {0, "Connected to it\n", {"    Connected to it"}},
        {101, "bad login\n", {" ** bad login"}},
        {5, "first\nsecond\n", {" ** first", "    second"}},
        {0, "", {}},
        {0, "  \n\n", {}},
        {0, "a\n\nb", {"    a", "    ", "    b"}},
        {1, "bell\x07inside\x1b[31m", {" ** bell", "    inside", "    [31m"}},
        {0, "caf\xe9 menu", {"    caf", "     menu"}},
        {0, "tab\tend\t", {"    tab", "    end"}},
    };
    for (const line_case& c : cases)
        EXPECT_EQ(DatabaseMessageLines(c.result, c.text), c.lines) << c.text;
}

TEST(DatabaseMessages, TextEndsAtItsNulOrItsBuffer) {
    // Four characters and no NUL: the length has to stop at the given size, where strlen would
    // read on.
    const char text[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(TextLengthToNul(text, 4), 4u);
    EXPECT_EQ(TextLengthToNul("ab\0cd", 6), 2u);
    EXPECT_EQ(TextLengthToNul(nullptr, 3), 0u);
}

TEST(DatabaseNames, PatternsBecomeTheTextsOfASearch) {
    // Builds a key as the banks hold it: the name from the left, blanks up to the last byte, and
    // the type in that last byte.
    auto key = [](const char* name, std::uint8_t type) {
        BankKey k{};
        k.fill(' ');
        std::memcpy(k.data(), name, std::strlen(name));
        k[BankKeySize - 1] = type;
        return k;
    };
    struct name_case {
        const char* name;
        std::uint8_t mode;
        const char* text;
    };
    // Low keys and masks as the pattern splitter makes them: wildcard positions 0.
    const name_case cases[] = {
        {"GDP", 0, "GDP"}, {"G?P", 1, "G?P"}, {"GD*", 1, "GD?????????????"},
        {"G*P", 2, "G*P"}, {"*X*", 2, "*X*"},
    };
    for (const name_case& c : cases) {
        BankKey pattern = key(c.name, TypeSeries);
        BankKey low = pattern;
        BankKey mask = pattern;
        bool trailing = false;
        // The last byte is left out because it holds the type. For "G?P" in mode 1 the low key
        // becomes G, 0, P and the mask 255, 0, 255, with the blanks after them compared as well.
        // In mode 2 the mask is not made of 0 and 255 but stays the pattern itself, which is where
        // the search finds its stars.
        for (int i = 0; i < BankKeySize - 1; ++i) {
            const auto at = static_cast<std::size_t>(i);
            // In mode 1 a star opens the rest of the name, so "GD*" has zeros from its third
            // position on and comes back as GD followed by question marks. In mode 2 a star stands
            // for its own position only, and the X of "*X*" is still compared.
            if (pattern[at] == '*' && c.mode == 1) trailing = true;
            if (trailing || pattern[at] == '?' || pattern[at] == '*') {
                low[at] = 0;
                if (c.mode != 2) mask[at] = 0;
            } else if (c.mode != 2) {
                mask[at] = 255;
            }
        }
        const BankKey version = key("A", TypeVersion);
        BankKey version_mask = version;
        version_mask.fill(255);
        const database_search_names names = MapExternalObjectNames(
            pattern, low, mask, version, version, version_mask, pattern, c.mode, 0);
        EXPECT_EQ(names.name, c.text) << c.name;
        EXPECT_EQ(names.version, "A");
        EXPECT_FALSE(names.range);
        EXPECT_EQ(names.type, TypeSeries);
    }
    // Mode 3 is a range: the first key gives its start and the last argument but one its end, here
    // B to D. The type byte '?' asks for any type.
    const BankKey first = key("B", '?');
    const database_search_names range = MapExternalObjectNames(
        first, first, first, key("A", 0), key("A", 0), key("A", 0), key("D", '?'), 3, 0);
    EXPECT_TRUE(range.range);
    EXPECT_EQ(range.name, "B");
    EXPECT_EQ(range.range_end, "D");
    EXPECT_EQ(range.type, TypeAny);
}

TEST(DatabasePeriods, EveryPeriodGoesAsADayOfItsOwnAndComesBack) {
    InitDates();
    // Parts of a year that do and do not divide 360, the calendar frequencies and weeks.
    const std::int32_t codes[] = {1,  2,  4,  5,  7,   11,  12,  13,  24,  36,
                                  52, 53, 73, 99, 100, 200, 300, 600, 700, 800};
    for (std::int32_t code : codes) {
        std::int32_t start = 0;
        // The walk begins at the period holding 1 January 1950 in the frequency at hand, since
        // period numbers differ from one frequency to another.
        DateToPeriodAt(MakeDate(1950, 1, 1), true, code, start);
        // Takes 601 periods in a row there and back. Two periods sent as the same timestamp could
        // not both come back as themselves, so the comparison also proves that no two of them
        // share one.
        for (std::int32_t period = start; period <= start + 600; ++period) {
            const CvnTimestamp time = PeriodToTimestamp(period, code);
            EXPECT_EQ(TimestampToPeriod(time, code), period) << "code " << code;
            EXPECT_EQ(time.hour, 12);
            EXPECT_GE(time.year, 1900);
        }
    }
    // Packed as years since 1980 times 512, month times 32, and day: 29 February 2024 is 44 * 512
    // + 64 + 29 = 22621. A year before 1980 has no place in this form and gives 0.
    EXPECT_EQ(TimestampToPackedDate(CvnTimestamp{2024, 2, 29, 0, 0, 0}),
              (2024 - 1980) * 512 + 2 * 32 + 29);
    EXPECT_EQ(TimestampToPackedDate(CvnTimestamp{1970, 1, 1, 0, 0, 0}), 0);
}

TEST_F(DatabaseLinkTest, ABadLoginShowsTheDriversLinesAndTakesNoSlot) {
    Fake.connect_result = 101;
    Fake.connect_message = "login error: expecting sid\\uid\\pw\\db\n";
    const int before = BankTable.count;
    EXPECT_EQ(OpenFake(), 0);
    const std::string shown = screen_.str();
    // The search at position 0 makes this a test of the beginning: the driver's own line comes
    // first, then the routine with its rc, then the message by key. What follows the key is left
    // open apart from the source's name, checked below.
    EXPECT_EQ(shown.rfind(" ** login error: expecting sid\\uid\\pw\\db\n"
                          " ** CvnConnect rc = 101\n"
                          " ** LINKFAIL",
                          0),
              0u)
        << shown;
    EXPECT_NE(shown.find("SOURCE"), std::string::npos);
    EXPECT_EQ(BankTable.count, before);
    EXPECT_EQ(CommandStatus, 0);
}

// The connection is already open when the driver is asked whether it may be written. A failure at
// that point has to disconnect again, or the handle would stay open with no bank to close it.
TEST_F(DatabaseLinkTest, AFailedWriteableQuestionClosesTheConnection) {
    Fake.writeable_result = 104;
    EXPECT_EQ(OpenFake(), 0);
    EXPECT_EQ(Fake.disconnects, 1);
    EXPECT_NE(screen_.str().find(" ** CvnGetWriteable rc = 104\n"), std::string::npos);
    EXPECT_EQ(BankTable.count, 0);
}

// The source is opened without asking for protection, so the protected bank comes from the
// driver's answer alone.
TEST_F(DatabaseLinkTest, AReadOnlySourceOpensProtectedAndRefusesWrites) {
    Fake.writeable_value = 2;
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    EXPECT_TRUE(BankAt(slot)->is_protected);
    EXPECT_EQ(BankAt(slot)->login, "server\\user\\secret\\db");
    screen_.clear();
    target_node list = Target(TypeList, slot);
    WriteExternalList(list, "", "A,B");
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_NE(screen_.str().find("BADWRITE"), std::string::npos);
    // The refusal comes before the driver is called; a write that reached it would have left a
    // "put".
    EXPECT_EQ(std::count(Fake.calls.begin(), Fake.calls.end(), "put"), 0);
    // The description never shows the password.
    EXPECT_EQ(DatabaseConnectionText(slot), "Fake:server\\user\\*\\db");
}

// A result of 116 is told in the program's own words: one key for each type written, with the
// bank's name and without the driver's text or the rc line. The four writers are run in turn, and
// each must also end the command.
TEST_F(DatabaseLinkTest, Result116IsTheKeyOfTheTypeWithTheBanksName) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    Fake.put_result = 116;
    struct put_case {
        std::uint8_t type;
        const char* key;
    };
    const put_case cases[] = {{TypeList, "EXTLIST"},
                              {TypeMatrix, "EXTWTMAT"},
                              {TypeStructure, "EXTSTRUC"},
                              {TypeSeries + 1, "EXTWRDOC"}};
    for (const put_case& c : cases) {
        // The case before has set the status to 0 and filled the screen; without both resets this
        // one would not start as a running command.
        CommandStatus = 1;
        screen_.clear();
        target_node target = Target(c.type, slot);
        const std::vector<std::string> lines = {"one"};
        const std::vector<database_field> fields(1);
        const double cells[4] = {1, 2, 3, 4};
        switch (c.type) {
            case TypeList:
                WriteExternalList(target, "", "A");
                break;
            case TypeMatrix:
                WriteExternalMatrix(target, "", 2, 2, cells);
                break;
            case TypeStructure:
                WriteExternalStructure(target, fields);
                break;
            // Takes TypeSeries + 1, the document type of the last case.
            default:
                WriteExternalDocument(target, lines);
                break;
        }
        EXPECT_EQ(CommandStatus, 0) << c.key;
        const std::string shown = screen_.str();
        EXPECT_EQ(shown.rfind(std::string(" ** ") + c.key, 0), 0u) << shown;
        EXPECT_NE(shown.find("DB"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("rc ="), std::string::npos) << shown;
    }
    // Any other failure shows the driver's lines and the rc line.
    Fake.put_result = 106;
    CommandStatus = 1;
    screen_.clear();
    target_node list = Target(TypeList, slot);
    WriteExternalList(list, "", "A");
    // Compared as a whole: the driver's line carries the error mark, and the rc line names the
    // routine that was called.
    EXPECT_EQ(screen_.str(), " ** refused\n ** CvnPutList rc = 106\n");
}

TEST_F(DatabaseLinkTest, AListingStopsAtItsMaximumAndResetsTheSearch) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    Fake.series_rows = 150;
    std::int32_t count = 0;
    std::string text;
    // With 150 rows and a maximum of 100, the text holds S000 to S099 and then LIMIT_REACHED. The
    // count of 101 tells the caller that there was more. The rows not read are still waiting on
    // the connection, so one reset must clear them before the next search.
    FindDatabaseObject(slot, MakeName16("A"), TypeSeries, count, text, 100);
    EXPECT_EQ(count, 101);
    EXPECT_EQ(Fake.resets, 1);
    EXPECT_EQ(text.substr(0, 9), "S000,S001");
    EXPECT_EQ(text.substr(text.size() - 19), ",S099,LIMIT_REACHED");
    // Without a maximum every row is listed and nothing is reset.
    FindDatabaseObject(slot, MakeName16("A"), TypeSeries, count, text, 0);
    EXPECT_EQ(count, 150);
    // Still 1 from the listing above: a result set read to its end needs no reset.
    EXPECT_EQ(Fake.resets, 1);
    // A type a database bank does not store lists nothing and asks nothing.
    const std::size_t calls = Fake.calls.size();
    FindDatabaseObject(slot, MakeName16("A"), TypeModel, count, text, 0);
    EXPECT_EQ(count, 0);
    // No call was added, so the type is turned away before the driver is asked.
    EXPECT_EQ(Fake.calls.size(), calls);
}

TEST_F(DatabaseLinkTest, ASeriesFoundTwiceTakesTheFirstRowAndResetsTheRest) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    Fake.series_rows = 2;
    std::int32_t index = 0;
    // The name alone should give one row. When a second is there, the first is taken, the rest is
    // dropped by a reset, and the command goes on without an error.
    FindSeriesHeader(MakeName16("S000"), MakeName16("A"), slot, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(std::string(SeriesHeaderAt(index)->name), "S000");
    EXPECT_EQ(Fake.resets, 1);
    EXPECT_EQ(CommandStatus, 1);
    // One row: the result set ends by itself.
    Fake.series_rows = 1;
    FindSeriesHeader(MakeName16("S000"), MakeName16("A"), slot, index);
    // Indexes count from 1 and headers are added at the end: the same series looked up again gets
    // a second header, and the first index stays valid.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Fake.resets, 1);
    // None: not found, no header kept.
    Fake.series_rows = 0;
    FindSeriesHeader(MakeName16("S000"), MakeName16("A"), slot, index);
    EXPECT_EQ(index, 0);
    // The lookup that found nothing added no header, so the two from before remain.
    EXPECT_EQ(DatabaseLink.series_headers.size(), 2u);
}

// The same form as FakeNextSeries gives its rows, so the name for i is found whenever the version
// holds more than i series.
std::string SeriesName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%03d", i);
    return name;
}

// Counts the searches sent to the driver, by name or of a whole version, and passes over the
// resets and other calls between them.
std::size_t Searches(const std::vector<std::string>& calls) {
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [](const auto& c) { return c.rfind("find", 0) == 0; }));
}

// Checks the directory of a version's series: when a command has asked for enough names, the
// version is read once and later lookups are answered from memory. The directory must not outlive
// the command or hide a series written meanwhile.
TEST_F(DatabaseLinkTest, ACommandLookingUpManySeriesOfAVersionSearchesItOnce) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    // The version holds S000 to S019.
    Fake.series_rows = 20;
    BeginCommandBlocks();
    // Gives the name in the header that was found, or an empty text for index 0, so hits and
    // misses can be compared alike.
    auto look_up = [&](const std::string& name) {
        std::int32_t index = 0;
        FindSeriesHeader(MakeName16(name), MakeName16("A"), slot, index);
        return index != 0 ? std::string(SeriesHeaderAt(index)->name) : std::string();
    };
    // Fifteen lookups by name; the sixteenth searches the version and is answered from it.
    for (int i = 0; i < 15; ++i)
        look_up("X" + std::to_string(i));
    EXPECT_EQ(Searches(Fake.calls), 15u);
    Fake.calls.clear();
    EXPECT_EQ(look_up("S005"), "S005");
    EXPECT_EQ(look_up("S019"), "S019");
    EXPECT_EQ(look_up("S020"), "");
    EXPECT_EQ(look_up("S0?1"), "S000");  // not compared as written: asked by name
    // Three of the four lookups cost one search, "find 1 *". S020 is not among S000 to S019, and
    // the directory's word is enough to call it missing. The wildcard name goes to the driver; the
    // fake answers it with 20 rows, so the first is taken and the others are reset.
    EXPECT_EQ(Fake.calls, (std::vector<std::string>{"find 1 *", "find 1 S0?1", "reset"}));
    // Written by the command: asked for again, by name.
    dblink::NoteSeriesWritten(slot, MakeName16("S020"));
    Fake.calls.clear();
    look_up("S020");
    look_up("S019");
    // One search for two lookups: S020 is asked for because it was written, while S019 still comes
    // from the directory.
    EXPECT_EQ(Searches(Fake.calls), 1u);
    EXPECT_EQ(Fake.calls.front(), "find 1 S020");
    EXPECT_EQ(CommandStatus, 1);
    // The command's end forgets the directory: the next command asks by name.
    EndCommandBlocks();
    // Follows EndCommandBlocks, as at the end of a command, and drops the directory; the lookup of
    // S011 below would otherwise make no call.
    EndDatabaseCommand();
    BeginCommandBlocks();
    Fake.calls.clear();
    look_up("S011");
    EXPECT_EQ(Fake.calls.front(), "find 1 S011");
    EndCommandBlocks();
    EndDatabaseCommand();
}

// Reading a version costs its whole number of rows, so it pays only when the command asks for many
// names. The cases lie on both sides of the row limits.
TEST_F(DatabaseLinkTest, AVersionOfManyMoreSeriesIsLeftToTheLookupsByName) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    struct lookup_case {
        std::int32_t stored;  // series the version holds
        int lookups;
        std::size_t searches;
        bool inside_command;
    };
    // Searched at the 16th lookup for at most 1023 rows, at the 128th for 8191.
    const lookup_case cases[] = {
        {1023, 200, 16, true},
        {1024, 127, 128, true},
        {5000, 200, 129, true},
        {20, 40, 40, false},  // outside a command every lookup asks
    };
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.stored);
        Fake.series_rows = c.stored;
        if (c.inside_command) BeginCommandBlocks();
        Fake.calls.clear();
        for (int i = 0; i < c.lookups; ++i) {
            std::int32_t index = 0;
            FindSeriesHeader(MakeName16(SeriesName(i)), MakeName16("A"), slot, index);
        }
        // 1023 series: 15 lookups by name and one search of the version make 16, and the rest is
        // answered from memory. 1024 series: the search at the 16th lookup finds too many rows, so
        // the 127 lookups all go by name and make 128 with it. 5000 series: 127 by name, the
        // attempt at the 16th and the one at the 128th that succeeds make 129.
        EXPECT_EQ(Searches(Fake.calls), c.searches);
        EXPECT_EQ(CommandStatus, 1);
        if (c.inside_command) EndCommandBlocks();
        EndDatabaseCommand();
    }
}

TEST_F(DatabaseLinkTest, AFailedSearchOfAVersionEndsTheCommand) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    BeginCommandBlocks();
    for (int i = 0; i < 15; ++i) {
        std::int32_t index = 0;
        FindSeriesHeader(MakeName16(SeriesName(i)), MakeName16("A"), slot, index);
    }
    // Set after fifteen lookups by name, so the failure meets the sixteenth, which searches the
    // whole version.
    Fake.find_result = 7;
    screen_.clear();
    std::int32_t index = 0;
    FindSeriesHeader(MakeName16("S015"), MakeName16("A"), slot, index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(CommandStatus, 0);
    // The lines appear once: the failed search is not followed by a lookup by name that would fail
    // again.
    EXPECT_EQ(screen_.str(), " ** search refused\n ** CvnFindSeries rc = 7\n");
    EndCommandBlocks();
    EndDatabaseCommand();
}

TEST_F(DatabaseLinkTest, AListIsReadWithRoomForItsLastCharacter) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    Fake.object_rows = 1;
    Fake.elements = 3;
    Fake.list_text = "A,B";
    std::int32_t index = 0;
    std::uint8_t type = TypeList;
    // Reading goes in two steps: the lookup keeps the header, whose element count sizes the
    // buffer, and its index then serves as the target's record.
    FindObjectHeader(MakeName16("O000"), MakeName16("A"), slot, index, type);
    ASSERT_NE(index, 0);
    std::string list;
    ReadExternalList(Target(TypeList, slot, index), list);
    EXPECT_EQ(list, "A,B");
    // Three elements and one byte for the NUL. With 3 the fake would refuse the list as too long
    // for the buffer.
    EXPECT_EQ(Fake.list_buffer, 4);
}

TEST_F(DatabaseLinkTest, AStructureOfMoreThan32FieldsFailsWithoutAWritePastTheRecords) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    Fake.object_rows = 1;
    // One count that fits the record array and one that does not, 40 against a maximum of 32.
    for (const std::int32_t elements : {3, 40}) {
        CommandStatus = 1;
        screen_.clear();
        Fake.elements = elements;
        std::int32_t index = 0;
        std::uint8_t type = TypeStructure;
        FindObjectHeader(MakeName16("O000"), MakeName16("A"), slot, index, type);
        ASSERT_NE(index, 0);
        std::vector<database_field> fields;
        ReadExternalStructure(Target(TypeStructure, slot, index), fields);
        // The driver is told the size of the array, not the 40 fields the header speaks of, so it
        // is the driver that refuses field 33.
        EXPECT_LE(Fake.fields_asked, MaxDatabaseRecords);
        if (elements <= MaxDatabaseRecords) {
            EXPECT_EQ(fields.size(), 3u);
            EXPECT_EQ(TrimRightName(fields[2].name), "F3");
        } else {
            // No field is handed back from a failed read, not even those that would have fitted.
            EXPECT_TRUE(fields.empty());
            EXPECT_EQ(screen_.str(),
                      " ** Field Number 33 out of range\n"
                      " ** CvnGetStructureFields2 rc = -1\n");
            EXPECT_EQ(CommandStatus, 0);
        }
    }
}

TEST_F(DatabaseLinkTest, SqlWithoutASourceForItFailsAndKeepsItsMessage) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    EXPECT_EQ(DatabaseSqlExec(slot, "SELECT 1"), "FAIL");
    EXPECT_EQ(DatabaseLink.sql_messages, "no SQL here\n");
    // Failed SQL is told by the answer and the kept messages, and the command runs on.
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(DatabaseLinkTest, ASearchWithATreeCountsFetchesAndCutsTheRowsNames) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    CvnSearchNode tree{};
    // Starts at -1, a value no search gives, so the 2 expected below must have come from the
    // driver.
    std::int32_t count = -1;
    database_search_call call;
    call.tree = &tree;
    call.count = &count;
    call.routine = "CvnFindObjectGeneral";
    // With this off, a failed search writes its lines and returns false but leaves CommandStatus
    // alone; the shorter call further down ends the command.
    call.failure_ends_command = false;
    database_search_names names;
    names.name = "G*";
    names.version = "A";
    std::vector<std::string> seen;
    // Collects the names without their trailing blanks. Returning true asks for the next row, so
    // both rows of the fake are seen.
    const database_row_action keep = [&](const Name16& name, const Name16&, std::uint8_t,
                                         std::int32_t) {
        seen.emplace_back(TrimRightName(name));
        return true;
    };
    // A name ends at its first control or non-ASCII byte.
    for (const std::string& stored : {std::string("GDP\x01X"), std::string("GDP\xC3\xA9X")}) {
        // Two rows with the same stored name: each is cut to GDP, and neither is dropped as a
        // repeat of the other.
        Fake.series_rows = 2;
        Fake.series_name = stored;
        seen.clear();
        EXPECT_TRUE(SearchDatabaseObjects(slot, TypeSeries, names, call, keep));
        EXPECT_EQ(count, 2);
        EXPECT_EQ(Fake.tree, &tree);
        EXPECT_TRUE(Fake.fetched);
        EXPECT_TRUE(Fake.counted);
        EXPECT_EQ(seen, (std::vector<std::string>{"GDP", "GDP"}));
    }
    // A search call that fails writes its lines and leaves the command running.
    Fake.find_result = 12;
    screen_.clear();
    EXPECT_FALSE(SearchDatabaseObjects(slot, TypeSeries, names, call, keep));
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(screen_.str(), " ** search refused\n ** CvnFindObjectGeneral rc = 12\n");
    // Counting alone fetches nothing; its failure ends the command.
    Fake.find_result = 0;
    // With no row action there is nothing to fetch for, so the driver is asked for the total
    // alone.
    EXPECT_TRUE(SearchDatabaseObjects(slot, TypeSeries, names, 0, &count, nullptr));
    EXPECT_FALSE(Fake.fetched);
    Fake.find_result = 5;
    screen_.clear();
    EXPECT_FALSE(SearchDatabaseObjects(slot, TypeSeries, names, 0, &count, nullptr));
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(screen_.str(), " ** search refused\n ** CvnCountObject rc = 5\n");
}

TEST_F(DatabaseLinkTest, ClosingTheLinkDisconnectsEveryDatabaseBank) {
    ASSERT_NE(OpenFake(), 0);
    CloseDatabaseLink();
    EXPECT_EQ(Fake.disconnects, 1);
    // A second close finds no connection left. TearDown closes once more after this test, so
    // closing twice has to do nothing.
    CloseDatabaseLink();
    EXPECT_EQ(Fake.disconnects, 1);
}

// The calls a command's writes and its end made, "put" for each write.
std::vector<std::string> TransactionCalls() {
    std::vector<std::string> calls;
    for (const std::string& call : Fake.calls)
        if (call == "begin" || call == "commit" || call == "rollback" || call == "put")
            calls.push_back(call);
    return calls;
}

TEST_F(DatabaseLinkTest, ACommandsWritesShareOneTransactionCommittedAtItsEnd) {
    Fake.transactions = true;
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    BeginCommandBlocks();
    target_node first = Target(TypeList, slot);
    target_node second = Target(TypeList, slot);
    WriteExternalList(first, "", "A");
    WriteExternalList(second, "", "B");
    EndCommandBlocks();
    EndDatabaseCommand();
    // The first write begins the transaction, the second joins it, and the command's end commits
    // both with one call.
    EXPECT_EQ(TransactionCalls(), (std::vector<std::string>{"begin", "put", "put", "commit"}));
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(screen_.str().find(" ** "), std::string::npos) << screen_.str();
    // The next command begins its own.
    Fake.calls.clear();
    BeginCommandBlocks();
    WriteExternalList(first, "", "C");
    EndCommandBlocks();
    EndDatabaseCommand();
    EXPECT_EQ(TransactionCalls(), (std::vector<std::string>{"begin", "put", "commit"}));
}

// The command's end finds an open transaction in any slot, first and last of each eight
// and the last slot of all, and ends it; one in the fake bank's slot is committed.
TEST_F(DatabaseLinkTest, ACommandsEndEndsTheTransactionOfAnySlot) {
    Fake.transactions = true;
    const int fake = OpenFake();
    ASSERT_NE(fake, 0);
    std::vector<int> slots{1, 7, 8, 9, 15, 16, 23, 24, MaxOpenBanks};
    // The bank's own slot is not fixed here; adding it when the list lacks it makes sure that one
    // slot runs through real driver calls.
    if (std::find(slots.begin(), slots.end(), fake) == slots.end()) slots.push_back(fake);
    for (const int slot : slots) {
        SCOPED_TRACE(slot);
        Fake.calls.clear();
        if (slot == fake) {
            BeginCommandBlocks();
            target_node list = Target(TypeList, slot);
            WriteExternalList(list, "", "A");
            EndCommandBlocks();
        } else {
            // These slots have no bank of the fake behind them, so the open transaction is set as
            // a flag by hand, and what is checked is that the command's end finds and clears it.
            DatabaseLink.in_transaction[static_cast<std::size_t>(slot)] = true;
        }
        EndDatabaseCommand();
        EXPECT_FALSE(DatabaseLink.in_transaction[static_cast<std::size_t>(slot)]);
        if (slot == fake) {
            EXPECT_EQ(TransactionCalls(), (std::vector<std::string>{"begin", "put", "commit"}));
        }
    }
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(DatabaseLinkTest, AFailedCallOfTheDriverUndoesTheWholeCommandAndSaysSo) {
    Fake.transactions = true;
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    screen_.clear();
    BeginCommandBlocks();
    target_node first = Target(TypeList, slot);
    WriteExternalList(first, "", "A");
    // Set between the two writes: the first has succeeded inside the transaction, and the second
    // fails and dooms it.
    Fake.put_result = 106;
    target_node second = Target(TypeList, slot);
    WriteExternalList(second, "", "B");
    EXPECT_EQ(CommandStatus, 0);
    EndCommandBlocks();
    EndDatabaseCommand();
    // The link asks for a commit as usual; the fake records a rollback because the transaction was
    // doomed. The first write is undone along with the second.
    EXPECT_EQ(TransactionCalls(), (std::vector<std::string>{"begin", "put", "put", "rollback"}));
    EXPECT_EQ(CommandStatus, 0);
    // The failed write is told at once, with its rc line. The commit's own failure follows at the
    // command's end, and DBUNDONE then tells the user that the earlier writes are gone too.
    EXPECT_EQ(screen_.str().rfind(" ** refused\n ** CvnPutList rc = 106\n"
                                  " ** A statement of the transaction failed\n"
                                  "    Rolling back transaction(s)...\n"
                                  " ** CvnCommitTransaction rc = -1\n"
                                  " ** DBUNDONE",
                                  0),
              0u)
        << screen_.str();
    EXPECT_NE(screen_.str().find("DB"), std::string::npos);
}

TEST_F(DatabaseLinkTest, ACommandThatFailsForItsOwnReasonsKeepsWhatItWrote) {
    Fake.transactions = true;
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    screen_.clear();
    BeginCommandBlocks();
    target_node list = Target(TypeList, slot);
    WriteExternalList(list, "", "A");
    // A DATABANK LIMIT reached, say: the command fails, what it copied stays copied.
    CommandStatus = 0;
    EndCommandBlocks();
    EndDatabaseCommand();
    // The commit does not depend on CommandStatus. Only a failed call of the driver undoes the
    // writes, and here none failed.
    EXPECT_EQ(TransactionCalls(), (std::vector<std::string>{"begin", "put", "commit"}));
    EXPECT_EQ(screen_.str().find("DBUNDONE"), std::string::npos) << screen_.str();
}

TEST_F(DatabaseLinkTest, WritesOutsideACommandOrWithoutTransactionStepsGoAlone) {
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    target_node list = Target(TypeList, slot);
    // A driver without the steps answers 999 to the first; each write is its own.
    BeginCommandBlocks();
    WriteExternalList(list, "", "A");
    EndCommandBlocks();
    EndDatabaseCommand();
    // The begin is answered as not supported, which is no error: the write goes ahead by itself,
    // and the command's end has nothing to commit.
    EXPECT_EQ(TransactionCalls(), (std::vector<std::string>{"begin", "put"}));
    EXPECT_EQ(CommandStatus, 1);
    // A service's write outside any command commits itself.
    Fake.transactions = true;
    Fake.calls.clear();
    WriteExternalList(list, "", "B");
    // No command is open, so no end would come to commit a transaction; the write is sent without
    // a begin, although the driver now has the steps.
    EXPECT_EQ(TransactionCalls(), (std::vector<std::string>{"put"}));
}

TEST_F(DatabaseLinkTest, DisconnectingEndsTheCommandsTransaction) {
    Fake.transactions = true;
    const int slot = OpenFake();
    ASSERT_NE(slot, 0);
    BeginCommandBlocks();
    target_node list = Target(TypeList, slot);
    WriteExternalList(list, "", "A");
    // The transaction belongs to the connection, so it has to be ended before the connection goes.
    // The command's end then finds none open in this slot, which is why the list below has a
    // single commit.
    DisconnectDatabaseBank(slot);
    EndCommandBlocks();
    EndDatabaseCommand();
    EXPECT_EQ(TransactionCalls(), (std::vector<std::string>{"begin", "put", "commit"}));
}

}  // namespace
}  // namespace quorin
