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

equation_settings_block ArimaBlock() {
    equation_settings_block b = DefaultEquationSettings();
    b.arima = 1;
    b.difference_count = SettingsDifferenceLimit;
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
    extremes.limit = -32768;
    extremes.backtrak = 32767;
    extremes.unused_18 = {18, 19, 20, 21, 22, 23};
    extremes.delrho = -0.0;
    extremes.durbin_h = 1e300;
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
        EXPECT_EQ(DecodeEquationSettings(bytes), c.block) << c.what;
        EXPECT_EQ(EncodeEquationSettings(DecodeEquationSettings(bytes)), bytes) << c.what;
    }
}

// Whatever a record holds, a workspace that reads and writes it back leaves it as it was.
TEST(EquationSettingsBlock, AnyBytesSurviveARoundTrip) {
    for (std::uint8_t seed : {0, 1, 0x5A, 0xFF}) {
        settings_bytes bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(seed ^ (i * 37));
        EXPECT_EQ(EncodeEquationSettings(DecodeEquationSettings(bytes)), bytes) << int(seed);
    }
}

// The block as fits wrote it before it had fields: byte by byte at the record's offsets.
TEST(EquationSettingsBlock, FieldsLieAtTheirByteOffsets) {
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

    settings_bytes arima{};
    arima[0] = 1;
    StoreInt16(arima, 6, 99);
    StoreReal(arima, 8, 0.005);
    StoreInt16(arima, 16, 10);
    arima[33] = 1;
    StoreInt16(arima, 34, SettingsDifferenceLimit);
    for (std::size_t i = 0; i < SettingsDifferenceLimit; ++i) {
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
    EXPECT_EQ(DefaultFitSettings(), defaults);
}

}  // namespace
}  // namespace quorin
