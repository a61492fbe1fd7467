// Test-only: a fixture that starts the units the expression compiler and evaluator need,
// compiles expression texts, puts series into the pool for the targets they name, and
// evaluates over a range. Errors and messages are recorded by key. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/language_setup.h"
#include "kernel/machine.h"
#include "kernel/macros.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/series_functions.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "kernel/user_functions.h"
#include "server/client_console.h"
#include "server/server.h"

namespace quorin::fixture {

// Values of a series from its first period on.
struct series_data {
    // The period that the first value belongs to; the last one follows from the number of values.
    std::int32_t first = 0;
    std::vector<double> values;
    // The default is the same frequency code that SetUp gives the session, so series mix unless a
    // test asks otherwise.
    std::int32_t frequency = 100;
    // Both sizes stay 0 for a plain series; Matrix fills them in.
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};

// Element i of values belongs to period first + i of the range asked for. The vector is empty when
// the text did not compile or no record could be had.
struct evaluation_result {
    std::vector<double> values;
    std::int32_t missing = 0;
};

class ExpressionTest : public ::testing::Test {
  protected:
    // The units are process-wide globals, so each test starts them afresh and sees nothing of the
    // one before. The final assignments leave a good command with no message on record.
    void SetUp() override {
        InitCharTables();
        InitProductIdentity();
        InitSupportName();
        InstallClientPort();
        InitMemoryPools();
        InitStringMemory();
        InitOutput();
        InitMessages();
        Settings = settings_unit_type{};
        for (std::uint8_t type : {ObjectTypeSeries, ObjectTypeMatrix, std::uint8_t{16}})
            Settings.session.default_versions[type] = MakeName16("NULL");
        Dates = dates_unit_type{};
        InitDates();
        // The default PERIOD is 80..85. Tests that depend on its end, such as those of FORECAST,
        // rely on it; others set their own range.
        Session(100, 80, 85);
        InitSeriesPool();
        InitTargetMemory();
        Keywords = keyword_unit_type{};
        InitOptionState();
        InitCommandTable();
        ActivateCommandClass(CmdSERIES);
        ClearTargets();
        ResetCodeMemory();
        // The current command affects binding: a fixed period outside the data is an error under
        // this one but passes under CmdTABLE.
        CommandLoop.current_code = CmdSERIES;
        CommandLoop.command_ended = 1;
        InitScanner();
        InitMacros();
        InitExpressions();
        InstallFunctionLoader();
        InitRandomState();
        Expressions.new_command = true;
        BreakFlag.store(0);
        SetMessageTextSourceForTest(
            [this](const Key8& key, std::uint8_t type, char(&)[MessageTextSize]) {
                (type == ObjectTypeError ? errors : messages).emplace_back(TrimRightName(key));
                return false;
            });
        // With this setting off, evaluation reports no message keys, and the hook would have
        // nothing to record.
        Output.settings.MESSAGE = true;
        CommandStatus = 1;
        ResetMessageRecord();
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it must go before the object is destroyed.
        SetMessageTextSourceForTest(nullptr);
        ClearSeriesPool();
        // Each pool from PoolSources to PoolCode, both included, is released and then cleared.
        for (int pool = PoolSources; pool <= PoolCode; ++pool) {
            ReleasePool(pool);
            ClearPool(pool);
        }
        // Some tests end with the break still set, which would stop the evaluations of whatever
        // runs next.
        BreakFlag.store(0);
    }

    // The session frequency and PERIOD.
    static void Session(std::int32_t code, std::int32_t first, std::int32_t last) {
        SetFrequency(code);
        Settings.session.first_period = first;
        Settings.session.last_period = last;
    }

    // Returns the head of the node list, or nullptr when the text does not compile; FirstError
    // then tells why. The list lives in code memory, so it must not be used after NextCommand.
    expr_node_type* Compile(const std::string& text, std::int16_t start_shift = 0,
                            std::int16_t end_shift = 0) {
        expr_node_type* code = nullptr;
        CompileExpressionText(code, StringToText(text), start_shift, end_shift);
        return code;
    }
    std::string FirstError() const { return std::string(TrimName(FirstErrorKey)); }

    static std::string TargetName(const target_node* target) {
        if (target == nullptr) return "?";
        std::string name(target->key.begin(), target->key.begin() + 15);
        // The key is padded with blanks. For a key of blanks alone the search gives npos, and npos
        // + 1 wraps to 0, so the name comes out empty.
        return name.substr(0, name.find_last_not_of(' ') + 1);
    }

    // The series or matrix target of a name, nullptr when there is none.
    static target_node* Target(const std::string& name, std::uint8_t type = ObjectTypeSeries) {
        // Targets hang in two levels, a list of parents with a list of children under each; the
        // first child with the right type and name is taken.
        for (target_node* v = TargetMemory.root; v != nullptr; v = v->next)
            for (target_node* t = v->child; t != nullptr; t = t->next)
                if (t->type == type && TargetName(t) == name) return t;
        return nullptr;
    }

    // The node list as text: operands, operators and heads in list order.
    static std::string Describe(expr_node_type* code) {
        std::string out;
        char buffer[64];
        // The walk follows list order, which is the order of the nodes and not that of the source
        // text. Words are parted by one blank.
        for (expr_node_type* node = code; node != nullptr; node = NextExprNode(node)) {
            if (!out.empty()) out += ' ';
            switch (node->kind) {
                case ExprInteger:
                case ExprReal:
                    // %g keeps six significant digits, so two constants that differ further on
                    // look the same in the text.
                    std::snprintf(buffer, sizeof buffer, "%g",
                                  NodeAs<expr_constant_node>(node).value);
                    out += buffer;
                    break;
                // A folded constant is marked, so a test can tell it from one written in the
                // expression.
                case ExprFolded:
                    std::snprintf(buffer, sizeof buffer, "FOLDED(%g)",
                                  NodeAs<expr_folded_node>(node).value);
                    out += buffer;
                    break;
                case ExprSeries:
                    out += TargetName(NodeAs<expr_series_node>(node).target);
                    break;
                case ExprLagged: {
                    const auto& s = NodeAs<expr_series_node>(node);
                    out += TargetName(s.target) + "." + std::to_string(s.lag);
                    break;
                }
                case ExprFixedPeriod:
                case ExprFixedRange: {
                    const auto& s = NodeAs<expr_series_node>(node);
                    out += TargetName(s.target) + "[" + std::to_string(s.first);
                    // A fixed range differs from a single fixed period by its second bound,
                    // written after two dots.
                    if (node->kind == ExprFixedRange) out += ".." + std::to_string(s.last);
                    out += "]";
                    break;
                }
                case ExprMatrix: {
                    const auto& s = NodeAs<expr_series_node>(node);
                    out += TargetName(s.target) + "(" + std::to_string(s.row) + "," +
                           std::to_string(s.column) + ")";
                    break;
                }
                case ExprSymbol:
                case ExprSymbolLag: {
                    const auto& s = NodeAs<expr_symbol_node>(node);
                    std::string name(s.symbol->key.begin(), s.symbol->key.begin() + 15);
                    // The dollar sign keeps a model symbol apart from a series target of the same
                    // name.
                    out += "$" + name.substr(0, name.find_last_not_of(' ') + 1);
                    if (node->kind == ExprSymbolLag) out += "." + std::to_string(s.lag);
                    break;
                }
                case ExprFunction: {
                    std::string word(TrimRightName(Keywords.function_names[node->function]));
                    // MISSING takes two nodes around its operand; flag 0 marks the opening one, so
                    // the text reads MISSING( X )MISSING. FORECAST shows the series it extends,
                    // and other functions show their argument count after a slash.
                    if (node->function == FnMISSING)
                        out += node->flag == 0 ? "MISSING(" : ")MISSING";
                    else if (node->function == FnFORECAST)
                        out += "FORECAST:" +
                               TargetName(NodeAs<expr_forecast_node>(node).series.target);
                    else
                        out += word + "/" + std::to_string(node->count);
                    break;
                }
                case ExprLoop: {
                    const auto& l = NodeAs<expr_loop_node>(node);
                    out += "LOOP(" + std::to_string(l.count) + "," + std::to_string(l.start) + "," +
                           std::to_string(l.step) + ")";
                    break;
                }
                default:
                    out += KindWord(node->kind);
                    break;
            }
            // The END node is itself written, and nothing after it is read.
            if (node->kind == ExprEnd) break;
        }
        return out;
    }
    static std::string KindWord(std::uint8_t kind) {
        static const std::map<int, std::string> words = {
            {ExprRepush, "REPUSH"}, {ExprAdd, "+"},           {ExprSubtract, "-"},
            {ExprMultiply, "*"},    {ExprDivide, "/"},        {ExprPower, "**"},
            {ExprNegate, "NEG"},    {ExprAnd, "AND"},         {ExprOr, "OR"},
            {ExprNot, "NOT"},       {ExprLess, "<"},          {ExprGreater, ">"},
            {ExprLessEqual, "<="},  {ExprGreaterEqual, ">="}, {ExprNotEqual, "<>"},
            {ExprEqual, "=="},      {ExprCall, "CALL"},       {ExprArgument, "ARG"},
            {ExprRange, "RANGE"},   {ExprLoopEnd, "ENDLOOP"}, {ExprForecastEnd, "ENDFC"},
            {ExprResult, "RESULT"}, {ExprEnd, "END"},         {ExprThen, "THEN"},
            {ExprElse, "ELSE"}};
        auto it = words.find(kind);
        // A kind not in the table appears as KIND and its number, so an unexpected node shows up
        // in the text instead of being dropped.
        return it == words.end() ? "KIND" + std::to_string(kind) : it->second;
    }

    // ---- series in the pool

    void Data(const std::string& name, std::int32_t first, std::vector<double> values,
              std::int32_t frequency = 100) {
        // Stores the values by name and touches no pool; Load does that once a compiled text has
        // made a target of this name. A second call for the same name replaces the first.
        data_[name] = series_data{first, std::move(values), frequency};
    }

    // A matrix, row after row.
    void Matrix(const std::string& name, std::int32_t rows, std::int32_t columns,
                std::vector<double> values) {
        // A matrix is kept like a series whose periods are positions: from 1, with frequency 0. A
        // 2 by 3 matrix thus holds 1..6, and Load gives it an offset of 0.
        series_data d{1, std::move(values), 0, rows, columns};
        data_[name] = d;
    }

    // Gives every series target of the compiled code whose data the test set a pool record.
    void Load() {
        // Targets come into being when a text is compiled, so Load must follow Compile; before it
        // there is nothing to give records to.
        for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
            for (target_node* t = v->child; t != nullptr; t = t->next) {
                auto it = data_.find(TargetName(t));
                // Names without data are left alone, which is how a test gets NODATA. A target
                // that has a slot keeps it, so Load may be called again after a further Compile.
                if (it == data_.end() || t->pool_slot != 0) continue;
                const series_data& d = it->second;
                const std::int32_t last = d.first + static_cast<std::int32_t>(d.values.size()) - 1;
                int slot = 0;
                FindSeriesSlotFor(slot, d.first, last);
                // A failed ASSERT leaves Load but not the test that called it.
                ASSERT_EQ(CommandStatus, 1);
                series_type* r = SeriesRecord(slot);
                r->use_stamp = SeriesPool.use_stamp;
                r->key = t->key;
                r->frequency = d.frequency;
                // Period plus offset is the position counted from 1. For data from 80 the offset
                // is -79, so 82 is position 3, held in values()[2].
                r->offset = 1 - d.first;
                // Held and data ranges are the same here, since the record contains just the
                // values the test gave.
                r->first_held = r->first_data = d.first;
                r->last_held = r->last_data = last;
                r->rows = d.rows;
                r->columns = d.columns;
                for (std::size_t i = 0; i < d.values.size(); ++i)
                    r->values()[i] = d.values[i];
                // A slot other than 0 ties the record to its target and makes a later Load pass it
                // by.
                t->pool_slot = static_cast<std::int16_t>(slot);
                t->found = 1;
            }
        }
    }

    // Compiles and evaluates the text over first..last into a fresh pool series.
    evaluation_result Evaluate(const std::string& text, std::int32_t first, std::int32_t last) {
        evaluation_result out;
        expr_node_type* code = Compile(text);
        // Evaluate returns a value, so a fatal ASSERT cannot be used; the failure is noted and an
        // empty result goes back.
        EXPECT_NE(code, nullptr) << text << " " << FirstError();
        if (code == nullptr) return out;
        Load();
        // The result record is not released here; TearDown clears the whole series pool.
        series_type* record = NewSeriesFor(first, last);
        EXPECT_NE(record, nullptr);
        if (record == nullptr) return out;
        // The record must describe its range before the run, since the evaluator is given the
        // periods first..last and stores by them.
        record->offset = 1 - first;
        record->first_held = first;
        record->last_held = last;
        EvaluateIntoSeries(code, record, first, out.missing, last);
        // The values are copied out, so the result stays good when the record goes.
        for (std::int32_t t = first; t <= last; ++t)
            out.values.push_back(record->values()[t - first]);
        return out;
    }

    // A new command: targets, code memory and the compiler's per-command state start afresh.
    void NextCommand() {
        // Data given with Data or Matrix, the screen text and the settings are kept, so a test
        // changes those itself. Compiled code and target pointers from before this call are no
        // longer valid.
        ClearTargets();
        ResetCodeMemory();
        Expressions.new_command = true;
        CommandStatus = 1;
        ResetMessageRecord();
        errors.clear();
        messages.clear();
    }

    // Keys in the order they were reported since the test began or since the last NextCommand.
    std::vector<std::string> errors;
    std::vector<std::string> messages;
    ScreenCapture screen;
    // Series and matrices by target name, waiting for Load; they last for the whole test.
    std::map<std::string, series_data> data_;
};

}  // namespace quorin::fixture
