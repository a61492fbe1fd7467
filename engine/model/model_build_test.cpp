// MODEL in whole sessions: the compiled model file that no longer fits is removed, and no
// other.
#include "model/model_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

TEST(CompiledModelFile, IsTheFirstEightCharactersOfTheNameWithMdl) {
    const filename shortname = CompiledModelFile(MakeName16("KLEIN"));
    EXPECT_EQ(shortname.name, "KLEIN");
    EXPECT_EQ(shortname.extension, MakeName16("MDL"));
    EXPECT_EQ(CompiledModelFile(MakeName16("ABCDEFGHIJKLMNO")).name, "ABCDEFGH");
}

}  // namespace
}  // namespace quorin
