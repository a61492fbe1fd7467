// Stored FUNCTION objects, read from bank records that the fixture writer builds byte by byte,
// and written by the engine's own writer, then read back both by the loader and field by field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "kernel/expression_test_util.h"
#include "kernel/user_functions.h"

namespace quorin {
namespace {

// The bank's slot in BankTable. Both bank builders below put it at order[1] with an open count of
// 1, so slot number and search position differ on purpose and must not be mixed up.
constexpr int kSlot = 2;
constexpr std::int32_t kStamp = 700;

// One stored node: its kind and what follows it.
struct body_node {
    std::uint8_t kind = 0;
    std::uint8_t function = 0;
    double real = 0.0;
    std::int32_t value = 0;  // lag, distance or argument count
    std::string name;
    std::uint8_t flag = 0;
};

// Enough by itself for operators and ExprEnd, which are stored as a bare kind byte.
body_node Op(std::uint8_t kind) {
    body_node n;
    n.kind = kind;
    return n;
}
body_node Constant(double v) {
    body_node n = Op(ExprReal);
    n.real = v;
    return n;
}
// The distance counts down from the last value pushed, which is 0. With A(t), A(t-1) and B pushed
// in that order, they are reached by 2, 1 and 0.
body_node Argument(int distance) {
    body_node n = Op(ExprArgument);
    n.value = distance;
    return n;
}
body_node Lagged(const std::string& name, int lag) {
    return body_node{ExprLagged, 0, 0.0, lag, name};
}
// The count is stored only for statistic functions and the flag only for FnMISSING; for other
// codes the defaults stay out of the record.
body_node Function(std::uint8_t code, int count = 0, std::uint8_t flag = 0) {
    return body_node{ExprFunction, code, 0.0, count, "", flag};
}
// The distance is counted in nodes from the jump itself. A jump at node 4 with distance 3 goes on
// at node 7.
body_node Jump(std::uint8_t kind, int distance) {
    body_node n = Op(kind);
    n.value = distance;
    return n;
}

// The defaults describe a loadable head: one argument read once in the current period. Tests
// change single fields to get other shapes or records the loader must refuse.
struct function_object {
    int version = 7;
    int arguments = 1;
    // Values pushed for one call, the sum of the loop counts. It is stored apart from them, so a
    // test can make the two disagree.
    int values = 1;
    // Three numbers per argument: count, first lag and step. {2, 0, 1} takes lags 0 and 1, and {1,
    // 0, 0} takes the current period alone.
    std::vector<std::int16_t> loops{1, 0, 0};
    std::vector<body_node> body;
};

class UserFunctions : public fixture::ExpressionTest {
  protected:
    // The bank table is global state, so it is emptied here as well as closed; otherwise a search
    // order set by an earlier test would still be in place.
    void SetUp() override {
        ExpressionTest::SetUp();
        CloseAllBanks();
        InitRecordIo();
        BankTable = bank_table_type{};
    }
    // Banks are closed while folder_ still exists, since members are destroyed only after TearDown
    // has run.
    void TearDown() override {
        CloseAllBanks();
        ExpressionTest::TearDown();
    }

    // Writes the FUNCTION object into a fixture bank, opens it and returns the object's
    // target, located at the record.
    target_node* Stored(const std::string& name, const function_object& f) {
        // Every call reuses the same file and slot, so a second call in one test replaces the
        // first bank, and its function with it.
        CloseAllBanks();
        InitRecordIo();
        fixture::Bank bank;
        fixture::Header header;
        // The block layout is fixed: 2 is the root node, 3 to 11 are the record and 12 is the
        // object index. The numbers in the nodes and in the record writer below must agree with
        // it.
        header.block_count = 13;
        header.stamp = kStamp + 10;
        header.root = 2;
        fixture::WriteHeader(bank, header);
        bank.Grow(13);
        // The version index holds NULL; its object index holds the function.
        fixture::Node versions;
        versions.count = 1;
        versions.keys = {fixture::Key("NULL", 0)};
        versions.data = {12};
        fixture::WriteNode(bank, 2, versions);
        fixture::Node objects;
        objects.count = 1;
        // The name and the code 16 appear here, in the record's own key and in the AddTarget call
        // below; change all three together.
        objects.keys = {fixture::Key(name, 16)};
        objects.data = {3};
        fixture::WriteNode(bank, 12, objects);
        {
            // The enclosing braces end the writer's life before bank.Save puts the bank on disk.
            fixture::RecordWriter w(bank, {3, 4, 5, 6, 7, 8, 9, 10, 11}, kStamp);
            // The fields follow in the order that TheRecordHoldsEachFieldInItsPlace reads back
            // from the engine's own record. A change of format has to be made in both places.
            w.Mark(f.version);
            w.Key(fixture::Key(name, 16));
            w.Text("a function");
            w.Int32(0);
            // This text and the next are the same for every function stored here, whatever its
            // body. Results that match the body therefore show that the loader works from the
            // nodes and not from the text.
            w.Text("(A)");
            w.Text("the expression");
            w.Byte(static_cast<std::uint8_t>(f.arguments));
            w.Int16(f.values);
            // Written as given, with no check against the argument count or f.values, so that
            // inconsistent heads can be stored.
            for (std::int16_t v : f.loops)
                w.Int16(v);
            for (const body_node& n : f.body) {
                w.Byte(n.kind);
                // What follows a kind has no length of its own, so one field too many or too few
                // would shift all later nodes. An unknown kind takes the default branch and is
                // stored as its byte alone.
                switch (n.kind) {
                    case ExprReal:
                        w.Real(n.real);
                        break;
                    case ExprSeries:
                    case ExprLagged:
                        // The lag comes before three names, of which the middle one is the series.
                        // The outer two are blank here, while the engine's writer puts NULL in the
                        // third.
                        w.Int16(n.value);
                        w.Name("");
                        w.Name(n.name);
                        w.Name("");
                        break;
                    case ExprFunction:
                        w.Byte(n.function);
                        // MAX(A, 3, 2) is stored as kind, function and the count 3; LOG ends after
                        // its function byte.
                        if (IsStatisticFunction(n.function))
                            w.Byte(static_cast<std::uint8_t>(n.value));
                        if (n.function == FnMISSING) w.Byte(n.flag);
                        break;
                    case ExprArgument:
                    case ExprThen:
                    case ExprElse:
                        w.Int16(n.value);
                        break;
                    default:
                        break;
                }
            }
        }
        const std::string path = folder_.File("FUNCS.BNK");
        bank.Save(path);
        filename file;
        file.directory = folder_.Path() + "/";
        file.name = "FUNCS";
        file.extension = MakeName16("BNK");
        EXPECT_TRUE(OpenBank(file, kSlot, true, true, false, false, false));
        // The name is set by hand so that a call such as FUNCS:F(Y) can address the bank.
        if (bank_type* open = BankAt(kSlot)) open->bank_name = MakeName16("FUNCS");
        BankTable.order[1] = kSlot;
        SetOpenBankCount(1);
        // Comes after the order and the open count are set, as the ranks are computed from the
        // table as it then stands.
        RecomputeSearchRanks();
        target_node* target = nullptr;
        AddTarget(BlankName16, MakeName16(name), BlankName16, target, true, true, 16);
        // The target is marked as located by hand: record 3 is the block the object index points
        // to. Tests can thus read the object without a bank search.
        target->found = 1;
        target->bank_slot = kSlot;
        target->record = 3;
        return target;
    }

    fixture::TempFolder folder_;
};

// F(A) = A * 2 + X[-1]
function_object Twice() {
    function_object f;
    // The body is in postfix order. With A = 1 and X[-1] = 10 the stack runs 1, then 1 2, then 2,
    // then 2 10, and ends at 12.
    f.body = {Argument(0), Constant(2), Op(ExprMultiply), Lagged("X", 1), Op(ExprAdd), Op(ExprEnd)};
    return f;
}

TEST_F(UserFunctions, AStoredFunctionIsCalledWithItsArguments) {
    target_node* target = Stored("F", Twice());
    loaded_function_type* f = ReadFunctionObject(*target);
    ASSERT_NE(f, nullptr) << FirstError();
    EXPECT_EQ(f->arguments, 1);
    // The loaded code has one ARG more in front than the six stored nodes.
    EXPECT_EQ(Describe(f->code), "ARG ARG 2 * X.1 + END");
    // The same pointer comes back, so the second read in a command gives the object already
    // loaded.
    EXPECT_EQ(ReadFunctionObject(*target), f);  // once per command

    Data("Y", 80, {1, 2, 3, 4, 5, 6});
    // X starts one period before Y because the function reads X[-1]: the value for 80 is 1 * 2 +
    // 10 + 1 = 13, with the 10 taken from 79.
    Data("X", 79, {10, 20, 30, 40, 50, 60, 70});
    fixture::evaluation_result r = Evaluate("F(Y) + 1", 80, 85);
    for (int t = 80; t <= 85; ++t)
        EXPECT_EQ(r.values[t - 80], (t - 79) * 2 + 10.0 * (t - 79) + 1) << t;
    // The lag inside the function body is recorded on the series' target, as if the caller had
    // written X[-1] itself.
    EXPECT_EQ(Target("X")->lag_high, 1);
}

TEST_F(UserFunctions, ACallFindsTheObjectInTheOpenBanks) {
    Stored("F", Twice());
    // Drops the target that Stored located by hand, so the calls below have to find F through the
    // bank's index.
    ClearTargets();
    Data("Y", 80, {1, 2, 3});
    Data("X", 79, {10, 20, 30, 40});
    fixture::evaluation_result r = Evaluate("FUNCS:F(Y)", 80, 82);
    EXPECT_EQ(r.values, (std::vector<double>{12, 24, 36})) << FirstError();
    ASSERT_NE(Expressions.context.list_head_a, nullptr);
    EXPECT_EQ(Expressions.context.list_head_a->next, nullptr);

    NextCommand();
    r = Evaluate("F(Y) + F(2 * Y)", 80, 80);
    // The first call gives 1 * 2 + 10 = 12 and the second, with 2 * Y as its argument, 2 * 2 + 10
    // = 14. Two calls still leave one entry in the list.
    EXPECT_EQ(r.values, (std::vector<double>{12 + 14})) << FirstError();
    ASSERT_NE(Expressions.context.list_head_a, nullptr);
    EXPECT_EQ(Expressions.context.list_head_a->next, nullptr);  // read once

    NextCommand();
    EXPECT_EQ(Compile("FUNCS:NOSUCH(Y)"), nullptr);
    EXPECT_EQ(FirstError(), "CANTFIND");
}

TEST_F(UserFunctions, ArgumentsComeThroughTheirLoopHeads) {
    // G(A, B) = A(t) - A(t-1) + B, its first argument taken at two periods.
    function_object g;
    g.arguments = 2;
    g.values = 3;
    // The first triple takes A at lags 0 and 1, the second takes B once; the counts 2 and 1 add up
    // to the 3 in g.values.
    g.loops = {2, 0, 1, 1, 0, 0};
    g.body = {Argument(2), Argument(1), Op(ExprSubtract), Argument(0), Op(ExprAdd), Op(ExprEnd)};
    ReadFunctionObject(*Stored("G", g));
    // A status of 1 means the command is still good; the refused records further down leave it at
    // 0.
    ASSERT_EQ(CommandStatus, 1) << FirstError();
    Data("Y", 79, {1, 3, 6, 10, 15, 21, 28});
    expr_node_type* code = Compile("G(Y, 10)");
    ASSERT_NE(code, nullptr) << FirstError();
    // The caller wraps each argument in a loop with that argument's stored head, so the values lie
    // on the stack in the order the body's distances expect when CALL is reached.
    EXPECT_EQ(Describe(code), "LOOP(2,0,1) Y ENDLOOP LOOP(1,0,0) 10 ENDLOOP CALL END");
    EXPECT_EQ(Target("Y")->lag_high, 1);
    fixture::evaluation_result r = Evaluate("G(Y, 10)", 80, 82);
    // At 80 this is 3 - 1 + 10 = 12, which needs Y from 79.
    EXPECT_EQ(r.values, (std::vector<double>{12, 13, 14}));

    NextCommand();
    ReadFunctionObject(*Stored("G", g));
    // One argument is given where the record asks for two, and the call is refused when it is
    // compiled.
    EXPECT_EQ(Compile("G(Y)"), nullptr);
    EXPECT_EQ(FirstError(), "FUNCARGS");
}

TEST_F(UserFunctions, TheCallersLoopsShiftTheFunctionsOwnSeries) {
    ReadFunctionObject(*Stored("F", Twice()));
    // DIFF needs F at t and at t-2. The body's X[-1] is therefore read at lags 1 and 3, while Y,
    // used without a lag, reaches back to 2.
    ASSERT_NE(Compile("DIFF(2, F(Y))"), nullptr) << FirstError();
    EXPECT_EQ(Target("X")->lag_low, 1);
    EXPECT_EQ(Target("X")->lag_high, 3);
    EXPECT_EQ(Target("Y")->lag_high, 2);
}

TEST_F(UserFunctions, StoredFunctionsKeepTheirBuiltInsAndConditions) {
    // H(A) = IF MISSING(LOG(A)) THEN -1 ELSE MAX(A, 3, 2)
    function_object h;
    // FnMISSING stands on both sides of its operand, with flag 0 before and flag 1 after it.
    // Counted from 0, the THEN at node 4 jumps to node 7, where the ELSE part starts, and the ELSE
    // at node 6 jumps to node 11, the end.
    h.body = {Function(FnMISSING, 0, 0),
              Argument(0),
              Function(FnLOG),
              Function(FnMISSING, 0, 1),
              Jump(ExprThen, 3),
              Constant(-1),
              Jump(ExprElse, 5),
              Argument(0),
              Constant(3),
              Constant(2),
              Function(FnMAX, 3),
              Op(ExprEnd)};
    ReadFunctionObject(*Stored("H", h));
    ASSERT_EQ(CommandStatus, 1) << FirstError();
    Data("Y", 80, {1, NA, 7});
    fixture::evaluation_result r = Evaluate("H(Y)", 80, 82);
    // The caller pushes the argument: a missing one is missing before the function runs.
    EXPECT_EQ(r.values, (std::vector<double>{3, NA, 7}));
    NextCommand();
    ReadFunctionObject(*Stored("H", h));
    r = Evaluate("H(-5)", 80, 80);
    EXPECT_EQ(r.values, (std::vector<double>{-1}));
    // LOG(-5) is missing and leads to the THEN part, yet leaves no message, because it is
    // evaluated inside MISSING.
    EXPECT_TRUE(messages.empty());
}

TEST_F(UserFunctions, RecordsOfOtherVersionsAndDamagedBodiesAreRefused) {
    // With damaged set, the case is judged by the bank report and its key is not looked at;
    // otherwise the error key must match.
    struct refusal {
        function_object f;
        const char* key;
        bool damaged;
    };
    // Versions 6 and 8 enclose the accepted 7. The rest of the record stays valid, so the refusal
    // can only come from the version.
    function_object old_format = Twice();
    old_format.version = 6;
    function_object new_format = Twice();
    new_format.version = 8;
    function_object short_stack = Twice();
    // ExprAdd finds one value on the stack where it needs two.
    short_stack.body = {Argument(0), Op(ExprAdd), Op(ExprEnd)};
    function_object far_argument = Twice();
    // One value is pushed, so distance 0 is the only one that exists.
    far_argument.body = {Argument(1), Op(ExprEnd)};
    function_object wrong_values = Twice();
    // The head announces two values, but its single loop supplies one.
    wrong_values.values = 2;
    function_object bad_jump = Twice();
    // The jump leads far past the body's four nodes.
    bad_jump.body = {Constant(1), Jump(ExprThen, 40), Constant(2), Op(ExprEnd)};
    function_object unknown_kind = Twice();
    unknown_kind.body = {Constant(1), Op(99), Op(ExprEnd)};
    function_object lag_function = Twice();
    // The writer's side refuses DIFF in a body with LAGFUNCT, so the loader treats a stored one as
    // damage.
    lag_function.body = {Argument(0), Function(FnDIFF), Op(ExprEnd)};
    function_object two_results = Twice();
    // Two values are left at the end, where a function must leave exactly one.
    two_results.body = {Argument(0), Constant(1), Op(ExprEnd)};
    // Six nested IFs: IF 1 THEN (IF 1 THEN ... 1 ...) ELSE 0.
    function_object deep;
    deep.body.clear();
    std::vector<body_node> inner = {Constant(1)};
    // Each round wraps the previous body as the THEN part and adds four nodes, so 1 grows to 5 and
    // then 9. Jump distances are relative, so the inner ones stay right when moved. With one inner
    // node, the THEN at node 1 has distance 3 and reaches the ELSE value at node 4.
    for (int d = 0; d < 6; ++d) {
        std::vector<body_node> outer = {Constant(1),
                                        Jump(ExprThen, static_cast<int>(inner.size()) + 2)};
        outer.insert(outer.end(), inner.begin(), inner.end());
        outer.push_back(Jump(ExprElse, 2));
        outer.push_back(Constant(0));
        inner = outer;
    }
    deep.body = inner;
    deep.body.push_back(Op(ExprEnd));

    const refusal cases[] = {
        {old_format, "OLDOBJCT", false}, {new_format, "NEWOBJCT", false}, {short_stack, "", true},
        {far_argument, "", true},        {wrong_values, "", true},        {bad_jump, "", true},
        {unknown_kind, "", true},        {lag_function, "", true},        {two_results, "", true},
        {deep, "FUNIFNES", false},
    };
    int i = 0;
    for (const refusal& c : cases) {
        // Starts a new command before each case, so that neither the last error nor the function F
        // already loaded is carried over.
        NextCommand();
        CloseAllBanks();
        InitRecordIo();
        target_node* target = Stored("F", c.f);
        EXPECT_EQ(ReadFunctionObject(*target), nullptr) << i;
        EXPECT_EQ(CommandStatus, 0) << i;
        if (c.damaged) {
            EXPECT_EQ(BankIo.last_report, BankReport::Damaged) << i;
        } else {
            EXPECT_EQ(FirstError(), c.key) << i;
        }
        ++i;
    }
}

TEST_F(UserFunctions, FiveNestedConditionsAreAllowed) {
    function_object f;
    // The innermost value is the argument and each ELSE part gives 0, so the result 7 shows that
    // all five THEN parts were taken. One level more is refused with FUNIFNES in the test above.
    std::vector<body_node> inner = {Argument(0)};
    for (int d = 0; d < 5; ++d) {
        std::vector<body_node> outer = {Constant(1),
                                        Jump(ExprThen, static_cast<int>(inner.size()) + 2)};
        outer.insert(outer.end(), inner.begin(), inner.end());
        outer.push_back(Jump(ExprElse, 2));
        outer.push_back(Constant(0));
        inner = outer;
    }
    f.body = inner;
    f.body.push_back(Op(ExprEnd));
    ReadFunctionObject(*Stored("F", f));
    ASSERT_EQ(CommandStatus, 1) << FirstError();
    fixture::evaluation_result r = Evaluate("F(7)", 80, 80);
    EXPECT_EQ(r.values, (std::vector<double>{7}));
}

// ---- Written by the engine ------------------------------------------------------------------

class WrittenFunctions : public UserFunctions {
  protected:
    // A fresh writable bank FUNCS in slot kSlot as the primary bank.
    void NewBank() {
        CloseAllBanks();
        InitRecordIo();
        path_ = folder_.File("FUNCS.BNK");
        // The path is the same for each call, so a bank left by an earlier case is removed before
        // a new one is created.
        std::remove(path_.c_str());
        filename file;
        file.directory = folder_.Path() + "/";
        file.name = "FUNCS";
        file.extension = MakeName16("BNK");
        ASSERT_TRUE(CreateBank(file, kSlot, false, true));
        if (bank_type* open = BankAt(kSlot)) open->bank_name = MakeName16("FUNCS");
        BankTable.order[1] = kSlot;
        SetOpenBankCount(1);
        RecomputeSearchRanks();
    }

    // Compiles the body with the named arguments, stores it as the function and gives the
    // arguments' progressions; the record's first block in record.
    std::vector<function_argument_type> Define(const std::string& function,
                                               const std::vector<std::string>& arguments,
                                               const std::string& body) {
        std::vector<function_argument_type> args;
        // The argument names become targets before the body is compiled, and args keeps those
        // targets so that PrepareFunctionBody can tell an argument from another series.
        for (const std::string& a : arguments) {
            target_node* t = nullptr;
            AddTarget(BlankName16, MakeName16(a), BlankName16, t, true, false, ObjectTypeSeries);
            function_argument_type arg;
            arg.target = t;
            args.push_back(arg);
        }
        expr_node_type* code = Compile(body);
        EXPECT_NE(code, nullptr) << FirstError();
        if (code == nullptr) return args;
        std::vector<const expr_node_type*> nodes;
        // Fills in count, first lag and step for each argument and collects the nodes to store.
        // These are pointers, so what they point to must last until WriteFunctionObject is done.
        // On a refusal nothing is written and record keeps its former value.
        if (!PrepareFunctionBody(code, args, nodes)) return args;
        target_node* target = nullptr;
        AddTarget(MakeName16("FUNCS"), MakeName16(function), BlankName16, target, false, false,
                  TypeFunction);
        EXPECT_NE(target, nullptr);
        if (target == nullptr) return args;
        LocateTarget(*target);
        std::string list;
        for (const std::string& a : arguments)
            list += (list.empty() ? "" : ",") + a;
        WriteFunctionObject(*target, "a caption", list, body, args, nodes);
        // Taken after the write, for tests that read the raw record from this block.
        record = target->record;
        return args;
    }

    std::string path_;
    std::int32_t record = 0;
};

TEST_F(WrittenFunctions, TheRecordHoldsEachFieldInItsPlace) {
    NewBank();
    Define("G", {"A", "B"}, "A[-2] + A + B * 2.5 + X");
    ASSERT_EQ(CommandStatus, 1) << FirstError();
    // The engine must let go of the bank before the file is loaded as plain bytes.
    CloseAllBanks();

    const fixture::Bank bank = fixture::Bank::Load(path_);
    fixture::RecordReader r(bank, record);
    EXPECT_EQ(r.Byte(), 7);  // format version
    EXPECT_EQ(r.Byte(), 255);
    EXPECT_EQ(r.Key(), fixture::Key("G", TypeFunction));
    EXPECT_EQ(r.Text(), "a caption");
    // The stamp is read to move past it but not compared, as it depends on the day of the run.
    r.Int32();  // date stamp
    EXPECT_EQ(r.Text(), "A,B");
    EXPECT_EQ(r.Text(), "A[-2] + A + B * 2.5 + X");
    EXPECT_EQ(r.Byte(), 2);   // arguments
    EXPECT_EQ(r.Int16(), 3);  // stack slots
    // A read at lags 2 and 0: two slots two periods apart; B once.
    const std::int32_t heads[] = {2, 0, 2, 1, 0, 1};
    for (std::int32_t h : heads)
        EXPECT_EQ(r.Int16(), h);
    // A series reference has three names padded with blanks to 16 bytes. The lambda takes names of
    // up to 16 characters, since the padding length is found by subtraction.
    auto names = [&](const std::string& name) {
        EXPECT_EQ(r.Bytes(16), std::string(16, ' '));
        EXPECT_EQ(r.Bytes(16), name + std::string(16 - name.size(), ' '));
        EXPECT_EQ(r.Bytes(16), std::string("NULL") + std::string(12, ' '));
    };
    EXPECT_EQ(r.Byte(), ExprArgument);
    EXPECT_EQ(r.Int16(), 1);  // A two periods back: the lower slot of A
    EXPECT_EQ(r.Byte(), ExprArgument);
    // A at lag 0 is pushed first and so lies deepest, below A at lag 2 and B.
    EXPECT_EQ(r.Int16(), 2);
    EXPECT_EQ(r.Byte(), ExprAdd);
    EXPECT_EQ(r.Byte(), ExprArgument);
    EXPECT_EQ(r.Int16(), 0);  // B
    EXPECT_EQ(r.Byte(), ExprReal);
    EXPECT_EQ(r.Real(), 2.5);
    EXPECT_EQ(r.Byte(), ExprMultiply);
    EXPECT_EQ(r.Byte(), ExprAdd);
    EXPECT_EQ(r.Byte(), ExprSeries);
    EXPECT_EQ(r.Int16(), 0);
    names("X");
    EXPECT_EQ(r.Byte(), ExprAdd);
    EXPECT_EQ(r.Byte(), ExprEnd);
    EXPECT_TRUE(r.ok);
}

TEST_F(WrittenFunctions, AWrittenFunctionGivesTheValuesOfItsExpressionWrittenOut) {
    struct round_trip {
        std::vector<std::string> arguments;
        std::string body;
        std::string call;
        std::string written_out;
    };
    const round_trip cases[] = {
        {{"A", "B"}, "A[-2] + A + B * 2.5 + X", "G(Y, Z)", "Y[-2] + Y + Z * 2.5 + X"},
        {{"A"},
         "IF A > 3 THEN LOG(A) - A[-1] ELSE MAX(A, 3, X)",
         "G(Y)",
         "IF Y > 3 THEN LOG(Y) - Y[-1] ELSE MAX(Y, 3, X)"},
        {{"A", "B", "C"},
         "A[-1] * C - B[-3] / A[-2] + MISSING(C)",
         "G(Z, Y, X)",
         "Z[-1] * X - Y[-3] / Z[-2] + MISSING(X)"},
        {{"A", "B"}, "A / 7", "G(Y + 1, Z)", "(Y + 1) / 7"},
    };
    for (const round_trip& c : cases) {
        NextCommand();
        NewBank();
        Define("G", c.arguments, c.body);
        ASSERT_EQ(CommandStatus, 1) << c.body << " " << FirstError();
        // A new command makes the call load G from the written bank instead of using anything left
        // from its definition.
        NextCommand();
        // Ten values cover 76 to 85. The deepest lag in the cases is 3, so the first result, at
        // 80, reaches back to 77.
        Data("Y", 76, {1.5, 2.25, 3.125, 4, 5.5, 6.75, 7, 8.5, 9.25, 10});
        Data("Z", 76, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0});
        Data("X", 76, {3, 1, 4, 1, 5, 9, 2, 6, 5, 3});
        const fixture::evaluation_result called = Evaluate(c.call, 80, 85);
        ASSERT_EQ(CommandStatus, 1) << c.call << " " << FirstError();
        NextCommand();
        const fixture::evaluation_result direct = Evaluate(c.written_out, 80, 85);
        ASSERT_EQ(called.values.size(), direct.values.size());
        // The bytes are compared, not the numbers: a different order of operations that changes
        // the last bit would fail, and a missing value compares equal to itself.
        for (std::size_t i = 0; i < direct.values.size(); ++i)
            EXPECT_EQ(std::memcmp(&called.values[i], &direct.values[i], sizeof(double)), 0)
                << c.body << " at " << i << ": " << called.values[i] << " " << direct.values[i];
    }
}

TEST_F(WrittenFunctions, LagsMakeTheSmallestProgressionThatCoversThem) {
    struct progression {
        std::string body;
        std::int16_t count, first, step;
    };
    // The step is the largest that hits all lags from the first one on. Lags 1 and 3 give step 2
    // and count 2, and a repeated lag adds nothing. Lags 1, 3 and 6 lie 2 and 5 from the first,
    // which share no step above 1, so all six lags from 1 to 6 are taken. An unused argument gets
    // count 0.
    const progression cases[] = {
        {"A", 1, 0, 1},
        {"A[-1]", 1, 1, 1},
        {"A + A[-2]", 2, 0, 2},
        {"A + A[-2] + A[-1]", 3, 0, 1},
        {"A[-1] + A[-3] + A[-3]", 2, 1, 2},
        {"A[-1] + A[-3] + A[-6]", 6, 1, 1},
        {"A[-4] + A", 2, 0, 4},
        {"X", 0, 0, 0},
    };
    for (const progression& c : cases) {
        NextCommand();
        target_node* t = nullptr;
        AddTarget(BlankName16, MakeName16("A"), BlankName16, t, true, false, ObjectTypeSeries);
        std::vector<function_argument_type> args(1);
        args[0].target = t;
        std::vector<const expr_node_type*> nodes;
        ASSERT_TRUE(PrepareFunctionBody(Compile(c.body), args, nodes)) << c.body;
        EXPECT_EQ(args[0].count, c.count) << c.body;
        EXPECT_EQ(args[0].first_lag, c.first) << c.body;
        EXPECT_EQ(args[0].step, c.step) << c.body;
    }
}

TEST_F(WrittenFunctions, BodiesThatCannotBeStoredAreRefusedByKey) {
    struct refusal {
        std::string body;
        const char* key;
    };
    // The lag functions are refused even where they are just part of the body, and an argument may
    // be read by lag but not at a fixed period such as 1982.
    const refusal cases[] = {
        {"DIFF(A)", "LAGFUNCT"},
        {"DLOG(A) + 1", "LAGFUNCT"},
        {"MOVAVG(3, A)", "LAGFUNCT"},
        {"YTDSUM(A)", "LAGFUNCT"},
        {"IRR(A, 1)", "NOSERFUN"},
        {"A[1982]", "INDIVARG"},
        {"SUM(A[1981-1983]) + 1", "INDIVARG"},
    };
    for (const refusal& c : cases) {
        NextCommand();
        target_node* t = nullptr;
        AddTarget(BlankName16, MakeName16("A"), BlankName16, t, true, false, ObjectTypeSeries);
        std::vector<function_argument_type> args(1);
        args[0].target = t;
        std::vector<const expr_node_type*> nodes;
        expr_node_type* code = Compile(c.body);
        // The bodies are valid expressions and compile without error; the refusal comes from
        // PrepareFunctionBody.
        ASSERT_NE(code, nullptr) << c.body << " " << FirstError();
        EXPECT_FALSE(PrepareFunctionBody(code, args, nodes)) << c.body;
        EXPECT_EQ(FirstError(), c.key) << c.body;
    }
}

}  // namespace
}  // namespace quorin
