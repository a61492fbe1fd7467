// The fit settings block of an equation record: every field lands at its byte place, the
// block comes back from its bytes unchanged, and bytes no field names survive a round trip.
#include "banks/equation_bodies.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "banks/bank_format.h"
#include "kernel/engine_base.h"

namespace quorin {
namespace {

using settings_bytes = std::array<std::uint8_t, FitSettingsSize>;

// Starts from the defaults, so byte 0 stays 1 and the ARIMA fields stay zero. The offsets test
// builds the same block by hand as bytes, so a value changed here must change there too.
equation_settings_block FitBlock() {
    equation_settings_block b = DefaultEquationSettings();
    b.instruments = 1;
    b.weighted = 1;
    b.limit = 250;
    b.delrho = 0.001;
    b.backtrak = 7;
    b.durbin_h = -1.25;
    b.ar_transformed = 1;
    return b;
}

// LIMIT, DELRHO, BACKTRAK and the NA Durbin h stay at their defaults, and the offsets test spells
// them out again in bytes.
equation_settings_block ArimaBlock() {
    equation_settings_block b = DefaultEquationSettings();
    b.arima = 1;
    b.difference_count = SettingsDifferenceLimit;
    // The pairs run (1, 12), (2, 11) up to (10, 3). The two numbers of a pair are never equal, so
    // a codec that swaps degree and lag is caught at each of the ten places.
    for (std::size_t i = 0; i < b.differences.size(); ++i)
        b.differences[i] = {static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(12 - i)};
    b.lambda = 0.5;
    return b;
}

TEST(EquationSettingsBlock, EachBlockComesBackFromItsBytes) {
    equation_settings_block extremes;
    extremes.marker = 255;
    extremes.unused_1 = 9;
    extremes.unused_4 = {4, 5};
    // The two ends of the 16-bit range show a lost sign or a widened value.
    extremes.limit = -32768;
    extremes.backtrak = 32767;
    extremes.unused_18 = {18, 19, 20, 21, 22, 23};
    // Minus zero equals zero under ==, so a sign dropped in decoding shows in the comparison of
    // bytes below, not in that of blocks.
    extremes.delrho = -0.0;
    extremes.durbin_h = 1e300;
    // A count outside 0 to 10 must pass through as it is. The last pair is set as well, so a codec
    // that moved just the counted pairs would lose it.
    extremes.difference_count = -1;
    extremes.differences.back() = {255, 254};
    extremes.lambda = -2.5;
    const struct {
        const char* what;
        equation_settings_block block;
    } cases[] = {
        {"empty", equation_settings_block{}},
        {"defaults", DefaultEquationSettings()},
        {"a fit", FitBlock()},
        {"an ARIMA model", ArimaBlock()},
        {"extremes and the bytes without a field", extremes},
    };
    for (const auto& c : cases) {
        const settings_bytes bytes = EncodeEquationSettings(c.block);
        // The defaulted == compares the unused bytes too. Durbin h is NA in several cases, so this
        // holds only while NA compares equal to itself.
        EXPECT_EQ(DecodeEquationSettings(bytes), c.block) << c.what;
        EXPECT_EQ(EncodeEquationSettings(DecodeEquationSettings(bytes)), bytes) << c.what;
    }
}

// Whatever a record holds, a workspace that reads and writes it back leaves it as it was.
TEST(EquationSettingsBlock, AnyBytesSurviveARoundTrip) {
    for (std::uint8_t seed : {0, 1, 0x5A, 0xFF}) {
        settings_bytes bytes{};
        // 37 is odd, so the 64 products differ in their low byte, and the seed keeps them
        // different: two bytes that change places are noticed. With seed 0, byte 7 is 259 cut to
        // 3.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(seed ^ (i * 37));
        // Bytes are compared rather than blocks, because arbitrary bits in a real field may form a
        // NaN, which does not equal itself.
        EXPECT_EQ(EncodeEquationSettings(DecodeEquationSettings(bytes)), bytes) << int(seed);
    }
}

// The block as fits wrote it before it had fields: byte by byte at the record's offsets.
TEST(EquationSettingsBlock, FieldsLieAtTheirByteOffsets) {
    // The expected bytes are set at literal offsets without the encoder. A field misplaced alike
    // in encoder and decoder would pass the round trips above but fails here.
    settings_bytes defaults{};
    defaults[0] = 1;
    StoreInt16(defaults, 6, 99);
    StoreReal(defaults, 8, 0.005);
    StoreInt16(defaults, 16, 10);
    StoreReal(defaults, 24, NA);

    settings_bytes fit = defaults;
    fit[2] = 1;
    fit[3] = 1;
    StoreInt16(fit, 6, 250);
    StoreReal(fit, 8, 0.001);
    StoreInt16(fit, 16, 7);
    fit[32] = 1;
    StoreReal(fit, 24, -1.25);

    // Built from zeros, not from the defaults, so the default fields are stored again.
    settings_bytes arima{};
    arima[0] = 1;
    StoreInt16(arima, 6, 99);
    StoreReal(arima, 8, 0.005);
    StoreInt16(arima, 16, 10);
    arima[33] = 1;
    StoreInt16(arima, 34, SettingsDifferenceLimit);
    for (std::size_t i = 0; i < SettingsDifferenceLimit; ++i) {
        // Pair i takes bytes 36 + 2i and 37 + 2i. The last, i = 9, puts 10 and 3 in bytes 54 and
        // 55, right before lambda at 56, whose eight bytes end the block.
        arima[36 + 2 * i] = static_cast<std::uint8_t>(i + 1);
        arima[37 + 2 * i] = static_cast<std::uint8_t>(12 - i);
    }
    StoreReal(arima, 56, 0.5);
    StoreReal(arima, 24, NA);

    const struct {
        const char* what;
        equation_settings_block block;
        settings_bytes bytes;
    } cases[] = {
        {"defaults", DefaultEquationSettings(), defaults},
        {"a fit", FitBlock(), fit},
        {"an ARIMA model", ArimaBlock(), arima},
        {"empty", equation_settings_block{}, settings_bytes{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeEquationSettings(c.block), c.bytes) << c.what;
        EXPECT_EQ(DecodeEquationSettings(c.bytes), c.block) << c.what;
    }
    // The defaults are offered both as a block and as bytes; this ties the second form to the
    // first.
    EXPECT_EQ(DefaultFitSettings(), defaults);
}

// A term and a body with every field away from its default: a reset must bring each field
// back and keep the room of the lists and texts.
equation_term FilledTerm() {
    // The reset goes field by field, so a field added to the term belongs here and in
    // ExpectDefaultTerm as well; otherwise a reset that forgets it still passes.
    equation_term t;
    t.plain = true;
    t.name = MakeName16("GDP");
    // libstdc++ holds up to 15 characters inside the string itself; these 17 need allocated room,
    // which gives the capacity check something to lose.
    t.expression = "LOG(GDP) - LOG(P)";
    t.trailing_byte = 3;
    t.first_lag = 1;
    t.last_lag = 4;
    t.lags = {1, 2, 3, 4};
    t.polynomial = true;
    t.degree = 2;
    t.from = 1;
    t.to = 4;
    t.near_end = true;
    t.far_end = true;
    t.end_weight = 0.5;
    t.sum = 1.5;
    t.sum_weight = 2.5;
    return t;
}

equation_body_type FilledBody() {
    // As with the term, a new field of the body has to be added here and in ExpectDefaultBody.
    equation_body_type b;
    b.lhs_name = MakeName16("CONS");
    b.normalized = true;
    b.normalization = "EXP(X)";
    b.ar_lags = {1, 2};
    b.ma_lags = {3};
    b.matrix_parameters = 2;
    b.old_status = 1;
    // The default is 2, not 0, so a reset that merely zeroes the field is caught too.
    b.fit_status = 6;
    b.coefficient_count = 3;
    b.coefficients = {1.0, 2.0, 3.0};
    b.t_values = {4.0, 5.0, 6.0};
    b.statistics_read = true;
    b.statistics.periods = {1920, 1941};
    b.statistics.reals.fill(7.0);
    b.statistics.counts.fill(8);
    b.settings_stored = true;
    b.settings.fill(9);
    b.text_count = 2;
    b.texts = {"one", "two"};
    return b;
}

void ExpectDefaultTerm(const equation_term& t) {
    // The expected values come from the member initializers, so a changed default needs no edit
    // here. The fields are compared one by one since the term has no ==, and a failure then names
    // its field.
    const equation_term blank;
    EXPECT_EQ(t.plain, blank.plain);
    EXPECT_EQ(t.name, blank.name);
    EXPECT_EQ(t.expression, blank.expression);
    EXPECT_EQ(t.trailing_byte, blank.trailing_byte);
    EXPECT_EQ(t.first_lag, blank.first_lag);
    EXPECT_EQ(t.last_lag, blank.last_lag);
    EXPECT_EQ(t.lags, blank.lags);
    EXPECT_EQ(t.polynomial, blank.polynomial);
    EXPECT_EQ(t.degree, blank.degree);
    EXPECT_EQ(t.from, blank.from);
    EXPECT_EQ(t.to, blank.to);
    EXPECT_EQ(t.near_end, blank.near_end);
    EXPECT_EQ(t.far_end, blank.far_end);
    EXPECT_EQ(t.end_weight, blank.end_weight);
    EXPECT_EQ(t.sum, blank.sum);
    EXPECT_EQ(t.sum_weight, blank.sum_weight);
}

void ExpectDefaultBody(const equation_body_type& b) {
    const equation_body_type blank;
    EXPECT_EQ(b.lhs_name, blank.lhs_name);
    EXPECT_EQ(b.normalized, blank.normalized);
    EXPECT_EQ(b.normalization, blank.normalization);
    EXPECT_EQ(b.ar_lags, blank.ar_lags);
    EXPECT_EQ(b.ma_lags, blank.ma_lags);
    EXPECT_EQ(b.matrix_parameters, blank.matrix_parameters);
    EXPECT_EQ(b.old_status, blank.old_status);
    EXPECT_EQ(b.fit_status, blank.fit_status);
    EXPECT_EQ(b.coefficient_count, blank.coefficient_count);
    EXPECT_EQ(b.coefficients, blank.coefficients);
    EXPECT_EQ(b.t_values, blank.t_values);
    EXPECT_EQ(b.statistics_read, blank.statistics_read);
    // The statistics have no == of their own, so their three arrays are compared separately.
    EXPECT_EQ(b.statistics.periods, blank.statistics.periods);
    EXPECT_EQ(b.statistics.reals, blank.statistics.reals);
    EXPECT_EQ(b.statistics.counts, blank.statistics.counts);
    EXPECT_EQ(b.settings_stored, blank.settings_stored);
    EXPECT_EQ(b.settings, blank.settings);
    EXPECT_EQ(b.text_count, blank.text_count);
    EXPECT_EQ(b.texts, blank.texts);
}

TEST(EquationRecordRoom, AResetTermIsBlankAndKeepsItsRoom) {
    equation_term t = FilledTerm();
    // Room is measured before the reset. Moving a fresh term in would also leave blank fields, but
    // would typically give the allocated storage away.
    const std::size_t lag_room = t.lags.capacity();
    const std::size_t text_room = t.expression.capacity();
    // Overload resolution prefers the plain function for a term over the template, so the
    // field-by-field reset is the one tested.
    ResetKeepingRoom(t);
    ExpectDefaultTerm(t);
    EXPECT_EQ(t.lags.capacity(), lag_room);
    EXPECT_EQ(t.expression.capacity(), text_room);
}

TEST(EquationRecordRoom, AResetBodyIsBlankAndKeepsItsRoom) {
    equation_body_type b = FilledBody();
    const std::size_t coefficient_room = b.coefficients.capacity();
    const std::size_t t_value_room = b.t_values.capacity();
    const std::size_t lag_room = b.ar_lags.capacity();
    // This is the room of the list alone; the strings in it are destroyed when it is emptied, and
    // their own room goes with them.
    const std::size_t text_room = b.texts.capacity();
    ResetKeepingRoom(b);
    ExpectDefaultBody(b);
    EXPECT_EQ(b.coefficients.capacity(), coefficient_room);
    EXPECT_EQ(b.t_values.capacity(), t_value_room);
    EXPECT_EQ(b.ar_lags.capacity(), lag_room);
    EXPECT_EQ(b.texts.capacity(), text_room);
}

TEST(EquationRecordRoom, AClearedHeadKeepsItsTermsForReuse) {
    equation_head_type head;
    head.frequency = 4;
    head.fit_status = 6;
    head.fit_first = 1;
    head.fit_last = 9;
    head.term_count = 2;
    head.terms = {FilledTerm(), FilledTerm()};
    head.constant = true;
    head.seasonal = true;
    head.coefficient_count = 5;
    equation_body_type body = FilledBody();
    // Unlike the lists of a body, the terms are not expected to be empty after the clear: they
    // stay to be refilled in place, so term_count, back at 0, tells how many are in use.
    const std::size_t term_room = head.terms.capacity();
    ClearEquationKeepingRoom(head, body);
    const equation_head_type blank;
    EXPECT_EQ(head.frequency, blank.frequency);
    EXPECT_EQ(head.fit_status, blank.fit_status);
    EXPECT_EQ(head.fit_first, blank.fit_first);
    EXPECT_EQ(head.fit_last, blank.fit_last);
    EXPECT_EQ(head.term_count, blank.term_count);
    EXPECT_EQ(head.constant, blank.constant);
    EXPECT_EQ(head.seasonal, blank.seasonal);
    EXPECT_EQ(head.coefficient_count, blank.coefficient_count);
    EXPECT_EQ(head.terms.capacity(), term_room);
    // The same call must also blank the body, which was filled in each field.
    ExpectDefaultBody(body);
}

}  // namespace
}  // namespace quorin
