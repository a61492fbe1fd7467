/*
 * Types SET, QUERY and PRINT lines at a simulated console and checks the settings they leave, the
 * screen text and the error reported; other tests call the request handlers, the saved copy and
 * the changed mask directly. The fixture's Command repeats the steps of the command reader, among
 * them the return to the saved settings. The settings are globals, so SetUp sets and saves the
 * defaults before each test. Because a command can leave values that hold just for itself, many
 * tests run a further QUERY before they look at the globals: what is still there then was saved.
 */
#include "kernel/settings.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "banks/open_banks.h"
#include "kernel/console_test_util.h"
#include "kernel/file_search.h"
#include "kernel/input_sources.h"
#include "kernel/option_readers.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/settings_commands.h"
#include "kernel/syntax_objects_test_util.h"

namespace quorin {
namespace {

using fixture::SyntaxOption;

// Options named by their key with the help "KEY?"; none prompts at the default PROMPT level.
std::vector<syntax_option_record> Options(std::initializer_list<std::pair<const char*, int>> keys) {
    // The number beside a key is the least count of letters that names the option: with 2, CONV is
    // enough for CONVERT but W is too short for WIDTH. The key serves as the option word too, so a
    // word longer than eight characters needs its own SyntaxOption call.
    std::vector<syntax_option_record> records;
    for (const auto& [key, minimum] : keys)
        records.push_back(SyntaxOption(key, key, minimum, std::string(key) + "?", 10));
    return records;
}

// A QUERY line: the label (help padded to 46, the option word in 15) and the value.
std::string QueryLine(const std::string& word, const std::string& value) {
    // Four blanks, 46 and 15 make 65 columns before the value. resize also cuts, so a word longer
    // than 15 characters would lose its end here.
    std::string help = word + "?";
    help.resize(46, ' ');
    std::string padded = word;
    padded.resize(15, ' ');
    return "    " + help + padded + value + "\n";
}

// Every kernel class with a SYNTAX object of its own, and SET, QUERY, PRINT and the command
// prefix; commands are read from console lines and run as the command reader runs them.
class SettingsTest : public ::testing::Test {
  protected:
    // The units are started before syntax objects are given and defaults set. The defaults are
    // then saved because each command restores the saved copy; without the save the first command
    // would not start from them.
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::StartScannerUnits();
        fixture::StartCommandTables();
        InitDates();
        GiveSyntaxObjects();
        SetAllDefaults();
        SaveSessionSettings();
        Settings.changed_mask = 0;
        SetToday(MakeDate(2024, 5, 17));
    }
    // The flag is global and would stay set for the next test if one ended inside an option block.
    void TearDown() override { Settings.options_being_parsed = false; }

    // Gives each class its own small table. The words of a choice are options as well, so BOTH
    // must be in the table of a class before CAPTURE BOTH can be read in it.
    void GiveSyntaxObjects() {
        const std::initializer_list<std::pair<const char*, int>> choice_words = {
            {"OUTPUT", 1}, {"INPUT", 1}, {"BOTH", 1}, {"NEITHER", 1}};
        syntax_.Give(ClassGLOBAL,
                     Options({{"DEPTH", 2},  {"WIDTH", 2},   {"PLACES", 2},  {"DOTS", 2},
                              {"GAP", 2},    {"GRID", 2},    {"CONVERT", 2}, {"TOLERATE", 2},
                              {"LIMIT", 2},  {"ARGFAIL", 2}, {"NC", 2},      {"NA", 2},
                              {"NY", 2},     {"MUTE", 2},    {"MESSAGE", 2}, {"OVERWRIT", 2},
                              {"CREATE", 2}, {"UPDATE", 2},  {"MODIFY", 3},  {"OVERLAY", 2},
                              {"EXTEND", 2}, {"REPLACE", 2}}));
        // Held in a variable because the choice words are added before the class gets the list.
        // PAGE_WID and PAGE_DEP share their first five characters, so six are asked for.
        auto format = Options({{"PAGE_WID", 6},
                               {"PAGE_DEP", 6},
                               {"SCROLL", 2},
                               {"HOLD", 2},
                               {"OFFLINE", 2},
                               {"CAPTURE", 2},
                               {"TRANSPUT", 2},
                               {"EJECT", 2},
                               {"PROMPT", 2},
                               {"MONITOR", 2},
                               {"SPORT", 2},
                               {"FONT", 2},
                               {"CENTIMET", 2}});
        for (auto& r : Options(choice_words))
            format.push_back(r);
        syntax_.Give(ClassFORMAT, format);
        // MOONDATE and MONTHEND both begin with MO, hence two letters for one and three for the
        // other. The two months are there as values for MONTHEND.
        syntax_.Give(ClassCALENDAR, Options({{"LIVEDAYS", 2},
                                             {"LASTDAY", 0},
                                             {"DAYS", 0},
                                             {"WEEKEND", 2},
                                             {"MOONDATE", 2},
                                             {"MONTHEND", 3},
                                             {"JANUARY", 3},
                                             {"FEBRUARY", 3},
                                             {"NOTATION", 2},
                                             {"COLLAPSE", 2},
                                             {"INTERPOL", 2},
                                             {"PARTIAL", 2}}));
        syntax_.Give(ClassREPORT, Options({{"PAGE_WID", 6},
                                           {"PAGE_DEP", 6},
                                           {"WIDTH", 2},
                                           {"PLACES", 2},
                                           {"DOTS", 2},
                                           {"GAP", 2},
                                           {"GRID", 2},
                                           {"NC", 2},
                                           {"NA", 2}}));
        auto savefile = Options({{"OFFLINE", 2},
                                 {"APPEND", 2},
                                 {"CAPTURE", 2},
                                 {"TRANSPUT", 2},
                                 {"EJECT", 2},
                                 {"ERROR", 2},
                                 {"MESSAGE", 2},
                                 {"MUTE", 2}});
        for (auto& r : Options(choice_words))
            savefile.push_back(r);
        syntax_.Give(ClassSAVEFILE, savefile);
        syntax_.Give(ClassSCREEN, Options({{"MESSAGE", 2},
                                           {"MUTE", 2},
                                           {"SCROLL", 2},
                                           {"HOLD", 2},
                                           {"PARTIAL", 1},
                                           {"NONE", 1},
                                           {"FULL", 1}}));
        syntax_.Give(ClassFILE, Options({{"PATH", 2}, {"DIR", 2}}));
        syntax_.Give(ClassSYNTAX, Options({{"ARGFAIL", 2}, {"LANGUAGE", 2}, {"PROMPT", 2}}));
        auto set = Options({{"FUNCTION", 0},
                            {"PERIOD", 1},
                            {"CMND", 1},
                            {"DEFAULTS", 3},
                            {"LANGUAGE", 1},
                            {"DATE", 0},
                            {"FREQ", 0},
                            {"LASTDAY", 0},
                            {"FIRSTDAY", 0},
                            {"DAYS", 0},
                            {"ANYDATE", 0},
                            {"LASTMON", 0},
                            {"FROM", 0},
                            {"TO", 0},
                            {"TARGET", 0},
                            {"LANGNAME", 0}});
        // A key holds eight characters, so the nine-letter word is given apart from its key.
        set.push_back(SyntaxOption("FREQUENC", "FREQUENCY", 1, "FREQUENCY?", 10));
        syntax_.Give(CmdSET, set);
        auto query = Options({{"FUNCTION", 0},
                              {"PERIOD", 1},
                              {"CMND", 1},
                              {"QUORIN", 1},
                              {"BANKS", 1},
                              {"LANGUAGE", 1},
                              {"ARGS", 1},
                              {"TARGET", 0}});
        query.push_back(SyntaxOption("FREQUENC", "FREQUENCY", 1, "FREQUENCY?", 10));
        syntax_.Give(CmdQUERY, query);
        syntax_.Give(CmdEXEC, Options({{"COMMAND", 0},
                                       {"FREQ", 0},
                                       {"LASTDAY", 0},
                                       {"FIRSTDAY", 0},
                                       {"DAYS", 0},
                                       {"ANYDATE", 0},
                                       {"LASTMON", 0},
                                       {"FOR", 3},
                                       {"TO", 2}}));
        syntax_.Give(CmdPRINT, Options({{"TARGET", 0}, {"ITEM", 0}}));
    }

    // Runs one command line as the command reader does: the settings put back first, the
    // command word read, then SET, QUERY, or a PRINT that reads its option block and then
    // an item. Returns what reached the screen.
    std::string Command(const std::string& line) {
        Feed(line);
        return Run();
    }
    // Kept apart from Run so that a test can change the state between the line's arrival and its
    // execution, as the QUERY ARGS test does.
    void Feed(const std::string& line) {
        console_.Feed(line + "\n");
        InitScanner();
        tokenBuffer.kind = TokNone;  // the first request reads the line
    }
    // Clears the screen and the list of messages first, so that what a test sees belongs to this
    // line. The saved settings are restored before the command word is read, which ends the effect
    // of the previous option block. SET and QUERY run the real routines; for another word, apart
    // from PRINT, nothing more is done.
    std::string Run() {
        screen_.clear();
        fixture::ReadyForCommand();
        messages_.looked_up.clear();
        RestoreSessionSettings();
        CommandLoop.current_code = CmdEXEC;
        ActivateCommandClass(CmdEXEC);
        CommandLoop.command_ended = 0;
        std::uint8_t code = CmdEXEC;
        ReadCommandWord(MakeKey8("COMMAND"), code);
        if (CommandStatus != 1) return screen_.str();
        CommandLoop.current_code = code;
        tokenBuffer.kind = TokNone;
        ActivateCommandClass(code);
        if (code == CmdSET) {
            SetCommand();
        } else if (code == CmdQUERY) {
            QueryCommand();
        } else if (code == CmdPRINT) {
            ParseCommandOptions();
            // Copied between the block and the item, the moment at which a real command would
            // start its work with the block's settings in force.
            during_ = Output.settings;
            during_session_ = Settings.session;
            during_class_ = Keywords.current_class;
            Name16 item = BlankName16;
            ReadName16Option(MakeKey8("ITEM"), item, false);
            ExpectEndOfCommand();
        }
        return screen_.str();
    }
    // Looks at the status first, since a sound command may have looked up messages too, such as
    // the FREQ line of QUERY.
    std::string Error() const { return CommandStatus == 1 ? "" : messages_.LastError(); }

    fixture::SyntaxObjects syntax_;
    fixture::ScreenCapture screen_;
    fixture::ConsoleInput console_{false};
    fixture::MessageKeys messages_;
    cg_output_type during_;
    session_type during_session_;
    std::uint8_t during_class_ = CmdEXEC;
};

// ---------------------------------------------------------------- SET then QUERY

TEST_F(SettingsTest, SetThenQueryEachClass) {
    struct set_case {
        const char* set;
        const char* query;
        const char* word;
        const char* value;
    };
    // The lines run in order on one session and their effects add up. SCROLL is one setting seen
    // from two classes: FORMAT SCROLL YES shows as FULL in SCREEN, and the later SCREEN SCROLL
    // NONE is what the last check finds. ARGFAIL is likewise set through SYNTAX and shown through
    // GLOBAL. Whole numbers come with blanks behind them, as in 12 followed by two.
    const set_case cases[] = {
        {"SET CMND GLOBAL WIDTH 12", "QUERY CMND GLOBAL WIDTH", "WIDTH", "12  "},
        {"SET GLOBAL DOTS", "QUERY GLOBAL DOTS", "DOTS", "YES"},
        {"SET GLOBAL CONVERT AVERAGE", "QUERY GLOBAL CONV", "CONVERT", "AVERAGE"},
        {"SET GLOBAL NC NONE", "QUERY GLOBAL NC", "NC", "NONE"},
        {"SET GLOBAL NA MISS", "QUERY GLOBAL NA", "NA", "MISS"},
        {"SET GLOBAL MODIFY EXTEND", "QUERY GLOBAL MOD", "MODIFY", "EXTEND"},
        {"SET GLOBAL TOLERATE 3 LIMIT 900", "QUERY GLOBAL LIMIT", "LIMIT", "900 "},
        {"SET CMND FORMAT PAGE_WID 100", "QUERY FORMAT PAGE_WID", "PAGE_WID", "100 "},
        {"SET FORMAT CAPTURE BOTH", "QUERY FORMAT CAP", "CAPTURE", "BOTH"},
        {"SET FORMAT FONT fancy", "QUERY FORMAT FONT", "FONT", "fancy.FNT"},
        {"SET FORMAT SCROLL YES", "QUERY SCREEN SCROLL", "SCROLL", "FULL"},
        {"SET CALENDAR WEEKEND THURSDAY", "QUERY CALENDAR WEEKEND", "WEEKEND", "THURSDAY"},
        {"SET CALENDAR MOONDATE 1999:3:4", "QUERY CALENDAR MOON", "MOONDATE", " 4 MAR 1999"},
        {"SET CALENDAR MONTHEND JAN", "QUERY CALENDAR MONTHEND", "MONTHEND", "JANUARY"},
        {"SET CALENDAR INTERPOL LINEAR", "QUERY CALENDAR INTERPOL", "INTERPOL", "LINEAR"},
        {"SET CALENDAR PARTIAL NO", "QUERY CALENDAR PARTIAL", "PARTIAL", "NO"},
        {"SET REPORT PLACES 4", "QUERY REPORT PLACES", "PLACES", "4   "},
        {"SET REPORT NA NULL", "QUERY REPORT NA", "NA", "NULL"},
        {"SET SAVEFILE ERROR NO", "QUERY SAVEFILE ERROR", "ERROR", "NO"},
        {"SET SAVEFILE TRANSPUT out/log.txt", "QUERY SAVEFILE TRANSPUT", "TRANSPUT", "out/log.txt"},
        {"SET SCREEN SCROLL NONE HOLD 9", "QUERY SCREEN HOLD", "HOLD", "9   "},
        {"SET FILE PATH 'a:b'", "QUERY FILE PATH", "PATH", "'a:b'"},
        {"SET SYNTAX PROMPT 3", "QUERY SYNTAX PROMPT", "PROMPT", "3   "},
        {"SET SYNTAX ARGFAIL NO", "QUERY GLOBAL ARGFAIL", "ARGFAIL", "NO"},
    };
    for (const set_case& c : cases) {
        Command(c.set);
        EXPECT_EQ(Error(), "") << c.set;
        EXPECT_EQ(Command(c.query), QueryLine(c.word, c.value)) << c.set;
        EXPECT_EQ(Error(), "") << c.query;
    }
    // What SET changed lasts.
    Command("QUERY GLOBAL WIDTH");
    EXPECT_EQ(Output.settings.WIDTH, 12);
    EXPECT_EQ(Output.settings.SCROLL, ScrollNone);
    EXPECT_EQ(Settings.TOLERATE, 3);
}

TEST_F(SettingsTest, QueryOfAClassShowsEverySetting) {
    std::string out = Command("QUERY CMND GLOBAL");
    // The class table has 22 options, but OVERLAY, EXTEND and REPLACE are values of MODIFY, which
    // leaves 19 settings of one line each.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 19) << out;
    EXPECT_NE(out.find(QueryLine("DEPTH", "22  ")), std::string::npos) << out;
    EXPECT_NE(out.find(QueryLine("NY", "NY")), std::string::npos) << out;
    EXPECT_NE(out.find(QueryLine("MODIFY", "OVERLAY")), std::string::npos) << out;
    out = Command("QUERY CALENDAR");
    // The second live day has a line of its own, moved 65 columns to stand under the value.
    EXPECT_NE(out.find(QueryLine("LIVEDAYS", "MONDAY") + std::string(65, ' ') + "TUESDAY\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(QueryLine("MOONDATE", " 1 JAN 1980")), std::string::npos) << out;
}

TEST_F(SettingsTest, QueryOfAWordThatNamesNothingIsBadInput) {
    Command("QUERY GLOBAL COLOUR");
    EXPECT_EQ(Error(), "BADINPUT");
    Command("QUERY GLOBAL W");  // shorter than WIDTH's minimum
    EXPECT_EQ(Error(), "BADINPUT");
}

TEST_F(SettingsTest, LabelIsTheHelpTextInLinesOf45) {
    // The backslash ends a help line. The first line is cut after 45 characters and its rest is
    // dropped, not carried over; the last line is filled to 46 so that the option word starts in
    // its usual column.
    syntax_.Give(ClassCHART, {SyntaxOption("SIZE", "SIZE", 2,
                                           "A help text that runs well beyond the forty-five "
                                           "characters\\Second line",
                                           10)});
    ActivateCommandClass(ClassCHART);
    ShowSettingLabel(MakeKey8("SIZE"));
    EndOutputLine();
    const std::string first = "    A help text that runs well beyond the forty-f\n";  // 45
    std::string second = "    Second line";
    second.resize(4 + 46, ' ');
    EXPECT_EQ(screen_.str(), first + second + "SIZE           \n");
}

TEST_F(SettingsTest, BadValuesKeepTheOldValue) {
    Command("SET GLOBAL WIDTH 12");
    struct bad_case {
        const char* line;
        const char* error;
    };
    // PLACES 5 WIDTH 99 shows that a sound option before the bad one is undone too: PLACES is 2
    // again. In WIDTH 13 COLOUR the value is sound and the extra word alone undoes the command.
    // WEEKEND 5 in the checks is Friday, as days count from 0 for Sunday.
    const bad_case cases[] = {
        {"SET GLOBAL WIDTH 99", "BADVALUE"},
        {"SET GLOBAL WIDTH 4", "BADVALUE"},
        {"SET GLOBAL PLACES 5 WIDTH 99", "BADVALUE"},
        {"SET GLOBAL WIDTH X", "SURPRISE"},
        {"SET GLOBAL WIDTH 13 COLOUR", "BADINPUT"},
        {"SET CMND", "OPTION"},
        {"SET CMND QUERY", "OPTINVAL"},
        {"SET CALENDAR WEEKEND XYZ", "BADINPUT"},
    };
    for (const bad_case& c : cases) {
        Command(c.line);
        EXPECT_EQ(Error(), c.error) << c.line;
        Command("QUERY GLOBAL");  // the saved copy is back before the next command
        EXPECT_EQ(Output.settings.WIDTH, 12) << c.line;
        EXPECT_EQ(Output.settings.PLACES, 2) << c.line;
        EXPECT_EQ(Dates.calendar.WEEKEND, 5) << c.line;
    }
    Command("SET GLOBAL WIDTH 99");
    EXPECT_NE(screen_.str().find("BADVALUE"), std::string::npos);
    EXPECT_NE(screen_.str().find("WIDTH"), std::string::npos);
}

TEST_F(SettingsTest, PromptGivenInTheSetIsKept) {
    // SetClassCommand sets PROMPT to -1 after each pass; the 2 must survive the LANGUAGE that
    // follows it, and a SET of class FORMAT that gives no PROMPT must keep it as well.
    Command("SET SYNTAX PROMPT 2 LANGUAGE ENGLISH");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Keywords.PROMPT, 2);
    Command("SET FORMAT HOLD 7");
    EXPECT_EQ(Keywords.PROMPT, 2);
    EXPECT_EQ(Output.settings.HOLD, 7);
}

// FORMAT sees the three-way SCROLL as yes or no: YES means FULL, NO means PARTIAL, and NONE is
// shown as NO. Storing what is shown would turn NONE into PARTIAL, so a SET that gives no SCROLL
// must not write it.
TEST_F(SettingsTest, ScrollOfFormatIsFullOrPartial) {
    Command("SET SCREEN SCROLL NONE");
    EXPECT_EQ(Command("QUERY FORMAT SCROLL"), QueryLine("SCROLL", "NO"));
    Command("SET FORMAT HOLD 3");  // leaves NONE alone
    EXPECT_EQ(Output.settings.SCROLL, ScrollNone);
    Command("SET FORMAT SCROLL YES");
    EXPECT_EQ(Output.settings.SCROLL, ScrollFull);
    Command("SET FORMAT SCROLL NO");
    EXPECT_EQ(Output.settings.SCROLL, ScrollPartial);
}

TEST_F(SettingsTest, CalendarChangesMoveTheFrequency) {
    // The day codes here are 400 plus one bit for each day, from 32 for Monday down to 1 for
    // Saturday. Weeks ending on Friday give 402; when WEEKEND moves to Thursday the frequency
    // follows to 404. The LIVEDAYS mask starts at Sunday, and Monday to Thursday with Saturday
    // make 32 + 16 + 8 + 4 + 1, so DAILY becomes 461.
    Command("SET FREQUENCY WEEKLY");
    EXPECT_EQ(Settings.session.frequency_code, 402);
    Command("SET CALENDAR WEEKEND THURSDAY");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Settings.session.frequency_code, 404);
    Command("SET CALENDAR LIVEDAYS MON - THU, SAT");
    EXPECT_EQ(Dates.calendar.LIVEDAYS, (weekday_mask_type{0, 1, 1, 1, 1, 0, 1}));
    Command("SET FREQUENCY DAILY");
    EXPECT_EQ(Settings.session.frequency_code, 400 + 32 + 16 + 8 + 4 + 1);
}

// ---------------------------------------------------------------- the other request kinds

TEST_F(SettingsTest, StoreWritesWhatDiffersFromTheDefault) {
    Command("SET GLOBAL DOTS WIDTH 12 MESSAGE NO NY XX");
    Command("SET CALENDAR MOONDATE 2001:2:3 WEEKEND MONDAY");
    Output.settings.OFFLINE = true;  // set here, so that no capture file is opened
    Output.settings.APPEND = true;
    Output.settings.DIR = "/somewhere/else";
    // One request passes through four classes and its text grows, so the lines follow the order of
    // those calls; within GLOBAL, WIDTH comes before DOTS although the command gave DOTS first. NY
    // and DIR are changed too, and the expected text has no line for either. The year of MOONDATE
    // counts from 1900, so 2001 is written as 101.
    settings_request_type request;
    request.kind = RequestStore;
    for (std::uint8_t code : {ClassGLOBAL, ClassSAVEFILE, ClassCALENDAR, ClassFILE})
        CommandSettings(code, request);
    EXPECT_EQ(request.text,
              "SET GLOBAL WIDTH   12;\n"
              "SET GLOBAL DOTS ;\n"
              "SET GLOBAL MESSAGE OFF;\n"
              "SET SAVEFILE APPEND ;\n"
              "SET SAVEFILE OFFLINE ;\n"
              "SET CALENDAR WEEKEND MONDAY;\n"
              "SET CALENDAR MOONDATE 101:2:3;\n");
    Output.settings.OFFLINE = false;
}

TEST_F(SettingsTest, OneValueAndClientValues) {
    Command("SET GLOBAL WIDTH 12 DOTS");
    struct value_case {
        std::uint8_t code;
        const char* key;
        const char* text;
    };
    // One value comes without the filling of a QUERY line: 12 has no blanks after it, and MOONDATE
    // is 80:1:1 where QUERY shows 1 JAN 1980. An empty PATH gives two quotes.
    const value_case cases[] = {
        {ClassGLOBAL, "WIDTH", "12"},
        {ClassGLOBAL, "DOTS", "YES"},
        {ClassGLOBAL, "NY", "NY"},
        {ClassCALENDAR, "MOONDATE", "80:1:1"},
        {ClassCALENDAR, "LIVEDAYS", "MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY"},
        {ClassSCREEN, "SCROLL", "PARTIAL"},
        {ClassFILE, "PATH", "''"},
    };
    for (const value_case& c : cases) {
        settings_request_type request;
        request.kind = RequestValue;
        request.wanted = MakeKey8(c.key);
        CommandSettings(c.code, request);
        EXPECT_TRUE(request.found) << c.key;
        EXPECT_EQ(request.text, c.text) << c.key;
    }
    // The client form gives the values of a class in a row, each ended by a semicolon, with
    // switches as 1 or 0. The text is appended to, hence the clear before the next class.
    settings_request_type request;
    request.kind = RequestClient;
    CommandSettings(ClassSCREEN, request);
    EXPECT_EQ(request.text, "1;0;0;5;");
    request.text.clear();
    CommandSettings(ClassREPORT, request);
    EXPECT_EQ(request.text, "79;22;12;2;1;2;0;NC;NA;");
}

// The handlers that no kernel class uses yet, on options of a class of their own.
TEST_F(SettingsTest, RealVersionObjectAndDateHandlers) {
    syntax_.Give(ClassCHART, Options({{"RATIO", 2},
                                      {"ROUND", 2},
                                      {"VERSION", 2},
                                      {"TARGET", 2},
                                      {"ANCHOR", 2},
                                      {"SHIFT", 2}}));
    ActivateCommandClass(ClassCHART);
    double ratio = 0;
    std::int32_t rounded = 0;
    Name16 version = MakeName16("V1");
    // A mark in the 16th byte; the version handler must change the name before it and leave this
    // byte.
    version[15] = 0;
    object_name_type target;
    object_name_type default_target;
    // Fills in the version when the text gives a name alone: GDP becomes GDP.DV.
    default_target.version = MakeName16("DV");
    period_date_type anchor = MakeDate(1980, 1, 1);
    std::uint8_t shift = 0;
    // The same six calls serve each kind of request, as in a class's settings routine. class_code
    // supplies the word CHART of the STORE lines.
    auto run = [&](settings_request_type& request) {
        request.class_code = ClassCHART;
        SettingReal(request, MakeKey8("RATIO"), ratio, 1.5, 0.0, 100.0);
        SettingIntegerReal(request, MakeKey8("ROUND"), rounded, 7, 0, 1000);
        SettingVersion(request, MakeKey8("VERSION"), version, MakeName16("V1"));
        SettingObjectName(request, MakeKey8("TARGET"), target, default_target, 2);
        SettingDate(request, MakeKey8("ANCHOR"), anchor, MakeDate(1980, 1, 1), false);
        SettingWeekday(request, MakeKey8("SHIFT"), shift, 0);
    };
    console_.Feed("RATIO 2.25 ROUND 17.9 VERSION NEW TARGET GDP ANCHOR 1990Q2 SHIFT TUE\n");
    InitScanner();
    tokenBuffer.kind = TokNone;
    settings_request_type set;
    set.kind = RequestSet;
    run(set);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_DOUBLE_EQ(ratio, 2.25);
    EXPECT_EQ(rounded, 17);
    EXPECT_EQ(TrimName(version), "NEW");
    EXPECT_EQ(version[15], 0);  // the 16th byte stays
    EXPECT_EQ(TrimRightName(target.name), "GDP");
    EXPECT_EQ(TrimRightName(target.version), "DV");
    // first_day is false for ANCHOR, so a quarter stands for its last day: 1990Q2 is 30 June.
    EXPECT_EQ(anchor.month, 6);
    EXPECT_EQ(anchor.day, 30);
    EXPECT_EQ(shift, 2);

    // Three forms of the same values follow. For the client RATIO is filled with blanks to 12
    // columns, a QUERY line sets it to the right in 9, and STORE writes it with an exponent. The
    // date is 90:6:30 for the client, 30 JUN 1990 for the user and 90Q2 in the stored line.
    settings_request_type client;
    client.kind = RequestClient;
    run(client);
    EXPECT_EQ(client.text, "2.25        ;17;NEW;GDP.DV;90:6:30;2;");

    screen_.clear();
    settings_request_type query;
    query.kind = RequestQuery;
    run(query);
    EXPECT_EQ(screen_.str(), QueryLine("RATIO", "     2.25") + QueryLine("ROUND", "17        ") +
                                 QueryLine("VERSION", "NEW") + QueryLine("TARGET", "GDP.DV") +
                                 QueryLine("ANCHOR", "30 JUN 1990") +
                                 QueryLine("SHIFT", "TUESDAY"));

    settings_request_type store;
    store.kind = RequestStore;
    run(store);
    EXPECT_EQ(store.text,
              "SET CHART RATIO   2.250000E+00;\n"
              "SET CHART ROUND         17;\n"
              "SET CHART VERSION NEW;\n"
              "SET CHART TARGET GDP.DV;\n"
              "SET CHART ANCHOR 90Q2;\n"
              "SET CHART SHIFT TUESDAY;\n");

    settings_request_type defaults;
    run(defaults);
    EXPECT_DOUBLE_EQ(ratio, 1.5);
    EXPECT_EQ(rounded, 7);
    EXPECT_EQ(TrimName(version), "V1");
    EXPECT_TRUE(IsBlankName(target.name));
    EXPECT_EQ(anchor.year, 80);
    EXPECT_EQ(shift, 0);
}

// ---------------------------------------------------------------- option blocks

TEST_F(SettingsTest, OptionBlockLastsForItsCommandOnly) {
    Command("SET GLOBAL WIDTH 12");
    // The block's 15 must be in force while PRINT runs and gone at the next command, whose restore
    // brings back the saved 12.
    Command("PRINT <WIDTH 15> X");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(during_.WIDTH, 15);
    Command("PRINT X");
    EXPECT_EQ(during_.WIDTH, 12);
    EXPECT_FALSE(Settings.options_being_parsed);
}

TEST_F(SettingsTest, OptionBlockGivesFrequencyAndPeriodForOneCommand) {
    // A quarter is counted as four times the year after 1900 plus the quarter less one: 1990Q1 is
    // 360 and 1995Q4 is 383. The second PRINT is back at the annual default of 80 to 85.
    Command("PRINT <QUARTERLY FOR 1990Q1 TO 1995Q4> X");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(during_session_.frequency_code, 200);
    EXPECT_EQ(during_session_.first_period, 90 * 4);
    EXPECT_EQ(during_session_.last_period, 95 * 4 + 3);
    Command("PRINT X");
    EXPECT_EQ(during_session_.frequency_code, 100);
    EXPECT_EQ(during_session_.first_period, 80);
    EXPECT_EQ(during_session_.last_period, 85);
}

TEST_F(SettingsTest, OptionBlockReadsClassesAndGlobal) {
    struct block_case {
        const char* line;
        const char* error;
        std::int32_t page_width;
        bool dots;
    };
    // A block may begin with a class, the command's own name, a frequency or an option alone, and
    // may go from one class to another. An empty block is sound. PRINT may stand in its own block,
    // but ANALYSE, another command, is refused with OPTCMND. PAGE_WID is one setting, so an option
    // of FORMAT or REPORT shows in the same field.
    const block_case cases[] = {
        {"PRINT <FORMAT PAGE_WID 100 DOTS> X", "", 100, true},
        {"PRINT <GLOBAL DOTS REPORT PAGE_WID 90> X", "", 90, true},
        {"PRINT <PRINT DOTS> X", "", 79, true},
        {"PRINT <MONTHLY DOTS> X", "", 79, true},
        {"PRINT <DOTS> X", "", 79, true},
        {"PRINT <> X", "", 79, false},
        {"PRINT <WIDTH 99> X", "BADVALUE", 79, false},
        {"PRINT <XYZ> X", "OPTION", 79, false},
        {"PRINT <ANALYSE> X", "OPTCMND", 79, false},
        {"PRINT <DAILY FOR 1950 TO 2000> X", "BADTPER", 79, false},
    };
    for (const block_case& c : cases) {
        during_ = cg_output_type{};
        Command(c.line);
        EXPECT_EQ(Error(), c.error) << c.line;
        if (*c.error == 0) {
            EXPECT_EQ(during_.PAGE_WID, c.page_width) << c.line;
            EXPECT_EQ(during_.DOTS, c.dots) << c.line;
            // The command's own words read what follows the block, whichever class the
            // block ended with.
            EXPECT_EQ(during_class_, CmdPRINT) << c.line;
        }
        EXPECT_FALSE(Settings.options_being_parsed) << c.line;
        EXPECT_EQ(Keywords.PROMPT, 5) << c.line;
    }
    Command("PRINT X");
    EXPECT_EQ(Output.settings.PAGE_WID, 79);
    EXPECT_FALSE(Output.settings.DOTS);
    EXPECT_EQ(Settings.session.frequency_code, 100);
}

TEST_F(SettingsTest, NoBlockLeavesTheArgumentsAlone) {
    // With no block the first argument must still be there for ITEM to read; Y is then one word
    // too many.
    Command("PRINT X");
    EXPECT_EQ(Error(), "");
    Command("PRINT X Y");
    EXPECT_EQ(Error(), "BADINPUT");
}

// ---------------------------------------------------------------- SET functions

TEST_F(SettingsTest, FrequencyAndPeriod) {
    // The years 1990 to 1995 stay the period when the frequency changes and become the quarters
    // 360 to 383, which are the 24 periods of the sample.
    Command("SET PERIOD 1990 1995");
    Command("SET FREQUENCY QUARTERLY");
    EXPECT_EQ(Settings.session.first_period, 90 * 4);
    EXPECT_EQ(Settings.session.last_period, 95 * 4 + 3);
    // Where a message has no text its key appears, for SAMPLE once before each value. Once a text
    // is given, the values stand where it has a $ sign.
    EXPECT_EQ(Command("QUERY FREQUENCY"), " FREQ     \nQUARTERLY \n");
    EXPECT_EQ(Command("QUERY PERIOD"),
              " SAMPLE   \nQUARTERLY  SAMPLE   \n  24 SAMPLE   \n1990Q1  SAMPLE   \n1995Q4 \n");
    messages_.Give(ObjectTypeMsg, "SAMPLE", "Sample $ $ periods, $ to $");
    EXPECT_EQ(Command("QUERY PERIOD"),
              "    Sample  QUARTERLY     24 periods,  1990Q1  to  1995Q4 \n");

    struct frequency_case {
        const char* set;
        const char* shown;
    };
    // A bare number makes the frequency PERIODIC. The month of BIMONTHLY is written at its full
    // width of 16, hence the blanks after JAN.
    const frequency_case cases[] = {
        {"SET FREQUENCY WEEKLY MONDAY", "WEEKLY MONDAY\n"},
        {"SET FREQUENCY DAILY MON - WED", "DAILY MONDAY,TUESDAY,WEDNESDAY\n"},
        {"SET FREQUENCY LUNAR 1901:1:3", "LUNAR 1901:1:3 \n"},
        {"SET FREQUENCY BIMONTHLY JAN", "BIMONTHLY JAN             \n"},
        {"SET FREQUENCY 12", "PERIODIC \n"},
        {"SET FREQUENCY ANNUAL", "ANNUAL \n"},
    };
    for (const frequency_case& c : cases) {
        Command(c.set);
        EXPECT_EQ(Error(), "") << c.set;
        EXPECT_EQ(Command("QUERY FREQUENCY"), std::string(" FREQ     \n") + c.shown) << c.set;
    }
}

TEST_F(SettingsTest, PeriodsShownInTheirNotation) {
    struct period_case {
        const char* frequency;
        const char* period;
        const char* first;
        const char* last;
    };
    // A BIMONTHLY cycle is named by a month that ends a period: with FEB the year runs from
    // JAN-FEB to NOV-DEC, with JAN its first period begins in the December before and its last
    // ends in the January after.
    const period_case cases[] = {
        {"ANNUAL", "1990 1991", "1990 ", "1991 "},
        {"MONTHLY", "1990:1 1990:3", "JAN 1990 ", "MAR 1990 "},
        {"SEMIANNUAL", "1990 1990", "1990S1 ", "1990S2 "},
        {"TENDAY", "1990:1:1 1990:1:31", "1  JAN 1990 ", "31 JAN 1990 "},
        {"DAILY", "1990:1:1 1990:1:5", "MON 1  JAN 1990 ", "FRI 5  JAN 1990 "},
        {"BIMONTHLY FEB", "1990 1990", "JAN-FEB 1990 ", "NOV-DEC 1990 "},
        {"BIMONTHLY JAN", "1990 1990", "DEC 1989-JAN 1990 ", "DEC 1990-JAN 1991 "},
        {"PERIODIC 5", "1990P1 1990P5", "1990P1  ", "1990P5  "},
    };
    for (const period_case& c : cases) {
        Command(std::string("SET FREQUENCY ") + c.frequency);
        Command(std::string("SET PERIOD ") + c.period);
        EXPECT_EQ(Error(), "") << c.frequency;
        screen_.clear();
        // true asks for the first day of a period and false for the last, which TENDAY shows as 1
        // and 31.
        OutputPeriod(Settings.session.first_period, true);
        EndOutputLine();
        OutputPeriod(Settings.session.last_period, false);
        EndOutputLine();
        EXPECT_EQ(screen_.str(), std::string(c.first) + "\n" + c.last + "\n") << c.frequency;
    }
}

TEST_F(SettingsTest, FrequencyAndPeriodErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"SET FREQUENCY", "BADFREQ"},         {"SET FREQUENCY 100", "BADFREQ"},
        {"SET FREQUENCY XYZ", "BADFREQ"},     {"SET PERIOD", "BADDATE"},
        {"SET PERIOD 1995 1990", "NULLTPER"}, {"SET PERIOD 1990:2:30", "BADDATE"},
    };
    for (const auto& [line, error] : cases) {
        Command(line);
        EXPECT_EQ(Error(), error) << line;
        Command("QUERY FREQUENCY");
        EXPECT_EQ(Settings.session.frequency_code, 100) << line;
        EXPECT_EQ(Settings.session.first_period, 80) << line;
        EXPECT_EQ(Settings.session.last_period, 85) << line;
    }
}

TEST_F(SettingsTest, SeriesVersionNamedByTheFrequencyLetterFollowsIt) {
    // A is the letter of the annual frequency, so this default version counts as following the
    // frequency and becomes Q with QUARTERLY. MINE is a name of its own and stays. Each is saved
    // by hand, or the restore at the start of the next command would undo it.
    Settings.session.default_versions[2] = MakeName16("A");
    SaveSessionSettings();
    Command("SET FREQUENCY QUARTERLY");
    EXPECT_EQ(TrimName(DefaultVersion(2)), "Q");
    Settings.session.default_versions[2] = MakeName16("MINE");
    SaveSessionSettings();
    Command("SET FREQUENCY MONTHLY");
    EXPECT_EQ(TrimName(DefaultVersion(2)), "MINE");
}

TEST_F(SettingsTest, DateYearsBelowThirtyAreThisCentury) {
    struct date_case {
        const char* line;
        const char* error;
        int year, month, day;
    };
    // Years given as 0 to 29 move to this century, and what then lies before 1980 is refused. In
    // the last case the date holds although the line is refused: it is set before the end check,
    // and Today is not in the saved copy.
    const date_case cases[] = {
        {"SET DATE 25", "", 2025, 1, 1},           {"SET DATE 2025:6:15", "", 2025, 6, 15},
        {"SET DATE 99:12:31", "", 1999, 12, 31},   {"SET DATE 80", "", 1980, 1, 1},
        {"SET DATE 79", "BADDATE", 0, 0, 0},       {"SET DATE 1979", "BADDATE", 0, 0, 0},
        {"SET DATE 25 X", "BADINPUT", 2025, 1, 1},
    };
    for (const date_case& c : cases) {
        SetToday(MakeDate(2024, 5, 17));
        Command(c.line);
        EXPECT_EQ(Error(), c.error) << c.line;
        if (c.year == 0) continue;
        EXPECT_EQ(Today.date.year + 1900, c.year) << c.line;
        EXPECT_EQ(Today.date.month, c.month) << c.line;
        EXPECT_EQ(Today.date.day, c.day) << c.line;
    }
}

TEST_F(SettingsTest, DefaultsOfAllOrOneClass) {
    Command("SET GLOBAL WIDTH 12 DOTS");
    Command("SET SCREEN HOLD 9");
    Command("SET FREQUENCY QUARTERLY");
    // The class form touches GLOBAL alone: HOLD, set through SCREEN, and the frequency stay. The
    // form without a class takes both back, and the QUERY after it shows that this was saved.
    Command("SET DEFAULTS GLOBAL");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Output.settings.WIDTH, 10);
    EXPECT_FALSE(Output.settings.DOTS);
    EXPECT_EQ(Output.settings.HOLD, 9);
    EXPECT_EQ(Settings.session.frequency_code, 200);
    Command("SET DEFAULTS");
    EXPECT_EQ(Error(), "");
    Command("QUERY GLOBAL");
    EXPECT_EQ(Output.settings.HOLD, 5);
    EXPECT_EQ(Settings.session.frequency_code, 100);
    EXPECT_EQ(Settings.session.last_period, 85);
}

TEST_F(SettingsTest, UnknownLanguageKeepsTheOldOne) {
    // The name is stored first and looked up later, so this checks that the old one comes back.
    // With no name given, the read itself fails with MISSNAME.
    Command("SET LANGUAGE FRENCH");
    EXPECT_EQ(Error(), "BADLANG");
    Command("QUERY LANGUAGE");
    EXPECT_EQ(TrimName(Keywords.LANGUAGE), "ENGLISH");
    EXPECT_EQ(screen_.str(), " LANGUAGE \nENGLISH\n");
    Command("SET LANGUAGE");
    EXPECT_EQ(Error(), "MISSNAME");
}

// ---------------------------------------------------------------- QUERY functions

TEST_F(SettingsTest, QueryQuorinShowsTheVersion) {
    InitProductIdentity();
    EXPECT_EQ(Command("QUERY QUORIN"), " QUORIN   \n2.30/(10:21:03) \n");
}

TEST_F(SettingsTest, QueryBanksListsTheOpenBanksInSearchOrder) {
    // The bank in slot 2 is put first in the order, so the list must follow the order and not the
    // slots; primary belongs to the first place. The file text is filled to 29 columns: 14 + 15
    // for data/sales.BNK, 8 + 21 for WORK.BNK.
    for (int slot : {1, 2}) {
        auto bank = std::make_unique<bank_type>();
        bank->bank_name = MakeName16(slot == 1 ? "WORK" : "SALES");
        bank->file.name = slot == 1 ? "WORK" : "sales";
        bank->file.extension = MakeName16("BNK");
        bank->file.directory = slot == 1 ? "" : "data/";
        bank->AUTO = slot == 1;
        bank->is_protected = slot == 2;
        BankTable.banks[slot] = std::move(bank);
    }
    BankTable.count = 2;
    BankTable.order[1] = 2;
    BankTable.order[2] = 1;
    const std::string out = Command("QUERY BANKS");
    BankTable = bank_table_type{};
    // The file name takes 29 columns (one more for the point).
    EXPECT_EQ(out,
              " BANKS    \n"
              "    SALES           data/sales.BNK" +
                  std::string(29 - 14, ' ') + " primary protected\n" +
                  "    WORK            WORK.BNK" + std::string(29 - 8, ' ') + " auto-search\n");
}

TEST_F(SettingsTest, QueryArgsListsTheVariablesOfEveryScope) {
    Feed("QUERY ARGS");
    variable_type* v = nullptr;
    ASSERT_TRUE(NewVariable(v));
    v->name = MakeName16("TITLE");
    v->value = StringToText("A value that is a good deal longer than thirty-five characters");
    DetachText(v->value);
    InputState.scope_top->variables = v;
    const std::string out = Run();
    // The name and the label of the global scope take 15 columns each. The 35th character of the
    // value is the blank before the points.
    EXPECT_EQ(out, "    TITLE          ASSIGN         A value that is a good deal longer ...\n");
}

TEST_F(SettingsTest, QueryOutputReachesAMutedScreen) {
    Command("SET GLOBAL MUTE");
    EXPECT_EQ(Command("QUERY GLOBAL MUTE"), QueryLine("MUTE", "YES"));
}

// ---------------------------------------------------------------- the saved copy

TEST_F(SettingsTest, RestoreBringsBackEveryChangedSetting) {
    // The values are changed directly, with no mark. The first restore then brings back the
    // session, PERIOD and calendar and leaves WIDTH at 30; after a mark for GLOBAL the second one
    // brings back the rest and clears the mask. A setting of a marked group that is changed
    // without its mark therefore stays changed for later commands.
    Output.settings.WIDTH = 30;
    Output.settings.TRANSPUT.name = "OTHER";
    Settings.LIMIT = 7;
    Settings.TOLERATE = 4;
    Settings.write_modes.MODIFY = ModifyReplace;
    Settings.graphics.SPORT = 1;
    Scanner.argfail = false;
    Keywords.LANGUAGE = MakeName16("GERMAN");
    Keywords.PROMPT = 1;
    Dates.calendar.WEEKEND = 2;
    Dates.period_start = MakeDate(1950, 1, 1);
    Settings.session.frequency_code = 300;
    RestoreSessionSettings();  // nothing marked: only the session, PERIOD and calendar
    EXPECT_EQ(Settings.session.frequency_code, 100);
    EXPECT_EQ(Dates.calendar.WEEKEND, 5);
    EXPECT_EQ(Dates.period_start.year, 80);
    EXPECT_EQ(Output.settings.WIDTH, 30);
    EXPECT_EQ(Settings.LIMIT, 7);

    MarkSettingsChanged(ClassGLOBAL);
    RestoreSessionSettings();
    EXPECT_EQ(Settings.changed_mask, 0);
    EXPECT_EQ(Output.settings.WIDTH, 10);
    EXPECT_EQ(Output.settings.TRANSPUT.name, "OFFLINE");
    EXPECT_EQ(Settings.LIMIT, 500);
    EXPECT_EQ(Settings.TOLERATE, 0);
    EXPECT_EQ(Settings.write_modes.MODIFY, ModifyOverlay);
    EXPECT_EQ(Settings.graphics.SPORT, 2);
    EXPECT_TRUE(Scanner.argfail);
    EXPECT_EQ(TrimName(Keywords.LANGUAGE), "ENGLISH");
    EXPECT_EQ(Keywords.PROMPT, 5);
}

TEST_F(SettingsTest, ChangedMaskBitsByClass) {
    // Each bit stands for a group of settings. Five classes share 0x0080, so a change through one
    // restores the group for all of them. GLOBAL covers 0x0400, 0x0080, 0x0020, 0x0010 and 0x0008,
    // and SYNTAX shares the 0x0400 with it. GOAL and PRINT have nothing to mark.
    const std::pair<std::uint8_t, std::uint16_t> cases[] = {
        {ClassGLOBAL, 0x04B8},   {ClassFORMAT, 0x0080},
        {ClassFILE, 0x0080},     {ClassREPORT, 0x0080},
        {ClassSAVEFILE, 0x0080}, {ClassSCREEN, 0x0080},
        {ClassCALENDAR, 0x0001}, {ClassNONLINEAR, 0x0004},
        {ClassDATABANK, 0x0018}, {ClassCALCULATE, 0x0020},
        {ClassCHART, 0x0040},    {ClassSYNTAX, 0x0C00},
        {ClassGOAL, 0},          {CmdPRINT, 0},
    };
    for (const auto& [code, bits] : cases) {
        Settings.changed_mask = 0;
        MarkSettingsChanged(code);
        EXPECT_EQ(Settings.changed_mask, bits) << int{code};
    }
    Settings.changed_mask = 0;
}

TEST_F(SettingsTest, ProcedureCommandsRunWithTheCallersDefaults) {
    Command("SET FREQUENCY QUARTERLY");
    ASSERT_TRUE(PushScope(ScopeCall, 0));
    // The caller's own command changed the frequency for itself when the call was made.
    Settings.changed_mask = 0;
    Settings.session.frequency_code = 300;
    SetFrequency(300);
    Settings.TOLERATE = 6;
    Dates.calendar.WEEKEND = 1;
    scope_type* call = InputState.scope_top;
    call->call_defaults = nullptr;
    // Takes the changed values into the scope of the call; while that scope belongs to the top
    // input source, a restore uses them in place of the saved session.
    SaveCallDefaults(true, call->call_defaults);
    ASSERT_NE(call->call_defaults, nullptr);
    ASSERT_TRUE(PushInputSource(SourceProcedure));
    InputState.top->call_scope = call;
    RestoreSessionSettings();
    EXPECT_EQ(Settings.session.frequency_code, 300);
    EXPECT_EQ(Settings.TOLERATE, 6);
    EXPECT_EQ(Dates.calendar.WEEKEND, 1);
    // The source goes before the scope because it points to it. With both gone, the restore falls
    // back on the saved session, whose frequency is 200.
    PopInputSource();
    PopScope();
    RestoreSessionSettings();
    EXPECT_EQ(Settings.session.frequency_code, 200);
}

}  // namespace
}  // namespace quorin
