/*
 * Drives the procedure and block code at three depths. The block tests feed a command to the
 * console or an OBEY file, let CaptureBlock copy it, and compare the copy in a readable form made
 * by Decode, so marks and landing places are checked as text. The argument tests run ACCEPT and
 * look at the variable it binds. The last groups check stored texts, first as bare bytes, then by
 * changing bytes in WORK.BNK between whole sessions. Kernel state is global, so the fixtures start
 * the units again before each test and pop the input sources left over after it.
 */
#include "kernel/procedures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/object_bodies_test_util.h"
#include "kernel/command_loop.h"
#include "kernel/console_test_util.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/scanner.h"
#include "kernel/syntax_objects_test_util.h"

namespace quorin {
namespace {

// The bytes of all chunks of a text.
std::string TextBytes(text_type text) {
    // Whole chunks are appended, including what follows the final 0 in the last one, because jump
    // targets are counted in chunks of TextChunkSize bytes. Decode finds the end by itself.
    std::string all;
    for (const string_chunk_type* c = text; c != nullptr; c = c->next)
        all.append(c->text, TextChunkSize);
    return all;
}

// A procedure text made readable: "\n" for a line end and its line mark, {n ...} for the
// n-th jump mark (f= the ELSE flag of an IF, s= the scope byte of a GOTO, U for 255) and
// ^n where reading goes on when that mark's jump is taken.
std::string Decode(const std::string& bytes) {
    // The cast matters where char is signed: a mark byte such as 252 would otherwise be negative
    // and match none of the comparisons below.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::map<std::size_t, std::string> landings;
    int marks = 0;
    // A target is three bytes: a chunk count, high byte first, then an index within that chunk.
    // With 80-byte chunks, base chunk 2 and the bytes 0, 1, 5 give (2 + 1) * 80 + 5 = 245.
    auto target = [&](std::size_t base_chunk, std::size_t at) {
        return (base_chunk + byte(at) * 256 + byte(at + 1)) * TextChunkSize + byte(at + 2);
    };
    std::string out;
    std::vector<std::pair<std::size_t, std::string>> emitted;  // raw offset, text
    // Each branch moves i past the whole element it read: 4 bytes for a line end or a skip mark, 2
    // + length for a jump mark, 1 for a plain character. A wrong step would read the bytes of a
    // mark as text.
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char b = byte(i);
        // A 0 byte is a line end only when 254 follows it; this test must come before the one for
        // the end of the text, which is a 0 without that follower.
        if (b == 0 && i + 3 < bytes.size() && byte(i + 1) == 254) {
            emitted.emplace_back(i, "\n");
            i += 4;
        } else if (b == 0) {
            break;  // the end of the text
        } else if (b == 252 && i + 1 < bytes.size()) {
            const int length = byte(i + 1);
            const std::string n = std::to_string(++marks);
            // The three target bytes are the last of the length bytes. With length 3 they start at
            // i + 2; with length 4 a flag or scope byte sits at i + 2 and they start at i + 3.
            const std::size_t jump = i + 2 + (length - 3);
            // The mark itself does not say which command it belongs to, so the four characters
            // before it decide. Line ends and skip marks are not added to out and so do not
            // disturb this look back.
            const bool is_goto = out.size() >= 4 && out.compare(out.size() - 4, 4, "GOTO") == 0;
            std::string text = "{" + n;
            if (length == 4) {
                const int flag = byte(i + 2);
                text += (is_goto ? " s=" : " f=") +
                        (flag == 255 ? std::string("U") : std::to_string(flag));
            }
            text += "}";
            // A scope byte of 255 means the GOTO is unresolved, so its target bytes are not
            // followed and no ^n appears for it.
            if (!(length == 4 && byte(i + 2) == 255)) {
                // A GOTO counts chunks from the start of the text, while the other marks count
                // from the chunk holding their own last byte, at jump + 2. The same three bytes
                // thus lead to different places once a mark lies beyond the first chunk. Appending
                // with += keeps several marks that land on one offset.
                landings[is_goto ? target(0, jump) : target((jump + 2) / TextChunkSize, jump)] +=
                    "^" + n;
            }
            emitted.emplace_back(i, text);
            out += text;
            i = jump + 3;
        } else if (b == 253) {
            const std::string n = std::to_string(++marks);
            // A skip mark is 4 bytes long, so its last byte is at i + 3, and the chunk of that
            // byte is the base of its jump.
            landings[target((i + 3) / TextChunkSize, i + 1)] += "^" + n;
            emitted.emplace_back(i, "{" + n + " skip}");
            i += 4;
        } else {
            emitted.emplace_back(i, std::string(1, bytes[i]));
            out += bytes[i];
            ++i;
        }
    }
    // The carets can be placed only now, since a forward jump is read before the place it lands
    // on. A landing inside an element, such as in the middle of a mark, matches no offset here and
    // leaves its caret out, which makes the comparison in the test fail.
    std::string result;
    for (const auto& [offset, text] : emitted) {
        auto it = landings.find(offset);
        if (it != landings.end()) result += it->second;
        result += text;
    }
    // A jump past the last END lands on the final 0, which was never emitted, so such carets are
    // added at the end.
    for (const auto& [offset, text] : landings) {
        if (emitted.empty() || offset > emitted.back().first) result += text;
    }
    return result;
}

// Each test reads a block from the console or an OBEY file the way the command reader
// meets it: the opening command word is read, then the block is captured and compiled.
class BlockCompilerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::StartScannerUnits();
        fixture::StartCommandTables();
        InitCommandSets();
        InitProcedures();
    }
    void TearDown() override {
        while (InputState.top != nullptr)
            PopInputSource();
        for (const std::string& path : files_)
            unlink(path.c_str());
    }

    // Reads the opening command word and captures the block it opens.
    void CaptureFromCurrentSource() {
        // Empty console lines before the command are passed over. The ASSERTs leave only this
        // helper, not the test that called it, so the tests check CommandStatus or BlockPushed
        // themselves.
        do {
            tokenBuffer.kind = TokNone;
            NextToken();
        } while (tokenBuffer.kind == TokEndLine && InputIsConsole());
        ASSERT_EQ(tokenBuffer.kind, TokWord);
        std::uint8_t code = CmdEXEC;
        bool found = false;
        FindCommandCode(code, found);
        ASSERT_TRUE(found);
        CommandLoop.current_code = code;
        ActivateCommandClass(code);
        tokenBuffer.kind = TokNone;
        // Remembered before the capture, so that BlockPushed can tell a new source from the one
        // the block was read from.
        below_ = InputState.top;
        // ERROR and REPEAT blocks get the WHILE key here as well. The key only goes into the
        // traceback's record; it is the code that tells the compiler which block it has to close.
        const char* key = code == CmdIF ? BlockKeyIf : BlockKeyWhile;
        CaptureBlock(key, code, nullptr);
    }

    void AtConsole(const std::string& lines) {
        console_.Feed(lines);
        CaptureFromCurrentSource();
    }

    // The source is pushed first and the file is then opened in it. The path is kept so that
    // TearDown can remove the file.
    void InObeyFile(const std::string& lines) {
        char path[] = "/tmp/quorin_block_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        close(fd);
        files_.push_back(path);
        ASSERT_TRUE(PushInputSource(SourceObey));
        ASSERT_TRUE(OpenObeyText(path));
        CaptureFromCurrentSource();
    }

    // True when the block was pushed as a procedure source of its own.
    bool BlockPushed() const {
        return InputState.kind == SourceProcedure && InputState.top != below_ &&
               InputState.top->call_scope == nullptr;
    }

    // Needs a pushed source: call it after BlockPushed or a CommandStatus of 1, since top may be
    // null when the block was refused.
    std::string Compiled() const { return Decode(TextBytes(InputState.top->text)); }

    fixture::ConsoleInput console_;
    std::vector<std::string> files_;
    const state_type* below_ = nullptr;
};

// The copy begins after the word IF, which the command reader had already consumed, so the text
// starts with the mark. Nested blocks keep their opening word in the copy.
TEST_F(BlockCompilerTest, IfWithoutElseClearsTheFlagAndJumpsPastEnd) {
    AtConsole("IF 1; SERIES Y = 1; END;\n");
    ASSERT_EQ(CommandStatus, 1);
    ASSERT_TRUE(BlockPushed());
    EXPECT_EQ(Compiled(), "{1 f=0} 1; SERIES Y = 1; END;^1");
    // The copy is read from its first byte: the IF's own mark.
    EXPECT_EQ(static_cast<unsigned char>(Scanner.current), 252);
}

// Mark 1 lands behind the mark of the ELSE, not on the word. A false condition therefore enters
// the second branch without meeting the jump of ELSE, while the first branch runs into that jump
// and leaves past END.
TEST_F(BlockCompilerTest, IfWithElseJumpsToTheElseBranchAndElseJumpsPastEnd) {
    AtConsole("IF 1; SERIES Y = 1; ELSE; SERIES Y = 2; END;\n");
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(Compiled(), "{1 f=1} 1; SERIES Y = 1; ELSE{2}^1; SERIES Y = 2; END;^2");
}

// Only WHILE and ERROR get a jump mark here, and theirs have no flag byte. FOR and REPEAT are
// copied as plain text, yet the compiler must still match their END and UNTIL, or marks 1 and 2
// would land behind the wrong END.
TEST_F(BlockCompilerTest, NestedBlocksCarryTheirOwnMarks) {
    AtConsole(
        "WHILE 1; FOR I = 1 TO 3; REPEAT; SERIES Y = 1; UNTIL 1; END; ERROR; SERIES Z = 1; "
        "END; END;\n");
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(Compiled(),
              "{1} 1; FOR I = 1 TO 3; REPEAT; SERIES Y = 1; UNTIL 1; END; ERROR{2}; SERIES Z = "
              "1; END;^2 END;^1");
}

// One block and its expected Decode form; console chooses between typed lines and an OBEY file.
struct line_rule_case {
    const char* name;
    bool console;
    const char* lines;
    const char* compiled;
};

class BlockLineRules : public BlockCompilerTest,
                       public ::testing::WithParamInterface<line_rule_case> {};

TEST_P(BlockLineRules, CommandsEndWhereTheSourceSays) {
    const line_rule_case& c = GetParam();
    if (c.console) {
        AtConsole(c.lines);
    } else {
        InObeyFile(c.lines);
    }
    ASSERT_EQ(CommandStatus, 1) << c.name;
    ASSERT_TRUE(BlockPushed());
    EXPECT_EQ(Compiled(), c.compiled) << c.name;
}

// Besides the added ";", a console line gets a blank before its line mark, so "2" becomes "2 ;"
// and "1 +" becomes "1 + ". The OBEY text is copied without either. In the comment case the skip
// mark lands on the line mark after the comment, so that line end is still read.
INSTANTIATE_TEST_SUITE_P(
    Sources, BlockLineRules,
    ::testing::Values(
        // At the console a line ending in "+" or "," goes on; one ending in a word ends the
        // command, which gets its ";".
        line_rule_case{"console", true, "IF 1;\nSERIES Y = 1 +\n2\nSERIES Z = 1,\n2\nEND;\n",
                       "{1 f=0} 1; \nSERIES Y = 1 + \n2 ;\nSERIES Z = 1, \n2 ;\nEND;^1"},
        // A comment is jumped over when the copy runs.
        line_rule_case{"comment", true, "IF 1; ! why\nSERIES Y = 1;\nEND;\n",
                       "{1 f=0} 1; {2 skip}! why ^2\nSERIES Y = 1; \nEND;^1"},
        // In an OBEY file only ";" ends a command.
        line_rule_case{"obey", false, "IF 1;\nSERIES Y = 1\n+ 2\n;END;\n",
                       "{1 f=0} 1;\nSERIES Y = 1\n+ 2\n;END;^1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit is checked from both sides: 20 open blocks pass and one more IF around the same text
// fails with MACEXNES.
TEST_F(BlockCompilerTest, TwentyNestedBlocksCompileAndATwentyFirstIsRefused) {
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "IF 1; ";
    for (int i = 0; i < 20; ++i)
        twenty += "END; ";
    AtConsole(twenty + "\n");
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_TRUE(BlockPushed());
    // Drops the first copy, so that the second block is read from the console and not from the
    // text just compiled.
    PopInputSource();

    InitProcedures();
    fixture::ReadyForCommand();
    AtConsole("IF 1; " + twenty + "END;\n");
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("MACEXNES"));
    EXPECT_FALSE(BlockPushed());
}

// The GOTO stands inside WHILE, IF and IF, and its label is directly in the WHILE, so it has two
// scopes to leave: s=2. Its jump was still open when the label was met, and it lands after the ";"
// of TARGET L.
TEST_F(BlockCompilerTest, GotoOutOfTwoBlocksLeavesTwoScopesAndLandsAfterTheTargetCommand) {
    AtConsole("WHILE 1; IF 1; IF 1; GOTO L; END; END; TARGET L; END;\n");
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(Compiled(),
              "{1} 1; IF{2 f=0} 1; IF{3 f=0} 1; GOTO{4 s=2} L; END;^3 END;^2 TARGET L;^4 END;^1");
}

// The label is already known when the GOTO is read. It is one block further out, hence s=1, and
// the landing place is the same as for a forward jump: after the TARGET command.
TEST_F(BlockCompilerTest, GotoBackToALabelOfAnEnclosingBlockIsResolvedAtOnce) {
    AtConsole("WHILE 1; TARGET L; IF 1; GOTO L; END; END;\n");
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(Compiled(), "{1} 1; TARGET L;^3 IF{2 f=0} 1; GOTO{3 s=1} L; END;^2 END;^1");
}

// Only the WHILE block is captured, so TARGET OUT on the next line is not part of the copy. The
// GOTO keeps the scope byte 255, shown as U, and the block is accepted all the same.
TEST_F(BlockCompilerTest, ObeyBlockKeepsAGotoToALabelOutsideItUnresolved) {
    InObeyFile("WHILE 1; GOTO OUT; END;\nTARGET OUT;\n");
    ASSERT_EQ(CommandStatus, 1);
    ASSERT_TRUE(BlockPushed());
    EXPECT_EQ(Compiled(), "{1} 1; GOTO{2 s=U} OUT; END;^1");
}

// The counterpart of the OBEY case above: the same open GOTO, typed at the console, is an error
// and nothing is pushed.
TEST_F(BlockCompilerTest, ConsoleBlockWithAGotoToALabelOutsideItIsRefused) {
    AtConsole("WHILE 1; GOTO OUT; END;\n");
    EXPECT_EQ(FirstErrorKey, MakeKey8("MACUNRGO"));
    EXPECT_FALSE(BlockPushed());
}

// lines is a std::string and not a const char*, because some cases are put together with Repeated.
struct refused_block_case {
    const char* name;
    std::string lines;
    const char* key;
};

// Every "@" becomes L and the number of the repetition: "TARGET @; " repeated 3 times names L0, L1
// and L2. A piece without "@" is repeated unchanged, which gives many GOTOs to one label.
std::string Repeated(const std::string& piece, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        std::string p = piece;
        for (std::size_t at = p.find('@'); at != std::string::npos; at = p.find('@'))
            p.replace(at, 1, "L" + std::to_string(i));
        s += p;
    }
    return s;
}

class RefusedBlocks : public BlockCompilerTest,
                      public ::testing::WithParamInterface<refused_block_case> {};

// A refusal must leave no trace in the input: besides the error key, the current source must not
// be a block copy.
TEST_P(RefusedBlocks, ReportTheirKeyAndPushNothing) {
    const refused_block_case& c = GetParam();
    AtConsole(c.lines + "\n");
    EXPECT_EQ(CommandStatus, 0) << c.name;
    EXPECT_EQ(FirstErrorKey, MakeKey8(c.key)) << c.name;
    EXPECT_FALSE(BlockPushed()) << c.name;
}

// Both GOTOs into a block fail, whether the label comes later or earlier, since a jump may leave
// blocks but not enter one. In an ERROR block GOTO is refused even with its label beside it. The
// 21 forward GOTOs all name one label, so that limit counts the waiting jumps and not the labels.
INSTANTIATE_TEST_SUITE_P(
    Keys, RefusedBlocks,
    ::testing::Values(
        refused_block_case{"GotoIntoSiblingBlock",
                           "WHILE 1; IF 1; GOTO L; END; IF 1; TARGET L; END; END;", "MACINVGO"},
        refused_block_case{"GotoBackIntoBlock", "WHILE 1; IF 1; TARGET L; END; GOTO L; END;",
                           "MACINVGO"},
        refused_block_case{"GotoWithoutLabel", "WHILE 1; GOTO; END;", "MACINVGO"},
        refused_block_case{"GotoInErrorBlock", "ERROR; GOTO L; TARGET L; END;", "MACINVGO"},
        refused_block_case{"TargetWithoutLabel", "WHILE 1; TARGET; END;", "MACINVLA"},
        refused_block_case{"TargetTwoWords", "WHILE 1; TARGET L M; END;", "MACINVLA"},
        refused_block_case{"LabelTwice", "WHILE 1; TARGET L; TARGET L; END;", "MACDUPLA"},
        refused_block_case{"ElseInWhile", "WHILE 1; ELSE; END;", "MACBADEL"},
        refused_block_case{"SecondElse", "IF 1; ELSE; ELSE; END;", "MACBADEL"},
        refused_block_case{"RepeatClosedByEnd", "REPEAT; END;", "MACBADRE"},
        refused_block_case{"UntilInWhile", "WHILE 1; UNTIL 1; END;", "MACBADUN"},
        refused_block_case{"ProcedureInBlock", "WHILE 1; PROCEDURE Q; END; END;", "MACNESTP"},
        refused_block_case{"EndWithoutSemicolon", "WHILE 1; END X;", "MACENDSY"},
        refused_block_case{"TwentyOneLabels", "WHILE 1; " + Repeated("TARGET @; ", 21) + "END;",
                           "MACEXLAB"},
        refused_block_case{"TwentyOneForwardGotos",
                           "WHILE 1; " + Repeated("GOTO L; ", 21) + "TARGET L; END;", "MACEXFOR"}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest accepted case for both limits at once: L0 to L19 are all waiting when the first
// TARGET is read, and all 20 labels are then defined in the same block.
TEST_F(BlockCompilerTest, TwentyForwardGotosAndTwentyLabelsFit) {
    AtConsole("WHILE 1; " + Repeated("GOTO @; ", 20) + Repeated("TARGET @; ", 20) + "END;\n");
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_TRUE(BlockPushed());
}

// PushScope stands in for the command that would run the block. The copy was pushed one scope
// level lower, so ending this scope returns to the level of the source, and the source is popped
// with it.
TEST_F(BlockCompilerTest, EndBlockScopePopsTheBlockSourceWithItsScope) {
    AtConsole("IF 1; SERIES Y = 1; END;\n");
    ASSERT_TRUE(BlockPushed());
    ASSERT_TRUE(PushScope(6, 0));
    EndBlockScope();
    EXPECT_EQ(InputState.top, below_);
    EXPECT_TRUE(InputIsConsole());
}

// The order of the pushes is the point: the source is pushed at level n, the call scope makes n +
// 1, the block scope n + 2. Ending the block returns to n + 1, which is not the level of the
// source, so the procedure goes on reading its text.
TEST_F(BlockCompilerTest, EndBlockScopeInsideAProcedureCallLeavesTheProcedureSource) {
    ASSERT_TRUE(PushInputSource(SourceProcedure));
    ASSERT_TRUE(PushScope(ScopeCall, 0));
    const state_type* procedure = InputState.top;
    ASSERT_TRUE(PushScope(6, 0));
    EndBlockScope();
    EXPECT_EQ(InputState.top, procedure);
    EXPECT_EQ(InputState.scope_top->kind, ScopeCall);
}

// The null next pointer shows that the second call replaced the text and did not link another X in
// front of the first.
TEST_F(BlockCompilerTest, AssignVariableLinksANewVariableOrReplacesTheText) {
    scope_type* global = InputState.scope_top;
    const Name16 name = MakeName16("X");
    AssignVariable(name, global, nullptr, StringToText("one"));
    ASSERT_NE(global->variables, nullptr);
    EXPECT_EQ(TextToString(global->variables->value), "one");
    AssignVariable(name, global, global->variables, StringToText("two"));
    EXPECT_EQ(global->variables->next, nullptr);
    // The text outlives the command's temporary texts.
    FreeAllStrings();
    EXPECT_EQ(TextToString(global->variables->value), "two");
}

// ---- argument values ------------------------------------------------------------------------

// ACCEPT at the console: the definitions on the command line, the values on the next line,
// which is asked for as the argument's prompt. The classes' options stand in for the SUPPORT
// bank's SYNTAX objects.
class ArgumentValueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::StartScannerUnits();
        fixture::StartCommandTables();
        InitCommandSets();
        InitProcedures();
        using fixture::SyntaxOption;
        // The words that the ACCEPT lines below use, such as TYPE, the kinds, LIST, NLIST, LEVEL
        // and DEFAULT, are given to the PROCEDURE class; ACCEPT gets no options of its own here.
        syntax_.Give(CmdPROCEDURE, {SyntaxOption("TYPE", "TYPE", 1),
                                    SyntaxOption("COUNTER", "COUNTER", 1),
                                    SyntaxOption("NUMBER", "NUMBER", 2),
                                    SyntaxOption("DATE", "DATE", 2),
                                    SyntaxOption("IDENT", "IDENT", 1),
                                    SyntaxOption("OBJECT", "OBJECT", 1),
                                    SyntaxOption("FILENAME", "FILENAME", 1),
                                    SyntaxOption("LABEL", "LABEL", 2),
                                    SyntaxOption("ANY", "ANY", 2),
                                    SyntaxOption("PHRASE", "PHRASE", 2),
                                    SyntaxOption("EXPRESS", "EXPRESSION", 1),
                                    SyntaxOption("LIST", "LIST", 2),
                                    SyntaxOption("NLIST", "NLIST", 2),
                                    SyntaxOption("INTERNAL", "INTERNAL", 0),
                                    SyntaxOption("USER", "USER", 1),
                                    SyntaxOption("LENGTH", "LENGTH", 3),
                                    SyntaxOption("PROMPT", "PROMPT", 2),
                                    SyntaxOption("LEVEL", "LEVEL", 3),
                                    SyntaxOption("DEFAULT", "DEFAULT", 2),
                                    SyntaxOption("ARGS", "ARGS", 0)});
        syntax_.Give(CmdEXEC, {SyntaxOption("COMMAND", "COMMAND", 0),
                               SyntaxOption("DUMMY", "ARGUMENT", 0, "Argument?", 5),
                               SyntaxOption("ITEMS", "ITEMS", 0)});
    }
    void TearDown() override {
        while (InputState.top != nullptr)
            PopInputSource();
    }

    // Runs ACCEPT on the lines; the value of the variable N, or "" when there is none.
    std::string Accept(const std::string& lines) {
        // The definitions and the answer are fed together before the command runs, because ACCEPT
        // reads its answer from the same console input.
        console_.Feed(lines);
        tokenBuffer.kind = TokNone;
        CommandLoop.current_code = CmdACCEPT;
        ActivateCommandClass(CmdACCEPT);
        AcceptCommand();
        scope_type* scope = nullptr;
        variable_type* variable = nullptr;
        FindVariable(MakeName16("N"), false, scope, variable);
        return variable == nullptr ? "<none>" : TextToString(variable->value);
    }

    fixture::SyntaxObjects syntax_;
    fixture::ConsoleInput console_;
};

struct argument_case {
    const char* name;
    const char* lines;  // the ACCEPT command's definitions, then the answer
    const char* value;  // the variable's text, "<none>" when it was not bound
    const char* key;    // the error, "" for none
};

class ArgumentValues : public ArgumentValueTest,
                       public ::testing::WithParamInterface<argument_case> {};

// Accept has to run first: FirstErrorKey and the input sources are checked for what it left
// behind.
TEST_P(ArgumentValues, AreReadByKind) {
    const argument_case& c = GetParam();
    const std::string value = Accept(c.lines);
    EXPECT_EQ(FirstErrorKey, MakeKey8(c.key)) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    // The console pushed for the answers is gone again.
    EXPECT_EQ(InputState.top, nullptr) << c.name;
}

// Values are kept as text: NUMBER keeps "3.0" as typed, while COUNTER refuses the point. IDENT
// turns to upper case and a list loses the blank after its comma, so "a, b" becomes "A,B". A
// refused answer binds nothing at all, not even the list items read before the error. The LEVEL 9
// case feeds no answer line, as its default is taken without asking.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ArgumentValues,
    ::testing::Values(
        argument_case{"NegativeCounter", "TYPE COUNTER N;\n-3\n", "-3", ""},
        argument_case{"CounterWithPoint", "TYPE COUNTER N;\n3.0\n", "<none>", "SURPRISE"},
        argument_case{"NumberWithPoint", "TYPE NUMBER N;\n3.0\n", "3.0", ""},
        argument_case{"MinusWithoutNumber", "TYPE NUMBER N;\n- X\n", "<none>", "SURPRISE"},
        argument_case{"DefaultWhenNoneGiven", "TYPE COUNTER N DEFAULT '7';\n\n", "7", ""},
        argument_case{"EmptyWithoutDefault", "TYPE COUNTER N;\n\n", "", ""},
        argument_case{"NotAskedAboveThePromptLevel", "TYPE LABEL N LEVEL 9 DEFAULT 'd';\n", "d",
                      ""},
        argument_case{"IdentInUpperCase", "TYPE IDENT N;\nabc\n", "ABC", ""},
        argument_case{"LabelAsTyped", "TYPE LABEL N;\nabc\n", "abc", ""},
        argument_case{"ListWithinItsLimit", "TYPE IDENT LIST NLIST 2 N;\na, b\n", "A,B", ""},
        argument_case{"ListBeyondItsLimit", "TYPE IDENT LIST NLIST 2 N;\na, b, c\n", "<none>",
                      "TOOMANY"},
        argument_case{"ListEndingOnAComma", "TYPE IDENT LIST NLIST 5 N;\na,;\n", "<none>",
                      "BADLIST"},
        argument_case{"PhraseToTheEnd", "TYPE PHRASE N;\nthe rest (of it)\n", "the rest (of it)",
                      ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The scope must still hold a single variable afterwards, so ACCEPT has to find the old N and not
// link a second one in front of it.
TEST_F(ArgumentValueTest, AnExistingLocalVariableGetsTheNewText) {
    AssignVariable(MakeName16("N"), InputState.scope_top, nullptr, StringToText("old"));
    EXPECT_EQ(Accept("TYPE LABEL N;\nnew\n"), "new");
    EXPECT_EQ(InputState.scope_top->variables->next, nullptr);
}

// ---- stored texts ---------------------------------------------------------------------------

// A valid stored text: the head jumps to the body, whose IF jumps past its END.
std::string SoundText() {
    // The head mark takes 4 bytes and "PROCEDURE P;" 12, so its jump goes to offset 16 (0x10),
    // where the body starts. In the body the IF mark is at 19, its length at 20, its flag at 21
    // and its target at 22 to 24. The target 33 (0x21) is the first byte after the inner "END;".
    // All of it fits in one chunk, so the chunk counts are 0. DamagedProcedureText relies on these
    // offsets.
    std::string head = std::string("\xFD") + '\0' + '\0' + '\x10' + "PROCEDURE P;";
    std::string body = std::string(" IF\xFC\x04") + '\0' + '\0' + '\0' + '\x21' + " 1; END; END;";
    return head + body + '\0';
}

TEST(ProcedureTextCheck, AcceptsACompiledText) {
    EXPECT_TRUE(ProcedureTextIsSound(SoundText()));
}

struct damaged_text_case {
    const char* name;
    int at;  // byte to change, -1: cut the final 0
    int value;
};

class DamagedProcedureText : public ::testing::TestWithParam<damaged_text_case> {};

// Each case changes one byte of a text that the test above has shown to be accepted, so a refusal
// can only come from that byte.
TEST_P(DamagedProcedureText, IsRefused) {
    std::string text = SoundText();
    const damaged_text_case& c = GetParam();
    if (c.at < 0) {
        text.pop_back();
    } else {
        text[static_cast<std::size_t>(c.at)] = static_cast<char>(c.value);
    }
    EXPECT_FALSE(ProcedureTextIsSound(text)) << c.name;
}

// Offsets 1 and 3 are the high chunk byte and the index of the head's jump; 22 and 24 are the same
// bytes of the IF mark. A 1 at offset 1 makes the jump 256 chunks long, which is 20480 bytes in a
// text of 39. A 2 at offset 3 leads back into the head mark itself, and a 3 at offset 24 leads
// from the IF back to the head.
INSTANTIATE_TEST_SUITE_P(Bytes, DamagedProcedureText,
                         ::testing::Values(damaged_text_case{"NoFinalZero", -1, 0},
                                           damaged_text_case{"NoHeadMark", 0, 'P'},
                                           damaged_text_case{"HeadJumpsPastTheEnd", 1, 1},
                                           damaged_text_case{"HeadIndexAbove80", 3, 81},
                                           damaged_text_case{"HeadJumpsBack", 3, 2},
                                           damaged_text_case{"BlockMarkLength", 20, 7},
                                           damaged_text_case{"IfJumpsBack", 24, 3},
                                           damaged_text_case{"IfJumpsPastTheEnd", 22, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- whole sessions -------------------------------------------------------------------------

class ProcedureSessions : public fixture::SessionFolderTest {
  protected:
    // Each call is a complete session with its own start and STOP, so only what was written to
    // WORK.BNK reaches the next one.
    static std::string Run(std::string input) { return fixture::RunSession(std::move(input)); }
    static bool Stored(const std::string& name) {
        // The bank is loaded from disk on every call, so the answer shows what the last session
        // left there.
        fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
        return fixture::FindObject(bank, name, 2, "A") != 0;
    }
    // Offset of the bytes in WORK.BNK; npos when they are not there.
    static std::size_t Find(const fixture::Bank& bank, const std::string& bytes) {
        // A std::string search goes by length, so zero bytes in the bank or in the pattern do not
        // end it. Only the first match is returned.
        const std::string all(bank.bytes.begin(), bank.bytes.end());
        return all.find(bytes);
    }
    // Defining MAKEY must not run its body. The check matters to the later tests, which take a
    // stored Y as proof that the procedure ran.
    static void Define() {
        Run("PROCEDURE MAKEY;\nSERIES Y = 5;\nEND;\nSTOP;\n");
        ASSERT_FALSE(Stored("Y"));
    }
};

TEST_F(ProcedureSessions, StoredProcedureRunsInALaterSession) {
    Define();
    Run("MAKEY;\nSTOP;\n");
    EXPECT_TRUE(Stored("Y"));
}

// from_head may be negative: -1 is the byte just before the head mark, the last of the text's four
// length bytes.
struct damage_case {
    const char* name;
    int from_head;  // offset from the head mark of the byte changed
    int value;
    const char* shown;
};

class DamagedStoredProcedure : public ProcedureSessions,
                               public ::testing::WithParamInterface<damage_case> {};

TEST_P(DamagedStoredProcedure, IsReportedAndRunsNothing) {
    const damage_case& c = GetParam();
    Define();
    fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
    // The head mark is the 4 bytes in front of the word PROCEDURE. The check for 253 makes sure
    // that the offset is right before a byte is overwritten.
    const std::size_t head = Find(bank, "PROCEDURE MAKEY") - 4;
    ASSERT_EQ(bank.bytes[head], 253);
    // A from_head of -1 turns into the largest std::size_t, and the unsigned sum wraps round to
    // head - 1 as intended.
    const std::size_t at = head + static_cast<std::size_t>(c.from_head);
    bank.bytes[at] = static_cast<std::uint8_t>(c.value);
    bank.Save("WORK.BNK");
    const std::string out = Run("MAKEY;\nSTOP;\n");
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_FALSE(Stored("Y"));
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedStoredProcedure,
                         ::testing::Values(
                             // The head's jump leads past the end of the text.
                             damage_case{"JumpBytes", 1, 0x7F, "BACKUP damaged data bank"},
                             // The text's length runs past the record.
                             damage_case{"TruncatedRecord", -1, 0x7F, "BACKUP damaged data bank"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcedureSessions, OlderFormatHoldsTheSourceWhichIsCompiledWhenItRuns) {
    Define();
    fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
    // The pattern starts with the format byte 4, so the offset found is the very byte to change.
    const std::string head = std::string("\x04\xFF") + "MAKEY" + std::string(10, ' ') + '\x0E';
    const std::size_t record = Find(bank, head);
    ASSERT_NE(record, std::string::npos);
    bank.bytes[record] = 3;
    // The body's source in place of the compiled text (shorter, so it fits where it was).
    const std::size_t text = Find(bank, "PROCEDURE MAKEY") - 4;
    const std::string source = "SERIES Z = 6;\nEND;";
    // The length stands in the 4 bytes before the text and must be set to the 18 bytes of the new
    // source; otherwise the rest of the old compiled text would be read as part of it.
    fixture::Put32(&bank.bytes[text - 4], static_cast<std::int64_t>(source.size()));
    std::copy(source.begin(), source.end(), bank.bytes.begin() + static_cast<std::ptrdiff_t>(text));
    bank.Save("WORK.BNK");
    const std::string out = Run("MAKEY;\nMAKEY;\nSTOP;\n");
    // Z comes from the new source and Y from the old compiled text, so together the two checks
    // show which of them ran.
    EXPECT_TRUE(Stored("Z")) << out;
    EXPECT_FALSE(Stored("Y"));
}

TEST_F(ProcedureSessions, NewerFormatIsRefusedByName) {
    Define();
    fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
    std::string head = std::string("\x04\xFF") + "MAKEY" + std::string(10, ' ') + '\x0E';
    const std::size_t at = Find(bank, head);
    ASSERT_NE(at, std::string::npos);
    // 5 is one above the current format 4. The procedure must be refused with NEWOBJCT before its
    // text is run, although that text itself is undamaged.
    bank.bytes[at] = 5;
    bank.Save("WORK.BNK");
    const std::string out = Run("MAKEY;\nSTOP;\n");
    EXPECT_NE(out.find("NEWOBJCT"), std::string::npos) << out;
    EXPECT_FALSE(Stored("Y"));
}

// Procedures P1 to P<count>, each calling the next; the last tells that it was reached.
std::string CallChain(int count) {
    // CallChain(3) defines P1 calling P2, P2 calling P3, and P3 telling "deepest". That word in
    // the output thus proves that every call of the chain was made.
    std::string defs;
    for (int i = 1; i < count; ++i)
        defs += "PROCEDURE P" + std::to_string(i) + ";\nP" + std::to_string(i + 1) + ";\nEND;\n";
    defs += "PROCEDURE P" + std::to_string(count) + ";\nTELL \"deepest\";\nEND;\n";
    return defs;
}

// One session input, and whether it should reach the last procedure and whether it should report
// MACEXCAL.
struct nesting_case {
    const char* name;
    std::string input;
    bool reaches_deepest;
    bool refused;
};

class CallNesting : public ProcedureSessions, public ::testing::WithParamInterface<nesting_case> {};

TEST_P(CallNesting, StopsAtOneHundredCallsAndTheSessionGoesOn) {
    const nesting_case& c = GetParam();
    // Recovery after a command that failed at the console may pass over the line after it.
    const std::string out = Run(c.input + "TELL \"next\";\nTELL \"after\";\nSTOP;\n");
    EXPECT_EQ(out.find("deepest") != std::string::npos, c.reaches_deepest) << out;
    EXPECT_EQ(out.find("MACEXCAL") != std::string::npos, c.refused) << out;
    EXPECT_NE(out.find("after"), std::string::npos) << out;
    // The traceback names each running call once, so it is bounded by the limit.
    std::size_t lines = 0;
    // The chain's procedures start with P and the recursive one is RECUR, so two searches cover
    // all the cases. Moving on by at + 1 finds the next match without meeting the same one again.
    for (std::size_t at = out.find(" ** P"); at != std::string::npos;
         at = out.find(" ** P", at + 1))
        ++lines;
    for (std::size_t at = out.find(" ** RECUR"); at != std::string::npos;
         at = out.find(" ** RECUR", at + 1))
        ++lines;
    EXPECT_LE(lines, 101u) << out;
}

// The chain has 101 procedures. Starting at P2 makes 100 nested calls, P2 to P101, and succeeds;
// starting at P1 makes 101, so the call of P101 is refused and "deepest" is not told. RECUR has no
// end of its own and is stopped by the same limit.
INSTANTIATE_TEST_SUITE_P(
    Depths, CallNesting,
    ::testing::Values(nesting_case{"HundredCallsRun", CallChain(101) + "P2;\n", true, false},
                      nesting_case{"HundredAndFirstIsRefused", CallChain(101) + "P1;\n", false,
                                   true},
                      nesting_case{"EndlessRecursionIsRefused",
                                   "PROCEDURE RECUR;\nRECUR;\nEND;\nRECUR;\n", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorin
