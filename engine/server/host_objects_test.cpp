/*
 * Proves that each object body survives the trip to a host and back, and that damaged or oversized
 * bodies are refused. One function serves both directions, so a typical test calls Sending, writes
 * the object, calls Turn to make the written bytes the incoming message, and reads them into a
 * fresh object. Other tests build the wire by hand with EncodeBase95, to announce counts and
 * widths a sender would not produce. The codec and the record version are globals, so a read needs
 * Turn or Arriving first, and a versioned body needs the version set before it.
 */
#include "server/host_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/series_pool.h"
#include "server/host_datagrams.h"
#include "server/host_fields.h"

namespace quorin {
namespace {

// Bodies are written to the outgoing block and read back from the incoming one; reading
// past the block fails as a silent host would.
class HostObjectBodies : public ::testing::Test {
  protected:
    // HostCodec and HostFields are globals that outlive a test. Both start afresh here, or
    // leftover bytes or the record version of one test would decide how the next one reads.
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        HostCodec = host_codec_type{};
        ResetHostCodec();
        HostFields = host_fields_type{};
    }
    // Clears the outgoing block so that the next wire holds this object alone. The record version
    // stays set through Turn, which is why the read that follows uses the layout that was written.
    void Sending(int version) {
        ResetHostCodec();
        HostCodec.outgoing.clear();
        SetCodecDirection(true);
        HostFields.transfer_record_version = static_cast<std::uint8_t>(version);
    }
    // What was written, made the next thing to read.
    std::string Turn() {
        // The copy is taken before Arriving resets the codec. Returning it lets a test examine the
        // bytes, or damage them and feed them in again.
        std::string wire = HostCodec.outgoing;
        Arriving(wire);
        return wire;
    }
    // Sets the bytes and the direction but not the record version. A test that builds its own wire
    // for a versioned body sets transfer_record_version itself.
    void Arriving(const std::string& wire) {
        ResetHostCodec();
        HostCodec.incoming = wire;
        SetCodecDirection(false);
    }
    // A reader can return true and still stop short, and whatever it left would be taken for the
    // start of the next field. This check catches that.
    bool AllRead() const { return HostCodec.read_position == HostCodec.incoming.size(); }

    fixture::ScreenCapture screen;
    fixture::MessageKeys messages;
};

// The value a double has after travelling as a single: 1.1 comes back as about 1.10000002, so
// comparing with 1.1 itself would fail.
double Single(double v) {
    return static_cast<double>(static_cast<float>(v));
}

std::vector<double> Singles(std::vector<double> values) {
    for (double& v : values)
        v = Single(v);
    return values;
}

// The range 7960 to 7963 calls for exactly four values. The third, 2.0E+15, is expected back as NA
// and not as a number. Negative zero compares equal to 0.0, so its sign is not tested.
TEST_F(HostObjectBodies, SeriesTravelAsSinglesWithTheirRange) {
    host_series_body sent;
    sent.text = "Gross product";
    sent.frequency = 200;
    sent.first = 7960;
    sent.last = 7963;
    sent.values = {1.1, NA, 2.0E+15, -0.0};
    Sending(3);
    ASSERT_TRUE(FieldSeries(sent, false));
    const std::string wire = Turn();
    // A text goes out as its length in three base-95 digits and then its characters, here 13 and
    // "Gross product".
    EXPECT_EQ(wire.substr(0, 3 + 13), EncodeBase95(13, 3) + "Gross product");
    host_series_body got;
    ASSERT_TRUE(FieldSeries(got, false));
    EXPECT_TRUE(AllRead());
    EXPECT_EQ(got.text, sent.text);
    EXPECT_EQ(got.frequency, 200);
    EXPECT_EQ(got.first, 7960);
    EXPECT_EQ(got.last, 7963);
    EXPECT_EQ(got.values, (std::vector<double>{Single(1.1), NA, NA, 0.0}));
}

// Web reals arrive as the two 32-bit halves of the double, low half first, five digits each. Five
// digits are needed because 95 to the fifth is about 7.7E9, above the 4.3E9 values of a half. The
// low half of 0.1 is 9999999A in hexadecimal, negative as a signed number, so the sign is
// exercised too.
TEST_F(HostObjectBodies, SeriesOnTheWebLinkReadWholeDoubles) {
    std::string wire = EncodeBase95(0, 3) + EncodeBase95(100, 3) + EncodeBase95(5, 3) +
                       EncodeBase95(5, 3) + std::string(1, 8 + 32);
    const double value = 0.1;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    wire += EncodeBase95(static_cast<std::int32_t>(bits & 0xFFFFFFFFU), 5) +
            EncodeBase95(static_cast<std::int32_t>(bits >> 32), 5);
    Arriving(wire);
    host_series_body got;
    ASSERT_TRUE(FieldSeries(got, true));
    // Compared with 0.1 itself and not with Single(0.1): a value that had passed through a single
    // on the way would fail here.
    EXPECT_EQ(got.values, std::vector<double>{0.1});
}

TEST_F(HostObjectBodies, CountsBeyondTheEngineLimitsAreRefusedBeforeSizing) {
    // Builds only the header of a series: an empty text, the frequency, the range and the width of
    // a value. No values follow.
    const auto series = [](std::int32_t first, std::int32_t last, int width) {
        return EncodeBase95(0, 3) + EncodeBase95(200, 3) + EncodeBase95(first, 3) +
               EncodeBase95(last, 3) + std::string(1, static_cast<char>(width + 32));
    };
    // In turn: a range of 8001 values, a range that ends before it starts, a value width of 4
    // where 8 is expected, and a range of 800001 values that crosses zero.
    for (const std::string& wire :
         {series(1, 8001, 8), series(5, 4, 8), series(1, 2, 4), series(-400000, 400000, 8)}) {
        Arriving(wire);
        host_series_body got;
        EXPECT_FALSE(FieldSeries(got, false));
        // With no values on the wire the read would fail in any case. The empty vector is what
        // shows that the count was refused before memory was sized by it.
        EXPECT_TRUE(got.values.empty());
    }
    // The product matters, not each side: 4000 by 3 asks for 12000 values. 424174 squared is about
    // 1.8E11, which wraps to -465044156 in 32 bits and would slip under an upper limit if the
    // product were not formed in a wider type.
    for (const auto& [rows, columns] :
         std::vector<std::pair<int, int>>{{4000, 3}, {-1, 2}, {424174, 424174}}) {
        Arriving(EncodeBase95(rows, 3) + EncodeBase95(columns, 3));
        host_matrix_body got;
        EXPECT_FALSE(FieldMatrix(got)) << rows << " x " << columns;
        EXPECT_TRUE(got.values.empty());
    }
    // Sixteen terms, more than an equation holds.
    Arriving(EncodeBase95(200, 3) + EncodeBase95(16, 2));
    HostFields.transfer_record_version = 3;
    host_equation_body equation;
    EXPECT_FALSE(FieldEquation(equation));
    // A structure field wider than 999 and a procedure with 300 arguments.
    Arriving(EncodeBase95(1, 2) + "\"AB" + EncodeBase95(0, 3) + EncodeBase95(1000, 3) + "C");
    host_structure_body fields;
    EXPECT_FALSE(FieldStructure(fields));
    // Two base-95 digits can express 300, so the wire itself does not stop such a count; the
    // reader has to.
    Arriving("F" + EncodeBase95(300, 2));
    host_procedure_body procedure;
    EXPECT_FALSE(FieldProcedure(procedure));
    EXPECT_TRUE(procedure.arguments.empty());
}

TEST_F(HostObjectBodies, ObjectsCutShortReadAsFailures) {
    host_series_body series{"", 200, 1, 3, {1.0, 2.0, 3.0}};
    host_matrix_body matrix{2, 2, {1, 2, 3, 4}};
    host_document_body document{"one", "two"};
    host_structure_body structure{{MakeName16("A"), "first", 5, 'N'}};
    // The length is given because the text holds zero bytes. Without it the string would end at
    // the first of them, after four characters instead of ten.
    host_procedure_body procedure{{}, std::string("X=1;\0Y=2;\0", 10)};
    struct Case {
        const char* what;
        std::function<bool()> field;
    };
    // Each entry serves both ways: the direction set by Sending or Arriving decides whether the
    // call writes the object or reads over it.
    const std::vector<Case> cases = {
        {"series", [&] { return FieldSeries(series, false); }},
        {"matrix", [&] { return FieldMatrix(matrix); }},
        {"document", [&] { return FieldDocument(document); }},
        {"structure", [&] { return FieldStructure(structure); }},
        {"procedure", [&] { return FieldProcedure(procedure); }},
    };
    for (const Case& c : cases) {
        Sending(4);
        ASSERT_TRUE(c.field()) << c.what;
        std::string wire = Turn();
        // Two characters are enough to cut into the last field, so everything before it still
        // reads well and the failure has to come from the end of the block.
        Arriving(wire.substr(0, wire.size() - 2));
        EXPECT_FALSE(c.field()) << c.what;
    }
}

TEST_F(HostObjectBodies, MatricesListsDocumentsAndStructuresRoundTrip) {
    // Whole numbers this small are exact as singles, so the result can be compared with what was
    // sent without Singles. The NA shows that a missing value survives in a matrix too.
    host_matrix_body matrix{2, 3, {1, 2, 3, 4, 5, NA}};
    Sending(3);
    ASSERT_TRUE(FieldMatrix(matrix));
    Turn();
    host_matrix_body got;
    ASSERT_TRUE(FieldMatrix(got));
    EXPECT_EQ(got.rows, 2);
    EXPECT_EQ(got.columns, 3);
    EXPECT_EQ(got.values, matrix.values);

    std::string list = "A, B, C.V1";
    Sending(3);
    ASSERT_TRUE(FieldList(list));
    Turn();
    std::string got_list;
    ASSERT_TRUE(FieldList(got_list));
    EXPECT_EQ(got_list, "A, B, C.V1");

    host_document_body document{"First line", "", "  indented `quoted`"};
    Sending(1);
    ASSERT_TRUE(FieldDocument(document));
    Turn();
    host_document_body got_document;
    ASSERT_TRUE(FieldDocument(got_document));
    // The expected lines are written out again because FieldDocument takes its argument by
    // reference that is not const; the check holds even if sending changed the object.
    EXPECT_EQ(got_document, (host_document_body{"First line", "", "  indented `quoted`"}));

    host_structure_body structure{{MakeName16("NAME"), "The name", 30, 'C'},
                                  {MakeName16("AGE"), "", 3, 'N'}};
    Sending(3);
    ASSERT_TRUE(FieldStructure(structure));
    const std::string wire = Turn();
    // The count of fields takes two digits. A name then starts with its length as one character
    // above 32: "$" is 36, so four characters follow.
    EXPECT_EQ(wire.substr(0, 7), EncodeBase95(2, 2) + "$NAME");
    host_structure_body got_structure;
    ASSERT_TRUE(FieldStructure(got_structure));
    ASSERT_EQ(got_structure.size(), 2U);
    EXPECT_EQ(got_structure[0].name, MakeName16("NAME"));
    EXPECT_EQ(got_structure[0].label, "The name");
    EXPECT_EQ(got_structure[1].length, 3);
    EXPECT_EQ(got_structure[1].format, 'N');
    EXPECT_TRUE(AllRead());
}

// At version 4 the text is the internal form and its special bytes travel as escapes led by a
// grave accent, so a grave accent in the text needs an escape as well. END is joined on as a
// separate literal, since an E directly after \x03 would be read as part of that hexadecimal
// escape.
TEST_F(HostObjectBodies, ProceduresArePlainBelowVersionFourAndEscapedFrom) {
    procedure_argument_type arg;
    arg.kind = 5;
    arg.list_length = 3;
    arg.key = MakeKey8("SERIES");
    arg.user_name = MakeName16("S");
    arg.length = 16;
    arg.prompt = "Which series?";
    arg.level = 1;
    arg.default_text = "GDP";
    // A line end, a grave accent and a 253 run of three values.
    const std::string internal = std::string("PRINT `A`;\0", 11) + "\xFD\x01\x02\x03" + "END";
    host_procedure_body sent{{arg}, internal};
    Sending(4);
    ASSERT_TRUE(FieldProcedure(sent));
    const std::string wire = Turn();
    EXPECT_NE(wire.find("`}"), std::string::npos);  // the line end: small 93
    EXPECT_NE(wire.find("`{" + EncodeBase95(1, 2)), std::string::npos);
    // An escape of its own closes the text: "~" is 126, small 94, next after the 93 of a line end.
    EXPECT_EQ(wire.substr(wire.size() - 2), "`~");
    host_procedure_body got;
    ASSERT_TRUE(FieldProcedure(got));
    EXPECT_TRUE(AllRead());
    EXPECT_EQ(got.text, internal);
    ASSERT_EQ(got.arguments.size(), 1U);
    EXPECT_EQ(got.arguments[0].kind, 5);
    EXPECT_EQ(got.arguments[0].list_length, 3);
    EXPECT_EQ(got.arguments[0].key, MakeKey8("SERIES"));
    EXPECT_EQ(got.arguments[0].prompt, "Which series?");
    EXPECT_EQ(got.arguments[0].default_text, "GDP");

    host_procedure_body old{{}, "PROCEDURE P; PRINT X; END;"};
    Sending(3);
    ASSERT_TRUE(FieldProcedure(old));
    // Below version 4 the text carries a three-digit length, 26 here, and goes out unescaped. The
    // two digits before it say that there are no arguments.
    EXPECT_EQ(Turn(), "F" + EncodeBase95(0, 2) + EncodeBase95(26, 3) + old.text);
    host_procedure_body got_old;
    ASSERT_TRUE(FieldProcedure(got_old));
    EXPECT_EQ(got_old.text, old.text);

    // A 252 run of 91 values has no escape: nothing of the procedure is sent.
    host_procedure_body unsendable{{arg}, "A\xFC\x5B" + std::string(91, 'x')};
    Sending(4);
    EXPECT_FALSE(FieldProcedure(unsendable));
    // The procedure has an argument, and arguments go out ahead of the text. The empty block
    // therefore shows that the text was examined before anything was written.
    EXPECT_TRUE(HostCodec.outgoing.empty());
}

// The order of the coefficients is a rule to keep: term lags, the constant, AR, then MA. Adding a
// lag to this sample means adding a value at the matching place in both coefficients and t_values.
host_equation_body SampleEquation() {
    host_equation_body e;
    e.head.frequency = 200;
    e.head.fit_status = 1;
    e.head.fit_first = 7960;
    e.head.fit_last = 7999;
    equation_term lhs;
    lhs.plain = true;
    lhs.name = MakeName16("C");
    equation_term rhs;
    rhs.expression = "LOG(Y)";
    rhs.trailing_byte = 1;
    rhs.first_lag = 0;
    rhs.last_lag = 2;
    rhs.lags = {0, 2};
    rhs.polynomial = true;
    rhs.degree = 2;
    rhs.from = 0;
    rhs.to = 2;
    rhs.near_end = true;
    rhs.end_weight = 0.5;
    rhs.sum = 1.0;
    rhs.sum_weight = 2.0;
    e.head.terms = {lhs, rhs};
    e.head.term_count = 2;
    e.head.constant = true;
    e.body.lhs_name = MakeName16("C");
    e.body.normalized = true;
    e.body.normalization = "C/Y";
    e.body.ar_lags = {1};
    e.body.ma_lags = {1, 4};
    e.body.matrix_parameters = 0;
    // Two term lags, the constant, one AR and two MA coefficients.
    e.body.coefficients = {0.5, 0.25, 10.0, 0.9, 0.1, 0.2};
    e.body.t_values = {5.0, 2.5, 1.0, 9.0, 1.0, 2.0};
    e.body.statistics.periods = {7960, 7999};
    // Gives each slot a different value, so that one stored in the wrong place shows. Halves are
    // exact as singles and need no rounding when compared.
    for (std::size_t i = 0; i < e.body.statistics.reals.size(); ++i)
        e.body.statistics.reals[i] = 0.5 * static_cast<double>(i);
    e.body.statistics.counts = {1, 38, 0, 0, 0, 2};
    // Three settings differ from the defaults, so a block that travelled can be told from one the
    // reader filled in.
    equation_settings_block block = DefaultEquationSettings();
    block.weighted = 1;
    block.limit = 50;
    block.durbin_h = 1.25;
    e.body.settings = EncodeEquationSettings(block);
    e.body.settings_stored = true;
    e.body.texts = {"fitted by OLS", "", "", "", "", "", ""};
    return e;
}

TEST_F(HostObjectBodies, EquationsRoundTripAtEveryRecordVersion) {
    for (int version : {3, 4, 5}) {
        host_equation_body sent = SampleEquation();
        int transfer = 0;
        // Conversion comes first because it strips what the host's version cannot hold, so the
        // record matches the layout FieldEquation will write. The losses it returns are tested
        // separately.
        ConvertEquationForHost(sent, 5, version, transfer);
        ASSERT_EQ(transfer, version);
        Sending(version);
        ASSERT_TRUE(FieldEquation(sent)) << version;
        Turn();
        host_equation_body got;
        ASSERT_TRUE(FieldEquation(got)) << version;
        EXPECT_TRUE(AllRead()) << version;
        ASSERT_EQ(got.head.terms.size(), 2U);
        EXPECT_EQ(got.head.terms[0].name, MakeName16("C"));
        EXPECT_EQ(got.head.terms[1].expression, "LOG(Y)");
        EXPECT_EQ(got.head.terms[1].lags, (std::vector<std::int16_t>{0, 2}));
        EXPECT_TRUE(got.head.terms[1].near_end);
        EXPECT_EQ(got.head.terms[1].sum_weight, 2.0);
        EXPECT_TRUE(got.head.constant);
        EXPECT_EQ(got.body.normalization, "C/Y");
        EXPECT_EQ(got.body.ar_lags, std::vector<std::int16_t>{1});
        EXPECT_EQ(got.head.fit_status, 1);
        EXPECT_EQ(got.body.statistics.counts[1], 38);
        EXPECT_EQ(got.body.statistics.reals[3], 1.5);
        if (version >= 4) {
            EXPECT_EQ(got.body.ma_lags, (std::vector<std::int16_t>{1, 4}));
            EXPECT_EQ(got.body.coefficients, Singles(sent.body.coefficients));
        } else {
            EXPECT_TRUE(got.body.ma_lags.empty());
            // The two MA coefficients stand last, so dropping the MA lags for version 3 leaves the
            // first four values in place.
            EXPECT_EQ(got.body.coefficients, Singles({0.5, 0.25, 10.0, 0.9}));
        }
        if (version == 5) {
            EXPECT_EQ(got.head.fit_first, 7960);
            const equation_settings_block block = DecodeEquationSettings(got.body.settings);
            EXPECT_EQ(block.limit, 50);
            EXPECT_EQ(block.weighted, 1);
            EXPECT_EQ(block.durbin_h, 1.25);
            EXPECT_EQ(got.body.texts.front(), "fitted by OLS");
        } else {
            EXPECT_EQ(got.head.fit_first, 0);
            // Below version 5 no settings arrive, yet what the reader leaves in the body must
            // still decode, and to the defaults.
            EXPECT_EQ(DecodeEquationSettings(got.body.settings), DefaultEquationSettings());
            EXPECT_TRUE(got.body.texts.empty());
        }
    }
}

TEST_F(HostObjectBodies, EquationSettingsLongerThanTheirFieldsAreSkipped) {
    host_equation_body sent = SampleEquation();
    Sending(5);
    ASSERT_TRUE(FieldEquation(sent));
    std::string wire = Turn();
    // The block's length, then its 28 characters: announce 30 and add two.
    const std::string length = EncodeBase95(28, 3);
    // The three-digit length could turn up elsewhere by chance, so it is sought together with the
    // first characters of the block, and from the back, since the block stands near the end.
    const std::size_t at = wire.rfind(length + "TFFT");
    ASSERT_NE(at, std::string::npos);
    wire.replace(at, 3, EncodeBase95(30, 3));
    // The block starts three characters after its length, so the padding goes in at its end, at +
    // 31. Announcing 30 without adding the two would make the reader take them from the texts that
    // follow.
    wire.insert(at + 3 + 28, "??");
    Arriving(wire);
    host_equation_body got;
    ASSERT_TRUE(FieldEquation(got));
    EXPECT_TRUE(AllRead());
    EXPECT_EQ(got.body.texts.front(), "fitted by OLS");
    // Fewer than the block's 28 characters is damage.
    wire.replace(at, 3, EncodeBase95(20, 3));
    // All 30 characters are still present, so it is the announced length that causes the refusal
    // and not a wire that runs out.
    Arriving(wire);
    EXPECT_FALSE(FieldEquation(got));
}

TEST_F(HostObjectBodies, EquationsConvertForTheHostsRecordVersion) {
    struct Case {
        int stored;
        int host;
        int transfer;
        int losses;
    };
    // The record travels at the lower of the stored and the host's version, and the losses add up:
    // to a version 3 host 1 for the MA lags and 2 for the settings and texts make 3.
    const std::vector<Case> cases = {
        {5, 5, 5, 0},  // the settings travel whole
        {5, 4, 4, 2},  // the settings and texts stay behind
        {5, 3, 3, 3},  // also the MA lags
        {4, 6, 4, 0},
    };
    for (const Case& c : cases) {
        host_equation_body e = SampleEquation();
        // A record stored below version 5 has no settings or texts. They are removed from the
        // sample so that they do not count as lost.
        if (c.stored < 5) {
            e.body.settings_stored = false;
            e.body.texts.clear();
        }
        int transfer = 0;
        EXPECT_EQ(ConvertEquationForHost(e, c.stored, c.host, transfer), c.losses) << c.host;
        EXPECT_EQ(transfer, c.transfer);
    }
    // An old record with one coefficient and no fit goes to a new host as fitted at 1.0.
    host_equation_body old;
    old.head.frequency = 200;
    old.head.fit_status = 0;
    old.head.constant = true;
    old.body.coefficients = {0.0};
    old.body.t_values = {0.0};
    old.body.coefficient_count = 1;
    int transfer = 0;
    EXPECT_EQ(ConvertEquationForHost(old, 3, 5, transfer), 0);
    // The record keeps version 3 although the host takes 5: conversion lowers a version but does
    // not raise one.
    EXPECT_EQ(transfer, 3);
    EXPECT_EQ(old.head.fit_status, 1);
    EXPECT_EQ(old.body.coefficients, std::vector<double>{1.0});
    // To a host of version 4 it goes as it is.
    old.head.fit_status = 0;
    // The call above changed the record in place, so the status and the coefficient are put back
    // before it is converted again.
    old.body.coefficients = {0.0};
    EXPECT_EQ(ConvertEquationForHost(old, 3, 4, transfer), 0);
    EXPECT_EQ(old.head.fit_status, 0);
    // Lags a member list cannot carry keep the equation home.
    host_equation_body far = SampleEquation();
    far.head.terms[1].lags = {2, 0};
    Sending(5);
    EXPECT_FALSE(FieldEquation(far));
    EXPECT_TRUE(HostCodec.outgoing.empty());
}

// A bounded sweep of random messages through every body reader (the fuzz target does the
// same without bound): readers stay inside the engine's limits and never overrun.
TEST_F(HostObjectBodies, RandomMessagesStayWithinTheLimits) {
    // The fixed seed repeats the same messages on each run with the same library, so a failure can
    // be reproduced.
    std::mt19937 random(57);
    std::uniform_int_distribution<int> length(0, 300);
    // These are the 95 characters that serve as base-95 digits. Random counts therefore decode,
    // and the messages get as far as the limit checks instead of failing at the first character.
    std::uniform_int_distribution<int> printable(32, 126);
    for (int round = 0; round < 1500; ++round) {
        std::string wire(static_cast<std::size_t>(length(random)), ' ');
        for (char& c : wire)
            c = static_cast<char>(printable(random));
        // The version goes round in threes and the reader in sevens, so any 21 rounds in a row
        // pair each reader with each version.
        const int version = 3 + round % 3;
        Arriving(wire);
        HostFields.transfer_record_version = static_cast<std::uint8_t>(version);
        switch (round % 7) {
            case 0: {
                host_series_body series;
                if (FieldSeries(series, round % 2 == 0)) {
                    EXPECT_LE(series.values.size(), static_cast<std::size_t>(MaxSeriesValues));
                }
                break;
            }
            case 1: {
                host_matrix_body matrix;
                if (FieldMatrix(matrix)) {
                    EXPECT_LE(matrix.values.size(), static_cast<std::size_t>(MaxSeriesValues));
                }
                break;
            }
            case 2: {
                host_equation_body equation;
                if (FieldEquation(equation)) {
                    EXPECT_LE(equation.head.terms.size(),
                              static_cast<std::size_t>(StoredTermLimit));
                    EXPECT_LE(equation.body.coefficients.size(),
                              static_cast<std::size_t>(StoredCoefficientLimit));
                }
                break;
            }
            case 3: {
                std::string list;
                FieldList(list);
                break;
            }
            case 4: {
                host_procedure_body procedure;
                FieldProcedure(procedure);
                // Checked even when the read failed, unlike the sizes above: a refused procedure
                // must not leave an oversized argument list behind either.
                EXPECT_LE(procedure.arguments.size(), 255U);
                break;
            }
            case 5: {
                host_structure_body fields;
                if (FieldStructure(fields)) {
                    for (const structure_field& f : fields)
                        EXPECT_LE(f.length, 999);
                }
                break;
            }
            default: {
                host_document_body lines;
                FieldDocument(lines);
                break;
            }
        }
    }
}

}  // namespace
}  // namespace quorin
