// The MODEL object body and the model lists against the independent fixture reader and
// writer: what the engine writes is read back field by field, records of the older layout
// and damaged counts are read as stored or refused.
#include "model/model_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banks/object_bodies_test_util.h"

namespace quorin {
namespace {

class ModelObjectsTest : public BodiesTest {
  protected:
    // The current model is a global, so it is reset here to keep one test's setting out of the
    // next.
    void SetUp() override {
        BodiesTest::SetUp();
        InitModelObjects();
    }

    // The node is added first and then located, and it can be handed to ReadModelBody once both
    // steps are done.
    target_node* Located(const std::string& bank, const std::string& name, std::uint8_t type) {
        target_node* node = Add(bank, name, true, type);
        LocateAllTargets();
        return node;
    }

    // What varies between members in a fixture record; ModelRecord gives each of them the version
    // "NULL".
    struct Stored {
        std::string name;
        bool active;
        int number;
    };
    // A MODEL record of the given format laid down by the fixture, with count as its stored
    // equation count whatever the entries written.
    static fixture::RawRecord ModelRecord(const std::string& name, int format, int count,
                                          std::vector<Stored> members) {
        // The writer captures by copy because it runs after this function has returned and its
        // parameters are gone. The closing 4 is the record's size in blocks, which the damaged
        // counts below rely on.
        return {fixture::Key(name, TypeModel),
                [=](fixture::RecordWriter& w) {
                    w.Mark(format);
                    w.Key(fixture::Key(name, TypeModel));
                    w.Text("caption");
                    w.Int32(1234);
                    w.Byte(1);
                    w.Int16(count);
                    for (const Stored& m : members) {
                        // The same boundary as in ReadModelBody: formats 0 and 1 have the extra
                        // name. Its text differs from every member name, so a reader that failed
                        // to skip it would show "SKIPPED" as the first member.
                        if (format < 2) w.Name("SKIPPED");
                        w.Name(m.name);
                        w.Name("NULL");
                        w.Byte(m.active ? 1 : 0);
                        w.Int16(m.number);
                    }
                },
                4};
    }
};

model_member_type Member(const char* name, const char* version, bool active, int number) {
    return {MakeName16(name), MakeName16(version), active, static_cast<std::int16_t>(number)};
}

// The record is first checked through the fixture's own reader and then through ReadModelBody. A
// round trip through the engine alone would miss a mistake that its writer and reader share.
TEST_F(ModelObjectsTest, TheBodyGoesRoundTheBankAsTheFixtureReadsIt) {
    NewBanks({"WORK"});
    target_node* model = Add("", "KLEIN", false, TypeModel);
    LocateAllTargets();
    model_body_type body;
    body.ordered = true;
    // The numbers run against the list order and the second member is inactive, so swapped members
    // or a flag stuck at 1 would show up.
    body.members = {Member("CONS", "NULL", true, 2), Member("INV", "V2", false, 1)};
    WriteModelBody(*model, "Klein I", body);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();

    fixture::Bank disk = OnDisk("WORK");
    fixture::RecordReader r(disk, fixture::FindObject(disk, "KLEIN", TypeModel));
    EXPECT_EQ(r.Bytes(2), std::string("\x03\xff", 2));
    r.Key();
    EXPECT_EQ(r.Text(), "Klein I");
    // The date is stepped over without a comparison, to reach the ordered flag behind it.
    r.Int32();
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Int16(), 2);
    // Names are stored at their full 16 characters, padded with blanks.
    EXPECT_EQ(r.Bytes(16), "CONS            ");
    EXPECT_EQ(r.Bytes(16), "NULL            ");
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Int16(), 2);
    EXPECT_EQ(r.Bytes(16), "INV             ");
    EXPECT_EQ(r.Bytes(16), "V2              ");
    EXPECT_EQ(r.Byte(), 0);
    EXPECT_EQ(r.Int16(), 1);

    NextCommand();
    std::string caption;
    std::int32_t date = 0;
    model_body_type read;
    ReadModelBody(*Located("WORK", "KLEIN", TypeModel), caption, date, read);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(caption, "Klein I");
    EXPECT_TRUE(read.ordered);
    ASSERT_EQ(read.members.size(), 2u);
    EXPECT_EQ(read.members[1].name, MakeName16("INV"));
    EXPECT_EQ(read.members[1].version, MakeName16("V2"));
    EXPECT_FALSE(read.members[1].active);
    EXPECT_EQ(read.members[1].number, 1);
}

// Both layouts stand in one bank, which shows that the layout is chosen for each record. With the
// format 1 record read as a current one, the first member would come out as "SKIPPED" with version
// "A".
TEST_F(ModelObjectsTest, OlderRecordsCarryANameBeforeEveryMemberThatIsSkipped) {
    FixtureBank("WORK", {},
                {ModelRecord("OLD", 1, 2, {{"A", true, 1}, {"B", false, 2}}),
                 ModelRecord("NEW", 3, 1, {{"C", true, 1}})});
    for (const char* name : {"OLD", "NEW"}) {
        NextCommand();
        std::string caption;
        std::int32_t date = 0;
        model_body_type read;
        ReadModelBody(*Located("WORK", name, TypeModel), caption, date, read);
        ASSERT_EQ(CommandStatus, 1) << name << screen_.str();
        EXPECT_EQ(caption, "caption");
        EXPECT_EQ(date, 1234);
        ASSERT_FALSE(read.members.empty());
        EXPECT_EQ(read.members[0].name, MakeName16(name[0] == 'O' ? "A" : "C"));
        EXPECT_EQ(read.members[0].version, MakeName16("NULL"));
    }
}

// Covers both refusals: 20000 passes the limit of 25000 but needs 700000 bytes of members, so the
// record's length refuses it, while the other two counts stop at the limit.
TEST_F(ModelObjectsTest, ACountAboveTheLimitOrPastTheRecordIsDamageAndFillsNothing) {
    struct damaged_case {
        const char* name;
        int count;
    };
    // Four blocks hold far fewer than 20000 members; 25001 and a negative count are refused
    // by the limit before the record's length is asked.
    const damaged_case cases[] = {{"LONG", 20000}, {"HUGE", 25001}, {"MINUS", -1}};
    std::vector<fixture::RawRecord> records;
    for (const damaged_case& c : cases)
        records.push_back(ModelRecord(c.name, 3, c.count, {{"A", true, 1}}));
    FixtureBank("WORK", {}, records);
    for (const damaged_case& c : cases) {
        // The case before leaves CommandStatus at 0, and ReadModelBody returns at once in that
        // state; without a new command the later cases would not reach their records.
        NextCommand();
        // Cleared so that the message of an earlier case cannot satisfy the search below.
        screen_.clear();
        std::string caption;
        std::int32_t date = 0;
        model_body_type read;
        // A leftover member makes the final check meaningful: the body must be emptied by the
        // failing read, not merely left as it was.
        read.members.push_back(Member("STALE", "NULL", true, 1));
        ReadModelBody(*Located("WORK", c.name, TypeModel), caption, date, read);
        EXPECT_EQ(CommandStatus, 0) << c.name;
        EXPECT_NE(screen_.str().find(" ** BACKUP damaged data bank"), std::string::npos)
            << c.name << screen_.str();
        EXPECT_TRUE(read.members.empty()) << c.name;
    }
}

TEST_F(ModelObjectsTest, ListTextsTrimTheirNamesAndAnEmptyListIsNull) {
    const std::vector<Name16> none;
    EXPECT_EQ(ModelListText(none), "null");
    // The middle name has 16 letters and loses its last one, P; the short names lose their
    // padding.
    const std::vector<Name16> names{MakeName16("GDP"), MakeName16("ABCDEFGHIJKLMNOP"),
                                    MakeName16("X")};
    EXPECT_EQ(ModelListText(names), "GDP,ABCDEFGHIJKLMNO,X");
}

// The list is written by WriteModelList and read back through the general list reader, with the
// keyword given where a version would stand.
TEST_F(ModelObjectsTest, AModelListIsAListOfThePrimaryBankUnderTheKeyword) {
    // Two banks are open, so finding the list under WORK shows that it went to the primary bank.
    NewBanks({"WORK", "OTHER"});
    const std::vector<Name16> names{MakeName16("C"), MakeName16("I")};
    const std::string_view refused =
        WriteModelList(MakeName16("KLEIN"), MakeName16("ENDOGENOUS"), names);
    // An empty line is also returned for a command that failed, so the status is checked as well.
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    NextCommand();
    target_node* node = nullptr;
    AddTarget(MakeName16("WORK"), MakeName16("KLEIN"), MakeName16("ENDOGENOUS"), node, true, true,
              TypeList);
    LocateAllTargets();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->found, 1);
    text_type text = nullptr;
    ReadList(*node, text, false);
    EXPECT_EQ(TextToString(text), "C,I");
}

}  // namespace
}  // namespace quorin
