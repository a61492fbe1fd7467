// MODEL in whole sessions: the compiled model file that no longer fits is removed, and no
// other.
#include "model/model_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

const std::string Equations =
    "SET DATE 2020:6:1;\n"
    "SET EQUATION AUTOFIT NO;\n"
    "EQUATION CONS C = P;\n"
    "EQUATION PROF P = C;\n";

void Touch(const fs::path& path) {
    std::ofstream(path) << "old";
}

class ModelCommandSession : public fixture::SupportSessionTest {};

TEST_F(ModelCommandSession, TheModelsOwnCompiledFileGoesAndOthersStay) {
    struct file_case {
        const char* model;
        const char* file;  // the compiled file of that model, as it lies on disk
    };
    const file_case cases[] = {
        {"KLEIN", "KLEIN.MDL"},
        {"KLEIN", "klein.mdl"},             // found whatever its case
        {"LONGMODELNAME", "LONGMODE.MDL"},  // eight characters of the name
    };
    for (const file_case& c : cases) {
        Touch(c.file);
        Touch("OTHER.MDL");
        const std::string out = Run(Equations + "MODEL <AUTO NO> " + c.model + " = CONS, PROF;\n");
        EXPECT_NE(out.find("Active equations:    2"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(c.file)) << c.file;
        EXPECT_TRUE(fs::exists("OTHER.MDL"));
        fs::remove("WORK.BNK");
    }
}

model_member_type Member(const char* name, const char* version, int number) {
    return {MakeName16(name), MakeName16(version), true, static_cast<std::int16_t>(number)};
}

TEST(NumberModelMembers, AnEquationListedTwiceLosesItsSecondNumber) {
    struct number_case {
        const char* what;
        std::vector<model_member_type> stored;
        std::vector<std::int32_t> missing;
        std::vector<const char*> names;  // by number, "" for a blank place
    };
    const std::vector<number_case> cases = {
        {"sound", {Member("B", "NULL", 2), Member("A", "NULL", 1)}, {}, {"A", "B"}},
        {"one equation twice",
         {Member("A", "NULL", 1), Member("B", "NULL", 2), Member("A", "NULL", 3)},
         {3},
         {"A", "B", ""}},
        {"the same name in another version is another equation",
         {Member("A", "NULL", 1), Member("A", "V2", 2)},
         {},
         {"A", "A"}},
        {"a number given twice or out of range",
         {Member("A", "NULL", 1), Member("B", "NULL", 1), Member("C", "NULL", 9)},
         {2, 3},
         {"A", "", ""}},
        {"an equation three times keeps its first listing only",
         {Member("A", "NULL", 2), Member("B", "NULL", 1), Member("A", "NULL", 3),
          Member("A", "NULL", 4)},
         {3, 4},
         {"B", "A", "", ""}},
        {"a later listing does not stand in for a first one out of range",
         {Member("A", "NULL", 9), Member("A", "NULL", 1)},
         {1, 2},
         {"", ""}},
        {"none", {}, {}, {}},
    };
    for (const number_case& c : cases) {
        model_body_type body;
        body.members = c.stored;
        std::vector<model_member_type> members;
        EXPECT_EQ(NumberModelMembers(body, members), c.missing) << c.what;
        ASSERT_EQ(members.size(), c.names.size()) << c.what;
        for (std::size_t k = 0; k < members.size(); ++k)
            EXPECT_EQ(members[k].name, MakeName16(c.names[k])) << c.what << " " << k;
    }
}

TEST(CompiledModelFile, IsTheFirstEightCharactersOfTheNameWithMdl) {
    const filename shortname = CompiledModelFile(MakeName16("KLEIN"));
    EXPECT_EQ(shortname.name, "KLEIN");
    EXPECT_EQ(shortname.extension, MakeName16("MDL"));
    EXPECT_EQ(CompiledModelFile(MakeName16("ABCDEFGHIJKLMNO")).name, "ABCDEFGH");
}

}  // namespace
}  // namespace quorin
