// The register of model systems, the settings files, the start-up conversion and the MODInfo
// text, on settings files of the test's own.
#include "modeldrv/core/model_register.h"

#include <gtest/gtest.h>

#include "frontend/session/profile_store.h"
#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;
using testing::ScriptedEngine;

class ModelRegisterTest : public testing::SettingsFolderTest {};

TEST_F(ModelRegisterTest, AnEmptyRegisterHasEveryIdFreeAndNothingListed) {
    ModelRegister reg(settings_);
    reg.Load();
    EXPECT_EQ(reg.ActiveModelCount(), 0);
    EXPECT_EQ(reg.ActiveModelIds(), "");
    EXPECT_EQ(reg.CountFreeModelIds(), 150);
    EXPECT_EQ(reg.FirstFreeModelId(), "MD1");
}

// How each reader judges a value written under MD4 by hand.
TEST_F(ModelRegisterTest, RegisterValuesAreJudgedByEachReaderItsOwnWay) {
    struct case_type {
        const char* value;
        bool with_label;
        bool listed;
        bool in_label_check;
        bool free;
    };
    const case_type cases[] = {
        {"True", true, true, true, false},    {"true ", true, true, true, false},
        {"True", false, false, false, false},  // in use without a label: neither
        {"1", true, true, false, false},      {"-1", true, true, true, false},
        {"False", true, false, false, true},  {"0", true, false, false, true},
        {"", true, false, false, true},       {"yes", true, false, false, false},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(std::string("MD4 = '") + c.value + "'");
        std::filesystem::remove(settings_);
        std::filesystem::remove(frontend::ResolveProfilePath("MD4.INI"));
        Register("MD4", c.with_label ? "Macro Model" : "", {}, c.value);
        ModelRegister reg(settings_);
        reg.Load();
        EXPECT_EQ(reg.ActiveModelIds(), c.listed ? "MD4" : "");
        EXPECT_EQ(reg.ModelLabelInUse(" macro MODEL ", ""), c.in_label_check);
        EXPECT_EQ(reg.CountFreeModelIds(), c.free ? 150 : 149);
        EXPECT_EQ(reg.FirstFreeModelId(), "MD1");
    }
}

TEST_F(ModelRegisterTest, ActiveListKeepsIdOrderAndReadsSettingsByPosition) {
    Register("MD12", "Trade Model", {{"Init", "OWNMOD /m/ TRADE;"}});
    Register("MD2", "Macro Model", {{"List", "MACRO.MDL"}});
    Register("MD1", "Gone", {}, "False");
    ModelRegister reg(settings_);
    reg.Load();
    EXPECT_EQ(reg.ActiveModelIds(), "MD2,MD12");
    EXPECT_EQ(reg.GetModelLabels(), (std::vector<std::string>{"Macro Model", "Trade Model"}));
    EXPECT_EQ(reg.ModelSystemSetting(1, "List"), "MACRO.MDL");
    EXPECT_EQ(reg.ModelSystemSetting(2, "Init"), "OWNMOD /m/ TRADE;");
    EXPECT_EQ(reg.ModelSystemSetting(3, "Init"), "");
    EXPECT_EQ(reg.FirstFreeModelId(), "MD1");
    EXPECT_EQ(reg.CountFreeModelIds(), 148);
    // The open system's own label is not a clash.
    EXPECT_TRUE(reg.ModelLabelInUse("trade model", ""));
    EXPECT_FALSE(reg.ModelLabelInUse("trade model", "MD12"));
    EXPECT_EQ(reg.FindModelIdByLabel("TRADE MODEL"), "MD12");
    EXPECT_EQ(reg.FindModelIdByLabel("Gone"), "MD1");
    EXPECT_EQ(reg.FindModelIdByLabel("Nothing"), "");
}

TEST_F(ModelRegisterTest, AllIdsInUseLeaveNoFreeId) {
    for (int n = 1; n <= MaxModelSystems; ++n)
        frontend::IniWriteString(settings_, RegisterSection, ModelId(n), "True");
    ModelRegister reg(settings_);
    EXPECT_EQ(reg.CountFreeModelIds(), 0);
    EXPECT_EQ(reg.FirstFreeModelId(), "");
}

TEST_F(ModelRegisterTest, LinesTheRegisterCannotReadAreSkippedAndKept) {
    WriteSettings(SettingsFileName,
                  "[Model]\r\nthis line has no equals sign\r\nMD1=True\r\n; a note\r\n");
    WriteSettings("MD1.INI", std::string("[MD1]\r\n\x01\xff garbage\r\nLabel=Macro Model\r\n"));
    ModelRegister reg(settings_);
    reg.Load();
    EXPECT_EQ(reg.ActiveModelIds(), "MD1");
    reg.WriteValue("Resume", "MD1");
    const std::string text = ReadSettings(SettingsFileName);
    EXPECT_NE(text.find("this line has no equals sign"), std::string::npos);
    EXPECT_NE(text.find("; a note"), std::string::npos);
    EXPECT_EQ(reg.ReadValue("Resume"), "MD1");
    EXPECT_EQ(ModelSystemLabel("MD1"), "Macro Model");
    EXPECT_NE(ReadSettings("MD1.INI").find("garbage"), std::string::npos);
}

TEST_F(ModelRegisterTest, CopyCutsALongLabelWithAWarningAndCopiesEveryKey) {
    const std::string label(80, 'L');
    WriteSettings("OLDSYS.INI",
                  "[OLDSYS]\r\nLabel=" + label +
                      "\r\nList=MACRO.MDL\r\nOmega=.2\r\n[UserMenu]\r\nITEM0=Run\r\nCMND0=RUN;"
                      "\r\n[PromptBox]\r\nLeft=100\r\n");
    RecordingPresenter presenter;
    CopyModelSettings("oldsys", "MD7", true, presenter);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text,
              "All Model System labels must be 75 characters or less.  Truncating " + label + " .");
    EXPECT_EQ(presenter.boxes[0].title, "QUORIN Model Driver");
    EXPECT_EQ(Value("MD7.INI", "MD7", "Label"), label.substr(0, 75));
    EXPECT_EQ(Value("MD7.INI", "MD7", "Omega"), ".2");
    EXPECT_EQ(Value("MD7.INI", "UserMenu", "CMND0"), "RUN;");
    EXPECT_EQ(Value("MD7.INI", "PromptBox", "Left"), "100");
    // Every key is written, the empty ones as empty keys.
    const std::string copy = ReadSettings("MD7.INI");
    for (const std::string& key : ModelSettingKeys())
        EXPECT_NE(copy.find(key + "="), std::string::npos) << key;
    EXPECT_FALSE(SettingsFileExists("OLDSYS.INI"));
}

TEST_F(ModelRegisterTest, NamedSystemsAreConvertedOnceWithResumeFollowing) {
    Register("MD1", "Macro Model");
    frontend::IniWriteString(settings_, RegisterSection, "Names", "oldmac,newsys");
    frontend::IniWriteString(settings_, RegisterSection, "Resume", "NEWSYS");
    WriteSettings("OLDMAC.INI", "[OLDMAC]\r\nLabel=MACRO model\r\nList=OLD.MDL\r\n");
    WriteSettings("NEWSYS.INI", "[NEWSYS]\r\nLabel=Brand New\r\n");
    ModelRegister reg(settings_);
    RecordingPresenter presenter;
    MigrateNamedModelSystems(reg, presenter);
    EXPECT_TRUE(presenter.boxes.empty());
    // The same label takes over the registered system; a new one takes the lowest free ID.
    EXPECT_EQ(Value("MD1.INI", "MD1", "List"), "OLD.MDL");
    EXPECT_EQ(Value("MD2.INI", "MD2", "Label"), "Brand New");
    EXPECT_EQ(reg.ReadValue("MD2"), "TRUE");
    EXPECT_EQ(reg.ReadValue("Resume"), "MD2");
    EXPECT_EQ(reg.ReadValue("Names"), "");
    EXPECT_EQ(ReadSettings(SettingsFileName).find("Names"), std::string::npos);
    EXPECT_FALSE(SettingsFileExists("OLDMAC.INI"));
    EXPECT_FALSE(SettingsFileExists("NEWSYS.INI"));
    reg.Load();
    EXPECT_EQ(reg.ActiveModelIds(), "MD1,MD2");
}

TEST_F(ModelRegisterTest, ANamedSystemWithNoFreeIdStaysNamedWithOneBox) {
    for (int n = 1; n <= MaxModelSystems; ++n)
        frontend::IniWriteString(settings_, RegisterSection, ModelId(n), "True");
    frontend::IniWriteString(settings_, RegisterSection, "Names", "LATE");
    WriteSettings("LATE.INI", "[LATE]\r\nLabel=Late System\r\n");
    ModelRegister reg(settings_);
    RecordingPresenter presenter;
    MigrateNamedModelSystems(reg, presenter);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, "info");
    EXPECT_NE(presenter.boxes[0].text.find("LATE"), std::string::npos);
    EXPECT_EQ(reg.ReadValue("Names"), "LATE");
    EXPECT_TRUE(SettingsFileExists("LATE.INI"));
}

TEST_F(ModelRegisterTest, RefreshReadsTheOpenSystemsGlobals) {
    struct case_type {
        const char* frequency;
        const char* name;
        const char* first;
        const char* last;
    };
    const case_type cases[] = {{"q", "Quarterly", "2001:3", "2005:4"},
                               {"A", "Annual", "2001", "2005"},
                               {"M", "Monthly", "2001:3", "2005:4"},
                               {"W", "W", "2001:3", "2005:4"}};
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.frequency);
        ScriptedEngine engine;
        engine.globals = {{"#SIZE", "SMALL"}, {"#MODELS", "2"},   {"#MODFREQ", c.frequency},
                          {"#CHFFY", "2001"}, {"#CHFFP", "3"},    {"#CHLFY", "2005"},
                          {"#CHLFP", "4"},    {"#MODBANK", "MAC"}};
        current_model_system_type current;
        current.IsOpen = true;
        current.UtilityBank = "stale";
        RefreshCurrentModelSystem(current, engine);
        EXPECT_EQ(current.FrequencyName, c.name);
        EXPECT_EQ(current.ChangeFirst, c.first);
        EXPECT_EQ(current.ChangeLast, c.last);
        EXPECT_EQ(current.Size, "SMALL");
        EXPECT_EQ(current.ModelBank, "MAC");
        EXPECT_EQ(current.UtilityBank, "");  // unreadable: empty, not reported
    }
    ScriptedEngine engine;
    current_model_system_type closed;
    RefreshCurrentModelSystem(closed, engine);
    EXPECT_TRUE(engine.reads.empty());
}

TEST(StoredNumberTextTest, NumbersAreStoredShortestWithoutALeadingZero) {
    const std::pair<double, const char*> cases[] = {
        {0.2, ".2"},   {0.1, ".1"},         {1, "1"},    {0, "0"}, {1.5, "1.5"},
        {-0.5, "-.5"}, {0.00001, ".00001"}, {100, "100"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(StoredNumberText(value), text) << value;
}

TEST(ModInfoTextTest, TheProcedureTextIsWrittenLineByLine) {
    modinfo_values_type v;
    v.frequency = "Q";
    v.first_year = 2001;
    v.first_period = 3;
    v.last_year = 2005;
    v.last_period = 4;
    v.models = {"MACRO", "TRADE", "PRICES", "LABOUR", "MONEY"};
    v.size = "SMALL";
    v.model_bank = "MACBANK";
    v.utility_bank = "";
    v.conversion = "AVERAGE";
    v.decimals = 2;
    v.interpolation = "SPLINE";
    v.change_method = "REPLACE";
    v.change_function = "PCH";
    v.channual = 2;
    v.omega = 0.2;
    v.limit = 100;
    v.floor = 1;
    v.accuracy = 4;
    v.absolute = 0.001;
    EXPECT_EQ(BuildModInfoText(v),
              "PROCEDURE <SYSTEM NO VERSION=NULL> MODInfo 'Provides Required Info. to the Model "
              "Driver';\r\n"
              "ASSIGN <GLOBAL> MODFREQ Q;\r\n"
              "ASSIGN <GLOBAL> CHFFY 2001;\r\n"
              "ASSIGN <GLOBAL> CHFFP 3;\r\n"
              "ASSIGN <GLOBAL> CHLFY 2005;\r\n"
              "ASSIGN <GLOBAL> CHLFP 4;\r\n"
              "ASSIGN <GLOBAL> MODELS 5;\r\n"
              "ASSIGN <GLOBAL> MODEL1 MACRO;\r\n"
              "ASSIGN <GLOBAL> MODEL2 TRADE;\r\n"
              "ASSIGN <GLOBAL> MODEL3 PRICES;\r\n"
              "ASSIGN <GLOBAL> MODEL4 LABOUR;\r\n"
              "ASSIGN <GLOBAL> MODEL5 MONEY;\r\n"
              "ASSIGN <GLOBAL> SIZE SMALL;\r\n"
              "ASSIGN <GLOBAL> MODBANK MACBANK;\r\n"
              "ASSIGN <GLOBAL> UTBANK ;\r\n"
              "ASSIGN <GLOBAL> CHCONV AVERAGE;\r\n"
              "ASSIGN <GLOBAL> DPCONV AVERAGE;\r\n"
              "ASSIGN <GLOBAL> CHDECI 2;\r\n"
              "ASSIGN <GLOBAL> DPDECI 2;\r\n"
              "ASSIGN <GLOBAL> CHINTRP SPLINE;\r\n"
              "ASSIGN <GLOBAL> CHCHMETH REPLACE;\r\n"
              "ASSIGN <GLOBAL> CHTRMETH PCH;\r\n"
              "ASSIGN <GLOBAL> CHANNUAL 2;\r\n"
              "ASSIGN <GLOBAL> OMEGA .2;\r\n"
              "ASSIGN <GLOBAL> LIMIT 100;\r\n"
              "ASSIGN <GLOBAL> FLOOR 1;\r\n"
              "ASSIGN <GLOBAL> ACCURACY 4;\r\n"
              "ASSIGN <GLOBAL> ABSOLUTE .001;\r\n"
              "END;\r\n");
}

TEST(ModInfoTextTest, EmptyModelNamesAfterTheFirstAreLeftOut) {
    modinfo_values_type v;
    v.models = {"MACRO", "", "TRADE"};
    const std::string text = BuildModInfoText(v);
    EXPECT_NE(text.find("ASSIGN <GLOBAL> MODELS 3;\r\n"), std::string::npos);
    EXPECT_NE(text.find("ASSIGN <GLOBAL> MODEL3 TRADE;\r\n"), std::string::npos);
    EXPECT_EQ(text.find("MODEL2"), std::string::npos);
    EXPECT_EQ(text.find("MODEL4"), std::string::npos);
}

}  // namespace
}  // namespace quorin::modeldrv
