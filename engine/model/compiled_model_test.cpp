// The compiled model file written by COMPILE, read back record by record: into chunks of
// another size, the same records come out; a model that no longer matches its MODEL object
// is refused; damage inside the records gives its key.
#include "model/compiled_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kernel/command_state.h"
#include "kernel/console_test_util.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/function_table.h"
#include "kernel/memory_pools.h"
#include "kernel/startup.h"
#include "model/model_build.h"
#include "model/model_code_test_util.h"
#include "model/model_compile.h"
#include "model/model_objects.h"

namespace quorin {
namespace {

// Six annual values per series, matching the period 1920 to 1925. The tests below count on this
// shape: the members are numbered 1 to 3 in the order CONS, PID, XID; the item (WP + WG) becomes a
// generated equation, number 4; XID's IF puts jump nodes into the code; and the model's name gives
// the file KLEIN.MDL.
const std::string Klein =
    "SET DATE 2020:6:1;\n"
    "SET FREQUENCY ANNUAL;\n"
    "SET PERIOD 1920 1925;\n"
    "SERIES C = 39.8, 41.9, 45.0, 49.2, 50.6, 52.6;\n"
    "SERIES P = 12.7, 12.4, 16.9, 18.4, 19.4, 20.1;\n"
    "SERIES WP = 28.8, 25.5, 29.3, 34.1, 33.9, 35.4;\n"
    "SERIES WG = 2.2, 2.7, 2.9, 2.9, 3.1, 3.2;\n"
    "SERIES X = 44.9, 45.6, 50.1, 57.2, 57.1, 61.0;\n"
    "SERIES T = 3.4, 7.7, 3.9, 4.7, 3.8, 5.5;\n"
    "SET EQUATION AUTOFIT NO;\n"
    "EQUATION CONS C = P FROM 0 TO 1, (WP + WG);\n"
    "IMPOSE 0.1, 0.2, 0.8, 16.0;\n"
    "EQUATION <CONSTANT NO> PID P = (X - T - WP);\n"
    "EQUATION <CONSTANT NO> XID X = (IF T > 4 THEN C ELSE C + 1);\n"
    "MODEL KLEIN = CONS, PID, XID;\n";

// A key's characters are read by length, not up to a terminator. The padding blanks stay in the
// text, so expected strings in the tests must carry them too.
std::string Name(const model_symbol_type* s) {
    return s == nullptr ? "-" : std::string(reinterpret_cast<const char*>(s->key.data()), 15);
}

// What a compiled model holds, as text: equal texts are equal models.
std::string Describe(const compiled_model_type& m) {
    // Numbers go through std::to_string, which writes a double with six decimals; a coefficient of
    // 0.5 reads 0.500000 in the expected texts.
    std::string out = "mode " + std::to_string(m.mode) + " n " + std::to_string(m.members) + " " +
                      std::string(m.solution.data(), 16) + "\n";
    // The list is sorted by key, so two decodes of the same model give the symbols in the same
    // order, whatever their addresses.
    for (const model_symbol_type* s = m.symbols; s != nullptr; s = s->next)
        out += "symbol " + Name(s) + " " + std::to_string(s->kind) + " " +
               std::to_string(s->lag_low) + ".." + std::to_string(s->lag_high) + " @" +
               std::to_string(s->current_index) + "\n";
    for (const model_equation_type& e : m.equations) {
        out += "equation " + std::to_string(e.number) + " " + std::string(e.name.data(), 15) +
               (e.linear ? " linear" : " code") + (e.generated ? " generated" : "") + " explains " +
               Name(e.explained) + "\n";
        for (const linear_term_type& t : e.terms)
            out += "  term " + std::to_string(t.lag) + " " + Name(t.variable) + " " +
                   std::to_string(t.coefficient) + "\n";
        for (const double c : e.extra)
            out += "  extra " + std::to_string(c) + "\n";
        // Both lists get a line even when null, so a bare "code" line stands for a missing list
        // and the second line is the normalizing code.
        for (const expr_node_type* code : {e.code, e.normalizing}) {
            out += "  code";
            // The nodes are gathered before any is printed because a jump may point forward. It is
            // written as a position in this list, since node addresses differ from one decode to
            // the next.
            std::vector<const expr_node_type*> nodes;
            for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node))
                nodes.push_back(node);
            for (const expr_node_type* node : nodes) {
                // Kinds are printed as plain numbers, and the tests search for them, so
                // renumbering a node kind changes the expected texts below.
                out += " " + std::to_string(node->kind);
                if (node->kind == ExprSymbol || node->kind == ExprSymbolLag)
                    out += ":" + Name(NodeAs<expr_symbol_node>(node).symbol) + "/" +
                           std::to_string(NodeAs<expr_symbol_node>(node).lag);
                if (node->kind == ExprThen || node->kind == ExprElse) {
                    const expr_node_type* target = NodeAs<expr_jump_node>(node).target;
                    // A target that is not a node of this list prints as the list's length, one
                    // past the last position, so a stray jump shows up as a difference.
                    out += ">" + std::to_string(std::find(nodes.begin(), nodes.end(), target) -
                                                nodes.begin());
                }
                if (node->kind == ExprLoop && NodeAs<expr_loop_node>(node).year_to_date != 0)
                    out += ":ytd";
                if (node->kind == ExprInteger || node->kind == ExprReal)
                    out += "=" + std::to_string(NodeAs<expr_constant_node>(node).value);
            }
            out += "\n";
        }
    }
    // Inputs are positions from 0 in this same table, while the equation numbers count from 1.
    for (const model_entry_type& e : m.entries) {
        out += "entry " + Name(e.variable) + " eq " + std::to_string(e.equation) + " inputs";
        for (const std::int32_t i : e.inputs)
            out += " " + std::to_string(i);
        out += " eqs";
        for (const std::int32_t k : e.equations)
            out += " " + std::to_string(k);
        out += "\n";
    }
    // The first line printed here is entry 0, which only starts the table and is no block of the
    // model.
    for (const model_block_type& b : m.blocks)
        out += "block " + std::to_string(b.count) + (b.simultaneous ? " s" : " r") + "\n";
    return out;
}

class CompiledModelRecords : public fixture::SupportSessionTest {
  protected:
    // Each equation's code and normalizing code run at a period, as SOLVE runs them.
    static void EvaluateEveryEquation(const compiled_model_type& m) {
        // The evaluator reads model variables through ModelValues, so the arrays are handed over
        // with their lengths, 64 and 256. The period 5 given here is the one EvaluateAtPeriod is
        // called with.
        std::vector<double> current(64, 2.0);
        std::vector<double> past(256, 1.0);
        ModelValues = model_values_type{current.data(), 64, past.data(), 256, 5};
        for (const model_equation_type& e : m.equations) {
            // Neither pointer is tested first: an equation in linear form has no code and many
            // have no normalizing code, so EvaluateAtPeriod is handed null lists as well.
            for (expr_node_type* code : {e.code, e.normalizing}) {
                double value = 1.0;
                std::int32_t missing = 0;
                // Reset for each list, so that a status left by one equation does not carry over
                // to the next.
                CommandStatus = 1;
                EvaluateAtPeriod(code, value, 5, missing);
            }
        }
        // ModelValues is global and points into the two local vectors, so it must be cleared
        // before they are destroyed on return.
        ModelValues = model_values_type{};
        CommandStatus = 1;
    }

    // The image of the file a session wrote, decoded again into a fresh code memory.
    model_image_type ReadImage() {
        // Symbols and expression code are made in this memory, so the reset has to come before the
        // decode. Models decoded earlier point into the memory given up here and must not be
        // walked afterwards.
        InitMemoryPools();
        InitExpressions();
        std::vector<std::uint8_t> bytes;
        // EXPECT and not ASSERT, here and below, because a fatal assertion can only be used in a
        // function returning void.
        EXPECT_TRUE(ReadModelImageFile("KLEIN.MDL", 1u << 24, bytes));
        model_image_type image;
        // Compared as text, eight blanks meaning success, so that a failure prints the key itself.
        EXPECT_EQ(std::string(DecodeModelImage(bytes, 65024, image).data(), 8),
                  std::string(8, ' '));
        return image;
    }
};

TEST_F(CompiledModelRecords, ReadIntoChunksOfAnotherSizeGivesTheSameRecords) {
    const std::string out = Run(Klein);
    // If the session failed to compile, its own output is the useful message, so it is checked
    // before the file is read.
    ASSERT_NE(out.find("In the model"), std::string::npos) << out;
    model_image_type image = ReadImage();
    compiled_model_type first;
    ASSERT_EQ(DecodeCompiledModel(image, first), BlankKey8);
    const std::string described = Describe(first);
    // The generated variable of (WP + WG), its equation after the three of the model, and
    // the jump of the identity with IF.
    EXPECT_NE(described.find("equation 4 "), std::string::npos) << described;
    EXPECT_NE(described.find(" generated"), std::string::npos) << described;
    // Only THEN and ELSE nodes print a ">", so this text proves that a jump came through the file
    // with a target.
    EXPECT_NE(described.find(" 57>"), std::string::npos) << described;
    // Three equations of the MODEL object and the generated one give four entries.
    EXPECT_EQ(first.entries.size(), 4u) << described;
    // Small chunks spread the records over many chunks with other bases.
    for (const std::uint32_t usable : {200u, 333u, 4096u}) {
        // The pools are not reset in this loop, because first still points into them and is
        // encoded again on every pass.
        model_image_type moved;
        Key8 failure = BlankKey8;
        ASSERT_TRUE(EncodeCompiledModel(first, 1, usable, moved, failure));
        // At 200 and 333 bytes a chunk the records must take at least three chunks, or the test
        // would not cross chunk borders; at 4096 one chunk is enough.
        EXPECT_GT(moved.chunk_bases.size(), usable < 1000 ? 2u : 0u);
        const std::vector<std::uint8_t> bytes = EncodeModelImage(moved);
        model_image_type decoded;
        ASSERT_EQ(DecodeModelImage(bytes, 65024, decoded), BlankKey8);
        compiled_model_type again;
        ASSERT_EQ(DecodeCompiledModel(decoded, again), BlankKey8) << usable;
        // Comparing with the text of the first decode, and not of the previous pass, keeps a small
        // loss from being accepted step by step.
        EXPECT_EQ(Describe(again), described) << usable;
    }
}

TEST_F(CompiledModelRecords, DamageInsideTheRecordsGivesItsKey) {
    Run(Klein);
    const model_image_type good = ReadImage();
    compiled_model_type model;
    // The undamaged image has to decode first, so that the refusals below can only come from the
    // damage.
    ASSERT_EQ(DecodeCompiledModel(good, model), BlankKey8);
    struct damage_case {
        const char* what;
        void (*damage)(model_image_type&);
        const char* key;
    };
    // The cases split by key. A reference of 4 lies in no chunk, and one at usable - 2 is found in
    // its chunk but leaves two bytes for a whole record: both give CODERELO. The looping list and
    // the swapped equations have references that resolve, but the records contradict the tables,
    // since equation 2 then stands in the place of number 1: BADMODEL.
    const damage_case cases[] = {
        {"an entry reference in no chunk", [](model_image_type& i) { i.entry_refs[0] = 4; },
         "CODERELO"},
        {"an entry record running past its chunk's end",
         [](model_image_type& i) { i.entry_refs[0] = i.chunk_bases[0] + i.usable - 2; },
         "CODERELO"},
        {"a symbol list that loops",
         [](model_image_type& i) {
             // The first symbol's next link points back at itself.
             std::size_t chunk = 0;
             std::uint32_t offset = 0;
             ASSERT_TRUE(LocateModelReference(i, i.first_symbol, chunk, offset));
             // The chunks lie end to end in code, usable bytes each, whatever their bases are.
             // With usable 200, a record in chunk 1 at offset 10 starts at byte 210, and its next
             // link is at 238.
             const std::size_t at = chunk * i.usable + offset + 28;
             // Copied bytewise because the link may lie at an address not aligned for a 32-bit
             // store.
             std::memcpy(i.code.data() + at, &i.first_symbol, 4);
         },
         "BADMODEL"},
        {"an equation numbered out of place",
         [](model_image_type& i) { std::swap(i.equation_refs[0], i.equation_refs[1]); },
         "BADMODEL"},
    };
    // Each case damages its own copy of the good image, so one case's damage does not reach the
    // next.
    for (const damage_case& c : cases) {
        model_image_type image = good;
        c.damage(image);
        compiled_model_type out;
        EXPECT_EQ(DecodeCompiledModel(image, out), MakeKey8(c.key)) << c.what;
        EXPECT_TRUE(out.entries.empty() && out.equations.empty()) << c.what;
    }
}

// Random damage to the records: each read ends in a key with nothing kept, or in a model
// whose references all lie in the image; never a crash, an overrun or an endless walk.
TEST_F(CompiledModelRecords, RandomDamageInsideTheRecordsEndsInAKeyOrASoundModel) {
    Run(Klein);
    const model_image_type good = ReadImage();
    compiled_model_type sound;
    ASSERT_EQ(DecodeCompiledModel(good, sound), BlankKey8);
    // Small chunks keep the records close, so that most damage lands on them.
    model_image_type dense;
    Key8 failure = BlankKey8;
    // With chunks of 200 bytes there are also many bases to aim a false reference at.
    ASSERT_TRUE(EncodeCompiledModel(sound, 1, 200, dense, failure));
    // The seed is fixed, so a failing round comes back on every run with the same standard
    // library; the round number in the messages identifies it.
    std::mt19937 random(43);
    // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap round to the largest value.
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const Key8 codes[] = {MakeKey8("CODERELO"), MakeKey8("BADMODEL")};
    int refused = 0;
    for (int round = 0; round < 1500; ++round) {
        model_image_type image = dense;
        // One to three hits fall on the same copy, so that damage in one record can meet damage in
        // another.
        for (int hits = 1 + static_cast<int>(pick(3)); hits > 0; --hits) {
            // The largest place is size - 5, so the four bytes written at the end of the loop stay
            // inside code.
            const std::size_t at = pick(image.code.size() - 4);
            std::uint32_t value = 0;
            const std::uint32_t elsewhere = image.chunk_bases[pick(image.chunk_bases.size())] +
                                            static_cast<std::uint32_t>(pick(image.usable + 1));
            switch (pick(4)) {
                case 0:  // any byte
                    image.code[at] = static_cast<std::uint8_t>(pick(256));
                    // Goes on to the next hit, past the switch and the four-byte write below; only
                    // the cases that break out reach that write.
                    continue;
                case 1:  // a reference to somewhere else in the image, ends included
                    value = elsewhere;
                    break;
                case 2:  // a table reference to another record
                    // These references are in the image's tables and not in code, so they are
                    // replaced directly.
                    if (pick(2) == 0) {
                        image.entry_refs[pick(image.entry_refs.size())] = elsewhere;
                    } else {
                        image.equation_refs[pick(image.equation_refs.size())] = elsewhere;
                    }
                    continue;
                default:  // counts and lags at their limits
                    // The value is written over four bytes whatever field lies there, so narrower
                    // fields side by side are overwritten together: on a little-endian machine
                    // 0x7FFF leaves FF 7F 00 00.
                    value = std::vector<std::uint32_t>{
                        0, 1, 0xFFFF, 0x7FFF, 0xFFFFFFFF, 25001}[pick(6)];
                    break;
            }
            std::memcpy(image.code.data() + at, &value, 4);
        }
        // Every round starts with empty pools, so 1500 decodes do not pile up. From the first
        // round on, the symbols and code of sound are gone, and only the sizes of its tables are
        // used below.
        InitMemoryPools();
        InitExpressions();
        compiled_model_type out;
        const Key8 key = DecodeCompiledModel(image, out);
        if (key == BlankKey8) {
            // The damage changes references and record bytes but never the length of a table, so
            // an accepted model must have as many equations and entries as the sound one.
            ASSERT_EQ(out.equations.size(), sound.equations.size()) << round;
            ASSERT_EQ(out.entries.size(), sound.entries.size()) << round;
            // What was accepted runs: its code evaluates to a value or to missing.
            EvaluateEveryEquation(out);
            // What was accepted can be walked whole again.
            model_image_type again;
            Key8 refusal = BlankKey8;
            // The result is not checked: the call is there to follow every reference of the
            // accepted model once more.
            EncodeCompiledModel(out, 1, 4096, again, refusal);
            continue;
        }
        ++refused;
        // Any other key would mean that a damaged record reached code that reports a different
        // kind of failure.
        ASSERT_TRUE(key == codes[0] || key == codes[1])
            << round << ": " << std::string(key.data(), 8);
        ASSERT_TRUE(out.entries.empty() && out.equations.empty()) << round;
    }
    // Without a single refusal the damage would have missed the records, and the rounds would have
    // proved little.
    EXPECT_GT(refused, 0);
}

// Lists of nodes made by hand, as a damaged file could give them: the ones the evaluator can
// run are taken, the others refused, whatever their links say.
class ModelCodeShapes : public ::testing::Test {
  protected:
    // BuildModelCode makes its nodes in the code memory, which must be set up first.
    void SetUp() override {
        InitMemoryPools();
        InitExpressions();
    }

    using node_spec = model_code_node_spec;

    static expr_node_type* Build(const std::vector<node_spec>& specs) {
        return BuildModelCode(specs);
    }
};

TEST_F(ModelCodeShapes, OnlyListsTheEvaluatorCanRunAreTaken) {
    const node_spec value{ExprReal};
    const node_spec add{ExprAdd};
    const node_spec end{ExprEnd};
    const node_spec loop_end{ExprLoopEnd};
    // A target is the position of a node in the list, from 0, and -1 stands for none. In the IF
    // THEN ELSE case THEN at position 1 jumps to 4, the value after ELSE, and ELSE at 3 jumps to
    // 5, the end node, so either branch leaves one value.
    const auto then_to = [](int target) { return node_spec{ExprThen, 0, 0, target}; };
    const auto else_to = [](int target) { return node_spec{ExprElse, 0, 0, target}; };
    const auto loop = [](std::int16_t runs) { return node_spec{ExprLoop, 0, runs}; };
    struct shape_case {
        const char* what;
        std::vector<node_spec> nodes;
        bool runs;
    };
    // One value more than the stack holds, then just enough sums to bring them down to one. The
    // list balances at its end, so only the depth on the way can refuse it.
    std::vector<node_spec> deep(ValueStackSize + 1, value);
    for (int i = 0; i < ValueStackSize; ++i)
        deep.push_back(add);
    deep.push_back(end);
    // The depths decide most cases. The operand taken back runs 1, 2, 1 after the comparison, 2
    // with the operand back, 3, 2 and 1 after AND, so it is taken. A loop of two runs pushes two
    // values for DIFF, whose last number is the position of its loop head; a head that comes later
    // in the list is refused. A loop of 1000 runs has a short body but still counts as 1000
    // values.
    const shape_case cases[] = {
        {"a sum", {value, value, add, end}, true},
        {"IF THEN ELSE", {value, then_to(4), value, else_to(5), value, end}, true},
        {"a rate over a loop of two runs",
         {loop(2), value, loop_end, {ExprFunction, FnDIFF, 2, 0}, end},
         true},
        {"a mean of three values", {value, value, value, {ExprFunction, FnMEAN, 3}, end}, true},
        {"a comparison's right operand taken back",
         {value, value, {ExprLess}, {ExprRepush}, value, {ExprLess}, {ExprAnd}, end},
         true},
        {"an operator short of an operand", {value, add, end}, false},
        {"two values left", {value, value, end}, false},
        {"no end node", {value, value, add}, false},
        {"nodes after the end", {value, end, value, end}, false},
        {"a jump that lands nowhere", {value, then_to(-1), value, else_to(5), value, end}, false},
        {"a jump backwards", {value, then_to(0), value, else_to(5), value, end}, false},
        {"branches that leave different depths",
         {value, then_to(5), value, value, else_to(6), value, end},
         false},
        {"a node after ELSE that nothing lands on",
         {value, then_to(5), value, else_to(6), value, value, end},
         false},
        {"a jump into a loop body",
         {value, then_to(4), loop(2), value, loop_end, {ExprFunction, FnDIFF, 2, 2}, end},
         false},
        {"a loop never closed", {loop(2), value, value, add, end}, false},
        {"a loop end outside a loop", {value, loop_end, end}, false},
        {"a function whose loop head comes after it",
         {value, value, {ExprFunction, FnDIFF, 2, 3}, loop(1), value, loop_end, add, end},
         false},
        {"a mean of more values than there are",
         {value, value, {ExprFunction, FnMEAN, 3}, end},
         false},
        {"an unknown function", {value, {ExprFunction, FunctionCount}, end}, false},
        {"a comparison's operand taken back after no comparison",
         {value, {ExprRepush}, add, end},
         false},
        {"a series node, which no model holds", {value, {ExprSeries}, add, end}, false},
        {"more values than the stack holds", deep, false},
        {"a loop that pushes past the stack",
         {loop(1000), value, loop_end, {ExprFunction, FnMEAN, 1000}, end},
         false},
    };
    for (const shape_case& c : cases) {
        expr_node_type* code = Build(c.nodes);
        EXPECT_EQ(ModelCodeRuns(code), c.runs) << c.what;
    }
}

TEST_F(CompiledModelRecords, TheModelObjectMustStillMatch) {
    Run(Klein);
    const model_image_type image = ReadImage();
    compiled_model_type model;
    ASSERT_EQ(DecodeCompiledModel(image, model), BlankKey8);
    // Only the name and the active flag vary between the cases; version and number are the same
    // for each member.
    const auto member = [](const char* name, bool active) {
        return model_member_type{MakeName16(name), MakeName16("NULL"), active, 0};
    };
    struct match_case {
        const char* what;
        std::vector<model_member_type> members;
        const char* key;
    };
    // The last case has the right number of members, so it is the unknown name alone that gives
    // MDLMATCH.
    const match_case cases[] = {
        {"the same equations, one excluded since",
         {member("CONS", true), member("PID", false), member("XID", true)},
         ""},
        {"one equation fewer", {member("CONS", true), member("PID", true)}, "MDLMATCH"},
        {"another equation",
         {member("CONS", true), member("PID", true), member("OTHER", true)},
         "MDLMATCH"},
    };
    for (const match_case& c : cases) {
        EXPECT_EQ(MatchModelMembers(c.members, model), MakeKey8(c.key)) << c.what;
    }
    // The active flags come from the MODEL object.
    ASSERT_EQ(MatchModelMembers(cases[0].members, model), BlankKey8);
    // Members and equations are paired by name: PID, excluded in the first case, is equation 2 and
    // so stands at index 1.
    EXPECT_FALSE(model.equations[1].active);
    EXPECT_TRUE(model.equations[0].active);
}

// What COMPILE made of a model, read back from its file.
class CompiledForms : public CompiledModelRecords {
  protected:
    std::string Compiled(const std::string& session) {
        // The session must end with KLEIN.MDL written, so each one names its model KLEIN.
        const std::string out = Run(session);
        model_image_type image = ReadImage();
        compiled_model_type model;
        EXPECT_EQ(DecodeCompiledModel(image, model), BlankKey8) << out;
        return Describe(model);
    }
};

TEST_F(CompiledForms, CorrectKeepsTheAutoregressiveTermsAndTheOwnResidual) {
    // The imposed numbers follow the equation's order: 0.5 for X, 3.0 for the constant, then 0.25
    // and 0.125 for the autoregressive lags 1 and 2.
    const std::string model =
        "SET DATE 2020:6:1;\n"
        "SET EQUATION AUTOFIT NO;\n"
        "EQUATION ARX Y = X AR FROM 1 TO 2;\n"
        "IMPOSE 0.5, 3.0, 0.25, 0.125;\n"
        "MODEL <AUTO NO> KLEIN = ARX;\n";
    struct correct_case {
        const char* option;
        const char* terms;
    };
    // With YES the lag bytes 101 and 102 are 100 + 1 and 100 + 2, the two autoregressive terms on
    // Y, and 100 is the equation's own residual with coefficient 1. They stand before the ordinary
    // term of X.
    const correct_case cases[] = {
        {"NO", "  term 0 X               0.500000\n  extra 3.000000\n"},
        {"YES",
         "  term 101 Y               0.250000\n  term 102 Y               0.125000\n"
         "  term 100 Y               1.000000\n  term 0 X               0.500000\n"
         "  extra 3.000000\n"},
    };
    for (const correct_case& c : cases) {
        const std::string described = Compiled(model + "COMPILE <CORRECT " + c.option + ">;\n");
        EXPECT_NE(described.find(c.terms), std::string::npos) << c.option << "\n" << described;
        // The next case runs its session in the same folder, so the bank this one left is removed
        // first.
        std::filesystem::remove("WORK.BNK");
    }
}

TEST_F(CompiledForms, AYearToDateLoopKeepsItsMarkThroughTheFile) {
    // The stored image has no room for the mark: reading it back finds the loop again, or a
    // year's first quarter would read last year's values.
    const std::string described = Compiled(
        "SET DATE 2020:6:1;\n"
        "SET FREQUENCY QUARTERLY;\n"
        "SET EQUATION AUTOFIT NO;\n"
        "EQUATION <CONSTANT NO> YID Y = (YTDSUM(X) + X[-1]);\n"
        "MODEL <AUTO NO> KLEIN = YID;\n"
        "COMPILE;\n");
    // The mark is printed for loop nodes alone, so this finds a loop that was read back as year to
    // date and not merely a loop.
    EXPECT_NE(described.find(" 42:ytd"), std::string::npos) << described;
}

TEST_F(CompiledForms, ExpressionItemsShareAGeneratedVariableAndLoseTheirCommonLag) {
    const std::string described = Compiled(
        "SET DATE 2020:6:1;\n"
        "SET EQUATION AUTOFIT NO;\n"
        "EQUATION A1 A = (X[-1] + Y[-2]);\n"
        "IMPOSE 2.0, 1.0;\n"
        "EQUATION B1 B = (X[-1] + Y[-2]), (Y + Z);\n"
        "IMPOSE 3.0, 4.0, 1.0;\n"
        "MODEL <AUTO NO> KLEIN = A1, B1;\n"
        "COMPILE;\n");
    // One generated variable for the lagged item, read a period back by both equations; its
    // code reads X now and Y one period back.
    EXPECT_NE(described.find("code 14:X              /0 15:Y              /1 20 52"),
              std::string::npos)
        << described;
    // Three items are written but two are the same, so the generated equations are 3 and 4.
    // Without sharing there would be a fifth.
    EXPECT_EQ(described.find("equation 5"), std::string::npos) << described;
    EXPECT_NE(described.find("equation 4 "), std::string::npos) << described;
    const std::size_t a1 = described.find("equation 1 A1");
    const std::size_t b1 = described.find("equation 2 B1");
    // Both places must exist, since a search that starts from npos finds nothing and would hide
    // the real cause.
    ASSERT_NE(a1, std::string::npos);
    ASSERT_NE(b1, std::string::npos);
    EXPECT_NE(described.find("  term 1 ", a1), std::string::npos) << described;
    // The term must come before the next equation's text, or it would belong to another equation.
    // If it is absent, find gives npos, which is not less than any position, and the check fails.
    EXPECT_LT(described.find("  term 1 ", b1), described.find("equation 3", b1)) << described;
}

// The engine started on the folder a session left, as a command of the next group would find
// it, and the compiled model retrieved from its file.
class RetrievedModel : public CompiledModelRecords {
  protected:
    // With a null argument the stored MODEL object is left as it is; otherwise the given body is
    // written over it before the compiled model is read, as if the model had been redefined since
    // the compile.
    std::string Retrieve(const model_body_type* replaced) {
        return fixture::RunInStartedEngine("", [&] {
            // The current model is named first and the build state is then reset and synchronised,
            // because the write and the read below both work from that state.
            ModelObjects.current.name = MakeName16("KLEIN");
            ResetModelBuildState();
            SyncModelBuildState();
            if (replaced != nullptr) WriteModelObject(ModelBuildState.model, "", *replaced);
            retrieved_ =
                ReadCompiledModel(CompileSettingsOf(ModelSettings.compile, ModelSettings.solve));
            // Results are copied into members while the engine is still up, and the status is
            // taken before it is set back to 1.
            status_ = CommandStatus;
            entries_ = ModelBuildState.compiled.entries.size();
            // A refused read can leave no equations, so the index is guarded; second_active_ then
            // keeps its earlier value.
            if (!ModelBuildState.compiled.equations.empty())
                second_active_ = ModelBuildState.compiled.equations[1].active;
            CommandStatus = 1;
        });
    }
    bool retrieved_ = false;
    int status_ = 0;
    std::size_t entries_ = 0;
    // Starts true, so that false can only come from a model that was retrieved with its second
    // equation excluded.
    bool second_active_ = true;
};

TEST_F(RetrievedModel, TheFileGivesTheModelBackWhileItsObjectMatches) {
    Run(Klein);
    std::string out = Retrieve(nullptr);
    EXPECT_TRUE(retrieved_) << out;
    // The three members and the generated equation for (WP + WG).
    EXPECT_EQ(entries_, 4u);
    EXPECT_NE(out.find("Retrieving compiled model from file"), std::string::npos) << out;

    // Excluded since the compile: the flag of the MODEL object holds.
    model_body_type body;
    body.members = {{MakeName16("CONS"), MakeName16("NULL"), true, 1},
                    {MakeName16("PID"), MakeName16("NULL"), false, 2},
                    {MakeName16("XID"), MakeName16("NULL"), true, 3}};
    out = Retrieve(&body);
    EXPECT_TRUE(retrieved_) << out;
    EXPECT_FALSE(second_active_);

    // An equation fewer: compiled again, or nothing.
    body.members.pop_back();
    // Taking XID off leaves two members against the three in the file.
    out = Retrieve(&body);
    EXPECT_FALSE(retrieved_);
    // A refused model leaves status 0, which Retrieve saved before restoring 1.
    EXPECT_EQ(status_, 0);
    EXPECT_NE(out.find("no longer matches"), std::string::npos) << out;

    // No file at all.
    std::filesystem::remove("KLEIN.MDL");
    out = Retrieve(nullptr);
    EXPECT_FALSE(retrieved_);
    EXPECT_NE(out.find("KLEIN.MDL"), std::string::npos) << out;
}

TEST(GeneratedNames, NumberTextAndCommonLag) {
    struct name_case {
        const char* text;
        std::uint32_t number;
        const char* kept;  // bytes 5 to 15
    };
    // The number fills the first four bytes as raw binary, leaving 11 characters for the text:
    // upper-cased, stripped of lags, then padded or cut. "(WP + WG)" has 9 characters and gets two
    // blanks, while the second text becomes LOG(X) - Y * 3 and is cut after the blank that follows
    // Y.
    const name_case cases[] = {
        {"(WP + WG)", 10, "(WP + WG)  "},
        {"log(x.1) - y.12 * 3", 20, "LOG(X) - Y "},  // digits after the first "." go
        {"averylongitemtextthatiscut", 27, "AVERYLONGIT"},
    };
    for (const name_case& c : cases) {
        const Name16 name = GeneratedName(c.text, c.number);
        std::uint32_t number = 0;
        // Copied out because the number is stored as bytes inside a character array, not as text.
        std::memcpy(&number, name.data(), 4);
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_EQ(std::string(name.data() + 4, 11), c.kept) << c.text;
    }
    // The nine characters of the short text give 9, while 200 characters give 80, the upper limit.
    EXPECT_EQ(GeneratedNameStart("(WP + WG)"), 9u);
    EXPECT_EQ(GeneratedNameStart(std::string(200, 'x')), 80u);
}

}  // namespace
}  // namespace quorin
