// The dialog words: how a command text is translated, and that every translated command is
// one the real engine accepts (squor32 -c in a fresh folder).

#include "client/srv_dialog_words.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"

#ifndef QUORIN_SQUOR32
#error "QUORIN_SQUOR32 must name the engine program"
#endif

// Checks the dialog-word translation at three levels. String tests hand a dialog's text to
// ApplyDialogWords, DialogFunctionWords or RestrictionWords and compare the result character for
// character. Engine tests put the translated text into a script, run the engine program on it in a
// temporary folder through RunEngine, and look at the exit status and the output. The session test
// sends translated SET commands over one live link and reads the settings back before and after
// each. A further test ties the table to the engine cases, so a new table row also needs a case in
// EngineCases. The variable declared here carries the test's environment to the spawned engine.
extern char** environ;

namespace quorin::client {
namespace {

namespace fs = std::filesystem;

// A text and the exact text expected back. When both members are the same, the case shows that the
// translation leaves the text alone.
struct translation_case {
    // What goes into the function under test.
    const char* dialog;
    // What must come out, with blanks and letter case included. Replaced words appear in the case
    // the table gives them, and the rest keeps the case it was typed in.
    const char* engine;
};

TEST(DialogWords, TranslatesOnlyWholeWordsOutsideQuotesInTheirCommands) {
    // Some words are dropped and not replaced: "Heading='By'" becomes "'By'", and the By between
    // two name lists vanishes while the blanks on both sides of it remain, which gives the two
    // blanks in "US,UK  A,B". The Report case depends on row order: Width 79 must become PAGE_WID
    // before Columns 10 becomes WIDTH 10, or that new WIDTH would be renamed in its turn.
    const translation_case cases[] = {
        {"Set Equation Name EQ1;", "Set Equation EQNNAME EQ1;"},
        {"SET MODEL NAME M.V;", "SET MODEL MODNAME M.V;"},
        {"Set Model M.V;", "Set Model MODNAME M.V;"},
        {"Set Equation EQ1.NULL;", "Set Equation EQNNAME EQ1.NULL;"},
        // Without a version the lone word may be one of the class's own option words.
        {"Set Model AUTO;", "Set Model AUTO;"},
        {"Set Equation Constant;", "Set Equation Constant;"},
        {"Set Model M.V Auto;", "Set Model M.V Auto;"},
        {"Analyze <Annual> GDP;", "ANALYSE <Annual> GDP;"},
        {"Model <version = V AutoCompile No> M 'A'=EQ1;", "Model <version = V AUTO No> M 'A'=EQ1;"},
        {"Set Model AutoCompile Yes version = V;", "Set Model AUTO Yes version = V;"},
        {"Compile <Large No Order Correct No>;", "Compile <COMPACT No Order Correct No>;"},
        {"Set Compile Large No Order No Correct;", "Set Compile COMPACT No Order No Correct;"},
        {"Solve <Useactual No Commentary=None Addfactors=ADD>;",
         "Solve <USEACT No CHAT=None ADDFACTO=ADD>;"},
        {"Set Goal Search Series GS Echo All;", "Set Goal G_SEARCH G_SERIES GS G_ECHO G_ALL;"},
        {"Set Goal Search No;", "Set Goal G_SEARCH No;"},
        {"Send <Label Data Document No> Series LABEL ;",
         "Send <CAPTION DATA Document No> Series LABEL ;"},
        {"Receive <Label No Data No Document Convert No> Series LABEL As DATA;",
         "Receive <CAPTION NO DATA No Document Convert No> Series LABEL As DATA;"},
        // Report: the page's width first, so the field width's WIDTH is not taken for it.
        {"Set Report Width 79 Length 22 Columns 10 Gap 2 Decimals 2;",
         "Set Report PAGE_WID 79 PAGE_DEP 22 WIDTH 10 Gap 2 PLACES 2;"},
        {"Set Calendar Days Monday,Sunday Weekending Friday Lunar 80:01:01 Monthending February;",
         "Set Calendar LIVEDAYS Monday,Sunday WEEKEND Friday MOONDATE 80:01:01 MONTHEND February;"},
        {"Set Calculation Missing 5;", "Set CALCULATE G_MAX 5;"},
        {"Set Syntax LANGUAGE ENGLISH ABORT NO PROMPT 3;",
         "Set Syntax LANGUAGE ENGLISH ARGFAIL NO PROMPT 3;"},
        {"SET FILE PATH=\"\" DIRECTORY=\"/tmp\";", "SET FILE PATH=\"\" DIR=\"/tmp\";"},
        {"SET STOP OPTDIRECTORY=\"/tmp\";", "SET STOP OPTDIR=\"/tmp\";"},
        // The words belong to their own class only.
        {"Set Screen Width 5; Set Databank Days;", "Set Screen Width 5; Set Databank Days;"},
        {"SET GOAL SEARCH OFF;", "SET GOAL G_SEARCH NO;"},
        {"SET GOAL SEARCH; FCSOLVE;", "SET GOAL G_SEARCH; FCSOLVE;"},
        {"ASSIGN <LEVEL = GLOBAL> X DIRECT 1;", "ASSIGN <GLOBAL> X DIRECT 1;"},
        // A command's option block takes each class's options in that class's SET words.
        {"Print <Annual 1990 2000 Report Width 79 Length 40 Decimals 2 Calendar Days "
         "Monday,Tuesday Weekending Friday> A;",
         "Print <Annual 1990 2000 Report PAGE_WID 79 PAGE_DEP 40 PLACES 2 Calendar LIVEDAYS "
         "Monday,Tuesday WEEKEND Friday> A;"},
        {"Print <Syntax ABORT NO 'Report Width'> A; Print Width A;",
         "Print <Syntax ARGFAIL NO 'Report Width'> A; Print Width A;"},
        {"Copy <Databank Modify = Update> A AS B; Set Databank Update No Modify Update;",
         "Copy <Databank MODIFY=OVERLAY> A AS B; Set Databank Update No MODIFY OVERLAY;"},
        {"SERIES Y = PCH(X) + PCHYA(X) + ROUND(PCH(4, X));",
         "SERIES Y = DOT(X) + ADOT(X) + RND(DOT(4, X));"},
        // A name that is not a call, a longer word and a macro reference stay.
        {"SERIES PCH = CAR + CARS(1) + #PCH(1);", "SERIES PCH = CAR + CARS(1) + #PCH(1);"},
        // Quoted texts are never translated, "~" escapes included.
        {"SET REPORT DECIMALS 2; TELL 'Set Report Decimals ~'PCH(X)';",
         "SET REPORT PLACES 2; TELL 'Set Report Decimals ~'PCH(X)';"},
        // Each command of a text is matched by its own leading words.
        {"SERIES <Modsource No> A = 1; PREDICT <Backtrack 3> E; SET MODSOURCE;",
         "SERIES <MOD No> A = 1; PREDICT <BACKCAST 3> E; SET MODSOURCE;"},
        {"SEARCH ($label >= 'price') SERIES *;", "SEARCH ($CAPTION >= 'price') SERIES *;"},
        // The settings queries, in any case; a quoted query and a longer word stay.
        {"CURRENT EQUATION NAME", "CURRENT CMND EQUATION EQNNAME"},
        {"Current Model Name", "CURRENT CMND MODEL MODNAME"},
        {"current solve baseline", "CURRENT CMND SOLVE BASELINE"},
        {"Current Solve Solution", "CURRENT CMND SOLVE SOLUTION"},
        {"CURRENT SOLVE ADDFACTOR", "CURRENT CMND SOLVE ADDFACTO"},
        {"Current Databank Modify", "CURRENT CMND DATABANK MODIFY"},
        {"CURRENT  CALENDAR COLLAPSE", "CURRENT CMND CALENDAR COLLAPSE"},
        {"CURRENT LINK FILENAME", "CURRENT CMND LINK FILENAME"},
        {"CURRENT UNLINK FILENAME", "CURRENT CMND UNLINK FILENAME"},
        {"ASSIGN V CURRENT EQUATION NAME; TELL 'CURRENT MODEL NAME';",
         "ASSIGN V CURRENT CMND EQUATION EQNNAME; TELL 'CURRENT MODEL NAME';"},
        {"CURRENT EQUATION NAMES", "CURRENT EQUATION NAMES"},
        {"CURRENT CMND EQUATION EQNNAME", "CURRENT CMND EQUATION EQNNAME"},
        // A label search whose keyword holds an apostrophe: the quoted keyword stays.
        {"SEARCH ($label >= \"Bob's price\") SERIES *;",
         "SEARCH ($CAPTION >= \"Bob's price\") SERIES *;"},
        // The report dialogs' words; a caption or heading that holds them stays.
        {"Print <Format=Rows Mixed Shift No> Heading='Mixed Heading=' Subheading=\"Q\" q "
         "Decimal=3 Convert=Average Ten Day,r Convert=Empty Footnote='Decimal=';",
         "Print <Format=Rows INTERLACE Shift No> 'Mixed Heading=' SUBHEAD=\"Q\" q PLACES=3 "
         "CONVERT=AVERAGE FREQ= TENDAY,r Convert=Empty FOOTING='Decimal=';"},
        {"Set Print Format=Rows Mixed No;", "Set Print Format=Rows INTERLACE No;"},
        // Already in the engine's words: the frequency keeps its one FREQ.
        {"PRINT x CONVERT = AVERAGE FREQ=ANNUAL, y CONVERT=LAST freq QUARTERLY;",
         "PRINT x CONVERT = AVERAGE FREQ=ANNUAL, y CONVERT=LAST freq QUARTERLY;"},
        {"Tabulate <Margin=20 Convert No> Heading='By' CPI_ US,UK By A,B Footnote='N';",
         "Tabulate <Margin=20 SPAN No> 'By' CPI_ US,UK  A,B FOOTING='N';"},
        {"Set Tabulate Convert;", "Set Tabulate SPAN;"},
        {"Index <Bank No> Version WORK,MYBANK:V*, B ,A.V;",
         "Index <Bank No> Version WORK:*,MYBANK:V*, B:* ,A.V;"},
        {"Index Series WORK,MYBANK;", "Index Series WORK,MYBANK;"},
        // No row's word: the text is sent as it stands.
        {"TELL \"Solve <Useactual>\";", "TELL \"Solve <Useactual>\";"},
        {"Set Savefile Savex Filenames;", "Set Savefile Savex Filenames;"},
        {"", ""},
    };
    // The expectation does not stop the loop, so one run reports every wrong case, each labelled
    // with its dialog text.
    for (const translation_case& c : cases)
        EXPECT_EQ(ApplyDialogWords(c.dialog), c.engine) << c.dialog;
}

// The engine in console mode in a fresh folder, given the script on its input; its output
// and exit status.
struct engine_run {
    // Stays -1 when the folder cannot be made, the spawn or the wait fails, or a signal ends the
    // engine. An exit status lies between 0 and 255, so -1 cannot be mistaken for one, and a
    // caller that expects 0 fails in all these cases.
    int status = -1;
    // Standard output and standard error in one text, in the order they were written to the shared
    // file.
    std::string output;
};

// Writes the script to a file, starts the engine with that file as its input and a second file as
// its output, waits for it to end, then reads the output back. Using files on both sides means
// that no pipe can fill up and block either process. Failures are not reported here: they show as
// a status of -1.
engine_run RunEngine(const std::string& script) {
    engine_run run;
    // mkdtemp replaces the six X characters in place with a unique ending, so this has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/dialog_words_test.XXXXXX";
    // Nothing has been created yet at this point, so the early return has nothing to clean up.
    if (::mkdtemp(pattern) == nullptr) return run;
    const fs::path folder = pattern;
    // The stream is a temporary that is destroyed at the end of this statement. That flushes and
    // closes the file, so the whole script is on disk before the engine opens it.
    std::ofstream(folder / "input.cmd") << script;
    // Both variables are set in the test process itself, because the spawn below passes on its
    // environment. They must therefore be set before it. They stay set after the return, and the
    // next run overwrites them.
    setenv("APATH", QUORIN_SUPPORT_DIR, 1);
    // Points the configuration folder into this run's own folder, so settings kept under the
    // user's configuration folder are not picked up through this variable.
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    const std::string input = (folder / "input.cmd").string();
    const std::string output = (folder / "output.txt").string();
    // The actions below run in the child, in the order they are added, before the engine program
    // starts. The test process keeps its own folder and its own standard streams.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Makes the fresh folder the engine's working folder, so a relative file name in a case, such
    // as REC.CMD, resolves there and not where the tests were started. The input and output paths
    // added next are absolute and do not depend on this change.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    // Creates the output file, or empties it, with read and write access for the owner alone.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Has to follow the opening of standard output. Added earlier, it would tie standard error to
    // the test's own output, and the engine's messages would be missing from the text that is
    // searched.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The argument list takes pointers to non-const char, so the program path and the option are
    // copied into arrays. The list must end with a null pointer.
    char program[] = QUORIN_SQUOR32;
    char console[] = "-c";
    char* argv[] = {program, console, nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number directly, with 0 for success. It takes the program as a
    // path and does not search PATH for it.
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        // The wait has no time limit, so a script has to bring the engine to its end; the callers
        // close theirs with STOP. WEXITSTATUS has a meaning only when WIFEXITED holds, which is
        // why the status is left at -1 otherwise.
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    // Read after the wait, when the engine has finished writing. If the file does not exist, the
    // stream yields no characters and the output is empty.
    std::ifstream in(output);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // With an error code argument remove_all reports a failure there and does not throw, so a
    // folder that cannot be removed does not turn a good run into a failed test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return run;
}

// A dialog's command with what it needs in the banks first.
struct engine_case {
    // Sent as it stands, without translation, so it must already be in the engine's words. Empty
    // when the command needs no data.
    const char* setup;
    // Written as a dialog writes it. The tests pass it through ApplyDialogWords, and it may hold
    // several commands.
    const char* dialog;
};

const engine_case EngineCases[] = {
    {"SET FREQUENCY QUARTERLY; SET PERIOD 1980Q1 1980Q4; SERIES A = 1,2,3,4; SERIES G = A*2;",
     "Update <Depend Execute Map=update.map> WORK Version=Q a; Set Update Depend No Execute Map No;"
     " Update <Depend No Execute Map No> WORK Version=Q;"},
    {"SERIES A 'price index' = 1, 2, 3;", "SEARCH ($label >= 'price') SERIES *;"},
    {"SET PERIOD 1980 1990; SERIES A = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11;", "Analyze A;"},
    {"SET PERIOD 1980 1990; SET EQUATION AUTOFIT NO;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10;"
     " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11; EQUATION EQ1 Y = X;",
     "Set Equation Name EQ1;"},
    {"SET PERIOD 1980 1990; SET EQUATION AUTOFIT NO;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10;"
     " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11; EQUATION EQ1 Y = X;"
     " MODEL <AUTO NO> M = EQ1;",
     "Set Model Name M;"},
    {"SET PERIOD 1980 1990; SET EQUATION AUTOFIT NO;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10;"
     " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11; EQUATION EQ1 Y = X;"
     " MODEL <AUTO NO> M = EQ1;",
     "Set Model M.NULL; Set Equation EQ1.NULL;"},
    {"SET PERIOD 1980 1990; SET EQUATION AUTOFIT NO;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10;"
     " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11; EQUATION EQ1 Y = X; IMPOSE 0.9, 1.5;",
     "Set Model AutoCompile No version = V; Model <version = V AutoCompile No> M 'A'=EQ1;"
     " Set Compile Large No Order No Correct No; Set Model M.V;"
     " Compile <Large No Order No Correct No>;"},
    {"", "Set Solve Useactual No Commentary=None Addfactors=ADD;"},
    {"SET PERIOD 1980 1990; SET EQUATION AUTOFIT NO;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10;"
     " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11; EQUATION EQ1 Y = X; IMPOSE 0.9, 1.5;"
     " MODEL M = EQ1; SET PERIOD 1989 1990;",
     "Solve <Useactual No Commentary=None Addfactors=ADD>;"},
    {"",
     "Set Goal Search No Add No Relative Series GS Target Y Lever X Tolerance 0.1 "
     "Multiplier -1.0 Maxtries 10 Echo None;"},
    {"", "Set Goal Search Echo Some;"},
    {"", "Set Goal Echo All;"},
    {"", "SET REPORT DECIMALS 3 WIDTH 100 LENGTH 30 COLUMNS 12;"},
    {"", "Set Calendar Days Monday,Sunday Weekending Sunday Lunar 81:02:03 Monthending January;"},
    {"", "Set Calculation Missing 5;"},
    {"", "Set Frequency BiMonthly January; Set Frequency BiMonthly February;"},
    {"SET PERIOD 1990 1992; SERIES A = 1, 2, 3;",
     "Print <Report Width 79 Length 40 Decimals 3 Dots No Calendar Days Monday,Tuesday "
     "Weekending Friday Notation No> A;"},
    {"", "Set Syntax ABORT NO;"},
    {"", "SET FILE PATH=\"\" DIRECTORY=\"/tmp\";"},
    {"", "SET STOP OPTDIRECTORY=\"/tmp\";"},
    {"", "SET GOAL SEARCH OFF;"},
    {"",
     "Set Savefile Save Yes Append No Capture Input Filename REC.CMD Eject No Message No "
     "Errors No Mute Yes;"},
    {"", "Set Savefile Save No;"},
    {"SET PERIOD 1980 1990; SET EQUATION AUTOFIT NO;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10;"
     " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11; EQUATION M Y = X MA MAFROM 1 MATO 1;"
     " IMPOSE 0.9, 1.5, 0.4; SET PERIOD 1989 1990;",
     "Predict <Backtrack 2> M;"},
    {"", "Set Predict Correct On Static No Version F Backtrack 4;"},
    {"", "Set Solve AddFactor ADD2; Set Receive LABEL ON DATA ON DOCU NO CONVERT NO;"},
    {"", "Set Send Label No Data Document No; Set Send Label Data No Document;"},
    {"SET PERIOD 1990 1995; SERIES X = 1, 2, 3, 4, 5, 6; SERIES Y = 2, 4, 6, 8, 10, 12;"
     " EQUATION <CONSTANT NO> E1 Y = (X * 2); MODEL M = E1; SET MODEL MODNAME M; COMPILE;",
     "Solve <CHAT None AddFactor ADD2 Solution SOL2>;"},
    {"SET PERIOD 1990 1995; SERIES X = 1, 2, 3, 4, 5, 6; SERIES Y = 2, 4, 6, 8, 10, 12;"
     " EQUATION E1 Y = X; MODEL <AUTO NO> M = E1; SET MODEL MODNAME M;",
     "Compile <Large No Order On Correct No>;"},
    {"", "Series <Modsource=No Textsource=Yes> S = 1;"},
    {"SET FREQUENCY QUARTERLY; SET PERIOD 1980Q1 1983Q4;"
     " SERIES Q = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16;"
     " SET FREQUENCY ANNUAL; SET PERIOD 1980 1983;",
     "Collapse <Calculations Missing 1> QA = Q.Q AVERAGE;"},
    {"", "ASSIGN <LEVEL=GLOBAL> V DIRECT 1; UNASSIGN <LEVEL=GLOBAL> V;"},
    {"SET FREQUENCY MONTHLY; SET PERIOD 1990M1 1990M12;"
     " SERIES M = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12;",
     "Print <Format=Rows Mixed Shift No> Heading='Months' Subheading=\"Sums\" m Decimal=3 "
     "Convert=Total Quarterly,m Convert=Average Annual,m Convert=Minimum Annual,"
     "m Convert=Maximum Annual,m Convert=First Annual,m Convert=Last Annual,"
     "m Convert=Range Annual,m Convert=Spread Annual Footnote='Source';"
     " Set Print Mixed No;"},
    {"SET FREQUENCY DAILY; SET PERIOD 1990:1:1 1990:1:20; SERIES D = 1, 2, 3, 4, 5, 6, 7, 8, 9, "
     "10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20;",
     "Print d Convert=Total Ten Day;"},
    {"SET PERIOD 1990 1992; SERIES CPI_USA = 1, 2, 3; SERIES CPI_USB = 4, 5, 6;"
     " SERIES CPI_UKA = 7, 8, 9; SERIES CPI_UKB = 10, 11, 12; SERIES GDPDEF = 1, 2, 4;",
     "Tabulate <Margin=20 Convert No> Heading='Prices' CPI_ US,UK By A,B "
     "Footnote='Men~'s note' Basedate 1990 Deflator gdpdef; Set Tabulate Convert;"},
    {"SERIES GDP = 1; OPEN MYBANK; SERIES MYBANK:GDP.V2 = 1;",
     "Index <Current No Bank No Version No> Version WORK,MYBANK;"},
    {"SERIES A = 1, 2, 3;",
     "Copy <Databank Modify=Update> Series A AS B; Set Databank Overwrite Modify Update;"},
    {"SET PERIOD 1980 1990; SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11;",
     "SERIES Y = PCH(X) + PCHYA(X) + DIFFYA(X) + DLOGYA(X) + ROUND(X) + PCH(2, X);"},
    {"SET FREQUENCY QUARTERLY; SET PERIOD 1980Q1 1983Q4;"
     " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16;",
     "SERIES Y = CAR(X) + SAR(X);"},
    // The settings queries, each read into a variable as the assignment request reads it.
    {"SET PERIOD 1980 1990; SET EQUATION AUTOFIT NO;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10;"
     " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11; EQUATION EQ1 Y = X;"
     " MODEL <AUTO NO> M = EQ1;",
     "ASSIGN V1 CURRENT EQUATION NAME; ASSIGN V2 Current Model Name;"
     " ASSIGN V3 Current Solve Baseline; ASSIGN V4 Current Solve Solution;"
     " ASSIGN V5 Current Databank Modify; ASSIGN V6 CURRENT CALENDAR COLLAPSE;"
     " ASSIGN V7 CURRENT LINK FILENAME; ASSIGN V8 CURRENT UNLINK FILENAME;"
     " ASSIGN V9 CURRENT RECEIVE LABEL; ASSIGN V10 CURRENT RECEIVE CONVERT;"},
    {"SET PERIOD 1970 1990; SET EQUATION AUTOFIT NO;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10, 12, 11, 14, 13, 15, 17, 16, 18, 20, 19;"
     " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21;"
     " EQUATION EQ1 Y = X; FIT;",
     "Show <Equation No Residuals No ACF No Covariance No Lags No Summary No>;"
     " Show <Residuals Covariance>;"
     " Test <Zero No Freedom=5> ARLM=4 ARSIGN=2 CHOW=1980 JBERA=Yes INFO=Yes BPG=No ARCH=No;"},
    {"SET PERIOD 1970 1990; SET EQUATION AUTOFIT NO;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10, 12, 11, 14, 13, 15, 17, 16, 18, 20, 19;"
     " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21;"
     " EQUATION EQ1 Y = X;",
     "ASSIGN A current equation name; SET FIT OLS=NO ENDO=NULL WEIGHT=NULL DELTARHO=.001 "
     "BACKTRACK=5;"
     " FIT <OLS=NO ENDO=NULL WEIGHT=NULL DELTARHO=.001 BACKTRACK=5 NONLINEAR TRACE=NO>;"},
    // The estimation windows: system estimation, a pooled regression with an AR list, a
    // vector autoregression with its rows, lags and exogenous series.
    {"SET PERIOD 1970 1990; SET EQUATION AUTOFIT NO;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10, 12, 11, 14, 13, 15, 17, 16, 18, 20, 19;"
     " SERIES X = 1, 2, 4, 3, 5, 7, 6, 8, 9, 11, 10, 12, 14, 13, 15, 16, 18, 17, 19, 20, 22;"
     " SERIES Z = 2, 1, 3, 5, 4, 6, 5, 7, 9, 8, 10, 9, 11, 13, 12, 14, 13, 15, 17, 16, 18;"
     " EQUATION EY Y = X; EQUATION EZ Z = X;",
     "Estimate <Method=OLS Coeffs1 Coeffs2 No Coeffs3 No> EY,EZ;"
     " Set Estimate Coeffs1 No Coeffs2 Coeffs3;"},
    {"SET PERIOD 1970 1990;"
     " SERIES Y1 = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10, 12, 11, 14, 13, 15, 17, 16, 18, 20, 19;"
     " SERIES Y2 = 2, 1, 3, 5, 4, 6, 5, 7, 9, 8, 10, 9, 11, 13, 12, 14, 13, 15, 17, 16, 18;"
     " SERIES X1 = 1, 2, 4, 3, 5, 7, 6, 8, 9, 11, 10, 12, 14, 13, 15, 16, 18, 17, 19, 20, 22;"
     " SERIES X2 = 3, 2, 4, 5, 7, 6, 8, 9, 8, 10, 12, 11, 13, 14, 16, 15, 17, 19, 18, 20, 21;"
     " LIST FIRMS = Y1, Y2; LIST XS = X1, X2;",
     "Pool <Equations No Deltarho=.01> P1 FIRMS = XS, CONSTANT AR=1;"
     " Set Pool Equations Deltarho=.005;"},
    {"SET PERIOD 1970 1990;"
     " SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10, 12, 11, 14, 13, 15, 17, 16, 18, 20, 19;"
     " SERIES X = 1, 2, 4, 3, 5, 7, 6, 8, 9, 11, 10, 12, 14, 13, 15, 16, 18, 17, 19, 20, 22;"
     " SERIES G = 3, 2, 4, 5, 7, 6, 8, 9, 8, 10, 12, 11, 13, 14, 16, 15, 17, 19, 18, 20, 21;",
     "VAR <COEFFS=YES> Y ENDOGENOUS=LOG(Y) NORMALIZE=EXP(?\?),X ENDOGENOUS=X 1 To 2"
     " EXOGENOUS=G;"},
};

// Works on strings alone and starts no engine. It makes sure that the engine test further down
// cannot silently pass over a row that was added to the table without a case.
TEST(DialogWords, EveryRowIsShownToRunOnTheEngine) {
    // A row is covered by a case that the row alone changes.
    for (const DialogWordRow& row : DialogWords()) {
        // The search stops at the first case that the row changes, since one is enough.
        const bool covered =
            std::any_of(std::begin(EngineCases), std::end(EngineCases), [&](const engine_case& c) {
                // The span makes a table of this single row. With DECIMALS alone, for example,
                // "SET REPORT DECIMALS 3 ..." comes back with PLACES 3 and differs from the input,
                // so that row is covered. A row that could match only the result of another row
                // would not count, because that other row is absent here.
                return ApplyDialogWords(c.dialog, std::span(&row, 1)) != c.dialog;
            });
        // Lets the loop go on, so all uncovered rows are listed at once. Rows that put a word
        // before a versioned name or after bank names have no phrase, and their message ends after
        // the command words.
        EXPECT_TRUE(covered) << "no engine case for " << row.command << " " << row.phrase;
    }
}

// Starts one engine process per case, so no series, option or equation of one case can help or
// disturb the next.
TEST(DialogWords, TranslatedCommandsAreAcceptedByTheEngine) {
    for (const engine_case& c : EngineCases) {
        // Uses the full table, so this also shows that the rows work together on a text that
        // several of them change.
        const std::string translated = ApplyDialogWords(c.dialog);
        // The setup, the translated text and STOP stand on lines of their own. An empty setup
        // leaves just a blank first line.
        const engine_run run = RunEngine(std::string(c.setup) + "\n" + translated + "\nSTOP;\n");
        // The output is added to the message because the temporary folder is already gone when the
        // check runs.
        EXPECT_EQ(run.status, 0) << translated << "\n" << run.output;
        // The exit status is not relied on alone: the mark " ** " anywhere in the output, the
        // setup's part included, fails the case as well.
        EXPECT_EQ(run.output.find(" ** "), std::string::npos) << translated << "\n" << run.output;
    }
}

// Each option word of the dialogs, translated, sets the very field of its class's settings
// reply that the dialog reads back, and no other: an accepted word that lands on another
// option is as wrong as a refused one. The steps run in one session, each changing its field.
class DialogOptionWords : public fixture::SrvLinkTest {
  protected:
    // Returns the settings reply for one class as a string. The checks inside do not end the test,
    // so after a failed call the caller gets whatever the buffer holds, which is an empty string
    // if nothing was written.
    std::string Settings(const char* class_word) {
        // One byte more than the 2000 passed to the call. As long as the reply keeps to that
        // length, the last byte stays zero and ends the string that is built from the buffer.
        std::vector<char> text(2001, '\0');
        // Starts at a value other than 0, so a call that returns without setting it fails the
        // second check.
        std::int16_t status = -1;
        EXPECT_EQ(SrvOptions(&a_, class_word, 2000, text.data(), &status), 0) << class_word;
        EXPECT_EQ(status, 0) << class_word;
        return text.data();
    }
};

// The n-th ";"-ended field (1-based) of a settings reply, and the reply without it.
std::string Field(const std::string& reply, int n, bool rest) {
    // Both results are built in one pass and the flag chooses between them at the end. For the
    // reply "1;0;3;" and n = 2 the field is "0" and the rest is "1;3;". An n beyond the last field
    // gives an empty field and leaves all the others in the rest.
    std::string field;
    std::string others;
    int at = 1;
    std::size_t start = 0;
    while (start < reply.size()) {
        std::size_t end = reply.find(';', start);
        // A last field without its ";" still counts. A reply that does end with ";" adds no empty
        // field after it, because the loop stops once start reaches the size.
        if (end == std::string::npos) end = reply.size();
        const std::string piece = reply.substr(start, end - start);
        if (at == n) {
            field = piece;
        } else {
            // The ";" is added again after each kept field, also when the last one had none, so
            // two replies that differ in that alone give the same rest.
            others += piece + ";";
        }
        ++at;
        start = end + 1;
    }
    return rest ? others : field;
}

// Complements the runs that check for acceptance: here the effect of a word is read back. For each
// case the settings are taken, the command is sent, and the settings are taken again. The named
// field must then hold the expected value, and the other fields must be what they were.
TEST_F(DialogOptionWords, EachWordSetsTheFieldTheDialogReads) {
    // Nothing below can work without the session, so a failed start ends the test here.
    ASSERT_EQ(StartLocal(&a_), 0);
    Greet(&a_);
    // The last case names this folder as its OPTDIRECTORY, so it has to exist before the cases
    // run.
    fs::create_directory(folder_ / "opts");
    struct word_case {
        const char* dialog;
        const char* class_word;
        // Counted from 1, as Field counts.
        int field;
        // Spelled as the reply spells it, which can differ from what was sent: "Monday,Sunday" is
        // expected back as "SUNDAY,MONDAY", 81:02:03 as 81:2:3, and the weekday Sunday as 0.
        const char* value;
    };
    // Settings carry over from one case to the next, so the order matters. The loop does not check
    // that a field had another value before, so a new case should choose one that it does not hold
    // yet. The two ABORT cases do this: the first sets 0, and the second then has to bring the
    // field to 1.
    const word_case cases[] = {
        {"Set Calculation Missing 5;", "Calculation", 1, "5"},
        {"Set Calendar Days Monday,Sunday;", "Calendar", 1, "SUNDAY,MONDAY"},
        {"Set Calendar Weekending Sunday;", "Calendar", 2, "0"},
        {"Set Calendar Lunar 81:02:03;", "Calendar", 3, "81:2:3"},
        {"Set Calendar Monthending January;", "Calendar", 4, "0"},
        {"Set Calendar Notation;", "Calendar", 5, "1"},
        {"Set Databank Modify Extend;", "Databank", 4, "1"},
        {"Set Databank Modify Replace;", "Databank", 4, "2"},
        {"Set Databank Modify Update;", "Databank", 4, "0"},
        {"Set Report Width 100;", "Report", 1, "100"},
        {"Set Report Length 30;", "Report", 2, "30"},
        {"Set Report Columns 12;", "Report", 3, "12"},
        {"Set Report Decimals 4;", "Report", 4, "4"},
        {"Set Savefile Filename REC.LST;", "Savefile", 4, "REC.LST"},
        {"Set Savefile Errors No;", "Savefile", 6, "0"},
        {"Set Savefile Save;", "Savefile", 1, "1"},
        {"Set Syntax ABORT NO;", "SYNTAX", 1, "0"},
        {"Set Syntax ABORT;", "SYNTAX", 1, "1"},
        {"SET STOP OPTDIRECTORY=\"opts\";", "STOP", 1, "'opts'"},
    };
    for (const word_case& c : cases) {
        // Taken anew for each case, because earlier cases may have changed other fields of the
        // same class.
        const std::string before = Settings(c.class_word);
        const std::string sent = ApplyDialogWords(c.dialog);
        const fixture::execute_result r = fixture::Execute(&a_, sent.c_str());
        // A failed call ends the test, as the remaining cases share this session. The softer
        // checks after it let the loop go on to the next case.
        ASSERT_EQ(r.result, 0) << sent;
        EXPECT_EQ(r.mode, 0) << sent << "\n" << r.output;
        EXPECT_EQ(r.output.find(" ** "), std::string::npos) << sent << "\n" << r.output;
        const std::string after = Settings(c.class_word);
        // Catches a word that is accepted but lands elsewhere. "Set Report Columns 12;" is sent
        // with WIDTH and must show in field 3, while "Set Report Width 100;" is sent with PAGE_WID
        // and must show in field 1.
        EXPECT_EQ(Field(after, c.field, false), c.value) << sent << "\n" << after;
        EXPECT_EQ(Field(after, c.field, true), Field(before, c.field, true))
            << sent << " changed another field\n"
            << before << "\n"
            << after;
    }
}

// Function words change when a "(" follows them, nested calls included: ROUND(PCH(2, X) < 3)
// becomes RND(DOT(2, X) < 3). $LABEL stays here although a SEARCH command turns it into $CAPTION,
// since command rows do not apply to an expression.
TEST(DialogWords, SeriesExpressionsGetOnlyTheFunctionWords) {
    const translation_case cases[] = {
        {"PCH(GDP)", "DOT(GDP)"},
        {"pchya(X)+DIFFYA(X)-DLOGYA(X)*CAR(X)/SAR(X)", "ADOT(X)+ADIFF(X)-ADLOG(X)*ZCAR(X)/ZSAR(X)"},
        {"ROUND(PCH(2, X) < 3)", "RND(DOT(2, X) < 3)"},
        // A series named as a function word, a longer word and a quoted text stay; so do the
        // table's command words, which no expression holds.
        {"PCH + CARS(1) + X.PCH", "PCH + CARS(1) + X.PCH"},
        {"MEAN('PCH(X)')", "MEAN('PCH(X)')"},
        {"$LABEL + MAP", "$LABEL + MAP"},
        {"", ""},
    };
    for (const translation_case& c : cases)
        EXPECT_EQ(DialogFunctionWords(c.dialog), c.engine) << c.dialog;
}

// The weights are the items joined by commas, and what follows them decides the result. In "1,M,M
// 1 Tightness 5" a number follows, so it becomes SUM=1. In "1,-1,M Tightness 2" a word follows, so
// SUM=0 goes in before it. A signed number such as -2.5 counts as a sum, and an existing SUM is
// recognised with or without its "=".
TEST(DialogWords, RestrictionsGetTheirSum) {
    const translation_case cases[] = {
        // Two coefficients made equal: their difference is zero.
        {"IMPOSE; IMPOSE 1,-1,M; Fit;", "IMPOSE; IMPOSE 1,-1,M SUM=0; Fit;"},
        {"IMPOSE; IMPOSE 1,M,M 1 Tightness 5; Fit;",
         "IMPOSE; IMPOSE 1,M,M SUM=1 Tightness 5; Fit;"},
        {"IMPOSE <Quarterly> 1,-1,M Tightness 2;", "IMPOSE <Quarterly> 1,-1,M SUM=0 Tightness 2;"},
        {"impose 1,M,M -2.5", "impose 1,M,M SUM=-2.5"},
        // Already in the engine's words, or nothing to restrict: as it stands.
        {"IMPOSE 1,M SUM=1;", "IMPOSE 1,M SUM=1;"},
        {"IMPOSE 1,M SUM 1;", "IMPOSE 1,M SUM 1;"},
        {"IMPOSE; IMPOSE <Annual>;", "IMPOSE; IMPOSE <Annual>;"},
        {"FIT; TELL 'IMPOSE 1,M';", "FIT; TELL 'IMPOSE 1,M';"},
    };
    for (const translation_case& c : cases)
        EXPECT_EQ(RestrictionWords(c.dialog), c.engine) << c.dialog;
}

// Each listed lag becomes a range of its own, from the lag to itself. AR=1,4 gives FROM 1 TO 1 and
// then ARLAGS YES FROM 4 TO 4, because one range from 1 to 4 would bring in lags 2 and 3. The
// number in ARLM=4 is an upper end instead and gives FROM 1 TO 4.
TEST(DialogWords, EquationLagListsBecomeLagRanges) {
    // MA ranges use MAFROM and MATO, so they stay apart from the AR ranges in the same command. A
    // value that is not a number, as in AR=A, is left alone. UPDATE gets NAME just when something
    // follows the bank and the version, and a VAR range that already has its FROM does not get a
    // second one.
    const translation_case cases[] = {
        {"EQUATION <CONSTANT=YES> EQ1 'x' LOG(CONS) = LOG(INC),R AR=1;",
         "EQUATION <CONSTANT=YES> EQ1 'x' LOG(CONS) = LOG(INC),R AR FROM 1 TO 1;"},
        {"EQUATION E Y = X AR=1,4 MA=2;",
         "EQUATION E Y = X AR FROM 1 TO 1 ARLAGS YES FROM 4 TO 4 MA MAFROM 2 MATO 2;"},
        {"EQUATION E Y, MA=1,3;", "EQUATION E Y, MA MAFROM 1 MATO 1 MALAGS YES MAFROM 3 MATO 3;"},
        // Not a lag list, another command, or inside the label: as it stands.
        {"EQUATION E 'AR=1' Y = LOG(X), MA;", "EQUATION E 'AR=1' Y = LOG(X), MA;"},
        {"EQUATION E Y = X AR=A;", "EQUATION E Y = X AR=A;"},
        {"FIT AR=1;", "FIT AR=1;"},
        {"Test ARLM=4 ARSIGN = 2 JBERA=Yes;",
         "Test ARLM FROM 1 TO 4 ARSIGN FROM 1 TO 2 JBERA=Yes;"},
        {"Test ARLM=A;", "Test ARLM=A;"},
        // UPDATE's bank and criterion in the engine's words; the version may be absent.
        {"Update <Depend Map=u.map> WORK Version=1 gdp,cpi;",
         "Update <Depend XFILE=u.map> BANK=WORK Version=1 NAME gdp,cpi;"},
        {"Update <Map No> WORK Version=1;", "Update <XFILE No> BANK=WORK Version=1;"},
        {"UPDATE BANK=WORK NAME A;", "UPDATE BANK=WORK NAME A;"},
        {"SET UPDATE DEPEND;", "SET UPDATE DEPEND;"},
        // A pooled regression's AR list; the VAR's common lags get their FROM.
        {"Pool <Equations> P F = X AR=3,7;",
         "Pool <EQ> P F = X AR FROM 3 TO 3 ARLAGS YES FROM 7 TO 7;"},
        {"VAR <RETAIN=0> A ENDOGENOUS=A 1 To 4 EXOGENOUS=G;",
         "VAR <RETAIN=0> A ENDO=A FROM 1 To 4 EXOG=G;"},
        {"VAR A ENDOGENOUS=A FROM 1 TO 4;", "VAR A ENDO=A FROM 1 TO 4;"},
        {"VAR A ENDOGENOUS=A EXOGENOUS=G FROM 0 TO 3;", "VAR A ENDO=A EXOG=G FROM 0 TO 3;"},
    };
    for (const translation_case& c : cases)
        EXPECT_EQ(ApplyDialogWords(c.dialog), c.engine) << c.dialog;
}

// Compares numbers and messages from the fit, since an IMPOSE without its SUM could be accepted as
// well and would fix the coefficients instead of restricting them.
TEST(DialogWords, RestrictionsRestrictOnTheEngine) {
    // Both regressors are needed, as a restriction links two coefficients. The text ends with a
    // line break, so the commands under test start on their own line.
    const std::string setup =
        "SET PERIOD 1980 1990; SET EQUATION AUTOFIT NO;\n"
        "SERIES Y = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10;\n"
        "SERIES X1 = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11;\n"
        "SERIES X2 = 2, 1, 4, 3, 6, 5, 8, 9, 7, 11, 10;\n"
        "EQUATION EQ1 Y = X1, X2;\n";
    struct restriction_case {
        const char* dialog;
        // Searched for as an exact part of the output, so the two blanks before the "+" matter.
        const char* shown;
    };
    // The first case forces both coefficients to be equal, which is the same as fitting Y on X1 +
    // X2. With sums of products about the means this gives 203 / 426 = 0.47653 for each. In the
    // second case the Tightness makes the engine count the restriction as a prior, hence 0 linear
    // restrictions and 1 prior.
    const restriction_case cases[] = {
        {"IMPOSE; IMPOSE 1,-1,M; Fit;", "0.47653 * x1  + 0.47653 * x2"},
        {"IMPOSE; IMPOSE 1,M,M 1 Tightness 5; Fit;",
         "0 Linear restrictions and 1 priors now active"},
    };
    for (const restriction_case& c : cases) {
        // RestrictionWords comes first and reads the IMPOSE as the dialog wrote it. The table is
        // applied last, just as it is for any command text about to be sent.
        const std::string sent = ApplyDialogWords(RestrictionWords(c.dialog));
        const engine_run run = RunEngine(setup + sent + "\nSTOP;\n");
        EXPECT_EQ(run.status, 0) << sent << "\n" << run.output;
        EXPECT_EQ(run.output.find(" ** "), std::string::npos) << sent << "\n" << run.output;
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << sent << "\n" << run.output;
    }
}

}  // namespace
}  // namespace quorin::client
