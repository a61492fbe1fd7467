// Checks of the SUPPORT bank's text sources against the engine that reports them: every key
// has a text of its kind, every insertion point has a caller that fills it, and the SYNTAX
// objects give words the option reader can tell apart.
#include "support_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_keys.inc"
#include "kernel/keywords.h"

namespace quorin::support {
namespace {

namespace fs = std::filesystem;

// QUORIN_SOURCE_DIR is not defined in this code, so the build has to supply it as something a path
// can be made from, such as a quoted string. Both the support texts and the engine code that
// KeysReportedInCode scans are looked up below this root, so a wrong value breaks the two sides
// together.
const fs::path SourceRoot = QUORIN_SOURCE_DIR;

// Reads the real support folder once, on the first call, and hands out the same object for the
// rest of the run. The pointers that FindSyntax and TextOf return point into this object and stay
// valid for that reason. The problems found while reading are dropped here, because
// ReadWithoutProblems reads the folder again and reports them.
const support_sources& Sources() {
    static const support_sources sources = [] {
        std::vector<std::string> problems;
        return ReadSupportSources(SourceRoot / "engine" / "support", problems);
    }();
    return sources;
}

// Compares the whole name, case included, and returns a pointer into the shared sources, or null
// when no object has that name. Callers test for null before they look at the options.
const syntax_object* FindSyntax(const std::string& name) {
    for (const syntax_object& object : Sources().syntax)
        if (object.name == name) return &object;
    return nullptr;
}

// ---- form ----------------------------------------------------------------------------

TEST(SupportSources, ReadWithoutProblems) {
    // Reads the folder afresh instead of calling Sources(), which keeps no problem list. Without
    // this test a bad entry would show up only indirectly, as a text or object that some later
    // test cannot find.
    std::vector<std::string> problems;
    ReadSupportSources(SourceRoot / "engine" / "support", problems);
    // ADD_FAILURE does not end the test, so one run lists all the problems instead of stopping at
    // the first.
    for (const std::string& problem : problems)
        ADD_FAILURE() << problem;
}

// Builds a small support folder with one mistake per rule, reads it, and compares the complete
// problem list. After that it checks that the good entries were kept and the bad ones left out.
TEST(SupportSources, MalformedEntriesAreReportedWithTheirLine) {
    const fs::path folder = fs::temp_directory_path() / "quorin-support-sources-test";
    // A run that was interrupted may have left its folder behind. An old file in it would add
    // problems or objects that the expected list does not have, so the test starts from nothing.
    fs::remove_all(folder);
    fs::create_directories(folder / "syntax");
    fs::create_directories(folder / "help");
    std::ofstream(folder / "errors.txt") << "# comment\nGOOD\tfine\nlower\tbad key\n"
                                         << "TOOLONG\t" << std::string(80, 'x') << "\n"
                                         << "GOOD\tagain\nNOTAB text\nBLANK\t trailing \n";
    std::ofstream(folder / "messages.txt") << "";
    std::ofstream(folder / "syntax" / "STOP.txt")
        << "# label\nERASE\tERASE\t1\t9\thelp\nERASE\tERASE\t1\t9\thelp\nX\tWORD\t9\t9\th\n";
    // The contents are in order; only the file name is at fault, because the object takes its name
    // from the file. The expected problem therefore carries no line number, unlike those about an
    // entry.
    std::ofstream(folder / "syntax" / "lower.txt") << "# label\n";
    fs::create_directories(folder / "procedures");
    // This one must be accepted: the name in the text is in lower case and options stand between
    // PROCEDURE and the name, yet it still counts as the command for GOOD.
    std::ofstream(folder / "procedures" / "GOOD.txt") << "PROCEDURE <ECHO=NO> good; END;\n";
    // Well formed in itself, but the command names a different procedure from the file. WORD.txt
    // below gets the same kind of problem for holding no PROCEDURE command at all.
    std::ofstream(folder / "procedures" / "OTHER.txt") << "PROCEDURE ELSEWHERE; END;\n";
    std::ofstream(folder / "procedures" / "WORD.txt") << "TELL 'WORD';\n";
    std::ofstream(folder / "procedures" / "WIDE.txt")
        << "PROCEDURE WIDE;\nTELL '" << std::string(80, 'x') << "';\nEND;\n";
    std::vector<std::string> problems;
    support_sources sources = ReadSupportSources(folder, problems);
    // The folder goes before the first check, because a failing ASSERT leaves the test at once and
    // would skip a removal placed further down. This works only as long as the sources hold their
    // own copies of the texts and do not go back to the files.
    fs::remove_all(folder);

    // The order is part of the check. Errors come first, then syntax objects, then procedures, and
    // within a folder the files follow their names, not the order in which they were written
    // above: WIDE stands before WORD though it was created later, and STOP before lower because
    // capitals sort before small letters.
    const std::vector<std::string> expected = {
        "errors.txt:3: bad key 'lower'",
        "errors.txt:4: TOOLONG: a text has 1 to 79 characters, this one 80",
        "errors.txt:5: GOOD appears twice",
        "errors.txt:6: expected KEY<tab>text",
        "errors.txt:7: BLANK: printable characters only, no blank at either end",
        "syntax/STOP.txt:3: ERASE appears twice in the object",
        "syntax/STOP.txt:4: X: the minimum length lies between 0 and the word's length",
        "syntax/lower.txt: an object name is 1 to 15 upper-case letters or digits",
        "procedures/OTHER.txt:1: the file holds one PROCEDURE OTHER command",
        "procedures/WIDE.txt:2: printable characters only, at most 79 a line",
        "procedures/WORD.txt:1: the file holds one PROCEDURE WORD command",
    };
    // The comparison covers wording, file, line, order and number. A reader change that words a
    // problem differently, or reports one entry twice, has to be matched in the list above.
    EXPECT_EQ(problems, expected);
    // Of the entries in errors.txt only a single GOOD remains, so refused entries and the
    // duplicate do not reach the result. The size is asserted, not merely expected, because the
    // next line takes element 0, which an empty vector does not have.
    ASSERT_EQ(sources.errors.size(), 1u);
    EXPECT_EQ(sources.errors[0].key, "GOOD");
    ASSERT_EQ(sources.syntax.size(), 1u);
    // The label is the first line of the file without its "#" and the blank after it.
    EXPECT_EQ(sources.syntax[0].label, "label");
    // A bad entry costs only itself: STOP is kept with its first ERASE, while the duplicate and X
    // are left out. An object with a bad name, such as lower, is dropped whole, which is why there
    // is one syntax object above.
    EXPECT_EQ(sources.syntax[0].options.size(), 1u);
    ASSERT_EQ(sources.procedures.size(), 1u);
    EXPECT_EQ(sources.procedures[0].name, "GOOD");
    // The text is kept as it was written, with the lower-case name, the options and the final
    // newline, although the object is called GOOD after its file.
    EXPECT_EQ(sources.procedures[0].text, "PROCEDURE <ECHO=NO> good; END;\n");
}

// ---- every key has its text -----------------------------------------------------------

TEST(SupportSources, EveryKeyTheEngineReportsHasATextOfItsKind) {
    // Errors and messages are looked up in separate collections, so a key that is used both ways
    // needs a text in both. Only the presence of a text is asked here; its insertion points and
    // its ending are checked against the table of callers below.
    for (const char* key : EngineErrorKeys)
        EXPECT_NE(FindMessage(Sources().errors, key), nullptr) << "no error text for " << key;
    for (const char* key : EngineMessageKeys)
        EXPECT_NE(FindMessage(Sources().messages, key), nullptr) << "no message text for " << key;
}

// How the engine's code reports each key: the calls with the same key around the values it
// inserts (insertions = "$" points), and whether a value follows the last call on its line
// (the text then ends with ":" and the line stays open). Each change that reports a key
// keeps its line here.
struct caller_use {
    // Not unique on its own: BADWRITE, for example, has one line as an error and another as a
    // message, with separate texts. Key and kind together identify a use.
    const char* key;
    // TextOf and FindCaller both go by this letter, so a wrong one makes the tests look in the
    // other collection and report a text or a caller as absent.
    char kind;  // 'E' error, 'M' message
    // Counts only the values placed inside the text. One that follows the text is recorded by
    // value_after: ANALMMM takes six values and is entered as 5 insertions with value_after true.
    int insertions;
    // Must agree with the text in both directions. True demands a final ":", and false forbids
    // one.
    bool value_after;
};

// The lines are grouped by the area that reports the key, not sorted, and the searches run from
// the top. A pair of key and kind may stand in more than one group, as WRITEBIN does as an error
// under UPDATE and again under DATAFILE. Such lines must give the same numbers, since they are all
// checked against the one text. To add a use, write its line in the group of the code that reports
// it, and a second line if the key is also reported as the other kind.
constexpr caller_use Callers[] = {
    // Seasonal adjustment words (INTERFACE).
    {"X11CHOIC", 'E', 0, true},
    {"X11MONTH", 'E', 0, true},
    {"X11QUART", 'E', 0, true},
    {"X11SPAN", 'E', 0, true},
    {"X11MISS", 'E', 0, true},
    {"X11NOPRG", 'E', 0, true},
    {"X11REJCT", 'E', 0, true},
    {"X11SING", 'E', 0, true},
    {"X11FAIL", 'E', 0, true},
    {"X11TIME", 'E', 0, true},
    {"X11NOTBL", 'E', 0, true},
    {"X11NONE", 'E', 0, false},
    {"X11SCRAT", 'E', 0, false},
    {"X11LEVEL", 'M', 0, false},
    // Command reading, scanner, option readers, settings.
    {"ABBREV", 'E', 0, false},
    {"ABORTED", 'E', 0, false},
    {"ARGMEM", 'E', 0, false},
    {"BADARG", 'E', 0, false},
    {"BADDATE", 'E', 0, false},
    {"BADDIR", 'E', 0, false},
    {"BADDUMP", 'E', 0, false},
    {"BADFREQ", 'E', 0, false},
    {"BADINPUT", 'E', 0, false},
    {"BADLANG", 'E', 0, false},
    {"BADLIVE", 'E', 0, false},
    {"BADTPER", 'E', 0, false},
    {"BADVALUE", 'E', 1, false},
    {"BREAKIN", 'E', 0, false},
    {"CONFUSE", 'E', 0, false},
    {"FULLWORK", 'E', 0, false},
    {"LONGKEY", 'E', 0, false},
    {"LONGNAME", 'E', 0, false},
    {"MACNOEND", 'E', 0, false},
    {"MANYOBS", 'E', 0, false},
    {"MASSIVE", 'E', 0, false},
    {"MISSCMND", 'E', 0, false},
    {"MISSDAY", 'E', 0, false},
    {"MISSFILE", 'E', 0, false},
    {"MISSNAME", 'E', 0, false},
    {"MISSOBJT", 'E', 0, false},
    {"MIXFREQ", 'E', 0, false},
    {"BADMERGE", 'E', 0, false},
    {"IMAGEMEM", 'E', 0, false},
    {"MIXMERGE", 'E', 0, false},
    {"BADSPEC", 'E', 0, false},
    {"NOSUFFIX", 'E', 0, false},
    {"TAB2WIDE", 'E', 0, false},
    {"BIGCELL", 'E', 0, false},
    {"DEFLATE1", 'E', 0, false},
    {"DEFLATE2", 'E', 0, false},
    {"DEFLATE3", 'E', 0, false},
    {"MANYROW", 'E', 0, false},
    {"NOCLIENT", 'E', 0, false},
    {"NOASSIGN", 'E', 0, false},
    {"NOCOMMA", 'E', 0, false},
    {"NOLITERA", 'E', 0, false},
    {"NOQUOTE", 'E', 0, false},
    {"NOSYSMAC", 'E', 0, false},
    {"NULLTPER", 'E', 0, false},
    {"OPTCMND", 'E', 0, false},
    {"OPTINVAL", 'E', 0, false},
    {"OPTION", 'E', 0, false},
    {"SORRY", 'E', 0, false},
    {"STATEMEM", 'E', 0, false},
    {"SURPRISE", 'E', 0, false},
    {"SYSERR3", 'E', 0, false},
    {"TOOMANY", 'E', 0, false},
    {"VERSIONS", 'E', 0, false},
    {"FUNCARGS", 'E', 0, true},
    {"BANKS", 'M', 0, false},
    {"CANTWRIT", 'M', 0, true},
    {"FREQ", 'M', 0, true},
    {"LANGUAGE", 'M', 0, true},
    {"MISSING", 'M', 0, true},
    {"NOACTION", 'M', 0, false},
    {"NOINFO", 'M', 0, true},
    {"QUORIN", 'M', 0, true},
    {"RETCODE", 'M', 0, true},
    {"SAMPLE", 'M', 3, true},
    {"SUPPORT", 'M', 1, true},
    {"SUSPEND", 'M', 0, false},
    {"WRONGKEY", 'M', 0, true},
    {"NOOBEY", 'E', 0, true},
    {"BADOBEY", 'E', 0, false},
    {"BADOPT", 'E', 0, false},
    {"NOOPTION", 'E', 0, true},
    // Control commands.
    {"BADFOR", 'E', 0, false},
    {"ERRINOBE", 'E', 0, false},
    {"ERROBMAC", 'E', 0, false},
    {"FORINDEX", 'E', 0, false},
    {"FORLIMIT", 'E', 0, false},
    {"GOTNOMAC", 'E', 0, false},
    {"MACBADEN", 'E', 0, false},
    {"MACINEND", 'E', 0, false},
    {"MACINGOT", 'E', 0, false},
    {"MACINUNT", 'E', 0, false},
    {"NOCMND", 'E', 0, false},
    {"OBEINVLA", 'E', 0, false},
    {"OBENOTAR", 'E', 0, false},
    {"RESERROR", 'E', 0, false},
    {"RESNOSUS", 'E', 0, false},
    {"RESNOTIN", 'E', 0, false},
    {"UNASSFOR", 'E', 0, false},
    {"RESUME", 'M', 0, false},
    // Banks: an object or bank named after the text.
    {"BADCLEAR", 'E', 0, false},
    {"BADCOMBO", 'E', 0, false},
    {"BADFILE", 'E', 0, true},
    {"BADFNAME", 'E', 0, true},
    {"BADWRITE", 'E', 0, true},
    {"DBUNDONE", 'E', 0, true},
    {"CANTFIND", 'E', 0, true},
    {"CREATE", 'E', 0, true},
    {"DFILEMEM", 'E', 0, false},
    {"EXISTS", 'E', 0, true},
    {"EXTCLEAR", 'E', 0, false},
    {"FLTYPEV", 'E', 0, false},
    {"FLNAMEV", 'E', 0, false},
    {"GETWRONG", 'E', 0, false},
    {"PROTECT", 'E', 0, false},
    {"EXTSTRUC", 'E', 0, true},
    {"EXTWRDOC", 'E', 0, true},
    {"EXTLIST", 'E', 0, true},
    {"EXTWTMAT", 'E', 0, true},
    {"LINKFAIL", 'E', 0, true},
    {"LINKOLDF", 'E', 0, true},
    {"MANYFILE", 'E', 0, false},
    {"MULCLEAR", 'E', 0, false},
    {"MULCREAT", 'E', 0, false},
    {"MULPROTE", 'E', 0, true},
    {"NEEDPREF", 'E', 0, false},
    {"NOCHGCEN", 'E', 0, true},
    {"NOCREATE", 'E', 0, true},
    {"NODELETE", 'E', 0, true},
    {"NOFILE", 'E', 0, true},
    {"NONAME", 'E', 0, false},
    {"NOTEQUAL", 'E', 0, false},
    {"NOTOPEN", 'E', 0, true},
    {"ONEPRIMA", 'E', 0, false},
    {"RSVDFILE", 'E', 0, false},
    {"SAMEPREF", 'E', 0, false},
    {"SETLIMIT", 'E', 0, false},
    {"TOWILD", 'E', 0, false},
    {"TREEDEEP", 'E', 0, true},
    {"UPDATE", 'E', 0, true},
    {"BACKFAIL", 'E', 0, true},
    {"BACKFIND", 'E', 0, true},
    {"BACKHEAP", 'E', 0, false},
    {"BACKLIMI", 'E', 0, true},
    {"BACKMISS", 'E', 0, false},
    {"BACKOPEN", 'E', 0, true},
    {"BACKOVER", 'E', 0, true},
    {"BACKPROT", 'E', 0, true},
    {"BACKVERS", 'E', 0, false},
    {"EXTBACK", 'E', 0, true},
    {"EXTCOMPR", 'E', 0, true},
    {"TOOBIG", 'E', 0, false},
    {"BACKKEPT", 'M', 0, true},
    {"BANKKEPT", 'M', 0, true},
    {"BADWRITE", 'M', 0, true},
    {"CANTFIND", 'M', 0, true},
    {"COPY1", 'M', 0, true},
    {"COPY2", 'M', 0, true},
    {"COPYPART", 'E', 1, true},
    {"CREATING", 'M', 0, true},
    {"NOTOWNED", 'M', 0, true},
    {"DELETE1", 'M', 0, true},
    {"DELETE2", 'M', 0, true},
    {"FILEDATE", 'M', 1, true},
    {"FILEIS", 'M', 0, true},
    {"FILESIZE", 'M', 2, false},
    {"MODELHAS", 'M', 2, false},
    // Models: MODEL and COMPILE, the SOLVE settings.
    {"ACTIVE", 'M', 0, true},
    {"CANTKILL", 'E', 0, false},
    {"NOMODEL", 'E', 0, false},
    {"SAMENAME", 'E', 0, false},
    {"DUPLEQN", 'M', 0, true},
    {"MANYVART", 'M', 0, true},
    {"CLIMIT", 'M', 0, true},
    {"BADFREQ", 'M', 0, true},
    {"BADEQNS", 'E', 0, false},
    {"BLOCK", 'M', 4, false},
    {"MODEL", 'M', 4, false},
    {"MANYCAUS", 'M', 0, true},
    {"MANYCAUS", 'E', 0, false},
    {"MANYVBLE", 'E', 0, false},
    {"TOOBLOCK", 'E', 0, false},
    {"NOMOVE", 'E', 0, false},
    {"NOFORECA", 'E', 0, false},
    {"FFCALLFF", 'E', 0, false},
    {"MODIFNES", 'E', 0, false},
    // UPDATE: the map file, the transformations, the count computed again.
    {"BADMAP", 'E', 0, false},
    {"BADOPTS", 'E', 0, false},
    {"BADBLOCK", 'E', 0, false},
    {"NOTRAN", 'E', 0, false},
    {"TOOTRAN", 'E', 0, false},
    {"TOOTERM", 'E', 0, false},
    {"DEPEND", 'M', 0, true},
    {"NOCREATE", 'M', 0, true},
    {"WRITEBIN", 'E', 0, false},
    // SOLVE and the model solver.
    {"MUSTCOMP", 'E', 0, false},
    {"MULTIACT", 'E', 0, false},
    {"PROTSER", 'E', 0, false},
    {"BADSTART", 'E', 0, false},
    {"BADSTART", 'M', 0, true},
    {"OUTSOL", 'M', 0, true},
    {"ADJSOL", 'M', 0, true},
    {"NOENDO", 'M', 0, true},
    {"MDLFILE", 'M', 0, true},
    {"USEACT", 'M', 0, true},
    {"NOSTATIC", 'E', 0, false},
    {"SOLVELAG", 'E', 0, false},
    {"MAXITER", 'E', 0, false},
    {"MODLMISS", 'E', 0, false},
    {"BADEQFIL", 'E', 0, false},
    {"BADTRACE", 'E', 0, false},
    {"GOALADD", 'E', 0, false},
    {"GOALMISS", 'E', 3, true},
    {"MDLLIST", 'E', 0, true},
    {"GOALRFB", 'E', 0, false},
    {"DATALESS", 'E', 0, true},
    {"BADXVPER", 'E', 0, false},
    {"BADINTVL", 'E', 0, false},
    {"LIMIT", 'M', 0, false},
    {"NOCLOSE", 'M', 0, false},
    {"NODOC", 'M', 0, true},
    {"NODATA", 'M', 0, true},
    {"NORENAME", 'M', 0, true},
    {"NOSTR", 'M', 0, true},
    {"NOTOPEN", 'M', 0, true},
    {"RENAME1", 'M', 0, true},
    {"RENAME2", 'M', 0, true},
    {"RENAME3", 'M', 0, true},
    {"TREEDUPL", 'M', 0, true},
    {"TREELESS", 'M', 0, true},
    {"WORK", 'M', 0, false},
    // Expressions: compiling, binding, evaluating (a fault message names its period).
    {"BADEXPRS", 'E', 0, false},
    {"BADIREF", 'E', 0, false},
    {"BADLAG", 'E', 0, false},
    {"BADMREF", 'E', 0, false},
    {"NOSORT", 'E', 0, false},
    {"NOUPDATE", 'E', 0, false},
    {"NOVIEW", 'E', 0, false},
    {"OPERATOR", 'E', 0, false},
    {"BADMVAVG", 'E', 0, false},
    {"BADPREF", 'E', 0, false},
    {"BADSUFIX", 'E', 0, false},
    {"EXPNOELS", 'E', 0, false},
    {"EXPNOTHE", 'E', 0, false},
    {"FUNIFNES", 'E', 0, false},
    {"ILLINTVL", 'E', 0, false},
    {"LAGFUNCT", 'E', 0, false},
    {"MANYTERM", 'E', 0, false},
    {"NOFORECA", 'E', 0, false},
    {"NOMODPER", 'E', 0, false},
    {"NOMODVER", 'E', 0, false},
    {"NOSERFUN", 'E', 0, false},
    {"NULL", 'E', 0, false},
    {"PCHYADAY", 'E', 0, false},
    {"RPAREN", 'E', 0, false},
    // Macro references and list sources.
    {"BADFORBY", 'E', 0, false},
    {"BADGROUP", 'E', 0, false},
    {"BADSTREX", 'E', 0, false},
    {"BIGINT", 'E', 0, false},
    {"EMPTY", 'E', 0, false},
    {"NEEDRFIT", 'E', 0, false},
    {"NODBLINK", 'E', 0, false},
    {"NOSTR", 'E', 0, true},
    {"YTDERROR", 'E', 0, false},
    {"ZEROARG", 'E', 0, false},
    {"NEWOBJCT", 'E', 0, false},
    {"NEWOBJCT", 'M', 0, true},
    {"OLDOBJCT", 'M', 0, true},
    {"OLDOBJCT", 'E', 0, false},
    {"NODATA", 'E', 0, false},
    {"BADEXP", 'M', 0, true},
    {"BADLOG", 'M', 0, true},
    {"BADPOWER", 'M', 0, true},
    {"BADSQRT", 'M', 0, true},
    {"RANGE", 'M', 0, true},
    {"STACK", 'M', 0, true},
    {"UNDERFLO", 'M', 0, true},
    {"ZERODIV", 'M', 0, true},
    // Objects refused by a database bank: the object follows.
    {"EXTFUNC", 'E', 0, true},
    {"EXTMODEL", 'E', 0, true},
    {"EXTTEMPL", 'E', 0, true},
    {"EXTWERR", 'E', 0, true},
    {"EXTWHELP", 'E', 0, true},
    {"EXTWMETR", 'E', 0, true},
    {"EXTWMSG", 'E', 0, true},
    {"EXTWPROC", 'E', 0, true},
    {"EXTWSYNT", 'E', 0, true},
    {"EXTWTEQ", 'E', 0, true},
    {"EXTWUNK", 'E', 0, true},
    {"EXTWVERS", 'E', 0, true},
    // SERIES.
    {"BADTERM", 'E', 0, false},
    {"NEWFREQ", 'E', 0, false},
    {"NOEQUALS", 'E', 0, false},
    {"NOTERMS", 'E', 0, false},
    {"NUMBER", 'E', 0, false},
    {"MANYPER", 'M', 0, false},
    {"NEXTOBS", 'M', 0, true},
    {"TEXTDISC", 'M', 0, false},
    {"TEXTREPL", 'M', 0, false},
    // Frequency conversion: ALLMISS is followed by the series' name.
    {"ENDMISS", 'E', 0, false},
    {"MANYMISS", 'E', 0, false},
    {"TOOFEW", 'E', 0, false},
    {"ALLMISS", 'M', 0, true},
    {"NEEDTWO", 'M', 0, false},
    // COLLAPSE, INTERPOLATE, SMOOTH and SPLICE: the error lines of SMOOTH TRUNCATE and of
    // SPLICE's links end with the series' name.
    {"BADCFREQ", 'E', 0, false},
    {"ALLMISS", 'E', 0, true},
    {"SPLIMISS", 'E', 0, true},
    {"SPLIPERI", 'E', 0, true},
    {"SPLIZERO", 'E', 0, true},
    // FUNCTION.
    {"DUPARG", 'E', 0, false},
    {"INDIVARG", 'E', 0, false},
    {"RECURSIV", 'E', 0, false},
    // ANALYSE: ANALMMM takes six values, ANALCC the number of periods; WARNING the series.
    {"ANALMMM", 'M', 5, true},
    {"ANALCC", 'M', 1, false},
    {"WARNING", 'M', 0, true},
    {"LONGLAG", 'E', 0, false},
    // SHOW: a display period outside the fit period.
    {"FITPER", 'E', 0, false},
    // DATAFILE, LOAD and UNLOAD.
    {"NOREPDAT", 'E', 0, false},
    {"SIMSIZE", 'E', 0, false},
    {"SIMSIZE", 'M', 0, true},
    {"WRITEBIN", 'E', 0, false},
    {"READBIN", 'E', 0, false},
    {"BADSFREQ", 'E', 0, false},
    {"BADSPER", 'E', 0, false},
    {"WRITPROT", 'E', 0, false},
    {"NOTINBNK", 'M', 0, false},
    {"NOTINSIM", 'M', 0, false},
    // IMPORT and EXPORT: a bad DIF file names its line; LEGAL is followed by the name.
    {"BADDATA", 'E', 0, false},
    {"BADFORMT", 'E', 0, false},
    {"BADMAX", 'E', 0, false},
    {"BADPER", 'E', 0, false},
    {"BADREAL", 'E', 0, false},
    {"BADXOF", 'E', 0, false},
    {"FLIP1", 'E', 0, false},
    {"IMPORT", 'E', 0, true},
    {"IMPNAME", 'E', 0, true},
    {"IMPNOSUM", 'E', 0, false},
    {"LINELMT", 'E', 0, false},
    {"NOEXPORT", 'E', 0, false},
    {"NOIMPORT", 'E', 0, false},
    {"WEEKLY1", 'E', 0, false},
    {"XOFFREQ", 'E', 0, false},
    {"EXPORT", 'M', 0, true},
    {"IMPORT", 'M', 0, true},
    {"LEGAL", 'M', 0, true},
    // DUMP: the type word, the count or the object follows the text.
    {"CANTDUMP", 'M', 0, true},
    {"DUMP", 'M', 0, true},
    {"DUMPTEXT", 'M', 0, true},
    {"DUMPNAME", 'M', 0, true},
    {"DUMPLEFT", 'E', 0, true},
    // Bank rebuild.
    {"BACKSIZE", 'E', 0, false},
    // Structures, documents, SEARCH, WRITE, INDEX and RANK: a field, bank, object or count
    // follows the text.
    {"BADCLASS", 'E', 0, true},
    {"BADDOC", 'E', 0, true},
    {"BADDOC", 'M', 0, true},
    {"BADFORM", 'E', 0, false},
    {"BADLEN", 'E', 0, true},
    {"BADLST", 'E', 0, false},
    {"BADSHAPE", 'E', 0, false},
    {"BADSKIP", 'E', 0, false},
    {"BADEXP", 'E', 0, false},
    {"CANNOT", 'M', 0, true},
    {"EQUALS", 'E', 0, false},
    {"FORLIST", 'E', 0, false},
    {"INDEX", 'M', 0, true},
    {"LIMIT1", 'M', 0, false},
    {"LIMIT2", 'M', 0, false},
    {"LPAREN", 'E', 0, false},
    {"MANYITEM", 'E', 0, true},
    {"MAXCOMP", 'E', 0, false},
    {"MAXFIELD", 'E', 0, false},
    {"MAXFORM", 'E', 0, false},
    {"NEEDDATA", 'M', 0, true},
    // PREDICT and CHECK: each names the equation it skips after the text.
    {"FITFREQ", 'M', 0, true},
    {"MUSTEST", 'M', 0, true},
    {"MUSTNORM", 'M', 0, true},
    {"ARMABACK", 'M', 0, true},
    {"ARMAPERI", 'M', 0, true},
    {"PREDICT", 'M', 0, true},
    {"NOCLASS", 'E', 0, false},
    {"NODUMMY", 'E', 0, false},
    {"NOHEADER", 'E', 0, false},
    {"NOHITS", 'E', 0, false},
    {"NOITEM", 'E', 0, false},
    {"NOMATCH", 'E', 0, true},
    {"NOSTRUCT", 'E', 0, true},
    {"PUTDOC", 'M', 0, true},
    {"SEARCH", 'M', 0, true},
    {"SELECT", 'M', 0, true},
    {"WRITE", 'M', 0, true},
    // Worksheets: a name, file, range name or count follows the text of most messages.
    {"LOTUS13D", 'E', 0, false},
    {"LOTUSEPA", 'E', 0, false},
    {"LOTUSEPB", 'E', 0, false},
    {"LOTUSEPF", 'E', 0, false},
    {"LOTUSEPZ", 'E', 0, false},
    {"LOTUSEPG", 'E', 0, false},
    {"LOTUSEPH", 'E', 0, false},
    {"LOTUSEPI", 'E', 0, false},
    {"LOTUSEPJ", 'E', 0, false},
    {"LOTUSEPK", 'E', 0, false},
    {"LOTUSEPL", 'E', 0, false},
    {"LOTUSEPM", 'E', 0, false},
    {"LOTUSEPX", 'E', 0, false},
    {"LOTUSEPY", 'E', 0, false},
    {"LOTUSEPN", 'E', 0, false},
    {"LOTUSEPO", 'E', 0, false},
    {"LOTUSEPP", 'E', 0, false},
    {"LOTUSEPQ", 'E', 0, false},
    {"LOTUSEPV", 'E', 0, false},
    {"LOTUSEPW", 'E', 0, false},
    {"LOTUSEPS", 'E', 0, false},
    {"LOTUSEPT", 'E', 0, false},
    {"LOTUSEPU", 'E', 0, false},
    {"LOTUSESA", 'E', 0, false},
    {"LOTUSESB", 'E', 0, false},
    {"LOTUSESC", 'E', 0, false},
    {"LOTUSEFB", 'E', 0, false},
    {"LOTUSEFC", 'E', 0, false},
    {"LOTUSEUC", 'E', 0, false},
    {"LOTUSEIB", 'E', 0, false},
    {"LOTUSEWA", 'E', 0, false},
    {"LOTUSEWD", 'E', 0, false},
    {"LOTUSEWE", 'E', 0, false},
    {"LOTUSEWF", 'E', 0, false},
    {"LOTUSEWG", 'E', 0, false},
    {"LOTUSEWH", 'E', 0, false},
    {"LOTUSEWI", 'E', 0, false},
    {"LOTUSEWJ", 'E', 0, false},
    {"LOTUSMPA", 'M', 0, false},
    {"LOTUSMUA", 'M', 1, true},
    {"LOTUSMUB", 'M', 0, true},
    {"LOTUSMTA", 'M', 0, true},
    {"LOTUSMXA", 'M', 0, true},
    {"LOTUSMXB", 'M', 0, true},
    {"LOTUSMXC", 'M', 0, true},
    {"LOTUSMXD", 'M', 0, true},
    {"LOTUSMIA", 'M', 0, true},
    {"LOTUSMIB", 'M', 0, true},
    {"LOTUSMIC", 'M', 0, true},
    {"LOTUSMID", 'M', 0, true},
    {"LOTUSMFA", 'M', 0, false},
    {"LOTUSMFB", 'M', 0, false},
    {"LOTUSMFC", 'M', 0, true},
    {"LOTUSMFD", 'M', 0, true},
    {"LOTUSMFE", 'M', 0, true},
    {"LOTUSMFF", 'M', 0, false},
    {"LOTUSMFG", 'M', 0, true},
    {"LOTUSMFH", 'M', 0, true},
    {"LOTUSMSA", 'M', 0, true},
    {"LOTUSMSB", 'M', 0, true},
    // Procedures and the block compiler.
    {"BADLIST", 'E', 0, false},
    {"MACBADEL", 'E', 0, false},
    {"MACBADRE", 'E', 0, false},
    {"MACBADUN", 'E', 0, false},
    {"MACDUPLA", 'E', 0, false},
    {"MACENDSY", 'E', 0, false},
    {"MACEXCAL", 'E', 0, false},
    {"MACEXFOR", 'E', 0, false},
    {"MACEXLAB", 'E', 0, false},
    {"MACEXNES", 'E', 0, false},
    {"MACINVGO", 'E', 0, false},
    {"MACNESTP", 'E', 0, false},
    {"MACUNRGO", 'E', 0, false},
    // Equation terms, lags and grids.
    {"ARLIMIT", 'E', 0, false},
    {"BADGRID", 'M', 1, true},
    {"BADNCOLS", 'M', 0, true},
    {"BADPOLY", 'E', 0, false},
    {"DROPLHS", 'E', 0, false},
    {"GPARMISS", 'E', 0, false},
    {"GRIDARMA", 'E', 0, false},
    {"GRIDARVL", 'E', 0, false},
    {"GRIDFRTO", 'M', 0, false},
    {"GRIDMAVL", 'E', 0, false},
    {"GRIDMISS", 'E', 0, false},
    {"GRIDMISS", 'M', 0, true},
    {"GRIDSPEC", 'E', 0, false},
    {"GRIDSTNG", 'M', 0, false},
    {"GRIDSTZR", 'M', 0, false},
    {"LAGBGONE", 'E', 1, true},
    {"MALIMIT", 'E', 0, false},
    {"MANYCOEF", 'E', 0, false},
    {"MINUSLAG", 'E', 0, false},
    {"VLIMIT", 'E', 0, false},
    // The equation workspace and its specification commands.
    {"BADEFREQ", 'E', 0, false},
    {"BADPOSIT", 'E', 0, false},
    {"DROPSEAS", 'E', 0, false},
    {"IMP2MANY", 'E', 0, false},
    {"IMPBAD", 'E', 0, false},
    // System estimation.
    {"ARIGNORE", 'M', 0, true},
    {"BADCOVAR", 'E', 0, false},
    {"BADEXINV", 'E', 0, false},
    {"CURRENTP", 'M', 0, false},
    {"DUPENDO", 'M', 0, true},
    {"ENDOLIST", 'M', 0, true},
    {"EQORDER", 'M', 0, true},
    {"EXOGLIST", 'M', 0, true},
    {"FETCHEDP", 'M', 0, false},
    {"ERRCOUNT", 'M', 0, true},
    {"ESTIMATE", 'M', 1, false},
    // Vector autoregression.
    {"DUPENDOS", 'E', 0, false},
    {"DUPEQNAM", 'E', 0, false},
    {"EXOGENDO", 'E', 0, false},
    {"VARDONE", 'M', 0, true},
    {"VARPDL", 'E', 0, false},
    {"NOCOEFF", 'E', 0, false},
    {"FAULTY", 'E', 0, false},
    {"FTIGNORE", 'M', 0, true},
    {"IDENTITY", 'M', 0, true},
    {"LAGENDO", 'M', 0, true},
    {"MAIGNORE", 'M', 0, true},
    {"MANYEQNS", 'E', 0, false},
    {"MANYEXOG", 'E', 0, false},
    {"MANYMISS", 'M', 0, true},
    {"MISSCOV", 'E', 0, false},
    {"MISSED3G", 'E', 0, false},
    {"MISSEDEX", 'E', 0, false},
    {"MUSTNORM", 'M', 0, true},
    {"NCOEFF", 'M', 0, true},
    {"NOCOEFF", 'M', 0, true},
    {"NOEXOG", 'E', 0, false},
    {"NOSTOCH", 'E', 0, false},
    {"OLSDONE", 'M', 0, false},
    {"REORDERD", 'M', 0, false},
    {"S2BAD", 'M', 0, true},
    {"SMRENORM", 'M', 0, true},
    {"S3BAD", 'E', 0, false},
    {"SOMEMISS", 'M', 1, true},
    {"THREEDON", 'M', 0, false},
    {"TWODONE", 'M', 0, false},
    {"ZEROEQNS", 'E', 0, false},
    // Pooled cross-sections.
    {"GRPINCL", 'M', 0, true},
    {"MULTINCL", 'M', 0, true},
    {"NOTINCL", 'M', 0, false},
    {"NOTSTAT", 'M', 0, false},
    {"ONEINCL", 'M', 0, false},
    {"PCOEND", 'M', 0, false},
    {"PCOGROUP", 'M', 1, true},
    {"PCOSTART", 'M', 0, false},
    {"PERWT", 'M', 0, true},
    {"PLBADLST", 'M', 2, true},
    {"PLDEPEND", 'M', 0, false},
    {"PLLAG1", 'M', 0, true},
    {"PLLAG2", 'M', 0, true},
    {"PLNCROSS", 'M', 0, true},
    {"PLTDVEXP", 'M', 0, true},
    {"PLTGRPVB", 'M', 0, true},
    {"PLTINFO", 'M', 0, true},
    {"PLTLEQNS", 'M', 0, true},
    {"PLTMULVB", 'M', 0, false},
    {"PLTNCOEF", 'M', 0, true},
    {"PLTNONRM", 'M', 0, false},
    {"PLTNORMF", 'M', 0, true},
    {"PLTNVBLE", 'M', 0, true},
    {"PLTONEVB", 'M', 0, false},
    {"PLTVLIST", 'M', 0, true},
    {"POOL", 'E', 0, false},
    {"POOLBDNM", 'M', 0, true},
    {"POOLCCHG", 'M', 1, true},
    {"POOLCOEF", 'M', 0, true},
    {"POOLCSNO", 'M', 0, true},
    {"POOLEDP", 'M', 0, false},
    {"POOLEDPC", 'M', 0, true},
    {"POOLEQN", 'M', 0, true},
    {"POOLERNM", 'M', 0, true},
    {"POOLITAR", 'M', 0, true},
    {"POOLITRC", 'M', 0, true},
    {"POOLLEXP", 'M', 0, true},
    {"POOLLINC", 'M', 0, true},
    {"POOLMEM", 'E', 0, false},
    {"POOLNAME", 'E', 0, false},
    {"POOLRHS", 'E', 0, false},
    {"POOLTVAL", 'M', 0, true},
    // Estimation results on the bank.
    {"STORED", 'M', 0, true},
    // MATRIX and its expression language.
    {"NOALIGN", 'E', 0, false},
    // Equation fitting.
    {"ARMETRIC", 'E', 0, false},
    {"BADMFREQ", 'E', 0, false},
    {"BADNDF", 'E', 0, false},
    {"BADNDF", 'M', 0, false},
    {"CANTCONT", 'E', 0, false},
    {"CONSTRAI", 'M', 1, false},
    {"FORCEOLS", 'M', 0, false},
    {"LOTSMISS", 'E', 0, true},
    {"MAMETRIC", 'E', 0, false},
    {"MANYENDO", 'E', 0, false},
    {"MCCHK", 'M', 0, false},
    {"MCCHKV", 'M', 0, true},
    {"MCCHKVS", 'M', 0, true},
    {"MCFIX", 'M', 0, false},
    {"NLINVARY", 'E', 0, false},
    {"NOBAYES", 'E', 0, false},
    {"SEEQFIT", 'M', 0, false},
    {"ZEROWGHT", 'E', 0, false},
    {"COINTERR", 'M', 0, false},
    {"DFREEDOM", 'E', 0, false},
    {"BIGDIFF", 'E', 0, false},
    {"ELIMIT", 'M', 0, false},
    {"ERRMISS", 'E', 0, false},
    {"GRDEND", 'M', 0, false},
    {"GRDREJ", 'M', 0, false},
    {"GRDSTART", 'M', 0, false},
    {"GRIDFAIL", 'E', 0, false},
    {"GSFAIL", 'M', 0, false},
    {"GSINTERR", 'M', 0, false},
    {"HLEND", 'M', 0, false},
    {"HLSTART", 'M', 0, false},
    {"MISOBS", 'M', 0, true},
    {"COEND", 'M', 0, false},
    {"COSTART", 'M', 0, false},
    {"CURSSQ", 'M', 0, true},
    {"ESTRHO", 'M', 0, true},
    {"GRDITEND", 'M', 0, false},
    {"GRDITER", 'M', 0, false},
    {"GRDVAL", 'M', 0, true},
    {"GSSSQ", 'M', 0, true},
    {"MITER", 'M', 0, true},
    {"INDENT", 'M', 0, true},
    // TEST's diagnostics.
    {"OLSONLY", 'E', 0, false},
    {"BADARLM1", 'E', 0, false},
    {"BADARLM2", 'E', 0, false},
    {"BADCHOW1", 'E', 0, false},
    {"BADCHOW2", 'E', 0, false},
    {"TESTARLM", 'M', 0, false},
    {"TESTDHST", 'M', 1, false},
    {"TESTDMST", 'M', 1, true},
    {"TESTLMTC", 'M', 2, true},
    {"TESTSCCS", 'M', 0, false},
    {"TESTSCC2", 'M', 0, false},
    {"TESTSCC3", 'M', 0, false},
    {"TESTSCC4", 'M', 0, false},
    {"TESTSCC5", 'M', 0, false},
    {"TESTLAG", 'M', 0, true},
    {"TESTCHOW", 'M', 2, false},
    {"TESTF3", 'M', 3, true},
    {"TESTF2", 'M', 3, true},
    {"TESTFP", 'M', 0, true},
    {"TESTJBH", 'M', 0, false},
    {"TESTJB", 'M', 1, true},
    {"TESTCRIT", 'M', 0, false},
    {"TESTAIC", 'M', 0, true},
    {"TESTSCHW", 'M', 0, true},
    {"TESTBPGH", 'M', 0, false},
    {"TESTCHI", 'M', 2, true},
    {"TESTARCH", 'M', 0, false},
    // Marquardt's nonlinear search.
    {"ARMANLIN", 'E', 0, false},
    {"BACKJAC", 'M', 0, true},
    {"BADJACMI", 'M', 0, false},
    {"BADLUD", 'M', 0, false},
    {"BADLUI", 'M', 0, false},
    {"BESTBAD", 'M', 0, false},
    {"COEFF0", 'M', 0, true},
    {"COEFFL", 'M', 0, true},
    {"COEFFS", 'M', 0, true},
    {"COLINFIX", 'M', 0, false},
    {"COLLJAC", 'M', 1, false},
    {"CONVFIX", 'M', 0, false},
    {"CONVLR", 'M', 0, false},
    {"CONVMISS", 'M', 0, false},
    {"DIVERGED", 'M', 0, false},
    {"DIVERGED", 'E', 0, false},
    {"DONE", 'M', 0, false},
    {"DONEMARQ", 'M', 0, false},
    {"JACOFAIL", 'M', 0, false},
    {"JACSTUCK", 'M', 0, false},
    {"LAMBDAC", 'M', 0, true},
    {"LAMBDAIS", 'M', 0, true},
    {"LAMBDAUP", 'M', 0, true},
    {"LAMBDMAX", 'M', 0, false},
    {"LAMBDOWN", 'M', 0, true},
    {"LASTSSQ", 'M', 0, true},
    {"MISSJACO", 'M', 0, true},
    {"MRQINTER", 'M', 0, false},
    {"MSOLFAIL", 'M', 0, false},
    {"RAWAG", 'M', 0, true},
    {"RESQMISS", 'M', 1, false},
    {"SCALEDAG", 'M', 0, true},
    {"STARTJAC", 'M', 0, false},
    {"STARTMIS", 'M', 0, false},
    {"STARTMRQ", 'M', 0, false},
    {"STARTSSQ", 'M', 0, true},
    {"TRIALSSQ", 'M', 0, true},
    // ARMA start values and the backcast of MA terms.
    {"ARIMAIUN", 'M', 0, false},
    {"LOWBACK", 'M', 0, true},
    {"MACONVER", 'M', 0, false},
    {"MAFAIL", 'E', 0, false},
    // AUTOBJ.
    {"ABJMEM", 'E', 0, false},
    {"MANYDIFF", 'M', 0, false},
    {"MANYLAGS", 'E', 0, false},
    {"WRONGFRQ", 'E', 0, true},
    // Tables.
    {"BADTABFL", 'M', 0, false},
    {"ET_BORD", 'M', 0, false},
    {"ET_EMPTY", 'E', 0, false},
    {"ET_FILE", 'E', 0, false},
    {"ET_FILE", 'M', 0, true},
    {"ET_FONT", 'M', 0, false},
    {"ET_KIND", 'E', 0, false},
    {"ET_WIDTH", 'M', 0, false},
    {"NOMEM", 'E', 0, false},
    // The host link's message exchange.
    {"COMMSYNC", 'E', 0, false},
    {"COMMTIME", 'E', 0, false},
    {"COMMTRY", 'E', 0, false},
    {"HOSTABT", 'E', 0, false},
    {"HOSTTRY", 'E', 0, false},
    // The host link's commands, COMMUNICATE and the session scripts.
    {"BADRCV", 'E', 0, false},
    {"COMABORT", 'E', 0, false},
    {"COMDRVCH", 'E', 0, false},
    {"COMFAIL", 'E', 0, false},
    {"CONDROP", 'M', 0, false},
    {"CONFAIL", 'E', 0, false},
    {"CONNECT", 'E', 0, false},
    {"FILERR", 'E', 0, true},
    {"LINKED", 'M', 0, false},
    {"NLINK", 'M', 0, true},
    {"NOSRVSUP", 'E', 0, false},
    {"NUNLINK", 'M', 0, true},
    {"TIMEOUT", 'E', 0, false},
    {"UNLINKED", 'M', 0, false},
    // SEND and RECEIVE.
    {"BEGXFER", 'M', 0, false},
    {"CANTRCV", 'M', 0, true},
    {"CANTRCV0", 'E', 0, false},
    {"CANTRCV1", 'E', 0, false},
    {"CANTRCV2", 'E', 0, false},
    {"CANTSND1", 'M', 0, true},
    {"DOC", 'M', 0, true},
    {"ENDXFER", 'M', 0, false},
    {"MANOTRAN", 'M', 0, true},
    {"MANYQUAL", 'E', 0, false},
    {"NODDSPEC", 'E', 0, false},
    {"NRECEIVE", 'M', 0, true},
    {"NSEND", 'M', 0, true},
    {"XFERING", 'M', 3, true},
    // REMOTE.
    {"COMSERVE", 'M', 0, true},
    {"NOBANKS", 'M', 0, false},
    {"NOLIST", 'M', 0, false},
    {"ONLYBANK", 'E', 0, false},
    {"QBNKONLY", 'E', 0, false},
    // Messages that tell a newcomer what was meant: a number's exponent, a word of an
    // equation's items, the equation the group works on, a model's members.
    {"EXPSIGN", 'E', 0, true},
    {"BADCHOIC", 'E', 2, true},
    {"MEANTNUM", 'M', 0, true},
    {"ITEMWORD", 'E', 2, false},
    {"NOEQNAME", 'E', 0, false},
    {"NOTINMOD", 'E', 1, true},
    {"NOTINMV", 'E', 2, true},
};

// Both key and kind have to match, so a key entered only as an error is not found as a message. If
// the pair is listed twice the first line is returned. Null means the table does not know the use.
const caller_use* FindCaller(const std::string& key, char kind) {
    for (const caller_use& use : Callers)
        if (key == use.key && kind == use.kind) return &use;
    return nullptr;
}

// Picks the collection by kind: 'E' takes the errors and any other letter the messages. The
// pointer leads into the shared sources, and null means there is no such text.
const message_entry* TextOf(const std::string& key, char kind) {
    return FindMessage(kind == 'E' ? Sources().errors : Sources().messages, key);
}

// Goes from the table to the texts: a line whose key has no text fails, and so does a text whose
// "$" points or ending differ from what its callers do. The opposite direction, from the code to
// the table, is EveryKeyReportedInTheCodeHasATextAndAKnownCaller.
TEST(SupportSources, InsertionPointsAreTheOnesTheCallersFill) {
    for (const caller_use& use : Callers) {
        const message_entry* entry = TextOf(use.key, use.kind);
        if (entry == nullptr) {
            // The rest of the loop body reads through the entry, so a missing one has to be passed
            // over. Recording the failure and continuing keeps the remaining lines checked, where
            // an ASSERT would end the test at the first gap.
            ADD_FAILURE() << use.key << " has no text";
            continue;
        }
        const std::string& text = entry->text;
        // Every "$" counts, with no way to escape one, so a text that should merely show a dollar
        // sign would be taken to have an insertion point.
        const auto dollars = std::count(text.begin(), text.end(), '$');
        // SAMPLE, for example, is entered with 3 insertions and a value after it: its text needs
        // exactly three "$" and a final ":", and the caller supplies four values in all. With one
        // "$" too many or too few the parts of the text no longer line up with the calls.
        EXPECT_EQ(dollars, use.insertions)
            << entry->place.file << ":" << entry->place.line << ": " << use.key << " has "
            << dollars << " insertion points; its callers fill " << use.insertions;
        // A value written after the last part needs the line left open, and only then.
        EXPECT_EQ(text.back() == ':', use.value_after)
            << entry->place.file << ":" << entry->place.line << ": " << use.key
            << (use.value_after ? " is followed by a value: end the text with \":\""
                                : " is followed by nothing: do not end the text with \":\"");
    }
}

// The keys that the engine's code reports by name, with their kind: ReportMessage gives
// messages, the error reporters errors.
std::set<std::pair<std::string, char>> KeysReportedInCode() {
    // The reporters and the helpers that report the key they are given.
    static const std::regex call(
        R"re((ReportCommandError|ScanError|FailOpen|ReportMessage)\("([A-Z][A-Z0-9_]{0,7})")re");
    // Finds keys passed through MakeKey8 anywhere among a reporter's arguments. The part in
    // between may run over line ends but not past a semicolon, so the search stays within one
    // statement and cannot pair a reporter with a key from the next. The lazy repeat takes the
    // nearest MakeKey8. A key is a capital followed by at most seven capitals, digits or
    // underscores, eight characters in all. The raw string needs its "re" delimiter because the
    // pattern itself contains a closing parenthesis followed by a quote.
    static const std::regex named(
        R"re((ReportCommandError|ReportErrorName|ReportErrorFile|ReportTargetError)\((?:[^;]*?)MakeKey8\("([A-Z][A-Z0-9_]{0,7})"\))re");
    // The parentheses around Expect serve only to keep the numbering of the groups: in all three
    // patterns group 1 is the function and group 2 the key, and the loop below relies on that. The
    // first argument must be a plain name, so a call with a longer expression there is not
    // matched.
    static const std::regex expected(R"re((Expect)\(\w+, "([A-Z][A-Z0-9_]{0,7})"\))re");
    std::set<std::pair<std::string, char>> keys;
    // Walks the whole engine tree but reads only .cpp files, so a key reported from a header is
    // not seen. Test and fuzz sources are passed over by the end of their names; otherwise a key
    // used only there would need a text and a line in the table.
    for (const auto& item : fs::recursive_directory_iterator(SourceRoot / "engine")) {
        const std::string leaf = item.path().filename().string();
        if (item.path().extension() != ".cpp" || leaf.ends_with("_test.cpp") ||
            leaf.ends_with("_fuzz.cpp"))
            continue;
        // The file is taken whole, not line by line, because a call may be spread over several
        // lines and the patterns match across them.
        std::ifstream in(item.path());
        std::stringstream text;
        text << in.rdbuf();
        // The match iterators below point into this string, so it has to be a named object that
        // outlives the loops. Iterating over the temporary that str() returns would leave them
        // dangling.
        const std::string code = text.str();
        // The patterns are tried one after the other over the same code. A call that fits two of
        // them is harmless, since the set keeps equal pairs once.
        for (const std::regex* pattern : {&call, &named, &expected}) {
            // The search works on the plain characters of the file and knows nothing of C++
            // syntax, so a call written inside a comment counts like a real one.
            for (auto it = std::sregex_iterator(code.begin(), code.end(), *pattern);
                 it != std::sregex_iterator(); ++it) {
                // ReportMessage is the one function in the three patterns that gives messages; any
                // other name in group 1 makes the key an error. A new function that reports
                // messages must be added to a pattern and to this test, or its keys would be
                // looked up among the errors.
                const char kind = (*it)[1] == "ReportMessage" ? 'M' : 'E';
                keys.insert({(*it)[2], kind});
            }
        }
    }
    return keys;
}

// Goes from the code to the texts and the table, so a newly reported key fails here until it has
// both. It does not complain about table lines the scan did not find, because keys that reach a
// reporter in another form, through a variable for instance, are invisible to the patterns.
TEST(SupportSources, EveryKeyReportedInTheCodeHasATextAndAKnownCaller) {
    const auto keys = KeysReportedInCode();
    // Guards against a scan that finds next to nothing, say after a reporter is renamed or the
    // folder moves. The loop below would then have nothing to check and the test would pass
    // without testing anything.
    EXPECT_GT(keys.size(), 20u);
    // The set is ordered by key and then kind, so failures come out in alphabetical order and a
    // key used both ways is checked once for each kind.
    for (const auto& [key, kind] : keys) {
        EXPECT_NE(TextOf(key, kind), nullptr)
            << key << " is reported as " << (kind == 'E' ? "an error" : "a message")
            << " and has no text in engine/support";
        // Having a text is not enough: without a line in the table nothing would compare the
        // text's "$" points and its ending with what the callers do.
        EXPECT_NE(FindCaller(key, kind), nullptr)
            << key << " is reported in the code: add its callers to the table above";
    }
}

// ---- SYNTAX objects ----------------------------------------------------------------------

// Every word of the command table: SYNTAX and HELP objects are named by them.
std::set<std::string> CommandAndClassWords() {
    std::set<std::string> words;
    // Both ends are included, which is why the calls below pass the start of the following section
    // less one. Passing KwFunctions itself would let in one word too many. The name is copied into
    // a string, so the set does not depend on the keyword table's storage.
    auto add = [&words](int first, int last) {
        for (int entry = first; entry <= last; ++entry)
            words.insert(std::string(TrimName(DefaultKeywords[static_cast<std::size_t>(entry)])));
    };
    add(KwObjectTypes, KwFunctions - 1);
    add(KwCommands, KwFrequencies - 1);
    // Inserted by name so that the SYNTAX and HELP objects for CALENDAR, which the tests below
    // require, pass the check of names. If one of the ranges above also holds the word, the set
    // simply keeps it once.
    words.insert("CALENDAR");
    // Not a command: the function words of MATRIX expressions, translated like options.
    words.insert("MATRX");
    return words;
}

// The topics HELP lists: the first word of each indented line after "Topics:" in its text,
// up to the next line that is not indented.
std::set<std::string> HelpTopics() {
    std::set<std::string> topics;
    for (const help_object& object : Sources().help) {
        // Topics are declared in one place only, the text of the object named HELP. A "Topics:"
        // line in another object's text has no effect.
        if (object.name != "HELP") continue;
        // Tells whether the current line belongs to a topic list. The heading sets it and the
        // first line without an indent clears it, an empty line included, so indented lines
        // elsewhere in the text are not taken for topics.
        bool in_topics = false;
        for (const std::string& line : object.lines) {
            // The heading must be exactly this line, with nothing before or after it. It is tested
            // first, so a second heading further down opens the list again.
            if (line == "Topics:") {
                in_topics = true;
            } else if (in_topics && line.starts_with("  ")) {
                // Reading through a stream skips the indent, however deep, and stops at the next
                // blank. From a line such as "  DATES   how dates are written" only DATES is kept.
                std::istringstream words(line);
                std::string word;
                words >> word;
                topics.insert(word);
            } else {
                in_topics = false;
            }
        }
    }
    return topics;
}

// Catches objects whose file name is misspelt, which nobody could reach by the word they type.
// SYNTAX objects must be named by a command or class word, while HELP objects may also be named by
// a topic.
TEST(SupportSyntax, ObjectsAreNamedByCommandAndClassWords) {
    const std::set<std::string> words = CommandAndClassWords();
    const std::set<std::string> topics = HelpTopics();
    for (const syntax_object& object : Sources().syntax)
        EXPECT_TRUE(words.contains(object.name)) << object.name << " names no command or class";
    for (const help_object& object : Sources().help)
        EXPECT_TRUE(words.contains(object.name) || topics.contains(object.name))
            << object.name << " names no command or class, nor a topic that HELP lists";
    // Keeps the two sets of names apart. If a topic had the same name as a command or class, a
    // single HELP object would have to serve both.
    for (const std::string& topic : topics)
        EXPECT_FALSE(words.contains(topic)) << topic << " is a command or class, not a topic";
}

// The opposite check to the one on names: that one accepts any valid object but does not notice
// when one is absent. This fixed list names the words that must have both a SYNTAX and a HELP
// object, and a new command is covered only once it is added here.
TEST(SupportSyntax, CommandsAndClassesWithOptionsHaveSyntaxAndHelp) {
    const char* expected[] = {"EXEC",    "SET",       "QUERY",   "STOP",   "STORE",    "RESTORE",
                              "OBEY",    "PROCEDURE", "IF",      "WHILE",  "UNTIL",    "FOR",
                              "GOTO",    "TARGET",    "SUSPEND", "RESUME", "ASSIGN",   "UNASSIGN",
                              "TELL",    "HELP",      "LIST",    "PAUSE",  "SPECIFY",  "VIEW",
                              "DISPLAY", "SYSTEM",    "GLOBAL",  "FORMAT", "CALENDAR", "SYNTAX",
                              "REPORT",  "SAVEFILE",  "SCREEN",  "FILE",   "DATABANK", "CALCULATE",
                              "OPEN",    "CLOSE",     "CLEAR",   "COPY",   "DELETE",   "RENAME",
                              "SERIES"};
    // The names are collected first, so the loop below can ask for each word directly instead of
    // going through the help objects again.
    std::set<std::string> help;
    for (const help_object& object : Sources().help)
        help.insert(object.name);
    for (const char* name : expected) {
        EXPECT_NE(FindSyntax(name), nullptr) << "no SYNTAX object for " << name;
        EXPECT_TRUE(help.contains(name)) << "no HELP object for " << name;
    }
}

// Gives the number of leading characters two words share: 1 for MISSING and MOD, 0 when the first
// letters differ, and the whole length when the words are equal. Both bounds are tested before the
// characters, so a word that is the beginning of the other ends the count safely.
std::size_t CommonPrefix(const std::string& a, const std::string& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

// Works out from the words themselves how many letters an option needs and compares that with the
// number written in the source. Adding or renaming an option can therefore change the number
// required of its neighbours in the same object. Options of different objects do not affect each
// other.
TEST(SupportSyntax, MinimumLengthsAreTheShortestUnambiguousAbbreviations) {
    for (const syntax_object& object : Sources().syntax) {
        for (const syntax_option& option : object.options) {
            // A minimum of 0 marks an option that cannot be named by its word, so there is no
            // abbreviation to check. The inner loop leaves such options out as well, since what
            // cannot be typed cannot be confused with anything.
            if (option.minimum_length == 0) continue;
            // The option is told apart from every other option that can be named.
            std::size_t needed = 1;
            // Starting from 1, the loop keeps the largest demand any other option makes. An option
            // with no rival that shares its first letter stays at a single letter.
            for (const syntax_option& other : object.options) {
                // The option is recognised by its address and not by its key or word, so a
                // different option with the same word would still be compared.
                if (&other == &option || other.minimum_length == 0) continue;
                // One letter more than the shared beginning is enough to differ. With PRINT and
                // PRICE, for example, three letters are shared and both need four.
                needed = std::max(needed, CommonPrefix(option.word, other.word) + 1);
            }
            // When a word is the beginning of another, the count runs past its end: DATA against
            // DATABASE shares four letters and would ask for five. The limit brings it back to the
            // full word, while DATABASE keeps its five. The exceptions that follow come after this
            // limit so that they have the last word.
            needed = std::min(needed, option.word.size());
            // An option read before a positional name is typed whole, so that a short name
            // (LIST L = ...) is not taken for it.
            if (object.name == "LIST" && option.key == "LISTFILE") needed = option.word.size();
            // A dumped series writes a missing value as the one letter M, which SERIES reads
            // back as MISSING; MOD is typed with two letters. CHANGE reads its values alike.
            if ((object.name == "SERIES" || object.name == "CHANGE") && option.key == "MISSING")
                needed = 1;
            // Equality and not a lower bound: a number that is too small makes the abbreviation
            // ambiguous, and one that is too large refuses an abbreviation that would have been
            // clear. The failure names the file and line where the number is to be changed.
            EXPECT_EQ(static_cast<std::size_t>(option.minimum_length), needed)
                << option.place.file << ":" << option.place.line << ": " << option.key;
        }
    }
}

// The limit applies to one displayed line, not to the whole help text, so a longer text passes
// once it is broken up with backslashes.
TEST(SupportSyntax, HelpTextsFitTheQueryLabel) {
    constexpr std::size_t LabelWidth = 45;
    for (const syntax_object& object : Sources().syntax) {
        for (const syntax_option& option : object.options) {
            std::stringstream lines(option.help);
            std::string line;
            // The delimiter is a single backslash, escaped for C++, and is not part of the piece
            // that is measured. Two pieces of 45 characters with one between them, 91 characters
            // in all, therefore pass, while a single piece of 46 fails.
            while (std::getline(lines, line, '\\'))
                EXPECT_LE(line.size(), LabelWidth)
                    << option.place.file << ":" << option.place.line << ": " << option.key;
        }
    }
}

TEST(SupportSyntax, TheCommandReaderAndErrorRecoveryAlwaysReadTheNextLine) {
    // Reading a command word and asking what to do after an error both depend on the next
    // line being read at an end of line, whatever PROMPT is set to (0 at the lowest).
    const syntax_object* exec = FindSyntax("EXEC");
    // A fatal check, because the loop reads the options through this pointer.
    ASSERT_NE(exec, nullptr);
    for (const char* key : {"COMMAND", "ACTION"}) {
        // Looks the option up by its key, not by the word the user types. Comparing with == is
        // right although the loop variable is a plain character pointer, since the option's key is
        // a string and compares by content.
        auto it = std::find_if(exec->options.begin(), exec->options.end(),
                               [key](const syntax_option& o) { return o.key == key; });
        // Must stop the test before the iterator is used, because the end iterator refers to no
        // option.
        ASSERT_NE(it, exec->options.end()) << key;
        // As in the other tests, 0 means the option cannot be named. These two are filled by
        // position only, so no command word or answer can be mistaken for the name of the option
        // that reads it.
        EXPECT_EQ(it->minimum_length, 0) << key;
        // A level of 0 is reached even by the lowest setting of PROMPT. With a higher level, a low
        // setting would leave the next line unread at the end of a line.
        EXPECT_EQ(it->prompt_level, 0) << key;
    }
}

// Demands the opposite of the test on EXEC: there the two options must not be nameable, here the
// settings must be. An option with a minimum of 0 could be written out by STORE but not found
// again by its word.
TEST(SupportSyntax, SettingsCanBeNamedSoThatStoredOptionsReadBack) {
    // STORE writes "SET class option value;", which must read back through the option word.
    for (const char* name : {"GLOBAL", "FORMAT", "CALENDAR", "SYNTAX", "REPORT", "SAVEFILE",
                             "SCREEN", "FILE", "DATABANK", "CALCULATE"}) {
        const syntax_object* object = FindSyntax(name);
        // Ends the whole test at the first class without an object, since the loop below needs its
        // options. Classes later in the list are then not looked at in that run.
        ASSERT_NE(object, nullptr) << name;
        for (const syntax_option& option : object->options) {
            // These two are exempt because they are not settings with a name of their own, so a
            // minimum of 0 is accepted for them.
            if (option.key == "LASTDAY" || option.key == "DAYS") continue;  // parts of a day list
            // Any positive number will do here. Whether it is also the right one is settled by
            // MinimumLengthsAreTheShortestUnambiguousAbbreviations, which in turn skips options
            // with 0 and so would not notice a setting that lost its name.
            EXPECT_GT(option.minimum_length, 0) << name << " " << option.key;
        }
    }
}

// Here a null result is the success. The test keeps anyone from adding a file ENGLISH.txt to the
// syntax folder, since an object takes its name from its file.
TEST(SupportSyntax, NoObjectIsTakenForALanguageObject) {
    // A SYNTAX object named and versioned by the language would translate the command words.
    EXPECT_EQ(FindSyntax("ENGLISH"), nullptr);
}

}  // namespace
}  // namespace quorin::support
