// MODEL in whole sessions: the compiled model file that no longer fits is removed, and no
// other.
#include "model/model_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "model/model_compile.h"
#include "model/model_objects.h"
#include "model/model_settings.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Checks the model-building code at three levels: MODEL run from session text, BuildModel called
// inside a started engine, and the helpers that number members, name the compiled file and gather
// compile settings called directly. The session tests judge by the printed output, the files in
// the working folder and the engine's global state. Their cases share that folder, so each removes
// the bank it worked with before the next one starts.
const std::string Equations =
    "SET DATE 2020:6:1;\n"
    "SET EQUATION AUTOFIT NO;\n"
    "EQUATION CONS C = P;\n"
    "EQUATION PROF P = C;\n";

// The temporary stream closes at the end of the statement, so the file is complete on disk before
// a session looks for it.
void Touch(const fs::path& path) {
    std::ofstream(path) << "old";
}

class ModelCommandSession : public fixture::SupportSessionTest {};

// BuildModel looks the file up by name and erases it without reading it, so a dummy text is enough
// to stand for an old compiled model.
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
        // With AUTO NO the compile step is skipped, so whether the file is there afterwards
        // depends on the erase alone.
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

// The number of places is the count of stored members, repeats included, so each dropped member
// leaves a number missing and a blank place.
TEST(NumberModelMembers, AnEquationListedTwiceLosesItsSecondNumber) {
    struct number_case {
        const char* what;
        std::vector<model_member_type> stored;
        std::vector<std::int32_t> missing;
        std::vector<const char*> names;  // by number, "" for a blank place
    };
    // In the second case the two A entries sort next to each other and the later one, number 3, is
    // dropped; n stays 3, so 3 is missing. In the case with A at 9 and again at 1, the first
    // listing is the one kept but 9 is above n = 2, and the second is already marked as a repeat,
    // so both places stay blank.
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
        // The sizes must agree before the loop, which indexes c.names by the places of members.
        ASSERT_EQ(members.size(), c.names.size()) << c.what;
        for (std::size_t k = 0; k < members.size(); ++k)
            EXPECT_EQ(members[k].name, MakeName16(c.names[k])) << c.what << " " << k;
    }
}

// The builder goes by the settings it is handed: the options standing in the session (no
// COMPACT, CHAT SOME) say otherwise for two of the cases.
TEST_F(ModelCommandSession, TheBuilderGoesByTheSettingsItIsHanded) {
    struct build_case {
        const char* what;
        bool auto_compile;
        bool compact;
        bool list_blocks;
        std::uint8_t compiled_state;
        std::uint8_t mode;  // of the compiled model, when there is one
    };
    const build_case cases[] = {
        {"written, not compiled", false, false, true, 0, 0},
        {"compiled with its block listing", true, false, true, 2, 1},
        {"compiled compact without a listing", true, true, false, 2, 2},
    };
    // The session stores its model as OTHER, so KLEIN can become the current model only through
    // the BuildModel call below.
    const std::string estimated =
        "SET DATE 2020:6:1;\n"
        "SET EQUATION AUTOFIT NO;\n"
        "EQUATION CONS CX = PX;\n"
        "IMPOSE 0.5, 1.0;\n"
        "EQUATION PROF PX = CX;\n"
        "IMPOSE 0.25, 2.0;\n"
        "MODEL <AUTO NO> OTHER = CONS, PROF;\n";
    for (const build_case& c : cases) {
        Run(estimated);
        // Apart from mode, the starting values are ones the checks refuse: state is expected to be
        // 0 or 2, status 1, standing_compact false and current true. A callback that never ran
        // therefore fails the test.
        std::uint8_t state = 9;
        std::uint8_t mode = 0;
        int status = 0;
        bool standing_compact = true;
        bool current = false;
        const std::string out = fixture::RunInStartedEngine("", [&] {
            // ModelBuildState is global, and BuildModel resets compiled_state but not the compiled
            // model itself, so the mode of an earlier case could otherwise remain.
            ResetModelBuildState();
            model_build_settings settings;
            settings.default_version = ModelDefaultVersion();
            settings.auto_compile = c.auto_compile;
            settings.compile.compact = c.compact;
            settings.compile.list_blocks = c.list_blocks;
            object_name_type name;
            name.name = MakeName16("KLEIN");
            // BuildModel uses the name as given; a blank version is filled in only on the
            // command's path, in ReadModelRequest.
            name.version = ModelDefaultVersion();
            model_body_type body;
            body.members = {Member("CONS", "NULL", 1), Member("PROF", "NULL", 2)};
            BuildModel(settings, name, "", body);
            // Results are copied out here and checked after the run, when the output is at hand
            // for the failure messages.
            status = CommandStatus;
            state = ModelBuildState.compiled_state;
            mode = ModelBuildState.compiled.mode;
            standing_compact = ModelSettings.compile.COMPACT;
            current = ModelObjects.current.name == MakeName16("KLEIN");
            // Status 1 is what the engine code takes as leave to go on. It is set back after being
            // copied, so a failed build shows in the check and not in what follows.
            CommandStatus = 1;
        });
        EXPECT_EQ(status, 1) << c.what << "\n" << out;
        EXPECT_TRUE(current) << c.what;
        EXPECT_NE(out.find("Active equations:    2"), std::string::npos) << c.what << "\n" << out;
        EXPECT_EQ(state, c.compiled_state) << c.what << "\n" << out;
        // The compiled model has a meaning only while compiled_state is 2.
        if (c.compiled_state == 2) {
            EXPECT_EQ(mode, c.mode) << c.what;
        }
        // The first case asks for a listing but does not compile, so both settings must be on for
        // block lines to appear.
        EXPECT_EQ(out.find("    Block ") != std::string::npos, c.auto_compile && c.list_blocks)
            << c.what << "\n"
            << out;
        // The third case was handed compact = true, yet the session's own option must still be
        // off.
        EXPECT_FALSE(standing_compact) << c.what;
        fs::remove("WORK.BNK");
        // Removing a file that is not there returns false and does not throw, so the case without
        // a compile can share this line.
        fs::remove("KLEIN.MDL");
    }
}

// Only CHAT changes between rounds: NONE turns the block listing off, SOME and ALL leave it on.
// CORRECT is not set here, so its default of false must come through.
TEST(CompileSettingsOf, TakesCompileOptionsAndSolvesVersionsAndChat) {
    compile_options_type compile;
    compile.COMPACT = true;
    compile.ORDER = true;
    solve_options_type solve;
    solve.SOLUTION = MakeName16("S2");
    solve.ADDFACTO = MakeName16("A2");
    const std::uint8_t chats[] = {ChatNONE, ChatSOME, ChatALL};
    for (const std::uint8_t chat : chats) {
        solve.CHAT = chat;
        const compile_settings settings = CompileSettingsOf(compile, solve);
        EXPECT_TRUE(settings.compact);
        EXPECT_TRUE(settings.order);
        EXPECT_FALSE(settings.correct);
        EXPECT_EQ(settings.list_blocks, chat != ChatNONE) << int{chat};
        EXPECT_EQ(settings.solution, MakeName16("S2"));
        EXPECT_EQ(settings.addfactor, MakeName16("A2"));
    }
}

// Names are padded with blanks, so the first eight characters of KLEIN end in three blanks that
// must be stripped. The 15-character name fills all eight and is cut to ABCDEFGH.
TEST(CompiledModelFile, IsTheFirstEightCharactersOfTheNameWithMdl) {
    const filename shortname = CompiledModelFile(MakeName16("KLEIN"));
    EXPECT_EQ(shortname.name, "KLEIN");
    EXPECT_EQ(shortname.extension, MakeName16("MDL"));
    EXPECT_EQ(CompiledModelFile(MakeName16("ABCDEFGHIJKLMNO")).name, "ABCDEFGH");
}

}  // namespace
}  // namespace quorin
