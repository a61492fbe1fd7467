// The SQL driver through the library the engine binds, on an SQLite file and on the
// throwaway PostgreSQL cluster of the test run: every case runs on both.
#include "dbdrivers/calendar.h"
#include "dbdrivers/cvn_api.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The limit itself counts as missing. Read fills its vectors with this value, so gaps can be
// compared like any other value.
constexpr double M = CVN_MISSING;

// The state file's first line is the folder of the cluster. A file that cannot be opened gives an
// empty text, which SetUp turns into a skip.
std::string PgFolder() {
    std::ifstream in(QUORIN_PG_STATE);
    std::string dir;
    std::getline(in, dir);
    return dir;
}

struct Backend {
    const char* name;
};

// The SQLite file of the run, in a folder removed when the program ends.
std::string SqliteFile() {
    // Owns the folder for the life of the program: the constructor makes it and the destructor
    // removes it with whatever databases the tests left in it.
    struct Folder {
        std::string path;
        Folder() {
            // mkdtemp writes the final name over the six X characters, so the pattern has to be a
            // writable array.
            char pattern[] = "/tmp/quorin-cvnsql.XXXXXX";
            const char* made = mkdtemp(pattern);
            path = made ? made : "/tmp";
        }
        ~Folder() {
            // When no folder could be made, the path falls back to /tmp itself, which must not be
            // removed.
            if (path != "/tmp") std::filesystem::remove_all(path);
        }
    };
    // Made at the first call and kept, so that connections throughout the run open the same file.
    static const Folder folder;
    return folder.path + "/bank.db";
}

// One connection with its message text.
class Bank {
  public:
    // The code of the last call made through a helper. Tests that call the driver directly compare
    // the returned code instead.
    int rc = 0;
    // -1 stands for no connection. A test that closes the handle itself sets this back, or the
    // destructor would close it a second time.
    int handle = -1;
    char err[CVN_MESSAGE_BUFFER_SIZE] = {};

    // The tests name the driver with and without a folder or extension and in either case, such as
    // "cvnsql3" and "CVNSQL3.DLL"; the base name is what selects the build.
    int Connect(const std::string& login, const char* driver = "C:\\Quorin\\CvnSql1.DLL") {
        rc = CvnConnect(&handle, driver, login.c_str(), err, sizeof err);
        return rc;
    }
    // Closes the connection also when an assertion ends the test early, which rolls back a
    // transaction still open on it.
    ~Bank() {
        if (handle >= 0) CvnDisconnect(handle, err, sizeof err);
    }
    std::string Err() const { return err; }

    int Exec(const std::string& sql) {
        return rc = CvnSqlExec(handle, sql.c_str(), err, sizeof err);
    }
    // The first column of every row of a statement.
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> rows;
        // An EXPECT does not stop the helper, so a statement that fails is reported with its
        // messages and then gives no rows.
        EXPECT_EQ(Exec(sql), 0) << Err();
        // A row longer than 511 characters arrives cut, which the pass-through test relies on.
        char row[512];
        // Reading ends at the first result other than 0, be it the end of the rows or an error.
        while (CvnSqlGetRow(handle, row, sizeof row, err, sizeof err) == 0)
            rows.emplace_back(row);
        return rows;
    }
    // The marker tells a statement without rows from one whose first value is empty.
    std::string One(const std::string& sql) {
        auto rows = Rows(sql);
        return rows.empty() ? "<none>" : rows[0];
    }
};

// The first column of a query's rows as another program reads the database: psql or sqlite3.
std::string ReadWithClient(bool postgres, const std::string& where, const std::string& sql) {
    // The statement stands between double quotes in a shell command, so it must not contain any
    // itself. The psql options leave out the startup file, the alignment and the headings, so that
    // both programs print one plain value to a line.
    const std::string command =
        postgres ? "psql -X -A -t -q -h '" + where + "' -U postgres -d quorin -c \"" + sql + "\""
                 : "sqlite3 '" + where + "' \"" + sql + "\"";
    std::string out;
    // A command that cannot be started gives an empty text, which fails the comparison in the
    // test.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// Midnight unless an hour is given; tests pass 12 where they stand in for the engine, which sends
// noon.
CvnTimestamp T(int y, int m, int d, int h = 0) {
    return CvnTimestamp{y, m, d, h, 0, 0};
}

// The fixed 17-byte fields of the interface together with the record that points at them.
struct Names {
    char name[CVN_NAME_SIZE] = {};
    char version[CVN_NAME_SIZE] = {};
    // The pointers lead into this object's own arrays. A copy of a Names would still point at the
    // original, so it is built where it is used and passed by address.
    CvnNames names{name, version};
    Names(const std::string& n, const std::string& v) {
        // Copying at most 16 characters into a zeroed array of 17 leaves the terminator in place.
        std::strncpy(name, n.c_str(), CVN_NAME_SIZE - 1);
        std::strncpy(version, v.c_str(), CVN_NAME_SIZE - 1);
    }
};

// The parameter names the database. A test gets a fresh connection in SetUp, while the database
// behind it is shared by the whole run.
class Driver : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // Without a cluster the PostgreSQL cases are skipped and the SQLite ones still run. The
        // skip leaves SetUp before any connect is tried.
        if (Postgres()) {
            folder_ = PgFolder();
            if (folder_.empty()) GTEST_SKIP() << "no PostgreSQL cluster: run through ctest";
        }
        ASSERT_EQ(bank.Connect(Login()), 0) << bank.Err();
        // The database outlives a test, so what earlier tests stored is removed first. The rows
        // that hang off an object go before the object. Only rows are removed: a test that adds a
        // trigger or a constraint has to drop it itself.
        ASSERT_EQ(
            bank.Exec("DELETE FROM SeriesObs; DELETE FROM Series; DELETE FROM StructureFields;"
                      "DELETE FROM Structures; DELETE FROM DocumentFields; DELETE FROM Documents;"
                      "DELETE FROM ListContents; DELETE FROM Lists; DELETE FROM MatrixCells;"
                      "DELETE FROM Matrices"),
            0)
            << bank.Err();
    }

    bool Postgres() const { return GetParam() == "postgres"; }
    // Builds the four parts of a login. PostgreSQL takes the cluster's folder as its server;
    // SQLite leaves server and password empty and has the file's path as its database.
    std::string Login(const std::string& user = "postgres") const {
        if (Postgres()) return folder_ + "\\" + user + "\\secret\\quorin";
        return "\\" + user + "\\\\" + SqliteFile();
    }

    // A monthly series from first over values (missing where M).
    int Put(const std::string& name, const std::string& version, CvnTimestamp first,
            std::vector<double> values, int code = CVN_MONTHLY, const char* label = "a label") {
        Names n(name, version);
        CvnNewSeriesInfo info{3, code};
        CvnTimestamp last = first;
        // The last period is the first plus the number of values less one: five values from
        // January 1990, monthly period 1080, end at 1084, which is May. Converting back through
        // per2day lets the same sum serve other frequencies.
        const int p = cvn::day2per(first, code) + static_cast<int>(values.size()) - 1;
        last = cvn::per2day(p, code);
        // The record takes a writable pointer, so the label is copied into an array of its own.
        char label_text[100] = {};
        std::strncpy(label_text, label, sizeof label_text - 1);
        CvnSeriesText text{};
        text.label = label_text;
        text.labelSize = sizeof label_text;
        CvnObsData data{&first, &last, code, values.data(), static_cast<int32_t>(values.size())};
        // The 8 is the number of fields in CvnSeriesText when sizes are not counted: the label,
        // four numbers, units, source and image. The fields not set here are passed as null.
        return bank.rc = CvnPutNewSeries(bank.handle, &n.names, &info, &text, 8, &data, bank.err,
                                         sizeof bank.err);
    }

    // Changes the observations of version V1 and nothing else: the text record is null and the
    // field count 0. The values run from first, period by period, with M for a missing one.
    int Modify(const std::string& name, CvnTimestamp first, std::vector<double> values, int mode,
               int code = CVN_MONTHLY) {
        Names n(name, "V1");
        const CvnTimestamp last =
            cvn::per2day(cvn::day2per(first, code) + static_cast<int>(values.size()) - 1, code);
        // The record's pointers are not const, so the cast is needed to pass a constant end.
        CvnObsData data{&first, const_cast<CvnTimestamp*>(&last), code, values.data(),
                        static_cast<int32_t>(values.size())};
        return bank.rc = CvnModifySeries(bank.handle, &n.names, nullptr, 0, &data, mode, bank.err,
                                         sizeof bank.err);
    }

    // What the tests compare of a series header, copied out of the buffers that the next header
    // would overwrite.
    struct Header {
        std::string name, version, label;
        int number = 0, frequency = 0;
    };

    // Runs a search for series and reads its headers to the end. Giving upper turns the search
    // into a range from name to upper; giving total also asks for the count.
    std::vector<Header> Find(const std::string& name, const std::string& version,
                             int* total = nullptr, const CvnSearchNode* tree = nullptr,
                             const char* upper = nullptr, int limit = 0) {
        Names n(name, version);
        Names u(upper ? upper : "", version);
        // Starts at -1, so that a count the search did not write cannot pass for an empty result.
        int32_t count = -1;
        std::vector<Header> found;
        bank.rc = CvnFindObject(bank.handle, CVN_SERIES, &n.names, upper ? &u.names : nullptr, "",
                                upper ? 1 : 0, tree, nullptr, total ? &count : nullptr, 1, limit,
                                bank.err, sizeof bank.err);
        // Stored before the early return, so the caller's total is set even when the search was
        // refused.
        if (total) *total = count;
        // bank.rc keeps the code of the search itself. The loop below has an rc of its own, so
        // reaching the last header does not replace that code by 99.
        if (bank.rc != 0) return found;
        for (;;) {
            Names out("", "");
            char label[80];
            int32_t number = 0, frequency = 0;
            CvnSeriesText text{};
            text.label = label;
            text.labelSize = sizeof label;
            CvnSeriesInfo info{};
            info.SeriesNumber = &number;
            info.FrequencyCode = &frequency;
            const int rc = CvnNextSeriesHeader(bank.handle, &out.names, &text, &info, bank.err,
                                               sizeof bank.err);
            // 99 is the proper end of a search. Any other nonzero code fails the test and ends the
            // loop, which could otherwise run for ever.
            if (rc == CVN_NO_MORE_HEADERS) break;
            EXPECT_EQ(rc, 0) << bank.Err();
            if (rc != 0) break;
            found.push_back({out.name, out.version, label, number, frequency});
        }
        return found;
    }

    // Keeps the order in which the search gave the names.
    std::vector<std::string> FoundNames(const std::string& name,
                                        const std::string& version = "V1") {
        std::vector<std::string> names;
        for (const auto& h : Find(name, version))
            names.push_back(h.name);
        return names;
    }

    // -1 when the search finds none or more than one. This is itself a search, so the tests of
    // listed reads take their numbers from a single Find instead.
    int Number(const std::string& name, const std::string& version = "V1") {
        auto found = Find(name, version);
        return found.size() == 1 ? found[0].number : -1;
    }

    // Reads count periods starting with the one that holds first; the request names its range by
    // first and last day.
    std::vector<double> Read(int number, CvnTimestamp first, int count, int code = CVN_MONTHLY) {
        // Filled with the missing value beforehand, so a period the driver leaves alone reads as
        // missing.
        std::vector<double> values(count, M);
        const CvnTimestamp last = cvn::per2day(cvn::day2per(first, code) + count - 1, code);
        CvnObsRequest request{&first, const_cast<CvnTimestamp*>(&last), code, values.data(), count};
        bank.rc = CvnGetSeriesObs(bank.handle, number, &request, bank.err, sizeof bank.err);
        return values;
    }

    // Destroyed with the fixture after each test, which closes the connection.
    Bank bank;
    std::string folder_;
};

// The generator uses the parameter as the suffix of the test's name, so a failure shows which
// database it happened on.
INSTANTIATE_TEST_SUITE_P(Databases, Driver, testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// Goes through what a login can be refused for, and what a handle answers before, during and after
// its life.
TEST_P(Driver, ConnectionsAndTheirRefusals) {
    Bank second;
    ASSERT_EQ(second.Connect(Login()), 0) << second.Err();
    EXPECT_NE(second.handle, bank.handle);
    EXPECT_NE(second.Err().find("Connected to SQL Server"), std::string::npos);

    char description[200];
    ASSERT_EQ(CvnQConnection(second.handle, description, sizeof description, second.err,
                             sizeof second.err),
              0);
    // On SQLite the server part is empty, so the text runs "CvnSql1(beta):\postgres\*\" and then
    // the path of the file.
    const std::string expected = "CvnSql1(beta):" + std::string(Postgres() ? folder_ : "") +
                                 "\\postgres\\*\\" + (Postgres() ? "quorin" : SqliteFile());
    EXPECT_EQ(std::string(description), expected);
    EXPECT_EQ(std::string(description).find("secret"), std::string::npos);
    // Eight bytes hold the seven characters of "CvnSql1" and the terminator; a longer description
    // is cut and the call still ends the text.
    char small[8];
    CvnQConnection(second.handle, small, sizeof small, second.err, sizeof second.err);
    EXPECT_EQ(std::string(small), "CvnSql1");

    // A driver name and login with the code and the whole message expected. The first four cases
    // are refused for their login, the rest for their driver.
    struct Case {
        std::string driver, login;
        int rc;
        std::string message;
    };
    const Case cases[] = {
        {"CvnSql1.dll", "no backslashes", 101, "CvnSql1 login error: expecting sid\\uid\\pw\\db"},
        {"cvnsql3", "a\\b", 101, "CvnSql3 login error: expecting sid\\uid\\pw\\db"},
        // Cut to 99 characters a part would name another server or database.
        {"cvnsql1", "\\user\\\\" + std::string(100, 'd'), 101,
         "CvnSql1 login error: a part of the login is longer than 99 characters"},
        {"cvnsql1", std::string(100, 's') + "\\user\\\\db", 101,
         "CvnSql1 login error: a part of the login is longer than 99 characters"},
        {"CvnDs2.dll", Login(), -1, "Data source cvnds2 is not available on this system\n"},
        {"d:\\x\\CVNDCOMC.DLL", Login(), -1,
         "Data source cvndcomc is not available on this system\n"},
        {"../../etc/evil", Login(), -1, "Unknown data source driver 'evil'\n"},
    };
    for (const auto& c : cases) {
        Bank b;
        EXPECT_EQ(b.Connect(c.login, c.driver.c_str()), c.rc) << c.driver;
        EXPECT_EQ(b.Err(), c.message);
        // Whatever a refused connect left in the handle, the destructor is not to close it.
        b.handle = -1;
    }

    // A handle never handed out, and one closed.
    char err[200];
    // No connection stands behind 63, so no driver can be named, and the text ends in a name that
    // is not one of the drivers'.
    EXPECT_EQ(CvnResetConnection(63, err, sizeof err), CVN_BAD_HANDLE);
    EXPECT_EQ(std::string(err), "Invalid Handle 63 for corvane\n");
    // The number is kept because the member is set to -1 after the close. The closed handle must
    // then be refused like one never given out.
    const int closed = second.handle;
    EXPECT_EQ(CvnDisconnect(closed, err, sizeof err), 0);
    EXPECT_NE(std::string(err).find("Disconnected from SQL Server"), std::string::npos);
    second.handle = -1;
    EXPECT_EQ(CvnSqlExec(closed, "SELECT 1", err, sizeof err), CVN_BAD_HANDLE);
    // Starts at -1, so that the 0 can only have come from the call.
    int32_t writeable = -1;
    EXPECT_EQ(CvnGetWriteable(bank.handle, &writeable, err, sizeof err), 0);
    EXPECT_EQ(writeable, 0);
}

// Both builds write to the same tables, so they have to share one run of series numbers and see
// each other's series.
TEST_P(Driver, TheSecondBuildNumbersItsOwnSeries) {
    Bank three;
    ASSERT_EQ(three.Connect(Login(), "CVNSQL3.DLL"), 0) << three.Err();
    ASSERT_EQ(Put("ONE", "V1", T(1990, 1, 1), {1}), 0);
    // Put and the other helpers work on bank, so exchanging the handles makes them run on the
    // second build. The handles are exchanged back below.
    std::swap(bank.handle, three.handle);
    ASSERT_EQ(Put("TWO", "V1", T(1990, 1, 1), {2}), 0) << bank.Err();
    // The second build applies the same rule for a name that is taken.
    EXPECT_EQ(Put("TWO", "V1", T(1990, 1, 1), {2}), CVN_SERIES_EXISTS);
    char description[100];
    CvnQConnection(bank.handle, description, sizeof description, bank.err, sizeof bank.err);
    EXPECT_EQ(std::string(description).rfind("CvnSql3:", 0), 0u) << description;
    std::swap(bank.handle, three.handle);
    const int one = Number("ONE"), two = Number("TWO");
    // The series were stored one after the other through different builds, so their numbers are
    // neighbours if the builds count together.
    EXPECT_EQ(two, one + 1);
    // The first build reads the values that the second one wrote.
    EXPECT_EQ(Read(two, T(1990, 1, 1), 1), (std::vector<double>{2}));
    // The static-data routines of a source this system lacks: 999 with a message.
    char result[20] = "x";
    char message[100] = {};
    // The result held "x" before the call, so the empty text expected below shows that the routine
    // clears it when it refuses.
    EXPECT_EQ(CvnGetStaticData(bank.handle, result, sizeof result, "code", "MNEM", message,
                               sizeof message),
              CVN_NOT_SUPPORTED);
    EXPECT_STREQ(result, "");
    EXPECT_STRNE(message, "");
}

// A missing PostgreSQL database is an error, while a missing SQLite file is created with its
// tables, provided its folder exists.
TEST_P(Driver, AMissingDatabaseIsRefusedOrMade) {
    Bank b;
    if (Postgres()) {
        // 911 is the number for a missing database. CvnConnect answers it with a line of its own
        // that names the database.
        EXPECT_EQ(b.Connect(folder_ + "\\postgres\\\\nosuch"), 911);
        EXPECT_NE(b.Err().find("Invalid db 'nosuch'\n"), std::string::npos) << b.Err();
        Bank nowhere;
        // Here the server itself cannot be reached. Only a positive code is asked for, not a
        // particular number.
        EXPECT_GT(nowhere.Connect("/nonexistent/folder\\postgres\\pw\\quorin"), 0);
        nowhere.handle = -1;
    } else {
        // An earlier file is removed, so the connect below has to make both the file and its
        // tables.
        const std::string fresh = std::filesystem::path(SqliteFile()).parent_path() / "fresh.db";
        std::filesystem::remove(fresh);
        // SplitLogin ends the database at the first blank, so the words after it do not become
        // part of the file's name.
        ASSERT_EQ(b.Connect("\\u\\p\\" + fresh + " trailing words"), 0) << b.Err();
        EXPECT_EQ(b.One("SELECT count(*) FROM Series"), "0");
        Bank nowhere;
        // SQLite does not make folders, so this file cannot be created, and the answer is the same
        // number as for a missing PostgreSQL database.
        EXPECT_EQ(nowhere.Connect("\\u\\p\\/nonexistent/folder/x.db"), 911);
        EXPECT_NE(nowhere.Err().find("Invalid db '/nonexistent/folder/x.db'"), std::string::npos);
        nowhere.handle = -1;
    }
    // The destructor may close the handle only if the last connect through b succeeded.
    b.handle = b.rc == 0 ? b.handle : -1;
}

TEST_P(Driver, NewSeriesStoresItsValuesAtTheStartOfTheirPeriods) {
    // The engine passes noon; the values must read back and match later changes.
    ASSERT_EQ(Put("GDP", "V1", T(1990, 1, 1, 12), {1, 2, M, 4, 5.5}), 0) << bank.Err();
    // Five values were passed, one of them missing, and a missing value gets no row: 4.
    EXPECT_EQ(bank.Err(), "Number of observations inserted: 4\n");
    // Noon has become midnight on the first day of the month, and March, whose value was missing,
    // has no row.
    EXPECT_EQ(bank.Rows("SELECT ObsTimestamp FROM SeriesObs ORDER BY ObsTimestamp"),
              (std::vector<std::string>{"1990-01-01 00:00:00", "1990-02-01 00:00:00",
                                        "1990-04-01 00:00:00", "1990-05-01 00:00:00"}));
    const int number = Number("GDP");
    ASSERT_GT(number, 0);
    EXPECT_EQ(Read(number, T(1990, 1, 1, 12), 5), (std::vector<double>{1, 2, M, 4, 5.5}));
    // A range may begin before the series does: November and December 1989 read as missing and
    // January 1990 as 1.
    EXPECT_EQ(Read(number, T(1989, 11, 1), 3), (std::vector<double>{M, M, 1}));

    EXPECT_EQ(Put("GDP", "V1", T(1990, 1, 1), {7}), CVN_SERIES_EXISTS);
    EXPECT_EQ(bank.Err(), "Series already exists\n");
    // The refused put carried a 7, so reading 1 shows that it changed nothing.
    EXPECT_EQ(Read(number, T(1990, 1, 1), 1), (std::vector<double>{1}));

    // All missing: the series row and no observations, no count.
    ASSERT_EQ(Put("EMPTY", "V1", T(1990, 1, 1), {M, 2e15}), 0);
    // Both values are at or above the limit, so neither is stored, and without rows there is no
    // line about them.
    EXPECT_EQ(bank.Err(), "");
    EXPECT_EQ(Number("EMPTY") > 0, true);

    // Ending before it starts, and frequencies the calendar cannot count: nothing written.
    Names n("BACK", "V1");
    CvnNewSeriesInfo info{3, CVN_MONTHLY};
    // The end lies three months before the start. CountObs gives -2, which has to stop the call
    // before it writes.
    CvnTimestamp first = T(1990, 5, 1), last = T(1990, 2, 1);
    double v[4] = {1, 2, 3, 4};
    CvnObsData data{&first, &last, CVN_MONTHLY, v, 4};
    EXPECT_EQ(
        CvnPutNewSeries(bank.handle, &n.names, &info, nullptr, 0, &data, bank.err, sizeof bank.err),
        -1);
    EXPECT_NE(
        bank.Err().find("CountObs failure, result = -2\n#1 day2per 5/1/1990 freq=300 per=1084\n"),
        std::string::npos)
        << bank.Err();
    // 400 carries an empty weekday mask, and so does 528, as 528 - 400 = 128 has none of its low
    // seven bits set; 0 is no frequency at all.
    for (int code : {400, 528, 0}) {
        info.FrequencyCode = code;
        // One day is a good range, so only the frequency is left as the cause of the refusal.
        last = first;
        EXPECT_EQ(CvnPutNewSeries(bank.handle, &n.names, &info, nullptr, 0, &data, bank.err,
                                  sizeof bank.err),
                  -1);
    }
    // None of the four refused calls may leave a series row behind.
    EXPECT_EQ(Number("BACK"), -1);
}

// Seven parts of 360 days are about 51.4 days long, so period starts do not fall on whole days of
// the grid. The stored times must still differ and lead back to their own periods.
TEST_P(Driver, PeriodsOfPartsOfTheYearEachGetTheirOwnRow) {
    // Seven parts of a 360-day year: the start of a period lies in the period before on a
    // 30-day grid, so values would collide on one time.
    std::vector<double> values(20);
    // Distinct values from 1 to 20, so that two periods sharing one row would show in the
    // comparison.
    for (int i = 0; i < 20; ++i)
        values[i] = i + 1;
    ASSERT_EQ(Put("SEVENS", "V1", T(1990, 1, 1), values, 7), 0) << bank.Err();
    EXPECT_EQ(bank.Err(), "Number of observations inserted: 20\n");
    EXPECT_EQ(Read(Number("SEVENS"), T(1990, 1, 1), 20, 7), values);
    // The mask is 462 - 400 = 62, bits 5 to 1, which are Monday to Friday. 5 January 1990 was a
    // Friday, so the second value belongs to Monday the 8th and the sixth to Friday the 12th.
    ASSERT_EQ(Put("WEEKDAYS", "V1", T(1990, 1, 5), {1, 2, 3, 4, 5, 6}, 462), 0) << bank.Err();
    EXPECT_EQ(Read(Number("WEEKDAYS"), T(1990, 1, 5), 6, 462),
              (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

// The table shows the modes. In mode 1 a value replaces or adds and a missing one deletes. Mode 2
// does the same but passes over missing values. Mode 3 deletes the whole series first and stores
// what is given. Mode 4 only fills periods that have no value. In the first case 20 updates
// February, two missing values delete March and April, 50 is new in May, and a missing June finds
// nothing to delete.
TEST_P(Driver, ChangesInEachModeCountWhatTheyDid) {
    struct Case {
        int mode;
        std::vector<double> values;  // from February 1990
        std::string messages;
        std::vector<double> after;  // January to June 1990
    };
    // Stored before each case: January to April 1, 2, 3, 4.
    const Case cases[] = {
        {1,
         {20, M, M, 50, M},
         "Number of observations deleted: 2\nNumber of observations inserted: 1\n"
         "Number of observations updated: 1\n",
         {1, 20, M, M, 50, M}},
        {1, {M, M, M, M, M}, "Number of observations deleted: 3\n", {1, M, M, M, M, M}},
        {1, {M}, "Number of observations deleted: 1\n", {1, M, 3, 4, M, M}},
        {2,
         {20, M, M, 50},
         "Number of observations inserted: 1\nNumber of observations updated: 1\n",
         {1, 20, 3, 4, 50, M}},
        {3,
         {20, M, M, 50},
         "Number of observations deleted: 4\nNumber of observations inserted: 2\n",
         {M, 20, M, M, 50, M}},
        {3, {M}, "Number of observations deleted: 4\n", {M, M, M, M, M, M}},
        {4, {20, M, M, 50}, "Number of observations inserted: 1\n", {1, 2, 3, 4, 50, M}},
        {4, {20, 30}, "No Modifications\n", {1, 2, 3, 4, M, M}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.messages);
        // Both tables are emptied, so each case starts from the same four months and the counts in
        // its messages are its own.
        bank.Exec("DELETE FROM SeriesObs; DELETE FROM Series");
        ASSERT_EQ(Put("S", "V1", T(1990, 1, 1, 12), {1, 2, 3, 4}), 0) << bank.Err();
        // The values start in February, so January shows what a mode does to periods outside the
        // range given: mode 3 alone removes it.
        ASSERT_EQ(Modify("S", T(1990, 2, 1, 12), c.values, c.mode), 0) << bank.Err();
        EXPECT_EQ(bank.Err(), c.messages);
        EXPECT_EQ(Read(Number("S"), T(1990, 1, 1), 6), c.after);
    }
    // The stored range follows the observations.
    EXPECT_EQ(bank.One("SELECT LastObsTimestamp FROM Series"), "1990-04-01 00:00:00");
    // The last case left January to April in place. Adding June moves the stored end from April to
    // June across the empty May.
    ASSERT_EQ(Modify("S", T(1990, 6, 1, 12), {6}, 2), 0);
    EXPECT_EQ(bank.One("SELECT LastObsTimestamp FROM Series"), "1990-06-01 00:00:00");

    // A series that is not stored is noticed inside the routine's transaction, hence the line
    // about rolling back. The five observations of S stay.
    EXPECT_EQ(Modify("NOTSTORED", T(1990, 1, 1), {1, 2}, 2), -1);
    EXPECT_EQ(bank.Err(),
              "Series 'NOTSTORED' version 'V1' is not stored\nRolling back transaction(s)...\n");
    EXPECT_EQ(bank.One("SELECT count(*) FROM SeriesObs"), "5");
    // A mode outside 1 to 4 is refused before any transaction begins, so there is no line about
    // rolling back.
    EXPECT_EQ(Modify("S", T(1990, 1, 1), {1}, 5), -1);
    EXPECT_EQ(bank.Err(), "Invalid modify mode 5\n");
}

TEST_P(Driver, FieldsChangeWithoutTouchingValues) {
    ASSERT_EQ(Put("S", "V1", T(1990, 1, 1), {1, 2}), 0);
    Names n("S", "V1");
    // Quotes, a percent sign, a semicolon, comment dashes, a backslash and bytes above 127 must
    // come back unchanged, so the label has to reach the server as data and not as part of a
    // statement.
    char label[] = "new 'label' \"quoted\" 100% ;-- \\ \xe9t\xe9";
    int32_t decimals = 4;
    CvnSeriesText text{};
    text.label = label;
    text.labelSize = sizeof label;
    text.DecimalPlaces = &decimals;
    CvnTimestamp first = T(1990, 1, 1), last = T(1990, 1, 1);
    // One missing value in mode 2 changes no observation, which leaves the fields as the only
    // thing this call can change.
    double v = M;
    CvnObsData data{&first, &last, CVN_MONTHLY, &v, 1};
    // The count runs through the record in order: label, three method codes, decimals. 5 therefore
    // just reaches the decimals.
    ASSERT_EQ(CvnModifySeries(bank.handle, &n.names, &text, 5, &data, 2, bank.err, sizeof bank.err),
              0)
        << bank.Err();
    auto found = Find("S", "V1");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].label, label);
    EXPECT_EQ(bank.One("SELECT DecimalPlaces FROM Series"), "4");
    // A count of 4 fields given leaves the decimals alone.
    decimals = 9;
    ASSERT_EQ(CvnModifySeries(bank.handle, &n.names, &text, 4, &data, 2, bank.err, sizeof bank.err),
              0);
    EXPECT_EQ(bank.One("SELECT DecimalPlaces FROM Series"), "4");
}

// Renaming a version touches the objects under that version; renaming a series touches one row or
// none.
TEST_P(Driver, RenamesCountTheirRows) {
    ASSERT_EQ(Put("A", "OLD", T(1990, 1, 1), {1}), 0);
    ASSERT_EQ(Put("B", "OLD", T(1990, 1, 1), {2}), 0);
    ASSERT_EQ(Put("B", "KEEP", T(1990, 1, 1), {3}), 0);
    int32_t count = -1;
    ASSERT_EQ(CvnRenameVersion(bank.handle, "OLD", "NEW", &count, bank.err, sizeof bank.err), 0);
    // A and B stand under OLD; the B under KEEP is not counted.
    EXPECT_EQ(count, 2);
    Names b("B", "NEW");
    ASSERT_EQ(CvnRenameSeries(bank.handle, &b.names, "C", &count, bank.err, sizeof bank.err), 0);
    EXPECT_EQ(count, 1);
    // The observations follow the series to its new name: the 2 stored for B is read under C.
    EXPECT_EQ(Read(Number("C", "NEW"), T(1990, 1, 1), 1), (std::vector<double>{2}));
    Names none("NOPE", "NEW");
    ASSERT_EQ(CvnRenameSeries(bank.handle, &none.names, "D", &count, bank.err, sizeof bank.err), 0);
    // Renaming something that is not stored succeeds with a count of 0. The count is written, as
    // it held 1 before.
    EXPECT_EQ(count, 0);
    // Onto a name that is taken: the server's duplicate key, nothing changed.
    Names a("A", "NEW");
    EXPECT_EQ(CvnRenameSeries(bank.handle, &a.names, "C", &count, bank.err, sizeof bank.err), 2627);
    EXPECT_EQ(Number("A", "NEW") > 0, true);
    // 6 lies beyond CVN_MATRIX, the last of the object types.
    EXPECT_EQ(CvnRenameObject(bank.handle, &a.names, 6, "", "X", &count, bank.err, sizeof bank.err),
              -1);
    EXPECT_EQ(bank.Err(), "Invalid object type 6\n");

    ASSERT_EQ(CvnDeleteSeries(bank.handle, &a.names, bank.err, sizeof bank.err), 0);
    EXPECT_EQ(Number("A", "NEW"), -1);
    // Three series with one observation each were stored, and the observation of A went with its
    // series.
    EXPECT_EQ(bank.One("SELECT count(*) FROM SeriesObs"), "2");
    // Deleting what is no longer there is a success.
    EXPECT_EQ(CvnDeleteSeries(bank.handle, &a.names, bank.err, sizeof bank.err), 0);
    EXPECT_EQ(CvnDeleteObject(bank.handle, &a.names, 0, "", bank.err, sizeof bank.err), -1);
}

TEST_P(Driver, ARoleWithoutRightsIsRefusedWithItsCodes) {
    if (!Postgres()) GTEST_SKIP() << "an SQLite file has no roles";
    // Stored by the owner of the tables, so that the other role has a series to be refused on.
    ASSERT_EQ(Put("S", "V1", T(1990, 1, 1), {1}), 0);
    Bank reader;
    ASSERT_EQ(reader.Connect(Login("reader")), 0) << reader.Err();
    // From here the helpers run as the role without rights, until the handles are exchanged back.
    std::swap(bank.handle, reader.handle);
    // For series and versions the server's refusal is turned into a code and a single line of the
    // driver's own, one for each kind of change.
    EXPECT_EQ(Put("NEW", "V1", T(1990, 1, 1), {1}), CVN_DENIED_CREATE);
    EXPECT_EQ(bank.Err(), "Permission Denied on Create Series\n");
    EXPECT_EQ(Modify("S", T(1990, 1, 1), {5}, 2), CVN_DENIED_MODIFY);
    EXPECT_EQ(bank.Err(), "Permission Denied on Modify Series\n");
    Names s("S", "V1");
    int32_t count = -1;
    EXPECT_EQ(CvnRenameSeries(bank.handle, &s.names, "T", &count, bank.err, sizeof bank.err),
              CVN_DENIED_RENAME);
    EXPECT_EQ(bank.Err(), "Permission Denied on Rename Series\n");
    EXPECT_EQ(CvnRenameVersion(bank.handle, "V1", "V2", &count, bank.err, sizeof bank.err),
              CVN_DENIED_RENAME_VERSION);
    EXPECT_EQ(bank.Err(), "Permission Denied on Rename Version\n");
    CvnObjectHeader h{};
    char name[] = "L", version[] = "V1";
    h.objectName = name;
    h.versionName = version;
    // A list has no such code of its own: the server's number 229 comes through, with the line
    // about rolling back.
    EXPECT_EQ(CvnPutList(bank.handle, &h, "a,b", bank.err, sizeof bank.err), 229);
    EXPECT_NE(bank.Err().find("Rolling back transaction(s)...\n"), std::string::npos);
    std::swap(bank.handle, reader.handle);
    // The refused change carried a 5; the owner still reads 1.
    EXPECT_EQ(Read(Number("S"), T(1990, 1, 1), 1), (std::vector<double>{1}));
}

TEST_P(Driver, ListsKeepTheirItemsQuotesAndBlanks) {
    // The item is 49 + 1 + 70 = 120 characters long and has a blank as its fiftieth, which must
    // survive storing and reading.
    const std::string long_item = std::string(49, 'x') + " " + std::string(70, 'y');
    const std::string cases[] = {
        "A,\"B,C\",'D,E'", "", "one,", long_item + ",z", "it's \"x\" % _ ; -- \\ \xe9",
    };
    // A comma inside quotes separates nothing, so the first text has three items. An empty text
    // counts as one item, and a trailing comma adds an empty second one.
    const int items[] = {3, 1, 2, 2, 1};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i]);
        CvnObjectHeader h{};
        char name[] = "LIST", version[] = "V1";
        h.objectName = name;
        h.versionName = version;
        // The same name is used in every round, so each put after the first replaces the list
        // before it. The count of one row in Lists at the end confirms that.
        ASSERT_EQ(CvnPutList(bank.handle, &h, cases[i].c_str(), bank.err, sizeof bank.err), 0)
            << bank.Err();
        Names n("LIST", "V1");
        ASSERT_EQ(CvnFindObject(bank.handle, CVN_LIST, &n.names, nullptr, "", 0, nullptr, nullptr,
                                nullptr, 1, 0, bank.err, sizeof bank.err),
                  0);
        int32_t number = 0, nchars = 0, nitems = 0, release = 0;
        CvnObjectHeader out{};
        out.ObjectNumber = &number;
        // For a list the header gives the length of the text in NElements and the number of items
        // in NRows.
        out.NElements = &nchars;
        out.NRows = &nitems;
        out.ReleaseNumber = &release;
        ASSERT_EQ(CvnNextObjectHeader(bank.handle, CVN_LIST, &out, bank.err, sizeof bank.err), 0);
        EXPECT_EQ(nitems, items[i]);
        EXPECT_EQ(nchars, static_cast<int>(cases[i].size()));
        EXPECT_EQ(CvnNextObjectHeader(bank.handle, CVN_LIST, &out, bank.err, sizeof bank.err), 99);
        char text[400];
        ASSERT_EQ(
            CvnGetListContents(bank.handle, number, text, sizeof text, bank.err, sizeof bank.err),
            0);
        EXPECT_EQ(std::string(text), cases[i]);
        char cut[5];
        CvnGetListContents(bank.handle, number, cut, sizeof cut, bank.err, sizeof bank.err);
        // Five bytes take four characters and the terminator. The code is not checked here, only
        // that the cut text is terminated and right.
        EXPECT_EQ(std::string(cut), cases[i].substr(0, 4));
    }
    EXPECT_EQ(bank.One("SELECT count(*) FROM Lists"), "1");
}

TEST_P(Driver, DocumentsAreKeptPerDescribedType) {
    // Stores a document called GDP, version V1, for the given type; the tests differ only in the
    // type and the lines.
    auto put = [&](const char* type, std::vector<const char*> lines) {
        CvnObjectHeader h{};
        char name[] = "GDP", version[] = "V1", type_name[17] = {};
        std::strncpy(type_name, type, sizeof type_name - 1);
        int32_t n = static_cast<int32_t>(lines.size());
        h.objectName = name;
        h.versionName = version;
        h.typeName = type_name;
        h.NElements = &n;
        return CvnPutDocument(bank.handle, &h, lines.data(), bank.err, sizeof bank.err);
    };
    // Finds the document of a type and reads its lines into the given number of buffers. The code
    // of the read is left in bank.rc for the caller to look at.
    auto lines_of = [&](const char* type, int buffers) {
        Names n("GDP", "V1");
        EXPECT_EQ(CvnFindObject(bank.handle, CVN_DOCUMENT, &n.names, nullptr, type, 0, nullptr,
                                nullptr, nullptr, 1, 0, bank.err, sizeof bank.err),
                  0);
        int32_t number = 0, count = 0;
        char type_name[17] = {};
        CvnObjectHeader out{};
        out.ObjectNumber = &number;
        out.NElements = &count;
        out.typeName = type_name;
        int32_t release;
        out.ReleaseNumber = &release;
        EXPECT_EQ(CvnNextObjectHeader(bank.handle, CVN_DOCUMENT, &out, bank.err, sizeof bank.err),
                  0);
        EXPECT_EQ(std::string(type_name), type);
        // Each line gets a buffer of the full 256 bytes the interface prescribes, since no sizes
        // are passed with the pointers.
        std::vector<std::vector<char>> storage(buffers, std::vector<char>(CVN_DOCUMENT_LINE_SIZE));
        std::vector<char*> lines;
        for (auto& s : storage)
            lines.push_back(s.data());
        bank.rc = CvnGetDocumentStrings2(bank.handle, number, buffers, lines.data(), bank.err,
                                         sizeof bank.err);
        std::vector<std::string> out_lines;
        // Stops at the smaller of the stored lines and the buffers, as there may be more of
        // either.
        for (int i = 0; i < count && i < buffers; ++i)
            out_lines.emplace_back(lines[i]);
        return out_lines;
    };
    const char* special = "it's 'quoted' \"x\" 100% a_b [c] ; -- \\ \xe9";
    ASSERT_EQ(put("SERIES", {"first", special}), 0) << bank.Err();
    EXPECT_EQ(lines_of("SERIES", 4), (std::vector<std::string>{"first", special}));
    ASSERT_EQ(put("LIST", {"other"}), 0) << bank.Err();
    // The new document has one line where the old had two, so a line left over from the old one
    // would show below.
    ASSERT_EQ(put("SERIES", {"replaced"}), 0) << bank.Err();
    // 256 characters do not fit a line of 256 bytes together with its terminator; 255 is the most.
    const std::string too_long(256, 'x');
    EXPECT_EQ(put("SERIES", {"ok", too_long.c_str()}), -1);
    EXPECT_EQ(bank.Err(), "Line 2 is longer than 255 characters\n");

    // The refused put began with a good line, and not even that one was stored.
    EXPECT_EQ(lines_of("SERIES", 4), (std::vector<std::string>{"replaced"}));
    EXPECT_EQ(lines_of("LIST", 4), (std::vector<std::string>{"other"}));
    ASSERT_EQ(put("LIST", {"a", "b", "c"}), 0);
    lines_of("LIST", 2);
    EXPECT_EQ(bank.rc, -1);
    EXPECT_EQ(bank.Err(), "Field Number 3 out of range\n");
}

TEST_P(Driver, StructuresAndMatricesReadBackWithinTheCallersRecords) {
    char n1[] = "RATE", l1[] = "the rate", n2[] = "NAME", l2[] = "its 'name'";
    int32_t len1 = 8, len2 = 20;
    char f1 = 'F', f2 = 'A';
    CvnStructureField fields[] = {{n1, l1, &len1, &f1}, {n2, l2, &len2, &f2}};
    CvnObjectHeader h{};
    char name[] = "REC", version[] = "V1";
    int32_t count = 2;
    h.objectName = name;
    h.versionName = version;
    h.NElements = &count;
    ASSERT_EQ(CvnPutStructure(bank.handle, &h, fields, bank.err, sizeof bank.err), 0) << bank.Err();
    // No search ran here, so the number is read from the table itself.
    const int number = std::atoi(bank.One("SELECT ObjectNumber FROM Structures").c_str());
    char rn[2][17], rl[2][256], rf[2];
    int32_t rlen[2];
    CvnStructureField out[] = {{rn[0], rl[0], &rlen[0], &rf[0]}, {rn[1], rl[1], &rlen[1], &rf[1]}};
    ASSERT_EQ(CvnGetStructureFields2(bank.handle, number, 2, out, bank.err, sizeof bank.err), 0);
    // The four parts of the second field are joined into one text, so a single comparison covers
    // the name, label, length and format.
    EXPECT_EQ(std::string(rn[1]) + "|" + rl[1] + "|" + std::to_string(rlen[1]) + rf[1],
              "NAME|its 'name'|20A");
    // Two fields are stored and the caller has room for one: the second is refused, not written
    // past the records.
    EXPECT_EQ(CvnGetStructureFields(bank.handle, number, 1, out, bank.err, sizeof bank.err), -1);
    EXPECT_EQ(bank.Err(), "Field Number 2 out of range\n");

    // The cells go row by row: with three columns the fourth cell is row 2, column 1, as the query
    // below confirms.
    const double cells[] = {1, 2, 3, 4, M, 6};
    int32_t rows = 2, cols = 3;
    h.NRows = &rows;
    h.NCols = &cols;
    ASSERT_EQ(CvnPutMatrix(bank.handle, &h, cells, bank.err, sizeof bank.err), 0) << bank.Err();
    const int matrix = std::atoi(bank.One("SELECT ObjectNumber FROM Matrices").c_str());
    EXPECT_EQ(bank.One("SELECT CellValue FROM MatrixCells WHERE Row = 2 AND Col = 1"), "4");
    ASSERT_EQ(bank.Exec("DELETE FROM MatrixCells WHERE Row = 1 AND Col = 2"), 0);
    // Filled with 0, so the missing values expected at the deleted cell must have been written by
    // the driver.
    std::vector<double> read(6, 0);
    ASSERT_EQ(CvnGetMatrixCells(bank.handle, matrix, 2, 3, read.data(), bank.err, sizeof bank.err),
              0);
    EXPECT_EQ(read, (std::vector<double>{1, M, 3, 4, M, 6}));
    // A stored cell outside the caller's rows and columns is refused, never written.
    std::vector<double> small(3, 0);
    EXPECT_EQ(CvnGetMatrixCells(bank.handle, matrix, 1, 3, small.data(), bank.err, sizeof bank.err),
              -1);
    EXPECT_EQ(bank.Err(), "Field Number 2 out of range\n");

    Names m("REC", "V1");
    // The structure stored earlier has the same name and version. Deleting the matrix must leave
    // it, which the two field rows still present show.
    ASSERT_EQ(CvnDeleteObject(bank.handle, &m.names, CVN_MATRIX, "", bank.err, sizeof bank.err), 0);
    EXPECT_EQ(bank.One("SELECT count(*) FROM MatrixCells"), "0");
    EXPECT_EQ(bank.One("SELECT count(*) FROM StructureFields"), "2");
}

// Replacing an object deletes the old one first, so a failure halfway would lose it if both steps
// were not in one transaction.
TEST_P(Driver, AFailedWriteLeavesTheStoredObjectWhole) {
    CvnObjectHeader h{};
    char name[] = "LIST", version[] = "V1";
    h.objectName = name;
    h.versionName = version;
    ASSERT_EQ(CvnPutList(bank.handle, &h, "keep,these", bank.err, sizeof bank.err), 0);
    // A trigger refuses the second item of the replacement, after the old list was deleted.
    if (Postgres()) {
        // PostgreSQL needs a function for the trigger to call, while SQLite takes the body in the
        // trigger itself. Both refuse the item 'boom' and let others through.
        ASSERT_EQ(
            bank.Exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                      "IF NEW.Contents = 'boom' THEN RAISE EXCEPTION 'refused'; END IF; "
                      "RETURN NEW; END $$; CREATE TRIGGER refuse BEFORE INSERT ON ListContents "
                      "FOR EACH ROW EXECUTE FUNCTION refuse()"),
            0)
            << bank.Err();
    } else {
        ASSERT_EQ(
            bank.Exec("CREATE TRIGGER refuse BEFORE INSERT ON ListContents WHEN NEW.Contents = "
                      "'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            0)
            << bank.Err();
    }
    const int rc = CvnPutList(bank.handle, &h, "new,boom", bank.err, sizeof bank.err);
    // Copied now, because dropping the trigger is a call of its own and overwrites the buffer.
    const std::string messages = bank.Err();
    // Dropped before the checks, because a failed assertion ends the test at once and the trigger
    // would stay in the database for the tests after it.
    bank.Exec(Postgres() ? "DROP TRIGGER refuse ON ListContents; DROP FUNCTION refuse()"
                         : "DROP TRIGGER refuse");
    EXPECT_GT(rc, 0);
    EXPECT_NE(messages.find("refused"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Rolling back transaction(s)...\n"), std::string::npos);
    const int number = std::atoi(bank.One("SELECT ObjectNumber FROM Lists").c_str());
    char text[100];
    ASSERT_EQ(CvnGetListContents(bank.handle, number, text, sizeof text, bank.err, sizeof bank.err),
              0);
    EXPECT_EQ(std::string(text), "keep,these");
    // A separate program reads the rows as well, so the result does not rest on what this
    // connection believes it has stored.
    EXPECT_EQ(ReadWithClient(Postgres(), Postgres() ? folder_ : SqliteFile(),
                             "SELECT Contents FROM ListContents ORDER BY ItemNumber"),
              "keep\nthese\n");
}

TEST_P(Driver, PatternsSelectWhatTheBanksOwnPatternsWould) {
    // Among the names are wildcards of SQL patterns, quotes, comment marks, a backslash and bytes
    // above 127, which are to be compared as plain characters.
    const char* stored[] = {"GDP",  "GDPX",   "GD_P",   "GDXP",      "GD%P",    "A'B",  "A\"B",
                            "A[B]", "A;B",    "A--B",   "A\\B",      "CAF\xc9", "CAFE", "G",
                            "GDQ",  "GDPXYZ", "Z\xffQ", "\xff\xffQ", "[Q"};
    for (const char* name : stored)
        ASSERT_EQ(Put(name, "V1", T(1990, 1, 1), {1}), 0) << name << bank.Err();
    // The version V_2 has its twin in VX2, which an underscore read as a wildcard would find too.
    ASSERT_EQ(Put("GDP", "V_2", T(1990, 1, 1), {1}), 0);
    ASSERT_EQ(Put("GDP", "VX2", T(1990, 1, 1), {1}), 0);
    using V = std::vector<std::string>;
    struct Case {
        std::string pattern;
        V names;
    };
    const Case cases[] = {
        {"GDP", {"GDP"}},
        {"GD_P", {"GD_P"}},
        {"GD%P", {"GD%P"}},
        {"GD_P?", {"GD_P"}},
        {"GD??", {"GD%P", "GDP", "GDPX", "GDQ", "GDXP", "GD_P"}},
        {"GD?P", {"GD%P", "GDXP", "GD_P"}},
        {"GDP????????????", {"GDP", "GDPX", "GDPXYZ"}},
        {"GDP*", {"GDP", "GDPX", "GDPXYZ"}},
        {"A'B", {"A'B"}},
        {"A\"B", {"A\"B"}},
        {"A[B]", {"A[B]"}},
        {"A;B", {"A;B"}},
        {"A--B", {"A--B"}},
        {"A\\B", {"A\\B"}},
        {"A\\?", {"A\\B"}},
        {"CAF\xc9", {"CAF\xc9"}},
        {"CAF?", {"CAFE", "CAF\xc9"}},
        {"GDP' OR '1'='1", {}},
        // A pattern's literal head bounds the names searched; a head ending in the highest
        // byte has no next text of its length.
        {"GDP?", {"GDP", "GDPX"}},
        {"Z\xff?", {"Z\xffQ"}},
        {"Z*", {"Z\xffQ"}},
        {"\xff\xff?", {"\xff\xffQ"}},
        {"[*", {"[Q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        int total = -1;
        std::vector<std::string> names;
        // Asking for the total as well lets each case check that counting and listing select the
        // same series.
        for (const auto& h : Find(c.pattern, "V1", &total))
            names.push_back(h.name);
        EXPECT_EQ(bank.rc, 0) << bank.Err();
        // Both sides are sorted by bytes, because the order of such names is not what this test is
        // about.
        std::sort(names.begin(), names.end());
        V expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        EXPECT_EQ(total, static_cast<int>(expected.size()));
    }
    // Versions follow the same rules.
    EXPECT_EQ(Find("GDP", "V_2").size(), 1u);
    // The question mark matches both the underscore and the X; "*" below adds V1 as the third
    // version.
    EXPECT_EQ(Find("GDP", "V?2").size(), 2u);
    EXPECT_EQ(Find("GDP", "*").size(), 3u);
}

TEST_P(Driver, RangesLimitsAndCounts) {
    for (const char* name : {"A", "AB", "B1", "BZ", "C", "CA", "D"})
        ASSERT_EQ(Put(name, "V1", T(1990, 1, 1), {1}), 0);
    // Only this series has the version V2, so it must not appear in any of the V1 results.
    ASSERT_EQ(Put("B1", "V2", T(1990, 1, 1), {1}), 0);
    int total = -1;
    std::vector<std::string> names;
    // An asterisk in the upper name lets the range run through the names that begin with C, so CA
    // is in and D is out.
    for (const auto& h : Find("A*", "V1", &total, nullptr, "C*"))
        names.push_back(h.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "AB", "B1", "BZ", "C", "CA"}));
    EXPECT_EQ(total, 6);
    names.clear();
    // Without an asterisk the range ends at C itself, and CA is out. The lower name needs no
    // match: B is not stored, and the range starts with B1.
    for (const auto& h : Find("B", "V1", &total, nullptr, "C"))
        names.push_back(h.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B1", "BZ", "C"}));

    // A limited search stops at its limit; the count does not, and the limit does not
    // outlive the search.
    auto limited = Find("*", "V1", &total, nullptr, nullptr, 2);
    EXPECT_EQ(limited.size(), 2u);
    EXPECT_EQ(total, 7);
    // Seven series of V1 and one of V2. A limit of 2 left over from the search would cut this
    // list.
    EXPECT_EQ(bank.Rows("SELECT ObjectName FROM Series").size(), 8u);
    EXPECT_EQ(Find("*", "V1").size(), 7u);

    // Counting only leaves nothing to read.
    Names n("*", "V1");
    int32_t count = -1;
    // The 0 after the count says not to query, so the call counts and leaves no headers behind.
    ASSERT_EQ(CvnFindObject(bank.handle, CVN_SERIES, &n.names, nullptr, "", 0, nullptr, nullptr,
                            &count, 0, 0, bank.err, sizeof bank.err),
              0);
    EXPECT_EQ(count, 7);
    Names out("", "");
    EXPECT_EQ(
        CvnNextSeriesHeader(bank.handle, &out.names, nullptr, nullptr, bank.err, sizeof bank.err),
        99);

    // A reset drops the rest of a search.
    Find("*", "V1");
    // One header is read and the rest are left waiting, so the reset has something to drop.
    ASSERT_EQ(CvnFindObject(bank.handle, CVN_SERIES, &n.names, nullptr, "", 0, nullptr, nullptr,
                            nullptr, 1, 0, bank.err, sizeof bank.err),
              0);
    ASSERT_EQ(
        CvnNextSeriesHeader(bank.handle, &out.names, nullptr, nullptr, bank.err, sizeof bank.err),
        0);
    ASSERT_EQ(CvnResetConnection(bank.handle, bank.err, sizeof bank.err), 0);
    EXPECT_EQ(
        CvnNextSeriesHeader(bank.handle, &out.names, nullptr, nullptr, bank.err, sizeof bank.err),
        99);

    // Since a date: the updates are all today.
    CvnTimestamp since = T(2000, 1, 1);
    ASSERT_EQ(CvnFindObject(bank.handle, CVN_SERIES, &n.names, nullptr, "", 0, nullptr, &since,
                            nullptr, 1, 0, bank.err, sizeof bank.err),
              0);
    int seen = 0;
    while (CvnNextSeriesHeader(bank.handle, &out.names, nullptr, nullptr, bank.err,
                               sizeof bank.err) == 0)
        ++seen;
    EXPECT_EQ(seen, 7);
    // No update can lie after this date, so the search succeeds and finds nothing.
    since = T(2999, 1, 1);
    ASSERT_EQ(CvnFindObject(bank.handle, CVN_SERIES, &n.names, nullptr, "", 0, nullptr, &since,
                            nullptr, 1, 0, bank.err, sizeof bank.err),
              0);
    EXPECT_EQ(
        CvnNextSeriesHeader(bank.handle, &out.names, nullptr, nullptr, bank.err, sizeof bank.err),
        99);
}

// Makes a leaf with its value still empty; the test then sets the member that belongs to the value
// type.
CvnSearchNode Leaf(int field, int op, int type) {
    CvnSearchNode n{};
    n.kind = CVN_LEAF;
    n.field = field;
    n.op = op;
    n.valueType = type;
    return n;
}

TEST_P(Driver, SearchTreesSelectAndRefuse) {
    ASSERT_EQ(Put("M", "V1", T(1990, 1, 1), {1}, CVN_MONTHLY, "monthly 100% pure"), 0);
    ASSERT_EQ(Put("Q", "V1", T(1990, 1, 1), {1}, CVN_QUARTERLY, "quarterly_x"), 0);
    ASSERT_EQ(Put("A", "V1", T(1990, 1, 1), {1}, CVN_ANNUAL, "annual"), 0);
    // The names are compared in the order they arrive, so these cases also check that a search
    // gives its series in order of name.
    auto names = [&](const CvnSearchNode* tree) {
        std::vector<std::string> out;
        for (const auto& h : Find("*", "V1", nullptr, tree))
            out.push_back(h.name);
        return out;
    };
    using V = std::vector<std::string>;
    // The codes are 300 for monthly, 200 for quarterly and 100 for annual, so 200 and above leaves
    // out the annual series.
    CvnSearchNode freq = Leaf(-4, CVN_GE, CVN_INT_VALUE);
    freq.intValue = 200;
    EXPECT_EQ(names(&freq), (V{"M", "Q"}));
    char pct[] = "100%", under[] = "r_e", held[] = "y_x", exact[] = "annual",
         wider[] = "an annual report";
    // For a text, GE asks whether the label contains the value. The percent sign in it is an
    // ordinary character.
    CvnSearchNode holds = Leaf(-1, CVN_GE, CVN_TEXT_VALUE);
    holds.textValue = pct;
    EXPECT_EQ(names(&holds), (V{"M"}));
    holds.textValue = under;  // "_" is no wildcard: "quarterly" holds "rte", not "r_e"
    EXPECT_EQ(names(&holds), V{});
    holds.textValue = held;
    EXPECT_EQ(names(&holds), (V{"Q"}));
    CvnSearchNode equal = Leaf(-1, CVN_EQ, CVN_TEXT_VALUE);
    equal.textValue = exact;
    EXPECT_EQ(names(&equal), (V{"A"}));
    // LT asks the reverse of GE: whether the label lies inside the value. "annual" lies inside "an
    // annual report", while the other two labels do not.
    CvnSearchNode inside = Leaf(-1, CVN_LT, CVN_TEXT_VALUE);
    inside.textValue = wider;
    EXPECT_EQ(names(&inside), (V{"A"}));
    CvnSearchNode either{};
    either.kind = CVN_OR;
    either.left = &equal;
    either.right = &freq;
    EXPECT_EQ(names(&either), (V{"A", "M", "Q"}));
    // A copy of the OR node with the same children. The one label that equals "annual" belongs to
    // a series of code 100, which the other side refuses, so nothing is left.
    CvnSearchNode both = either;
    both.kind = CVN_AND;
    EXPECT_EQ(names(&both), V{});

    struct Bad {
        CvnSearchNode node;
        int rc;
        std::string message;
    };
    // A node that is its own child has no end. The search has to refuse it with a code instead of
    // following it down.
    CvnSearchNode cycle{};
    cycle.kind = CVN_AND;
    cycle.left = &cycle;
    cycle.right = &cycle;
    // One fault to a row: a field of 0, an unknown negative field, a text given for the frequency,
    // an unknown value type, an unknown operator, an unknown kind of node and the endless tree. A
    // bad field also gets a line with its number and value type.
    const Bad bad[] = {
        {Leaf(0, CVN_EQ, CVN_INT_VALUE), 122,
         " ** field=0 sType=2\nSearch Control Structure Error \n"},
        {Leaf(-9, CVN_EQ, CVN_TEXT_VALUE), 122,
         " ** field=-9 sType=0\nSearch Control Structure Error \n"},
        {Leaf(-4, CVN_EQ, CVN_TEXT_VALUE), 118, "Search Control Structure Error \n"},
        {Leaf(3, CVN_EQ, 7), 119, "Search Control Structure Error \n"},
        {Leaf(-4, 9, CVN_INT_VALUE), 120, "Search Control Structure Error \n"},
        {CvnSearchNode{5, nullptr, nullptr, 0, 0, 0, nullptr, 0, 0, {}}, 117,
         "Search Control Structure Error \n"},
        {cycle, 117, "Search Control Structure Error \n"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.message);
        // The names are of no interest here; the call is made for the code and the text it leaves
        // in bank.
        names(&b.node);
        EXPECT_EQ(bank.rc, b.rc);
        EXPECT_EQ(bank.Err(), b.message);
    }
    // Series fields narrow only series and their documents.
    Names n("*", "V1");
    // A frequency belongs to series, so a search for lists cannot be narrowed by it, and neither
    // can one for documents about structures or lists. The code is the same, but the message
    // differs with what was asked for.
    EXPECT_EQ(CvnFindObject(bank.handle, CVN_LIST, &n.names, nullptr, "", 0, &freq, nullptr,
                            nullptr, 1, 0, bank.err, sizeof bank.err),
              121);
    EXPECT_EQ(bank.Err(),
              "Corvane Search Error\nAttempt to retrieve non-series objects by searching on series "
              "fields\n");
    EXPECT_EQ(CvnFindObject(bank.handle, CVN_DOCUMENT, &n.names, nullptr, "STRUCTURE", 0, &freq,
                            nullptr, nullptr, 1, 0, bank.err, sizeof bank.err),
              121);
    EXPECT_EQ(bank.Err(),
              "Corvane Search Error\nAttempt to retrieve STRUCTURE documents by searching on "
              "series fields\n");
    EXPECT_EQ(CvnFindObject(bank.handle, CVN_DOCUMENT, &n.names, nullptr, "LIST", 0, &equal,
                            nullptr, nullptr, 1, 0, bank.err, sizeof bank.err),
              121);
    EXPECT_EQ(bank.Err(), "Corvane Search Error, requesting data type LIST\n");
}

// A positive field is the number of a line in the document of type SERIES that has the same name
// and version as the series.
TEST_P(Driver, SeriesFoundByTheirDocumentation) {
    ASSERT_EQ(Put("M", "V1", T(1990, 1, 1), {1}), 0);
    ASSERT_EQ(Put("Q", "V1", T(1990, 1, 1), {1}, CVN_QUARTERLY), 0);
    CvnObjectHeader h{};
    char name[] = "Q", version[] = "V1", type[] = "SERIES";
    int32_t n = 2;
    h.objectName = name;
    h.versionName = version;
    h.typeName = type;
    h.NElements = &n;
    const char* lines[] = {"source: survey", "42"};
    ASSERT_EQ(CvnPutDocument(bank.handle, &h, lines, bank.err, sizeof bank.err), 0);
    CvnSearchNode line = Leaf(2, CVN_EQ, CVN_INT_VALUE);
    line.intValue = 42;
    auto found = Find("*", "V1", nullptr, &line);
    ASSERT_EQ(found.size(), 1u) << bank.Err();
    EXPECT_EQ(found[0].name, "Q");
    char survey[] = "survey";
    CvnSearchNode text = Leaf(1, CVN_GE, CVN_TEXT_VALUE);
    text.textValue = survey;
    EXPECT_EQ(Find("*", "V1", nullptr, &text).size(), 1u) << bank.Err();
}

TEST_P(Driver, VersionListsFitOrSay109) {
    // OTHER does not begin with V and must stay out of the list; V_3 has an underscore that must
    // not act as a wildcard.
    for (const char* version : {"V1", "V2", "OTHER", "V_3"})
        ASSERT_EQ(Put("S", version, T(1990, 1, 1), {1}), 0);
    char list[64];
    int32_t n = -1;
    ASSERT_EQ(
        CvnGetVersionList(bank.handle, "V*", list, sizeof list, &n, bank.err, sizeof bank.err), 0);
    // The versions are joined by commas without a blank, and the count is given beside the text.
    EXPECT_EQ(std::string(list), "V1,V2,V_3");
    EXPECT_EQ(n, 3);
    ASSERT_EQ(
        CvnGetVersionList(bank.handle, "V_3", list, sizeof list, &n, bank.err, sizeof bank.err), 0);
    EXPECT_EQ(std::string(list), "V_3");
    // "V1,V2,V_3" is nine characters: ten bytes fit it, nine do not.
    ASSERT_EQ(CvnGetVersionList(bank.handle, "V*", list, 10, &n, bank.err, sizeof bank.err), 0);
    EXPECT_EQ(CvnGetVersionList(bank.handle, "V*", list, 9, &n, bank.err, sizeof bank.err), 109);
    EXPECT_EQ(bank.Err(), "Failure in retrieving version list\n");
}

TEST_P(Driver, PassThroughRunsTheUsersStatement) {
    ASSERT_EQ(Put("S", "V1", T(1990, 1, 1), {1, 2}), 0);
    EXPECT_EQ(bank.Rows("SELECT ObjectName || '%' FROM Series"), (std::vector<std::string>{"S%"}));
    char row[64];
    ASSERT_EQ(bank.Exec("UPDATE Series SET DecimalPlaces = 3"), 0);
    // An UPDATE gives no rows, so the first attempt to read one already answers that there are no
    // more.
    EXPECT_EQ(CvnSqlGetRow(bank.handle, row, sizeof row, bank.err, sizeof bank.err), 98);
    // A statement of blanks has nothing to run and gets a code of its own, 108, instead of a
    // server error.
    EXPECT_EQ(bank.Exec("   "), 108);
    EXPECT_EQ(bank.Err(), "Failure in retrieving direct SQL results\n");
    // The 102 is the server's number for a syntax error, as the message line shows;
    // CVN_NO_FREE_SLOT merely has the same value. 207 below is an unknown column and 208 an
    // unknown table, on both databases.
    EXPECT_EQ(bank.Exec("SELEC nonsense"), 102);
    EXPECT_NE(bank.Err().find("SQL MSG 102"), std::string::npos) << bank.Err();
    EXPECT_EQ(bank.Exec("SELECT nosuch FROM Series"), 207);
    EXPECT_EQ(bank.Exec("SELECT 1 FROM NoSuchTable"), 208);
    // Another routine's statement ends the rows of a pass-through.
    ASSERT_EQ(bank.Exec("SELECT ObjectName FROM Series"), 0);
    // The search is a new statement on the same connection, so the row still waiting from the
    // SELECT is gone.
    Find("S", "V1");
    EXPECT_EQ(CvnSqlGetRow(bank.handle, row, sizeof row, bank.err, sizeof bank.err), 98);
    if (Postgres()) {
        // Statements the driver prepared may be discarded by the user's own text.
        Find("S", "V1");
        ASSERT_EQ(Find("S", "V1").size(), 1u);
        ASSERT_EQ(bank.Exec("DEALLOCATE ALL"), 0) << bank.Err();
        EXPECT_EQ(Find("S", "V1").size(), 1u) << bank.Err();
    }
    std::string big(20000, 'x');
    // The row has 20,000 characters, and the 512-byte buffer in Rows takes 511 of them.
    EXPECT_EQ(bank.One("SELECT '" + big + "'").size(), 511u);
}

TEST_P(Driver, MessagesAreCutToTheCallersBuffer) {
    ASSERT_EQ(Put("S", "V1", T(1990, 1, 1), {1}), 0);
    // Six bytes take "Inval" and the terminator. Cutting the text does not change the code.
    char tiny[6];
    EXPECT_EQ(
        CvnPutNewSeries(bank.handle, nullptr, nullptr, nullptr, 0, nullptr, tiny, sizeof tiny), -1);
    EXPECT_EQ(std::string(tiny), "Inval");
    // The cut applied to the caller's copy only: the connection still has the whole line and gives
    // it out with the same code.
    EXPECT_EQ(CvnQInternalCode(bank.handle, bank.err, sizeof bank.err), -1);
    EXPECT_EQ(bank.Err(), "Invalid arguments\n");
}

TEST_P(Driver, EachConnectionKeepsTheMessagesOfItsOwnLastCall) {
    Bank second;
    ASSERT_EQ(second.Connect(Login()), 0) << second.Err();
    ASSERT_EQ(Put("S", "V1", T(1990, 1, 1), {1}), 0) << bank.Err();
    // Leaves a code and a line on the first connection for the checks below to find.
    EXPECT_EQ(Put("S", "V1", T(1990, 1, 1), {1}), CVN_SERIES_EXISTS);
    // A call on another connection neither shows nor clears the first one's lines.
    second.rc = CvnResetConnection(second.handle, second.err, sizeof second.err);
    EXPECT_EQ(second.rc, 0);
    EXPECT_EQ(second.Err(), "");
    // Asking repeats the code of the last call as its own result: 105, not 0.
    EXPECT_EQ(CvnQInternalCode(bank.handle, bank.err, sizeof bank.err), CVN_SERIES_EXISTS);
    EXPECT_EQ(bank.Err(), "Series already exists\n");
    EXPECT_EQ(CvnQInternalCode(second.handle, second.err, sizeof second.err), 0);
    EXPECT_EQ(second.Err(), "");
}

// The series a second connection sees: what is committed.
std::string CommittedSeries(const std::string& login) {
    Bank other;
    // The reason for a failed connect is returned as the text, so that it appears in the failed
    // comparison.
    if (other.Connect(login) != 0) return "no connection: " + other.Err();
    return other.One("SELECT COUNT(*) FROM Series");
}

TEST_P(Driver, OneTransactionHoldsManyCallsUntilItsCommit) {
    ASSERT_EQ(CvnBeginTransaction(bank.handle, bank.err, sizeof bank.err), 0) << bank.Err();
    ASSERT_EQ(Put("A", "V1", T(1990, 1, 1), {1, 2}), 0) << bank.Err();
    ASSERT_EQ(Put("B", "V1", T(1990, 1, 1), {3}), 0) << bank.Err();
    // The connection reads its own writes; no other sees them yet.
    EXPECT_EQ(FoundNames("*").size(), 2u);
    if (!Postgres()) {
        // SQLite: another connection waits out the write lock, so it reads the file instead.
        EXPECT_EQ(ReadWithClient(false, SqliteFile(), "SELECT COUNT(*) FROM Series"), "0\n");
    } else {
        EXPECT_EQ(CommittedSeries(Login()), "0");
    }
    // The refused second begin must leave the first transaction open and sound, because the commit
    // below still has to store both series.
    EXPECT_EQ(CvnBeginTransaction(bank.handle, bank.err, sizeof bank.err), -1);
    EXPECT_EQ(bank.Err(), "A transaction is already open on this connection\n");
    ASSERT_EQ(CvnCommitTransaction(bank.handle, bank.err, sizeof bank.err), 0) << bank.Err();
    EXPECT_EQ(CommittedSeries(Login()), "2");
    // The commit ended the transaction, so there is nothing left to end.
    EXPECT_EQ(CvnCommitTransaction(bank.handle, bank.err, sizeof bank.err), -1);
    EXPECT_EQ(bank.Err(), "No transaction is open on this connection\n");
}

TEST_P(Driver, ARolledBackTransactionLeavesNothingOfItsCalls) {
    ASSERT_EQ(Put("KEPT", "V1", T(1990, 1, 1), {1}), 0) << bank.Err();
    ASSERT_EQ(CvnBeginTransaction(bank.handle, bank.err, sizeof bank.err), 0) << bank.Err();
    ASSERT_EQ(Put("A", "V1", T(1990, 1, 1), {1, 2}), 0) << bank.Err();
    // Mode 3 deletes the stored value and writes a 7 in its place, so the rollback has both a
    // deletion and an insertion to undo.
    ASSERT_EQ(Modify("KEPT", T(1990, 1, 1), {7}, 3), 0) << bank.Err();
    ASSERT_EQ(CvnRollbackTransaction(bank.handle, bank.err, sizeof bank.err), 0) << bank.Err();
    EXPECT_EQ(FoundNames("*"), std::vector<std::string>{"KEPT"});
    // The series from before the transaction has its old value back.
    EXPECT_EQ(Read(Number("KEPT"), T(1990, 1, 1), 1), std::vector<double>{1});
}

TEST_P(Driver, AFailedCallDoomsTheTransactionItsCommitRollsBack) {
    ASSERT_EQ(CvnBeginTransaction(bank.handle, bank.err, sizeof bank.err), 0) << bank.Err();
    ASSERT_EQ(Put("A", "V1", T(1990, 1, 1), {1}), 0) << bank.Err();
    // The code is left open: it matters only that the call fails, which dooms the transaction.
    EXPECT_NE(Modify("NOTSTORED", T(1990, 1, 1), {1}, 1), 0);
    // The routine reports a rollback, but inside the caller's transaction this only marks it as
    // failed. The ROLLBACK is sent at the commit.
    EXPECT_NE(bank.Err().find("Rolling back transaction(s)...\n"), std::string::npos);
    EXPECT_EQ(CvnCommitTransaction(bank.handle, bank.err, sizeof bank.err), -1);
    EXPECT_EQ(bank.Err(),
              "A statement of the transaction failed\nRolling back transaction(s)...\n");
    // A was stored without an error and is still gone, as the transaction is kept whole or not at
    // all.
    EXPECT_EQ(CommittedSeries(Login()), "0");
    // The connection writes on its own again.
    ASSERT_EQ(Put("B", "V1", T(1990, 1, 1), {1}), 0) << bank.Err();
    EXPECT_EQ(CommittedSeries(Login()), "1");
}

}  // namespace

namespace {

TEST_P(Driver, ValuesReadBackExactlyAsStored) {
    // Values whose shortest text needs all seventeen digits, the smallest and a subnormal.
    const std::vector<double> values = {
        0.1 + 0.2, 1.0 / 3.0,         -1.7976931348623157e308, 5e-324, 2.2250738585072014e-308,
        -2.5,      123456789.12345678};
    ASSERT_EQ(Put("EXACT", "V1", T(1990, 1, 1), values), 0) << bank.Err();
    const std::vector<double> read = Read(Number("EXACT"), T(1990, 1, 1), 7);
    ASSERT_EQ(bank.rc, 0) << bank.Err();
    ASSERT_EQ(read.size(), values.size());
    // The bytes are compared, so a value off by its last bit fails even where it would print the
    // same.
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(std::memcmp(&read[i], &values[i], sizeof(double)), 0) << i << " " << read[i];
}

TEST_P(Driver, ReadsOfListedSeriesGiveWhatEachReadAloneGives) {
    // Five series, one without values, listed by one search and read out of order, over
    // ranges that take part of what is stored.
    ASSERT_EQ(Put("A", "V1", T(1990, 1, 1), {1, 2, 3}), 0) << bank.Err();
    ASSERT_EQ(Put("B", "V1", T(1990, 3, 1), {4, M, 6}), 0) << bank.Err();
    ASSERT_EQ(Put("C", "V1", T(1989, 12, 1), {M, M}), 0) << bank.Err();
    ASSERT_EQ(Put("D", "V1", T(1991, 1, 1), {7}), 0) << bank.Err();
    ASSERT_EQ(Put("E", "V1", T(1990, 1, 1), {8, 9}), 0) << bank.Err();
    // The numbers of the five series come from this one search, so that the reads below are reads
    // of listed series.
    const auto headers = Find("*", "V1");
    ASSERT_EQ(headers.size(), 5u);
    std::map<std::string, int> number;
    for (const auto& h : headers)
        number[h.name] = h.number;
    // B has values for March and May 1990 and none for April. The range from April to June
    // therefore begins with a gap and ends past the series.
    EXPECT_EQ(Read(number["B"], T(1990, 4, 1), 3), (std::vector<double>{M, 6, M}));
    EXPECT_EQ(Read(number["A"], T(1990, 2, 1), 1), (std::vector<double>{2}));
    // A series without any stored value reads as missing throughout, and the read is still a
    // success.
    EXPECT_EQ(Read(number["C"], T(1989, 12, 1), 2), (std::vector<double>{M, M}));
    // One month before the single value of D and one after it read as missing.
    EXPECT_EQ(Read(number["D"], T(1990, 12, 1), 3), (std::vector<double>{M, 7, M}));
    // B's read fetched C, D and E with it; a write on the connection drops what is left, so
    // that E reads its new values.
    ASSERT_EQ(Modify("E", T(1990, 1, 1), {80}, 1), 0) << bank.Err();
    EXPECT_EQ(Read(number["E"], T(1990, 1, 1), 2), (std::vector<double>{80, 9}));
    // Read again, a series gives the same values.
    EXPECT_EQ(Read(number["A"], T(1990, 1, 1), 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(bank.rc, 0) << bank.Err();
}

TEST_P(Driver, ListedSeriesReadInTurnWhileTheNextAreFetchedGiveWhatEachReadAloneGives) {
    // Eight series of 40,000 months, two to a fetch on PostgreSQL: while the engine reads
    // some, the values of those after them are asked for. Another read or a write meanwhile
    // must give what it would give alone, and the new values a write stored.
    constexpr int kMonths = 40000;
    // The series number times 100,000 plus the month: month 5 of S2 is 200,005. With months below
    // 40,000 two series share no value, so a row that reached the wrong series would show.
    auto values_of = [](int series, double shift = 0) {
        std::vector<double> v(kMonths);
        for (int i = 0; i < kMonths; ++i)
            v[i] = series * 100000.0 + i + shift;
        return v;
    };
    for (int k = 1; k <= 8; ++k)
        ASSERT_EQ(Put("S" + std::to_string(k), "V1", T(1000, 1, 1), values_of(k)), 0) << bank.Err();
    const auto headers = Find("S*", "V1");
    ASSERT_EQ(headers.size(), 8u);
    // The headers come in order of name, so the series S1 to S8 stand at 0 to 7.
    auto read = [&](int k) { return Read(headers[k - 1].number, T(1000, 1, 1), kMonths); };
    struct Step {
        int series;
        const char* what;
    };
    const Step steps[] = {
        {1, "the first of a fetch"},
        {3, "the first of the fetch asked for ahead"},
        {2, "a series read before, while the next are asked for"},
        {5, "the first of a fetch asked for ahead and dropped"},
        {4, "the second of a fetch read before"},
    };
    // The order leaves the sequence of the list on purpose: forward to the next fetch, back to one
    // already read, and past one that was asked for.
    for (const Step& step : steps) {
        EXPECT_EQ(read(step.series), values_of(step.series)) << step.what;
        EXPECT_EQ(bank.rc, 0) << step.what << ": " << bank.Err();
    }
    // S7 and S8 were asked for when S5 was read: a write first takes their rows in.
    ASSERT_EQ(Modify("S7", T(1000, 1, 1), values_of(7, 0.5), 2), 0) << bank.Err();
    EXPECT_EQ(read(7), values_of(7, 0.5));
    EXPECT_EQ(read(8), values_of(8));
    // S6 was fetched or asked for by earlier steps and not read until now. The write to S7 must
    // not have changed what it gives.
    EXPECT_EQ(read(6), values_of(6));
    EXPECT_EQ(bank.rc, 0) << bank.Err();
}

TEST_P(Driver, ListedSeriesWhoseNumbersInterleaveWithOthersReadOnlyTheirOwnValues) {
    // Two versions written in turn: the series of one are numbered every other number, so a
    // fetch of two of them spans a series of the other version, whose values must not mix in.
    constexpr int kMonths = 40000;
    // The half marks the version: month 5 of S2 is 200,005 in V1 and 200,005.5 in V2, so a value
    // from the wrong version shows.
    auto values_of = [](int series, const std::string& version) {
        std::vector<double> v(kMonths);
        for (int i = 0; i < kMonths; ++i)
            v[i] = series * 100000.0 + i + (version == "V2" ? 0.5 : 0);
        return v;
    };
    // The version changes in the inner loop, so the series of V1 and V2 are stored alternately.
    for (int k = 1; k <= 3; ++k)
        for (const std::string version : {"V1", "V2"})
            ASSERT_EQ(Put("S" + std::to_string(k), version, T(1000, 1, 1), values_of(k, version)),
                      0)
                << bank.Err();
    // Lists V1 alone; the series of V2 whose numbers lie between are not in the list.
    const auto headers = Find("S*", "V1");
    ASSERT_EQ(headers.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(Read(headers[k - 1].number, T(1000, 1, 1), kMonths), values_of(k, "V1")) << k;
        EXPECT_EQ(bank.rc, 0) << bank.Err();
    }
}

TEST_P(Driver, ObservationsHeldBackAreSentBeforeAReadAndAtTheCommit) {
    if (!Postgres()) GTEST_SKIP() << "SQLite writes each call's rows at once";
    ASSERT_EQ(CvnBeginTransaction(bank.handle, bank.err, sizeof bank.err), 0) << bank.Err();
    ASSERT_EQ(Put("A", "V1", T(1990, 1, 1), {1, 2.5}), 0) << bank.Err();
    // The count is given with the call, although the rows may not have gone to the server yet.
    EXPECT_EQ(bank.Err(), "Number of observations inserted: 2\n");
    ASSERT_EQ(Put("B", "V1", T(1990, 1, 1), {3, M}), 0) << bank.Err();
    // The connection reads what it holds back as written.
    EXPECT_EQ(Read(Number("A"), T(1990, 1, 1), 2), (std::vector<double>{1, 2.5}));
    ASSERT_EQ(Put("C", "V1", T(1990, 1, 1), {4}), 0) << bank.Err();
    // What another connection sees is unchanged by the send that the read caused: sending is not
    // committing.
    EXPECT_EQ(CommittedSeries(Login()), "0");
    ASSERT_EQ(CvnCommitTransaction(bank.handle, bank.err, sizeof bank.err), 0) << bank.Err();
    // The rows are 1, 2.5, 3 and 4, which add up to 10.5. The missing value of B has none, and
    // nothing was sent twice.
    EXPECT_EQ(bank.One("SELECT COUNT(*) || ' ' || SUM(ObsValue) FROM SeriesObs"), "4 10.5");
}

TEST_P(Driver, ARowRefusedWhenSentAtTheCommitUndoesTheWholeTransaction) {
    if (!Postgres()) GTEST_SKIP() << "SQLite writes each call's rows at once";
    ASSERT_EQ(bank.Exec("ALTER TABLE SeriesObs ADD CONSTRAINT refuse_seven CHECK (ObsValue <> 7)"),
              0)
        << bank.Err();
    // The constraint must not stay for other tests. The destructor drops it also when an assertion
    // leaves the test early, and it runs before the fixture closes the connection.
    struct Restore {
        Bank& bank;
        ~Restore() { bank.Exec("ALTER TABLE SeriesObs DROP CONSTRAINT refuse_seven"); }
    } restore{bank};
    ASSERT_EQ(CvnBeginTransaction(bank.handle, bank.err, sizeof bank.err), 0) << bank.Err();
    ASSERT_EQ(Put("A", "V1", T(1990, 1, 1), {1}), 0) << bank.Err();
    // Held back, the refused value fails only the commit, which rolls all of it back.
    ASSERT_EQ(Put("B", "V1", T(1990, 1, 1), {7}), 0) << bank.Err();
    EXPECT_NE(CvnCommitTransaction(bank.handle, bank.err, sizeof bank.err), 0);
    // The lines stand in the order of the steps: the send fails, the commit finds the transaction
    // doomed, the rollback follows.
    EXPECT_NE(bank.Err().find("obs dbsqlexec failure\nA statement of the transaction failed\n"
                              "Rolling back transaction(s)...\n"),
              std::string::npos)
        << bank.Err();
    // A held nothing the constraint refuses and goes as well, since it was part of the same
    // transaction.
    EXPECT_EQ(CommittedSeries(Login()), "0");
    EXPECT_EQ(bank.One("SELECT COUNT(*) FROM SeriesObs"), "0");
}

TEST_P(Driver, ListedSeriesReadBackAtTheirPeriodsOverCenturies) {
    // Annual values from 1800 to 2300, and months across the ends of February 2000 and 2100,
    // read after one search listed both series.
    std::vector<double> years;
    // Each value is its own year, so a value read at the wrong period tells how far it is off.
    // From 1800 to 2300 there are 501.
    for (int y = 1800; y <= 2300; ++y)
        years.push_back(y);
    ASSERT_EQ(Put("YEARS", "V1", T(1800, 1, 1), years, CVN_ANNUAL), 0) << bank.Err();
    ASSERT_EQ(Put("MONTHS", "V1", T(2000, 1, 1), {1, 2, 3, 4}), 0) << bank.Err();
    ASSERT_EQ(Put("MONTHS2", "V1", T(2100, 1, 1), {5, 6, 7, 8}), 0) << bank.Err();
    const auto headers = Find("*", "V1");
    ASSERT_EQ(headers.size(), 3u);
    std::map<std::string, int> number;
    for (const auto& h : headers)
        number[h.name] = h.number;
    // 2000 is a leap year and 2100 is not. A wrong day count at the end of either February would
    // move March and the months after it.
    EXPECT_EQ(Read(number["MONTHS"], T(2000, 2, 1), 3), (std::vector<double>{2, 3, 4}));
    // Reaches one month past the series, which must read as missing.
    EXPECT_EQ(Read(number["MONTHS2"], T(2100, 1, 1), 5), (std::vector<double>{5, 6, 7, 8, M}));
    EXPECT_EQ(Read(number["YEARS"], T(1800, 1, 1), 501, CVN_ANNUAL), years);
    EXPECT_EQ(bank.rc, 0) << bank.Err();
}

}  // namespace
