/*
 * Pins the exact characters that integers, doubles and texts take in a datagram, and checks that
 * reading them back gives the value written. Most cases push fields into a string sink, then read
 * that sink's text through a span source, so both directions are held to the same bytes. One
 * WebDatagram often serves both sides; its width stays set between calls, while the long and
 * explicit lengths are used up by the next text, so a test must set the long length again before
 * reading. Other cases feed hand-made bytes to the reader, or compare two ways of writing the same
 * values.
 */
#include "portlib/web_datagram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Uses a fresh WebDatagram per call, so no width or pending length leaks from one case into the
// next.
std::string encodeInt(std::int32_t value, std::int32_t width) {
    WebDatagram fields;
    fields.setWidth(width);
    WebStringSink sink;
    fields.writeInt(sink, value);
    return sink.text;
}

// The source only views `bytes`, so the string has to live until readInt returns.
std::int32_t decodeInt(const std::string& bytes, std::int32_t width) {
    WebDatagram fields;
    fields.setWidth(width);
    WebSpanSource source(bytes);
    return fields.readInt(source);
}

TEST(WebDatagram, IntegersEncodeAsPrintableBase95AndReadBack) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t value;
        std::int32_t width;
        std::string bytes;
    };
    // Worked case: 123456 = 13 * 9025 + 64 * 95 + 51, so its digits are the characters 45, 96 and
    // 83, "-`S". The negative adds 47 to the first digit alone, 45 + 47 = 92, a backslash. The
    // smallest integer has no positive counterpart in 32 bits and is written as a negative zero,
    // which is why it fits even width 3.
    const Case cases[] = {
        {0, 1, " "},
        {94, 1, "~"},
        {7, 1, "'"},
        {0, 3, "   "},
        {95, 3, " ! "},
        {-95, 3, "O! "},
        {123456, 3, "-`S"},
        {-123456, 3, "\\`S"},
        {-1, 5, "O   !"},
        {1000, 5, "   *R"},
        {2147483647, 5, ":Bd?\""},
        {-2147483647, 5, "iBd?\""},
        {kMin, 5, "O    "},
        {kMin, 3, "O  "},
    };
    // Both directions are checked against the literal bytes, so an error made alike by writer and
    // reader cannot cancel out.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " width " << c.width);
        EXPECT_EQ(encodeInt(c.value, c.width), c.bytes);
        EXPECT_EQ(decodeInt(c.bytes, c.width), c.value);
    }
}

TEST(WebDatagram, ReaderTakesBytesAsSigned) {
    // A byte above 127 is a negative digit, as the host's own reader takes it.
    EXPECT_EQ(decodeInt(std::string(1, static_cast<char>(0xA0)), 1), -96 - 32);
    // A run-dry source yields blanks, that is zeros.
    EXPECT_EQ(decodeInt("", 5), 0);
    // The two missing digits read as blanks, which are zeros, so the "!" stays the leading digit:
    // 1 * 95 * 95 = 9025.
    EXPECT_EQ(decodeInt("!", 3), 9025);
}

TEST(WebDatagram, DoublesTravelAsTwoIntegersBitForBit) {
    const double values[] = {0.0,
                             -0.0,
                             1.5,
                             -3.25e-300,
                             1e308,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min()};
    // Width 5 is enough for any 32-bit half, since 95^5 is above 2^32; a double therefore takes
    // ten characters.
    for (double v : values) {
        WebDatagram fields;
        fields.setWidth(5);
        WebStringSink sink;
        fields.writeDouble(sink, v);
        ASSERT_EQ(sink.text.size(), 10u);
        WebSpanSource source(sink.text);
        const double back = fields.readDouble(source);
        // The sign is compared apart from the value because 0.0 == -0.0 holds and would hide a
        // lost sign bit.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
        EXPECT_EQ(back, v);
    }
    WebDatagram fields;
    fields.setWidth(5);
    WebStringSink sink;
    fields.writeDouble(sink, 1.5);  // low word 0, high word 0x3FF80000
    EXPECT_EQ(sink.text.substr(0, 5), "     ");
    EXPECT_EQ(sink.text.substr(5), encodeInt(0x3FF80000, 5));

    // NaN has a case of its own since it compares unequal even to itself; isnan has to stand in
    // for the equality check.
    const std::string nan_bytes = [] {
        WebDatagram f;
        f.setWidth(5);
        WebStringSink s;
        f.writeDouble(s, std::numeric_limits<double>::quiet_NaN());
        return s.text;
    }();
    WebSpanSource nan_source(nan_bytes);
    EXPECT_TRUE(std::isnan(fields.readDouble(nan_source)));

    // A run of them is the fields one after another, at any width.
    for (std::int32_t width : {0, 1, 2, 5, 16, 17}) {
        // Widths 0 and 1 both give one character per half, 16 is the widest that goes through the
        // stack buffer, and 17 falls back to one writeDouble per value. Narrow widths lose digits,
        // so the two outputs are compared with each other and not read back.
        SCOPED_TRACE(width);
        WebDatagram f;
        f.setWidth(width);
        WebStringSink each;
        for (double v : values)
            f.writeDouble(each, v);
        WebStringSink run;
        f.writeDoubles(run, values);
        EXPECT_EQ(run.text, each.text);
    }
}

// A sink that takes one byte at a time gets the same bytes as one that takes whole fields.
TEST(WebDatagram, FieldsWrittenWholeMatchFieldsWrittenByteByByte) {
    // Overrides put alone, so the inherited write hands the bytes over one at a time.
    class ByteSink final : public WebByteSink {
      public:
        void put(char c) override { text.push_back(c); }
        std::string text;
    };
    struct Case {
        const char* what;
        void (*write)(WebDatagram& fields, WebByteSink& sink);
    };
    const Case cases[] = {
        {"integers of several widths",
         [](WebDatagram& f, WebByteSink& s) {
             // 17 and 20 are wider than the 16 characters writeDigits keeps on the stack, so they
             // take its heap string instead.
             for (std::int32_t width : {1, 3, 5, 17, 20}) {
                 f.setWidth(width);
                 for (std::int32_t v : {0, 7, -95, 123456, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()})
                     f.writeInt(s, v);
             }
         }},
        {"doubles of several widths",
         [](WebDatagram& f, WebByteSink& s) {
             for (std::int32_t width : {0, 1, 5, 16, 17}) {
                 f.setWidth(width);
                 for (double v : {0.0, -1.5, 1e15, -3.25e-300})
                     f.writeDouble(s, v);
             }
         }},
        {"runs of doubles of several widths",
         [](WebDatagram& f, WebByteSink& s) {
             const double values[] = {0.0, -1.5, 1e15, -3.25e-300, 12345.678, -0.0};
             for (std::int32_t width : {0, 1, 5, 16, 17}) {
                 f.setWidth(width);
                 f.writeDoubles(s, values);
                 // An empty run must add nothing to the sink.
                 f.writeDoubles(s, {});
             }
         }},
        {"texts cut, padded and long",
         [](WebDatagram& f, WebByteSink& s) {
             f.writeText(s, "GDP");
             // One length digit holds at most 94, so this text is cut; the 300 characters further
             // down fit because three digits are set for them.
             f.writeText(s, std::string(200, 'x'));
             f.setExplicitLength(5);
             f.writeText(s, "AB");
             f.setExplicitLength(2);
             f.writeText(s, "ABCD");
             f.setLongLength();
             f.writeText(s, std::string(300, 'y'));
             f.writeText(s, "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebDatagram whole;
        WebStringSink wholeSink;
        c.write(whole, wholeSink);
        WebDatagram single;
        ByteSink singleSink;
        c.write(single, singleSink);
        EXPECT_EQ(wholeSink.text, singleSink.text);
        // Guards against a case that writes nothing, for which the comparison above would pass
        // without testing anything.
        EXPECT_FALSE(wholeSink.text.empty());
    }
}

TEST(WebDatagram, TextsCarryTheirLengthInOneOrThreeDigits) {
    WebDatagram fields;
    WebStringSink sink;
    fields.writeText(sink, "GDP");
    fields.setLongLength();
    fields.writeText(sink, "a label");
    fields.writeText(sink, "");  // the long length was used up
    fields.setExplicitLength(5);
    fields.writeText(sink, "AB");  // padded to its set length
    fields.setExplicitLength(2);
    fields.writeText(sink, "ABCD");  // cut to it
    // A length is its digit plus 32: 3 is "#", 5 is "%", 2 is a double quote, and 7 in three
    // digits is two blanks and an apostrophe.
    EXPECT_EQ(sink.text, std::string("#GDP") + "  '" + "a label" + " " + "%AB   " + "\"AB");

    WebSpanSource source(sink.text);
    EXPECT_EQ(fields.readText(source), "GDP");
    fields.setLongLength();
    EXPECT_EQ(fields.readText(source), "a label");
    EXPECT_EQ(fields.readText(source), "");
    // Passes over the padded "AB   ": the skip reads the length 5 and then drops five characters,
    // blanks included.
    fields.skipText(source);
    EXPECT_EQ(fields.readText(source), "AB");
    EXPECT_EQ(source.consumed(), sink.text.size());
}

TEST(WebDatagram, TextLongerThanItsLengthFieldIsCutSoTheReaderStaysInStep) {
    WebDatagram fields;
    WebStringSink sink;
    const std::string long_text(200, 'x');
    fields.writeText(sink, long_text);
    // The integer behind the cut text shows whether the reader stops at the right byte; a length
    // that disagreed with the characters sent would make it read an "x" here.
    fields.writeInt(sink, 5);
    WebSpanSource source(sink.text);
    EXPECT_EQ(fields.readText(source), std::string(94, 'x'));
    EXPECT_EQ(fields.readInt(source), 5);

    WebStringSink long_sink;
    fields.setLongLength();
    fields.writeText(long_sink, long_text);
    WebSpanSource long_source(long_sink.text);
    // The bytes do not say how many digits the length has, and writing used up the setting, so the
    // reader must be told again.
    fields.setLongLength();
    EXPECT_EQ(fields.readText(long_source), long_text);
}

TEST(WebDatagram, NegativeLengthsReadAsEmptyAndSkipCountsCharacters) {
    WebDatagram fields;
    // Character 16 is the digit 16 - 32 = -16, which readLength raises to 0. The literal is split
    // because "\x10abc" would take a, b and c as further hex digits.
    const std::string bytes = std::string("\x10") + "abcXY";
    WebSpanSource source(bytes);
    EXPECT_EQ(fields.readText(source), "");
    WebDatagram::skip(source, 3);
    EXPECT_EQ(WebDatagram::readChar(source), 'X');
    EXPECT_EQ(WebDatagram::readChar(source), 'Y');
    EXPECT_EQ(WebDatagram::readChar(source), ' ');
}

TEST(WebDatagram, ResetReturnsToWidthOneWithoutPendingLengths) {
    WebDatagram fields;
    fields.setWidth(5);
    fields.setLongLength();
    fields.setExplicitLength(9);
    // Without the reset, the 3 would take five characters and "ab" would be padded to nine behind
    // a three-digit length.
    fields.reset();
    WebStringSink sink;
    fields.writeInt(sink, 3);
    fields.writeText(sink, "ab");
    EXPECT_EQ(sink.text, "#\"ab");
}

}  // namespace
