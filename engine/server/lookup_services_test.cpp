// The lookup and description services of a real engine process, asked over the link as a
// client asks them: open banks, bank listings, list members, descriptions, variables and list
// sources, labels, model members, frequency and period names, bank states, option settings
// and stamps; their failure statuses, the reply size, errors kept away from the client, and
// a session left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "banks/object_bodies_test_util.h"
#include "server/server_link_test_util.h"

namespace quorin {
namespace {

using fixture::EngineLinkTest;
using fixture::execute_reply;

// Reply size for cases that don't test cutting. It is far above the longest text compared whole
// here: sixty names S1 to S60 with their commas come to 230 characters.
constexpr std::uint16_t Large = 4000;

// One reply in a common form for the different reply shapes. The 0xEE patterns match no value a
// test expects, so a field that was not received can't pass for a 0 or a 1. In shapes that carry
// no count or flag, those two simply keep the pattern.
struct service_reply {
    std::string text;
    std::uint16_t count = 0xEEEE;
    std::uint16_t flag = 0xEEEE;
    std::uint16_t status = 0xEEEE;
    std::uint8_t channel = 0xEE;  // end of the reply message
};

// Each helper below writes one request by hand: the request number as a byte, the arguments in the
// order the engine reads them, then usually the reply size, and a flush that sends it. It then
// reads the reply back in its own fixed order. The size counts one place more than the text may
// hold, so size 4 returns at most three characters.
class LookupServiceTest : public EngineLinkTest {
  protected:
    // A session whose stamps carry a known date.
    void StartSession() {
        // The fixed date set at the end of this helper is what makes "Last updated 01 JUN 20"
        // predictable in the description tests. Without it the expected texts would depend on the
        // day of the run.
        StartInherited();
        ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
        Run("SET DATE 2020:6:1;");
    }
    // Runs a command that must finish by itself. Mode 0 is required because a command that stops
    // to wait for input answers with mode 1, as ACCEPT does in the prompt test. A fatal assertion
    // here leaves only this helper, so the calling test goes on and may report follow-up failures.
    void Run(const std::string& command) {
        const execute_reply r = client.Execute(command);
        ASSERT_EQ(r.status, RpcOk) << command;
        ASSERT_EQ(r.mode, 0) << command << "\n" << r.output;
    }

    // A bank with one series, closed and opened again read-only.
    void OpenProtected(const std::string& bank) {
        // The order matters: the series has to be stored while the bank can still be written, and
        // the bank must be closed before it is opened again with PROTECT. It stays open at the
        // end, which the listing and bank state tests rely on.
        Run("OPEN <MESSAGE NO> " + bank + ";");
        Run("SERIES " + bank + ":KEEP = 1;");
        Run("CLOSE " + bank + ";");
        Run("OPEN <PROTECT MESSAGE NO> " + bank + ";");
    }

    // The raw Rpc calls and client.SendText write to this same channel, so their items land in one
    // request in the order of the calls.
    RpcHandle* channel() { return client.channel; }

    // Reply shapes: text, [count], [flag], status.
    service_reply TextStatus() {
        // Items must be read in the order the engine put them, and EndOfReply comes last because
        // it closes the message. Its result is kept rather than asserted, so the caller can report
        // it together with the case that caused it.
        service_reply r;
        r.text = client.ReceiveText();
        RpcRWord(channel(), &r.status);
        r.channel = client.EndOfReply();
        return r;
    }
    // The count travels between the text and the status. Reading this shape with TextStatus would
    // take the count for the status.
    service_reply TextCountStatus() {
        service_reply r;
        r.text = client.ReceiveText();
        RpcRWord(channel(), &r.count);
        RpcRWord(channel(), &r.status);
        r.channel = client.EndOfReply();
        return r;
    }

    // Open banks in search order. As the cases below show, kind 0 lists the open banks with WORK,
    // kind 1 those that can be written and kind 2 those other than WORK. This reply alone carries
    // a flag between count and status, so it is read here and not through a shared helper.
    service_reply OpenBanks(std::uint8_t kind, std::uint16_t size = Large) {
        RpcSByte(channel(), 2);
        RpcSByte(channel(), kind);
        RpcSWord(channel(), size);
        client.Flush();
        service_reply r;
        r.text = client.ReceiveText();
        RpcRWord(channel(), &r.count);
        RpcRWord(channel(), &r.flag);
        RpcRWord(channel(), &r.status);
        r.channel = client.EndOfReply();
        return r;
    }
    // Kind 0 lists the versions of the bank, 30 takes objects of nearly any kind, and other
    // numbers pick one kind, such as 2 for series and 12 for lists. An empty version stands for
    // the default version of that kind.
    service_reply BankObjects(std::uint8_t kind, const std::string& bank,
                              const std::string& version, std::uint16_t size = Large) {
        RpcSByte(channel(), 3);
        RpcSByte(channel(), kind);
        client.SendText(bank);
        client.SendText(version);
        RpcSWord(channel(), size);
        client.Flush();
        return TextCountStatus();
    }
    // The name may be a LIST object, with or without its bank, or a list file. The count in the
    // reply is that of the whole list, even when the text is cut.
    service_reply ListMembers(const std::string& name, std::uint16_t size = Large) {
        RpcSByte(channel(), 4);
        client.SendText(name);
        RpcSWord(channel(), size);
        client.Flush();
        return TextCountStatus();
    }
    // The name may start with a kind word, as in "SERIES X", and may carry a bank and a version.
    // The reply has no count, so only the text itself can show that it was cut.
    service_reply Describe(const std::string& name, std::uint16_t size = Large) {
        RpcSByte(channel(), 6);
        client.SendText(name);
        RpcSWord(channel(), size);
        client.Flush();
        return TextStatus();
    }
    // One text serves for both reading and setting: "#V" reads a variable, "#V=x" sets it and
    // returns an empty text, and anything else is taken as a list source such as LITERAL 'x'.
    service_reply Assign(const std::string& text, std::uint16_t size = Large) {
        RpcSByte(channel(), 9);
        client.SendText(text);
        RpcSWord(channel(), size);
        client.Flush();
        return TextStatus();
    }
    // The kind goes out as a 16-bit word here, whereas the bank requests send theirs as a byte.
    // Sending a byte would not match the item the engine reads. The width also lets a test pass
    // 1000, which would turn into 232 in a byte.
    service_reply Label(std::uint16_t kind, const std::string& name, std::uint16_t size = Large) {
        RpcSByte(channel(), 10);
        RpcSWord(channel(), kind);
        client.SendText(name);
        RpcSWord(channel(), size);
        client.Flush();
        return TextStatus();
    }
    // The selection byte sits between the name and the size. 1 asks for the active equations, 2
    // for the excluded ones and 6 for both.
    service_reply Model(const std::string& name, std::uint8_t selection,
                        std::uint16_t size = Large) {
        RpcSByte(channel(), 11);
        client.SendText(name);
        RpcSByte(channel(), selection);
        RpcSWord(channel(), size);
        client.Flush();
        return TextCountStatus();
    }
    // The code is a signed 32-bit value, which lets the tests send -1 as well as numbers beyond
    // the known frequencies.
    service_reply Frequency(std::int32_t code, std::uint16_t size = Large) {
        RpcSByte(channel(), 12);
        RpcSLInt(channel(), code);
        RpcSWord(channel(), size);
        client.Flush();
        return TextStatus();
    }
    // The period is a plain number counted in the unit of the frequency code, so the same number
    // means different dates under different codes. The first_day choice shows in weekly periods,
    // which read as one day or the other.
    service_reply Period(std::int32_t code, std::int32_t period, bool first_day,
                         std::uint16_t size = Large) {
        RpcSByte(channel(), 13);
        RpcSLInt(channel(), code);
        RpcSLInt(channel(), period);
        RpcSBoolean(channel(), first_day ? 1 : 0);
        RpcSWord(channel(), size);
        client.Flush();
        return TextStatus();
    }
    // The state word, or 0x7EEE when the exchange failed.
    std::int16_t BankState(const std::string& name) {
        // The only request here whose reply is a bare number with neither text nor status, so no
        // size is sent. The number itself tells failure: 1 is writable, 0 read-only and -1 not
        // open.
        RpcSByte(channel(), 14);
        client.SendText(name);
        client.Flush();
        std::int16_t state = 0;
        RpcRSInt(channel(), &state);
        // A failed exchange would leave state at 0, which is also the valid answer for a read-only
        // bank. 0x7EEE lies outside the three real answers, so it can't be mistaken for one.
        return client.EndOfReply() == RpcOk ? state : 0x7EEE;
    }
    // The query is a class word, which returns the settings of the class with ";" after each, or a
    // class word and a setting word, which returns that one value without the ";".
    service_reply Options(const std::string& query, std::uint16_t size = Large) {
        RpcSByte(channel(), 15);
        client.SendText(query);
        RpcSWord(channel(), size);
        client.Flush();
        return TextStatus();
    }
    // The stamp is a packed date. The cases below get status 0 even for numbers that are no real
    // date, so the status says nothing about whether the date makes sense.
    service_reply Stamp(std::int32_t stamp, std::uint16_t size = Large) {
        RpcSByte(channel(), 17);
        RpcSLInt(channel(), stamp);
        RpcSWord(channel(), size);
        client.Flush();
        return TextStatus();
    }
};

// ---- request 2 ---------------------------------------------------------------------------

TEST_F(LookupServiceTest, OpenBanksOfEachListKind) {
    StartSession();
    // Only WORK and SUPPORT: no user bank at all.
    service_reply r = OpenBanks(2);
    // An empty list is a success: status 0 with count 0. An unknown kind further down also gives
    // an empty text and count 0, and only its status of 1 tells the two apart.
    EXPECT_EQ(r.channel, RpcOk);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.flag, 0);
    EXPECT_EQ(r.status, 0);

    // A and P differ in just one respect: A stays writable and P ends up read-only. That makes the
    // kinds distinguishable, since P must be missing from kind 1 but present in kinds 0 and 2.
    Run("OPEN <MESSAGE NO> A;");
    OpenProtected("P");
    struct bank_case {
        std::uint8_t kind;
        std::string names;
        std::uint16_t count;
        std::uint16_t flag;
        std::uint16_t status;
    };
    // Names in search order: a bank opened later comes right after the primary one.
    const std::vector<bank_case> cases = {
        {0, "WORK,P,A", 3, 1, 0}, {1, "WORK,A", 2, 1, 0}, {2, "P,A", 2, 0, 0},
        {3, "", 0, 0, 1},         {255, "", 0, 0, 1},
    };
    // The exchange itself is a fatal check, because after a broken one the fields hold nothing
    // worth comparing. The kind is converted to int since a uint8_t would be printed as a
    // character in the failure message.
    for (const bank_case& c : cases) {
        r = OpenBanks(c.kind);
        ASSERT_EQ(r.channel, RpcOk) << int(c.kind);
        EXPECT_EQ(r.text, c.names) << int(c.kind);
        EXPECT_EQ(r.count, c.count) << int(c.kind);
        EXPECT_EQ(r.flag, c.flag) << int(c.kind);
        EXPECT_EQ(r.status, c.status) << int(c.kind);
    }

    // A user bank first in the search order sets the flag.
    Run("OPEN <PRIMARY MESSAGE NO> A;");
    // With A now ahead of WORK, the first bank in the listing is also the first in the search
    // order, and the flag turns from 0 to 1. The count remains 2, as the same two banks are open.
    r = OpenBanks(2);
    EXPECT_EQ(r.flag, 1);
    EXPECT_EQ(r.count, 2);
}

TEST_F(LookupServiceTest, OpenBanksCutAtTheReplySizeStillCountsEveryBank) {
    StartSession();
    // With WORK this makes three open banks, the count expected at each size below, whatever is
    // left of the text.
    Run("OPEN <MESSAGE NO> ALPHA, BETA;");
    struct size_case {
        std::uint16_t size;
        std::string text;
    };
    // Size 8 leaves room for seven characters, "WORK,AL", so the cut may fall in the middle of a
    // name. Sizes 0 and 1 both leave no room for text.
    const std::vector<size_case> cases = {{0, ""}, {1, ""}, {2, "W"}, {8, "WORK,AL"}};
    for (const size_case& c : cases) {
        const service_reply r = OpenBanks(0, c.size);
        ASSERT_EQ(r.channel, RpcOk) << c.size;
        EXPECT_EQ(r.text, c.text) << c.size;
        // The full count is what tells a client that the text was cut, since the status stays 0.
        EXPECT_EQ(r.count, 3) << c.size;
        EXPECT_EQ(r.status, 0) << c.size;
    }
}

// ---- request 3 ---------------------------------------------------------------------------

TEST_F(LookupServiceTest, BankObjectsListsTheVersionsAndTheObjectsOfAKind) {
    StartSession();
    // Y is stored before X on purpose: the expected "X,Y" then proves key order and not the order
    // of creation.
    Run("SERIES Y = 1, 2;");
    Run("SERIES X = 1, 2;");
    Run("LIST L = A, B;");
    // Stored under a version of its own, M must appear only when OLD is asked for, and it adds OLD
    // to the three versions listed for WORK. The annual series give version A and the plain list
    // gives NULL.
    Run("LIST <VERSION=OLD> M = C;");
    Run("OPEN <MESSAGE NO> A;");
    Run("SERIES A:Z = 1;");
    struct listing_case {
        std::uint8_t kind;
        std::string bank;
        std::string version;
        std::string names;
        std::uint16_t count;
        std::uint16_t status;
    };
    // A kind that has no object in an existing version answers count 0 with status 0. Status 1 is
    // kept for a question that can't be answered: an unopened or empty bank name, a version the
    // bank lacks, or a kind above 30.
    const std::vector<listing_case> cases = {
        // Versions of the bank, in key order.
        {0, "WORK", "", "A,NULL,OLD", 3, 0},
        // Objects of one kind under the kind's default version, in key order.
        {2, "WORK", "", "X,Y", 2, 0},
        {2, "work", "a", "X,Y", 2, 0},
        {12, "WORK", "", "L", 1, 0},
        {12, "WORK", "OLD", "M", 1, 0},
        // Any kind: every object of the version.
        {30, "WORK", "NULL", "L", 1, 0},
        {30, "WORK", "A", "X,Y", 2, 0},
        {2, "A", "", "Z", 1, 0},
        // No object of the kind in an existing version.
        {4, "WORK", "A", "", 0, 0},
        // Failures: an unopened bank, a version not in the bank, a kind beyond the table.
        {2, "NOPE", "", "", 0, 1},
        {2, "WORK", "NOSUCH", "", 0, 1},
        {31, "WORK", "", "", 0, 1},
        {2, "", "", "", 0, 1},
    };
    for (const listing_case& c : cases) {
        // std::to_string turns the kind into its number, where streaming the uint8_t directly
        // would print a character.
        const std::string what = std::to_string(c.kind) + " " + c.bank + "." + c.version;
        const service_reply r = BankObjects(c.kind, c.bank, c.version);
        ASSERT_EQ(r.channel, RpcOk) << what;
        EXPECT_EQ(r.text, c.names) << what;
        EXPECT_EQ(r.count, c.count) << what;
        EXPECT_EQ(r.status, c.status) << what;
    }
}

TEST_F(LookupServiceTest, LargeBankListingIsCutButCountsEveryName) {
    StartSession();
    // Enough objects for an index tree of several levels.
    for (int i = 1; i <= 60; ++i)
        Run("SERIES S" + std::to_string(i) + " = 1;");
    // The uncut listing serves twice: its order is checked name by name, and the cut replies
    // further down are compared with its beginning.
    const service_reply whole = BankObjects(2, "WORK", "");
    ASSERT_EQ(whole.status, 0);
    EXPECT_EQ(whole.count, 60);
    // Keys are ordered as text, not by number, so S10 and S11 come straight after S1 and before
    // S2.
    EXPECT_EQ(whole.text.substr(0, 10), "S1,S10,S11");
    // Key order throughout: every name after the one before it.
    std::vector<std::string> names;
    // Splits the text at its commas. For "S1,S10" the first pass finds the comma at 2, takes "S1"
    // and sets start to 3; the second finds none, so the length handed to substr is huge, gets
    // clipped to the end and yields "S10", and the loop ends. Because start may equal the size, a
    // stray comma at the end would add an empty name and show up in the size check.
    std::size_t start = 0;
    while (start <= whole.text.size()) {
        const std::size_t comma = whole.text.find(',', start);
        names.push_back(whole.text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    ASSERT_EQ(names.size(), 60u);
    // The comparison is strict, so a name listed twice fails as well as one out of order.
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(names[i - 1], names[i]);

    for (const std::uint16_t size : {0, 1, 7, 100}) {
        const service_reply r = BankObjects(2, "WORK", "", size);
        ASSERT_EQ(r.channel, RpcOk) << size;
        // Size 7 must give the first six characters, "S1,S10". Size 0 is handled apart because 0 -
        // 1u wraps to a huge number, and substr would then return the whole text instead of
        // nothing.
        EXPECT_EQ(r.text, whole.text.substr(0, size == 0 ? 0 : size - 1u)) << size;
        EXPECT_EQ(r.count, 60) << size;
        EXPECT_EQ(r.status, 0) << size;
    }
}

// ---- request 4 ---------------------------------------------------------------------------

TEST_F(LookupServiceTest, ListMembersFromAListObjectOrAListFile) {
    StartSession();
    Run("LIST L = A, B, C;");
    Run("OPEN <MESSAGE NO> BK;");
    Run("LIST BK:K = D, E;");
    {
        // The inner block destroys the stream, which flushes and closes the file before the
        // engine, a separate process, is asked to read it.
        std::ofstream file("NAMES.LST");
        file << "GDP\nCONS\nINV\n";
    }
    struct members_case {
        std::string name;
        std::uint16_t size;
        std::string text;
        std::uint16_t count;
        std::uint16_t status;
    };
    // Names match in either case, and a list file is found with or without its extension. A name
    // that is neither an object nor a file and a bank that isn't open fail alike, with an empty
    // text and count 0.
    const std::vector<members_case> cases = {
        {"L", Large, "A,B,C", 3, 0},
        {"l", Large, "A,B,C", 3, 0},
        {"WORK:L", Large, "A,B,C", 3, 0},
        {"BK:K", Large, "D,E", 2, 0},
        // No LIST object of that name: the list file.
        {"NAMES", Large, "GDP,CONS,INV", 3, 0},
        {"names.lst", Large, "GDP,CONS,INV", 3, 0},
        // Cut to the size; the count is that of the whole list.
        {"L", 4, "A,B", 3, 0},
        {"NAMES", 1, "", 3, 0},
        {"NOSUCH", Large, "", 0, 1},
        {"NOPE:L", Large, "", 0, 1},
    };
    for (const members_case& c : cases) {
        const service_reply r = ListMembers(c.name, c.size);
        ASSERT_EQ(r.channel, RpcOk) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(r.count, c.count) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

// ---- request 6 ---------------------------------------------------------------------------

TEST_F(LookupServiceTest, DescriptionOfSeriesAndListObjects) {
    StartSession();
    Run("SERIES X LABEL 'The label' SOURCE 'Made here' = 1, 2, 3;");
    Run("SERIES PLAIN = 4, 5;");
    // Makes a quarterly series in a session that is otherwise annual: 90Q2 to 91Q1 is four
    // quarters, one for each of the four values. The frequency goes back to ANNUAL so that the
    // description of QS can't get QUARTERLY from the session.
    Run("SET FREQ QUARTERLY;");
    Run("SET PERIOD 90Q2 91Q1;");
    Run("SERIES QS = 1, 2, 3, 4;");
    Run("SET FREQ ANNUAL;");
    Run("LIST L = A, B;");
    // Full text for a series with both label and source. Lines are separated by CR LF and the last
    // one has none after it; three annual values starting in 1980 end at 82A1. A list has no data
    // line, so its text ends with the line break after the date.
    const std::string x =
        "SERIES WORK:X.A\r\nLast updated 01 JUN 20\r\nThe label\r\nMade here\r\n"
        "ANNUAL data from 80A1 to 82A1";
    struct describe_case {
        std::string name;
        std::string text;
        std::uint16_t status;
    };
    const std::vector<describe_case> cases = {
        {"X", x, 0},
        {"SERIES X", x, 0},
        {"series x", x, 0},
        {"WORK:X.A", x, 0},
        // Neither label nor source: two lines and the frequency with the range.
        {"PLAIN", "SERIES WORK:PLAIN.A\r\nLast updated 01 JUN 20\r\nANNUAL data from 80A1 to 81A1",
         0},
        // The series' own frequency, whatever the session's.
        {"QS.Q", "SERIES WORK:QS.Q\r\nLast updated 01 JUN 20\r\nQUARTERLY data from 90Q2 to 91Q1",
         0},
        {"L", "LIST WORK:L.NULL\r\nLast updated 01 JUN 20\r\n", 0},
        {"LIST L", "LIST WORK:L.NULL\r\nLast updated 01 JUN 20\r\n", 0},
        // A kind word that does not fit, an unknown object, an unopened bank.
        {"LIST X", "", 1},
        {"NOSUCH", "", 1},
        {"NOPE:X", "", 1},
        {"", "", 1},
    };
    for (const describe_case& c : cases) {
        const service_reply r = Describe(c.name);
        ASSERT_EQ(r.channel, RpcOk) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
    // Size 30 leaves 29 characters, which end just after "Last updated" in the second line. The
    // cut ignores line ends, and the status stays 0.
    for (const std::uint16_t size : {0, 1, 10, 30}) {
        const service_reply r = Describe("X", size);
        EXPECT_EQ(r.text, x.substr(0, size == 0 ? 0 : size - 1u)) << size;
        EXPECT_EQ(r.status, 0) << size;
    }
}

TEST_F(LookupServiceTest, ServiceErrorsNeverReachTheNextCommandsOutput) {
    StartSession();
    // Each name goes through three services, all of which must fail. The TELL that follows must
    // output its own line and nothing else: an error message left over from a service would appear
    // in front of it.
    const std::vector<std::string> failing = {"NOPE:X", "NOSUCH", "SERIES NOSUCH"};
    for (const std::string& name : failing) {
        ASSERT_EQ(Describe(name).status, 1) << name;
        ASSERT_EQ(Label(2, name).status, 1) << name;
        ASSERT_EQ(ListMembers(name).status, 1) << name;
        const execute_reply r = client.Execute("TELL 'after';");
        ASSERT_EQ(r.status, RpcOk) << name;
        EXPECT_EQ(r.output, "after\r\n") << name;
        EXPECT_EQ(r.mode, 0) << name;
    }
    // The bank listing and the assign request get the same check, with one command after both
    // failures.
    ASSERT_EQ(BankObjects(2, "NOPE", "").status, 1);
    ASSERT_EQ(Assign("NONSENSE WORDS").status, 1);
    const execute_reply r = client.Execute("TELL 'still fine';");
    EXPECT_EQ(r.output, "still fine\r\n");
    EXPECT_EQ(r.mode, 0);
}

// EQ.BNK, written by the independent bank writer: equations of each fit status, a document
// and a model, all under version NULL and dated 1 June 2020.
void WriteEquationBank() {
    // Packed date: years since 1980 times 512, plus month times 32, plus day. For 1 June 2020 that
    // is 40 * 512 + 6 * 32 + 1 = 20673, which the descriptions show as 01 JUN 20.
    constexpr std::int32_t date = (2020 - 1980) * 512 + 6 * 32 + 1;
    // Builds one record with the fields common to the kinds used here, then lets body add what a
    // kind needs beyond them. The inner lambda captures by value because it is called after this
    // one has returned, when the parameters no longer exist.
    auto record = [](const std::string& name, std::uint8_t type, int format,
                     const std::string& label, std::function<void(fixture::RecordWriter&)> body) {
        return fixture::RawRecord{fixture::Key(name, type),
                                  [=](fixture::RecordWriter& w) {
                                      w.Mark(format);
                                      w.Key(fixture::Key(name, type));
                                      w.Text(label);
                                      w.Int32(date);
                                      // The model passes nullptr and so has an empty function
                                      // here. Calling an empty std::function throws, hence the
                                      // test.
                                      if (body) body(w);
                                  },
                                  2};
    };
    // Returns the writer of an equation's own fields. 200 is the quarterly code, and the ends of
    // the fit range count quarters from 1900: 80 * 4 = 320 is 80Q1 and 85 * 4 + 3 = 343 is 85Q4.
    // The status picks the word in the description: 0 Not fit, 1 Identity, 2 Stochastic, 3
    // Imposed.
    auto equation = [](std::int16_t status, std::int32_t first, std::int32_t last) {
        return [=](fixture::RecordWriter& w) {
            w.Int32(200);
            w.Int16(status);
            w.Int32(first);
            w.Int32(last);
            w.Byte(0);
        };
    };
    std::vector<fixture::RawRecord> records = {
        record("E", 8, 5, "Consumption", equation(1, 80 * 4, 85 * 4 + 3)),
        record("F", 8, 5, "", equation(0, 0, 0)),
        record("G", 8, 5, "", equation(3, 80 * 4, 80 * 4)),
        record("H", 8, 5, "", equation(2, 80 * 4, 80 * 4)),
        record("D", 3, 1, "", [](fixture::RecordWriter& w) { w.Int16(0); }),
        record("M", 6, 2, "The model", nullptr),
    };
    // Saving creates the file, so this function has to run before the session opens the bank EQ.
    fixture::OneVersionBank(std::move(records)).Save("EQ.BNK");
}

TEST_F(LookupServiceTest, DescriptionOfEquationsAndOtherKinds) {
    StartSession();
    WriteEquationBank();
    Run("OPEN <MESSAGE NO> EQ;");
    const std::string head = "Last updated 01 JUN 20\r\n";
    struct describe_case {
        std::string name;
        std::string text;
    };
    // The label gets a line only where one is stored, so E and M have it and F, G and H go
    // straight from the date to the fit status. The model has neither status nor data line and
    // ends with a line break.
    const std::vector<describe_case> cases = {
        {"EQ:E.NULL", "EQUATION EQ:E.NULL\r\n" + head +
                          "Consumption\r\nIdentity\r\nQUARTERLY data from 80Q1 to 85Q4"},
        // No fit range stored: the frequency alone.
        {"EQUATION EQ:F.NULL", "EQUATION EQ:F.NULL\r\n" + head + "Not fit\r\nQUARTERLY"},
        {"EQ:G.NULL",
         "EQUATION EQ:G.NULL\r\n" + head + "Imposed\r\nQUARTERLY data from 80Q1 to 80Q1"},
        {"EQ:H.NULL",
         "EQUATION EQ:H.NULL\r\n" + head + "Stochastic\r\nQUARTERLY data from 80Q1 to 80Q1"},
        {"MODEL EQ:M.NULL", "MODEL EQ:M.NULL\r\n" + head + "The model\r\n"},
    };
    for (const describe_case& c : cases) {
        const service_reply r = Describe(c.name);
        ASSERT_EQ(r.channel, RpcOk) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
    // A document entry is listed only when its own kind is asked for.
    EXPECT_EQ(BankObjects(3, "EQ", "NULL").text, "D");
    // The bank holds no series, so kind 2 gives an empty text. Kind 30 then lists the four
    // equations and the model but leaves out document D, which the request for kind 3 just
    // returned.
    EXPECT_EQ(BankObjects(2, "EQ", "NULL").text, "");
    EXPECT_EQ(BankObjects(30, "EQ", "NULL").text, "E,F,G,H,M");
    EXPECT_EQ(BankObjects(8, "EQ", "NULL").count, 4);
    EXPECT_EQ(Label(6, "EQ:M.NULL").text, "The model");
}

// ---- request 9 ---------------------------------------------------------------------------

TEST_F(LookupServiceTest, AssignReadsAndSetsTextVariablesAndReadsListSources) {
    StartSession();
    Run("ASSIGN GLOBAL V LITERAL 'hello';");
    struct assign_case {
        std::string text;
        std::string result;
        std::uint16_t status;
    };
    // The cases depend on their order, since a set is checked by the read after it. A failed set
    // must leave the old value, so "#V" is still "changed" after "#V=a=b", and "#NOSUCH=x" must
    // not create the variable. An empty value is valid: "#V" then gives an empty text with status
    // 0.
    const std::vector<assign_case> cases = {
        {"#V", "hello", 0},
        {"#v", "hello", 0},
        {"#V=changed", "", 0},
        {"#V", "changed", 0},
        // The name runs to the last "=": "V=a" names no variable.
        {"#V=a=b", "", 1},
        {"#V", "changed", 0},
        {"#V=", "", 0},
        {"#V", "", 0},
        {"#NOSUCH", "", 1},
        {"#NOSUCH=x", "", 1},
        {"#NOSUCH", "", 1},
        {"CURRENT FREQUENCY", "ANNUAL", 0},
        {"LITERAL 'some text'", "some text", 0},
        {"NONSENSE WORDS", "", 1},
        {"", "", 1},
    };
    for (const assign_case& c : cases) {
        const service_reply r = Assign(c.text);
        ASSERT_EQ(r.channel, RpcOk) << c.text;
        EXPECT_EQ(r.text, c.result) << c.text;
        EXPECT_EQ(r.status, c.status) << c.text;
    }
    // Checks that commands and services share one variable, in both directions: a value set by
    // ASSIGN shows in TELL, and a value set through the service replaces it for the next TELL.
    Run("ASSIGN GLOBAL V LITERAL 'last';");
    const execute_reply told = client.Execute("TELL '#V';");
    EXPECT_EQ(told.output, "last\r\n");
    ASSERT_EQ(Assign("#V=set by the client").status, 0);
    EXPECT_EQ(client.Execute("TELL '#V';").output, "set by the client\r\n");
    EXPECT_EQ(Assign("LITERAL 'abcdef'", 4).text, "abc");
    // A text whose quote never closes is not read past its end.
    for (const std::string open : {"LITERAL 'abc", "STRING \"abc"}) {
        const service_reply r = Assign(open);
        EXPECT_EQ(r.channel, RpcOk) << open;
        EXPECT_EQ(r.status, 1) << open;
    }
    EXPECT_EQ(client.Execute("TELL 'after';").output, "after\r\n");
}

// ---- request 10 --------------------------------------------------------------------------

TEST_F(LookupServiceTest, LabelOfAnObjectOfTheKindAsked) {
    StartSession();
    Run("SERIES X LABEL 'Gross product' = 1, 2;");
    Run("LIST L = A;");
    struct label_case {
        std::uint16_t kind;
        std::string name;
        std::uint16_t size;
        std::string label;
        std::uint16_t status;
    };
    // The status separates an object without a label, list L with an empty text and 0, from an
    // object that isn't found under the kind asked, X as a list with 1. Kind 30 accepts X whatever
    // its kind, while 31 and 1000 are beyond the known kinds and fail.
    const std::vector<label_case> cases = {
        {2, "X", Large, "Gross product", 0},
        {2, "WORK:X.A", Large, "Gross product", 0},
        {30, "X", Large, "Gross product", 0},
        {2, "X", 6, "Gross", 0},
        {12, "L", Large, "", 0},
        {12, "X", Large, "", 1},
        {2, "NOSUCH", Large, "", 1},
        {31, "X", Large, "", 1},
        {1000, "X", Large, "", 1},
    };
    for (const label_case& c : cases) {
        const service_reply r = Label(c.kind, c.name, c.size);
        ASSERT_EQ(r.channel, RpcOk) << c.kind << " " << c.name;
        EXPECT_EQ(r.text, c.label) << c.kind << " " << c.name;
        EXPECT_EQ(r.status, c.status) << c.kind << " " << c.name;
    }
}

// ---- request 11 --------------------------------------------------------------------------

// MOD.BNK: the model KM of four equations, one of another version, two excluded.
void WriteModelBank() {
    struct member {
        const char* name;
        const char* version;
        bool active;
    };
    // The four entries cover each pairing of default or other version with active or excluded, so
    // a mix-up of the two properties changes at least one expected list.
    const std::vector<member> members{
        {"EC", "NULL", true}, {"EI", "NULL", false}, {"EW", "V2", true}, {"EX", "V2", false}};
    // The members are copied into the lambda, so the record doesn't depend on the lifetime of the
    // local vector.
    fixture::RawRecord model{fixture::Key("KM", 6),
                             [members](fixture::RecordWriter& w) {
                                 w.Mark(3);
                                 w.Key(fixture::Key("KM", 6));
                                 w.Text("");
                                 w.Int32(0);
                                 w.Byte(0);
                                 // The number of members precedes the entries. Taking it from the
                                 // vector keeps it in step with the loop below, and a reader would
                                 // otherwise stop early or run past the entries.
                                 w.Int16(static_cast<std::int32_t>(members.size()));
                                 std::int32_t number = 0;
                                 for (const member& m : members) {
                                     w.Name(m.name);
                                     w.Name(m.version);
                                     w.Byte(m.active ? 1 : 0);
                                     // The number is raised before it is written, so the members
                                     // are numbered from 1: EC gets 1 and EX gets 4.
                                     w.Int16(++number);
                                 }
                             },
                             2};
    fixture::OneVersionBank({model}).Save("MOD.BNK");
}

TEST_F(LookupServiceTest, ModelMembersBySelectionWithVersionsOtherThanTheDefault) {
    StartSession();
    WriteModelBank();
    Run("OPEN <MESSAGE NO> MOD;");
    struct selection_case {
        std::uint8_t selection;
        std::string text;
        std::uint16_t count;
    };
    // A version is written after the name only when it isn't the default, hence "EC" but "EW.V2".
    // Selection 9 matches no member and still succeeds, because the model itself was found.
    const std::vector<selection_case> cases = {
        {1, "EC,EW.V2", 2}, {2, "EI,EX.V2", 2}, {6, "EC,EI,EW.V2,EX.V2", 4}, {9, "", 0}};
    for (const selection_case& c : cases) {
        const service_reply r = Model("MOD:KM.NULL", c.selection);
        ASSERT_EQ(r.channel, RpcOk) << int{c.selection};
        EXPECT_EQ(r.text, c.text) << int{c.selection};
        EXPECT_EQ(r.count, c.count) << int{c.selection};
        EXPECT_EQ(r.status, 0) << int{c.selection};
    }
    // No current model, and a model that is not there: an empty failed list.
    for (const std::string& name : {std::string(), std::string("MOD:NONE.NULL")}) {
        const service_reply r = Model(name, 6);
        ASSERT_EQ(r.channel, RpcOk) << name;
        EXPECT_EQ(r.text, "") << name;
        EXPECT_EQ(r.count, 0) << name;
        EXPECT_EQ(r.status, 1) << name;
    }
    EXPECT_EQ(client.Execute("TELL 'next';").output, "next\r\n");
}

// ---- requests 12 and 13 ------------------------------------------------------------------

TEST_F(LookupServiceTest, FrequencyNamesOfTheCodes) {
    StartSession();
    struct frequency_case {
        std::int32_t code;
        std::string name;
        std::uint16_t status;
    };
    // Some families accept several codes: 700 and 701 are both BIMONTHLY, and 4 and 99 are both
    // PERIODIC. Others need an exact one, so 400 fails though 402 is WEEKLY, and 150 is not
    // rounded to a neighbour.
    const std::vector<frequency_case> cases = {
        {100, "ANNUAL", 0},
        {600, "SEMIANNUAL", 0},
        {200, "QUARTERLY", 0},
        {700, "BIMONTHLY", 0},
        {701, "BIMONTHLY", 0},
        {300, "MONTHLY", 0},
        {800, "TENDAY", 0},
        {910, "LUNAR", 0},
        {402, "WEEKLY", 0},
        {462, "DAILY", 0},
        {4, "PERIODIC", 0},
        {99, "PERIODIC", 0},
        {0, "", 1},
        {-1, "", 1},
        {400, "", 1},
        {150, "", 1},
        {928, "", 1},
        {1000, "", 1},
    };
    for (const frequency_case& c : cases) {
        const service_reply r = Frequency(c.code);
        ASSERT_EQ(r.channel, RpcOk) << c.code;
        EXPECT_EQ(r.text, c.name) << c.code;
        EXPECT_EQ(r.status, c.status) << c.code;
    }
    EXPECT_EQ(Frequency(200, 4).text, "QUA");
}

TEST_F(LookupServiceTest, PeriodTextsAtTheFrequencyAsked) {
    StartSession();
    struct period_case {
        std::int32_t code;
        std::int32_t period;
        bool first_day;
        std::string text;
        std::uint16_t status;
    };
    // Period numbers count from 1900 in units of the frequency: 80 * 4 + 1 = 321 is the second
    // quarter of 1980, and 95 * 12 + 11 = 1151 is December 1995. From 2000 on the year is written
    // in full, so 105 * 12 = 1260 reads 2005M1. A code that names no frequency fails whatever the
    // period.
    const std::vector<period_case> cases = {
        {100, 85, true, "85A1", 0},
        {200, 80 * 4 + 1, true, "80Q2", 0},
        {300, 95 * 12 + 11, false, "95M12", 0},
        {300, 105 * 12, true, "2005M1", 0},
        {0, 85, true, "", 1},
        {1000, 85, true, "", 1},
    };
    for (const period_case& c : cases) {
        const service_reply r = Period(c.code, c.period, c.first_day);
        ASSERT_EQ(r.channel, RpcOk) << c.code << " " << c.period;
        EXPECT_EQ(r.text, c.text) << c.code << " " << c.period;
        EXPECT_EQ(r.status, c.status) << c.code << " " << c.period;
    }
    // A weekly period reads as its first or its last day.
    const service_reply first = Period(402, 4000, true);
    const service_reply last = Period(402, 4000, false);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(last.status, 0);
    EXPECT_NE(first.text, last.text);
    EXPECT_EQ(Period(300, 95 * 12 + 11, false, 3).text, "95");
}

// ---- request 14 --------------------------------------------------------------------------

TEST_F(LookupServiceTest, BankStateTellsWritableReadOnlyOrNotOpen) {
    StartSession();
    Run("OPEN <MESSAGE NO> A;");
    OpenProtected("P");
    struct state_case {
        std::string name;
        std::int16_t state;
    };
    // SUPPORT is open and read-only although OpenBanks does not list it. An unknown name gives -1,
    // and an empty one takes WORK, which heads the search order here.
    const std::vector<state_case> cases = {
        {"WORK", 1},    {"work", 1},  {"A", 1},
        {"P", 0},       {"", 1},  // the first bank of the search order
        {"SUPPORT", 0}, {"NOPE", -1},
    };
    for (const state_case& c : cases)
        EXPECT_EQ(BankState(c.name), c.state) << c.name;
}

// ---- request 15 --------------------------------------------------------------------------

TEST_F(LookupServiceTest, OptionSettingsOfAClassAsOneText) {
    StartSession();
    Run("SET DATABANK LIMIT 700;");
    struct option_case {
        std::string query;
        std::uint16_t size;
        std::string text;
        std::uint16_t status;
    };
    // Each field is followed by ";", the last one included, so size 5 returns the four characters
    // "1;0;". The limit of 700 set above shows up as the fifth Databank field, and the class word
    // matches in either case.
    const std::vector<option_case> cases = {
        {"Databank", Large, "1;0;0;0;700;", 0},
        {"DATABANK", Large, "1;0;0;0;700;", 0},
        {"Store", Large, "1;0;0;", 0},
        {"Databank", 5, "1;0;", 0},
        {"NONSENSE", Large, "", 1},
        {"", Large, "", 1},
    };
    for (const option_case& c : cases) {
        const service_reply r = Options(c.query, c.size);
        ASSERT_EQ(r.channel, RpcOk) << c.query;
        EXPECT_EQ(r.text, c.text) << c.query;
        EXPECT_EQ(r.status, c.status) << c.query;
    }
}

// The front end reads each settings dialog by the word of its class, some of them words of
// its own, and takes the fields by position: every word it sends must be known, and the
// fields must come in the order the dialogs read them.
TEST_F(LookupServiceTest, OptionSettingsOfEveryClassWordTheFrontEndSends) {
    StartSession();
    // These commands move settings away from their defaults, so that a field in the wrong place
    // shows. SET STORE ARGS, for one, turns the "1;0;0;" of the test before into "1;1;0;", which
    // pins ARGS to the second field.
    Run("SET CALCULATE G_MAX 7;");
    Run("SET CALENDAR WEEKEND SUNDAY MONTHEND JANUARY COLLAPSE AVERAGE;");
    Run("SET DATABANK CREATE MODIFY REPLACE;");
    Run("SET REPORT PLACES 4 NA MISS;");
    Run("SET SAVEFILE CAPTURE BOTH EJECT;");
    Run("SET SYNTAX PROMPT 3;");
    Run("SET FILE PATH 'one;two';");
    Run("SET SCREEN SCROLL FULL HOLD 9;");
    Run("SET STOP OPTDIR 'opts';");
    Run("SET STORE ARGS;");
    struct class_case {
        std::string query;
        std::string text;  // the whole reply, or its start when whole is false
        bool whole;
    };
    // The query words need not be those of the SET command: "Calculation" reads what SET CALCULATE
    // changed. In the Databank reply, MODIFY REPLACE appears as 2 in the fourth field, and the
    // fifth holds 500 because this session sets no limit.
    const std::vector<class_case> cases = {
        {"Calculation", "7;", true},
        {"Calendar", "MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY;0;80:1:1;0;0;2;5;1;", true},
        {"Databank", "1;1;0;2;500;", true},
        {"Report", "79;22;10;4;0;2;0;NC;MISS;", true},
        {"Savefile", "0;0;2;OFFLINE.LST;1;1;1;0;", true},
        {"SYNTAX", "1;ENGLISH;3;", true},
        // The working folder is the machine's.
        {"FILE", "'one;two';'", false},
        {"Screen", "1;0;2;9;", true},
        {"STOP", "'opts';", true},
        {"Store", "1;1;0;", true},
    };
    for (const class_case& c : cases) {
        const service_reply r = Options(c.query);
        ASSERT_EQ(r.channel, RpcOk) << c.query;
        EXPECT_EQ(r.status, 0) << c.query;
        if (c.whole) {
            EXPECT_EQ(r.text, c.text) << c.query;
        } else {
            // Compares only the start of the reply. The whole text is added to the message, since
            // the comparison would otherwise show just the shortened piece.
            EXPECT_EQ(r.text.substr(0, c.text.size()), c.text) << c.query << ": " << r.text;
        }
    }
}

// A class word and a setting word ask for that one value, as the setting's own text; a word
// that names no setting of the class fails and puts nothing, rather than the whole class.
TEST_F(LookupServiceTest, OptionSettingNamedAfterItsClassGivesThatValueAlone) {
    StartSession();
    Run("SET CALCULATE G_MAX 7;");
    Run("SET DATABANK LIMIT 700 MODIFY EXTEND;");
    Run("SET REPORT PLACES 4;");
    Run("SET STORE ARGS;");
    struct named_case {
        std::string query;
        std::uint16_t size;
        std::string text;
        std::uint16_t status;
    };
    // A value asked for by name comes as a word where the class reply has a number: "Databank
    // Modify" gives EXTEND, and Store Args gives YES. Spaces around the words and a closing ";"
    // are ignored. A setting may be shortened, as in "databank li", but "Report P" is too short
    // and fails.
    const std::vector<named_case> cases = {
        {"Calculation G_MAX", Large, "7", 0},
        {"CALCULATE G_MAX", Large, "7", 0},
        {"Databank Limit", Large, "700", 0},
        {"databank li", Large, "700", 0},  // an abbreviation
        {"Databank Modify", Large, "EXTEND", 0},
        {"Report Places", Large, "4", 0},
        {"Report Places;", Large, "4", 0},
        {"  Report   Width ", Large, "10", 0},
        {"Store Args", Large, "YES", 0},
        {"Store Banks", Large, "NO", 0},
        {"Calendar Weekend", Large, "FRIDAY", 0},
        {"Databank Limit", 3, "70", 0},
        // Not a setting of the class.
        {"Report Nonsense", Large, "", 1},
        {"Report Limit", Large, "", 1},
        {"Report P", Large, "", 1},             // shorter than any setting's abbreviation
        {"Databank Extend", Large, "", 1},      // a choice word, not a setting
        {"Store File", Large, "", 1},           // filled by position only
        {"Report Places Width", Large, "", 1},  // one setting at a time
        {"Nonsense Places", Large, "", 1},
    };
    for (const named_case& c : cases) {
        const service_reply r = Options(c.query, c.size);
        ASSERT_EQ(r.channel, RpcOk) << c.query;
        EXPECT_EQ(r.text, c.text) << c.query;
        EXPECT_EQ(r.status, c.status) << c.query;
    }
}

// ---- request 17 --------------------------------------------------------------------------

TEST_F(LookupServiceTest, StampsAsYearMonthDay) {
    StartSession();
    struct stamp_case {
        std::int32_t stamp;
        std::uint16_t size;
        std::string text;
    };
    // The day is the lowest five bits, the month the next four, and the rest counts years from
    // 1980, shown by its last two digits. -1 has all bits set: day 31, month 15 and, read as
    // unsigned, 8388607 years, and 80 + 8388607 ends in 87. Nothing is checked against the
    // calendar, so 0 gives month and day 00.
    const std::vector<stamp_case> cases = {
        {(2020 - 1980) * 512 + 6 * 32 + 1, Large, "20:06:01"},
        {(1999 - 1980) * 512 + 12 * 32 + 31, Large, "99:12:31"},
        // A years field of 20 is the year 2000.
        {20 * 512 + 1 * 32 + 9, Large, "00:01:09"},
        {0, Large, "80:00:00"},
        {(2020 - 1980) * 512 + 6 * 32 + 1, 4, "20:"},
        {(2020 - 1980) * 512 + 6 * 32 + 1, 0, ""},
        {-1, Large, "87:15:31"},
    };
    for (const stamp_case& c : cases) {
        const service_reply r = Stamp(c.stamp, c.size);
        ASSERT_EQ(r.channel, RpcOk) << c.stamp;
        EXPECT_EQ(r.text, c.text) << c.stamp;
        EXPECT_EQ(r.status, 0) << c.stamp;
    }
}

// ---- the session around a service --------------------------------------------------------

TEST_F(LookupServiceTest, ServicesLeaveFrequencyPeriodAndVersionsAsTheyWere) {
    StartSession();
    // X is stored as annual first and the session then moves to monthly data, another period and
    // another list version. Describing X now needs a frequency other than the session's, so a
    // service that failed to restore it would be noticed.
    Run("SERIES X LABEL 'x' = 1, 2, 3;");
    Run("SET FREQ MONTHLY;");
    Run("SET PERIOD 1990M3 1991M2;");
    Run("SET LIST VERSION V2;");
    // These commands print the state the services might disturb. Their output is recorded before
    // the requests and compared with the same commands run afterwards.
    const std::vector<std::string> queries = {"QUERY FREQUENCY;", "QUERY PERIOD;",
                                              "TELL '#(CURRENT PERIOD START)';"};
    std::vector<std::string> before;
    for (const std::string& q : queries)
        before.push_back(client.Execute(q).output);

    EXPECT_EQ(Frequency(200).status, 0);
    EXPECT_EQ(Period(100, 85, true).status, 0);
    EXPECT_EQ(Describe("WORK:X.A").status, 0);  // sets the annual frequency of X to describe it
    EXPECT_EQ(Label(2, "WORK:X.A").status, 0);
    EXPECT_EQ(Assign("CURRENT FREQUENCY").text, "MONTHLY");
    EXPECT_EQ(Options("Calendar").status, 0);
    // A failing request comes last, so that the way out through an error must restore the session
    // too.
    EXPECT_EQ(Describe("NOSUCH").status, 1);

    for (std::size_t i = 0; i < queries.size(); ++i)
        EXPECT_EQ(client.Execute(queries[i]).output, before[i]) << queries[i];
    // The LIST default version is still the one set.
    Run("LIST L = A;");
    // L was stored without naming a version, so finding it under V2 shows that the default set
    // earlier is still in force.
    EXPECT_EQ(BankObjects(12, "WORK", "V2").text, "L");
}

TEST_F(LookupServiceTest, ServicesAnsweredWhileACommandWaitsForItsPrompt) {
    StartSession();
    Run("SET FREQ QUARTERLY;");
    execute_reply r = client.Execute("ACCEPT TYPE LABEL ANSWER PROMPT 'Name?';");
    // Mode 1 means the command is still running and waits for its input. The requests that follow
    // are therefore answered in the middle of a command.
    ASSERT_EQ(r.mode, 1);
    EXPECT_EQ(Frequency(300).text, "MONTHLY");
    EXPECT_EQ(OpenBanks(0).text, "WORK");
    EXPECT_EQ(Describe("NOSUCH").status, 1);
    // Loads the REPORT options to find the setting; the waiting command keeps its own.
    EXPECT_EQ(Options("Report Places").text, "2");
    // This text is the answer to the waiting prompt and not a new command. ACCEPT takes it and
    // finishes with mode 0, and the TELL below shows that it reached the variable.
    r = client.Execute("given");
    ASSERT_EQ(r.status, RpcOk);
    EXPECT_EQ(r.mode, 0) << r.output;
    EXPECT_EQ(client.Execute("TELL '#ANSWER';").output, "given\r\n");
    // Frequency(300) named another frequency while the command waited, and the session must still
    // report QUARTERLY. Only the word is looked for, so the rest of the output may change freely.
    EXPECT_EQ(client.Execute("QUERY FREQUENCY;").output.find("QUARTERLY") != std::string::npos,
              true);
}

TEST_F(LookupServiceTest, RequestWithItemsLeftOverGetsNoReplyAndTheSessionGoesOn) {
    StartSession();
    RpcSByte(channel(), 14);
    client.SendText("WORK");
    RpcSWord(channel(), 77);  // one item too many
    ASSERT_EQ(client.Flush(), RpcOk);
    std::int16_t state = 0;
    // Tries to read the state an accepted request would have returned. Its value is not examined,
    // as the next check expects the exchange to end in a reset request instead of a reply.
    RpcRSInt(channel(), &state);
    EXPECT_EQ(client.EndOfReply(), RpcResetRequested);
    std::uint8_t status = 0xEE;
    // The reset has to succeed before the link can be used again. The start value 0xEE keeps a
    // status that was never filled in from passing as RpcOk.
    RpcReset(channel(), &status);
    ASSERT_EQ(status, RpcOk);
    // Sends the same request again, this time with the right items, to show that the leftover word
    // did not spill into what follows. The TELL then checks that commands work as well.
    EXPECT_EQ(BankState("WORK"), 1);
    EXPECT_EQ(client.Execute("TELL 'after';").output, "after\r\n");
}

}  // namespace
}  // namespace quorin
