/*
 * Checks the host link's field codec against literal wire strings: writers by the exact characters
 * they append, readers by value, read position and whether the link stays up. Both work on the
 * global HostCodec, with direction and record version in the global HostFields, so the fixture
 * resets both before each test. A wire digit is the character 32 plus its value, most significant
 * first: '%' is 5, and "  %" is 5 in three digits. Several cases put another field behind the one
 * tested, because a reader that takes too much or too little spoils what follows.
 */
#include "server/host_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/screen_capture_test_util.h"
#include "server/host_datagrams.h"

namespace quorin {
namespace {

// Writers append to the outgoing block, readers take the incoming one; no datagram layer is
// selected, so reading past the block fails as a silent host would.
class HostFieldCodec : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        // HostCodec and HostFields are globals that outlive a test: FieldsFollowTheDirection
        // leaves the direction at receiving, and ObjectHeaders leaves the record version at 5.
        // Without fresh values here a later test's result would depend on the order of the run.
        HostCodec = host_codec_type{};
        ResetHostCodec();
        HostFields = host_fields_type{};
    }
    // Takes what was written since the last call and empties the block, so that each case in a
    // table is compared with its own output alone.
    std::string Written() {
        std::string out = HostCodec.outgoing;
        HostCodec.outgoing.clear();
        return out;
    }
    // The reset also brings a failed link back up, so a case may follow one that ran out of
    // characters. The wire is stored after it and is read from position 0.
    void Arriving(const std::string& wire) {
        ResetHostCodec();
        HostCodec.incoming = wire;
    }
    std::string Left() const { return HostCodec.incoming.substr(HostCodec.read_position); }

    // No test reads these two; they matter by their lifetime. As members they are constructed
    // before SetUp runs and destroyed after the test body.
    fixture::ScreenCapture screen;
    fixture::MessageKeys messages;
};

// The wire form of a single is its 32 bits taken as an integer, negative when the sign bit is set.
// Five digits are needed: 95^4 is 81,450,625, too few for 32 bits, while 95^5 is 7,737,809,375.
std::string Pattern(float single) {
    return EncodeBase95(std::bit_cast<std::int32_t>(single), 5);
}

TEST_F(HostFieldCodec, RealsTravelAsSinglesWithTheMissingValue) {
    struct Case {
        double value;
        float sent;
    };
    // The single 1.0E+15 stands for the missing value, so 2.0E+15 of either sign collapses into it
    // while 1.0E+14 still travels as itself. A magnitude of 1.0E-16 would fit a single but goes
    // out as zero, and neither it nor -0.0 carries a sign bit onto the wire.
    const std::vector<Case> cases = {
        {1.5, 1.5F},    {-2.25, -2.25F},     {2.0E+15, 1.0E+15F}, {-2.0E+15, 1.0E+15F},
        {NA, 1.0E+15F}, {1.0E-16, 0.0F},     {-1.0E-16, 0.0F},    {-0.0, 0.0F},
        {0.1, 0.1F},    {1.0E+14, 1.0E+14F},
    };
    for (const Case& c : cases) {
        PutReal(c.value);
        EXPECT_EQ(Written(), Pattern(c.sent)) << c.value;
    }
    struct Read {
        std::string wire;
        double value;
    };
    // Reading does not mirror writing for large negatives: -1.0E+16 is kept as a number, though
    // PutReal sends -2.0E+15 as missing. NA is compared with == here, so it has to be an ordinary
    // value and not a NaN.
    const std::vector<Read> reads = {
        {EncodeBase95(0x58635FA9, 5), NA},  // the single 1.0E+15
        {Pattern(2.0E+16F), NA},
        {Pattern(1.5F), 1.5},
        {Pattern(-1.0E+16F), static_cast<double>(-1.0E+16F)},
        {EncodeBase95(0x7FC00000, 5), NA},  // not a number
        {EncodeBase95(0x7F800000, 5), NA},  // infinity
        {EncodeBase95(INT32_MIN, 5), 0.0},  // minus zero
    };
    for (const Read& r : reads) {
        Arriving(r.wire);
        EXPECT_EQ(GetReal(), r.value) << r.wire;
    }
}

// Values taken in a run read as value after value would, damaged patterns and a block that
// ends inside a value included.
TEST_F(HostFieldCodec, RealsTakenInARunReadAsOneByOne) {
    struct Case {
        const char* what;
        std::string wire;
        std::size_t count;
    };
    const std::string good = Pattern(1.5F) + Pattern(-2.25F) + Pattern(0.1F);
    // Every lead character, a control and a high byte around them, under tails that make the
    // magnitude smallest and largest and, under the lead ':', the largest integer and one
    // past it: where sign, range and refusal meet.
    std::string leads;
    // 98 leads under 5 tails make 490 values of 5 characters. For the lead ':' (26), the tail Bd?"
    // has the digits 34, 68, 31 and 2, which gives 2147483647; ending in '#' (3) instead gives
    // 2147483648, which no longer fits a signed 32-bit integer.
    for (int lead = 31; lead <= 128; ++lead)
        for (const char* tail : {"    ", "~~~~", "Bd?\"", "Bd?#", "-R[ "})
            leads += static_cast<char>(lead) + std::string(tail);
    const std::vector<Case> cases = {
        {"every lead", leads, leads.size() / 5},
        {"whole values", good, 3},
        {"fewer asked than held", good, 2},
        {"missing, not a number, infinity, minus zero",
         EncodeBase95(0x58635FA9, 5) + EncodeBase95(0x7FC00000, 5) + EncodeBase95(0x7F800000, 5) +
             EncodeBase95(INT32_MIN, 5),
         4},
        {"control byte, beyond 32 bits, high byte",
         std::string("\x01!!!!", 5) + "~~~~~" + std::string("!!!!\x80", 5), 3},
        {"a value cut short by the block's end", good + Pattern(3.0F).substr(0, 3), 5},
        {"an empty block", "", 2},
    };
    for (const Case& c : cases) {
        Arriving(c.wire);
        // The -7.0 marks places no reader has stored into, so the comparison also shows where each
        // way of reading stopped.
        std::vector<double> one_by_one(c.count, -7.0);
        for (double& v : one_by_one) {
            // GetReals leaves the rest untouched once the link fails, so this loop must stop there
            // too; a further GetReal would overwrite the mark with a blank's value. In the
            // cut-short case the fourth value is still stored and the fifth stays at -7.0.
            if (!HostCodec.link_active) break;
            v = GetReal();
        }
        const std::size_t position = HostCodec.read_position;
        const bool link = HostCodec.link_active;

        Arriving(c.wire);
        std::vector<double> run(c.count, -7.0);
        GetReals(run);
        // Bit for bit: a minus zero stored where a zero was read is another record.
        const auto bits = [](const std::vector<double>& values) {
            std::vector<std::uint64_t> out;
            for (double v : values)
                out.push_back(std::bit_cast<std::uint64_t>(v));
            return out;
        };
        EXPECT_EQ(bits(run), bits(one_by_one)) << c.what;
        EXPECT_EQ(HostCodec.read_position, position) << c.what;
        EXPECT_EQ(HostCodec.link_active, link) << c.what;
    }
}

TEST_F(HostFieldCodec, WebRealsAreWholeDoubles) {
    const double value = 0.1;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // The low word goes first. For 0.1 it is 0x9999999A, negative as a 32-bit integer, so the
    // reader must join it without sign extension, or the ones would spill over the high word
    // 0x3FB99999.
    Arriving(EncodeBase95(static_cast<std::int32_t>(bits & 0xffffffffu), 5) +
             EncodeBase95(static_cast<std::int32_t>(bits >> 32), 5));
    EXPECT_EQ(GetRealWeb(), value);
}

TEST_F(HostFieldCodec, NamesKeysAndStrings) {
    struct Case {
        const char* what;
        void (*put)();
        std::string wire;
    };
    // The leading character is the count of what follows: '#' is 3, '/' is 15, and '~' is 94, the
    // most one character can carry, hence the cut of long strings. A name ends at its first blank,
    // so "AB CD" goes out as two characters, and a file name part goes out in capitals.
    const std::vector<Case> cases = {
        {"name", [] { PutName(MakeName16("GDP")); }, "#GDP"},
        {"name cut at its blank", [] { PutName(MakeName16("AB CD")); }, "\"AB"},
        {"blank name", [] { PutName(MakeName16("")); }, " "},
        {"full name keeps 15", [] { PutName(MakeName16("ABCDEFGHIJKLMNOP")); }, "/ABCDEFGHIJKLMNO"},
        {"key", [] { PutKey(MakeKey8("COMMTIME")); }, "(COMMTIME"},
        {"file name part", [] { PutFileNamePart("data.bnk"); }, "(DATA.BNK"},
        {"string", [] { PutString("a b"); }, "#a b"},
        {"long string cut at 94", [] { PutString(std::string(100, 's')); },
         "~" + std::string(94, 's')},
        {"booleans",
         [] {
             PutBool(true);
             PutBool(false);
         },
         "TF"},
        {"small", [] { PutSmall(94); }, "~"},
    };
    for (const Case& c : cases) {
        c.put();
        EXPECT_EQ(Written(), c.wire) << c.what;
    }
}

TEST_F(HostFieldCodec, ReceivedNamesLongerThanTheirFieldStayInStep) {
    // A count of 20 for a name: all 20 are read, 16 kept, and the next field is whole.
    Arriving("4ABCDEFGHIJKLMNOPQRST#NXT");
    EXPECT_EQ(GetName(), MakeName16("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(GetName(), MakeName16("NXT"));
    Arriving("*KEYWORDS10\"OK");
    // The count '*' is 10 and a key holds 8. The trailing "10" must still be read off, or the next
    // GetKey would take '1' as a count of 17.
    EXPECT_EQ(GetKey(), MakeKey8("KEYWORDS"));
    EXPECT_EQ(GetKey(), MakeKey8("OK"));
    Arriving("#a bT");
    EXPECT_EQ(GetString(), "a b");
    EXPECT_TRUE(GetBool());
}

// A name or a text the block holds whole is taken at once; one the block ends inside is read
// on character by character, and what the failing host does not send reads as blanks.
TEST_F(HostFieldCodec, NamesAndTextsCutShortByTheBlockReadAsFarAsTheyCame) {
    // The count '$' promises 4 characters and 2 arrive; the missing ones become blanks, which a
    // name is padded with anyway, so only the link state tells this from a whole "AB".
    Arriving("$AB");
    EXPECT_EQ(GetName(), MakeName16("AB"));
    EXPECT_FALSE(HostCodec.link_active);
    struct text_case {
        const char* what;
        std::string wire;
        bool some;  // a text at all
        std::string chars;
        bool link_stays;
    };
    const std::vector<text_case> cases = {
        {"whole", "  %hello", true, "hello", true},
        {"a 0 byte arrives as a blank", std::string("  #a\0b", 6), true, "a b", true},
        {"cut short", "  %hel", true, "hel", false},
        {"none", "   x", false, "", true},
        {"a negative count", EncodeBase95(-5, 3) + "abc", false, "", true},
        {"longer than any text", EncodeBase95(32770, 3) + std::string(32770, 't'), true,
         std::string(32767, 't'), true},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        Arriving(c.wire);
        // Filled beforehand so that the cases without a text prove GetTextChars empties the string
        // rather than leaving it alone.
        std::string chars = "left over";
        EXPECT_EQ(GetTextChars(chars), c.some);
        EXPECT_EQ(chars, c.chars);
        EXPECT_EQ(HostCodec.link_active, c.link_stays);
        const std::size_t position = HostCodec.read_position;
        // The text GetText makes holds the same characters and reads as far.
        Arriving(c.wire);
        text_type text = GetText();
        EXPECT_EQ(text != nullptr, c.some);
        EXPECT_EQ(text != nullptr ? TextToString(text) : "", c.chars);
        EXPECT_EQ(HostCodec.read_position, position);
        FreeText(text);
    }
}

TEST_F(HostFieldCodec, ReadersGiveBlanksOnceTheHostFails) {
    Arriving("");
    // This first read finds the block empty and brings the link down; the readers after it and
    // PutName run on a link already dead.
    EXPECT_EQ(GetSmall(), 0);
    EXPECT_EQ(GetNumber(3), 0);
    EXPECT_FALSE(GetBool());
    EXPECT_EQ(GetName(), MakeName16(""));
    EXPECT_EQ(GetText(), nullptr);
    EXPECT_FALSE(HostCodec.link_active);
    PutName(MakeName16("LOST"));
    EXPECT_EQ(Written(), "");
}

TEST_F(HostFieldCodec, NumbersAreTakenWholeFromTheBlockOrCharacterByCharacter) {
    struct Case {
        std::string wire;
        int digits;
        std::int32_t value;
        bool link_stays;
    };
    // A value that cannot be a number reads as 0 yet uses up all its digits and leaves the link
    // up, so the next field stays in step. In the cut case 9000 has the digits 0, 94 and 70; the
    // lost last one reads as a blank, digit 0, leaving 94 x 95 = 8930.
    const std::vector<Case> cases = {
        {EncodeBase95(-7, 2) + "T", 2, -7, true},
        {EncodeBase95(123456, 5), 5, 123456, true},
        {EncodeBase95(INT32_MIN, 5), 5, INT32_MIN, true},
        {std::string("\x01!!", 3), 3, 0, true},  // a control byte: no number
        {"~~~~~", 5, 0, true},                   // beyond 32 bits
        {EncodeBase95(9000, 3).substr(0, 2), 3, 9000 / 95 * 95, false},  // cut short
    };
    for (const Case& c : cases) {
        Arriving(c.wire);
        EXPECT_EQ(GetNumber(c.digits), c.value) << c.wire;
        EXPECT_EQ(HostCodec.link_active, c.link_stays) << c.wire;
        // A failed fetch of the next block leaves nothing to read.
        EXPECT_EQ(HostCodec.read_position, c.link_stays ? c.digits : 0u) << c.wire;
    }
}

TEST_F(HostFieldCodec, TextsCarryTheirLength) {
    PutText(StringToText("hello"));
    PutText(nullptr);
    // The three trailing blanks are the count 0 written for the null text.
    EXPECT_EQ(Written(), "  %hello   ");
    Arriving("  %hello   ");
    EXPECT_EQ(TextToString(GetText()), "hello");
    EXPECT_EQ(GetText(), nullptr);
    // A negative count reads as no text and takes nothing more.
    Arriving(EncodeBase95(-5, 3) + "abc");
    EXPECT_EQ(GetText(), nullptr);
    EXPECT_EQ(Left(), "abc");
    // A text longer than any text the host may send: the excess is read on and dropped.
    Arriving(EncodeBase95(32770, 3) + std::string(32770, 't') + "T");
    EXPECT_EQ(TextLength(GetText()), 32767);
    // The 'T' behind the text is reached only if the 3 characters beyond 32767 were read off as
    // well.
    EXPECT_TRUE(GetBool());
}

TEST_F(HostFieldCodec, EscapedTextsRoundTrip) {
    struct Case {
        const char* what;
        std::string internal;
        std::string wire;
    };
    // After a grave accent, '}' is a line end, a blank the accent itself, '{' a 253 run, '|' a 254
    // run and '~' the end; a 252 run has its count there instead, '"' for 2. Bytes of a run take
    // two digits each: "a is 2 x 95 + 65 = 255.
    const std::vector<Case> cases = {
        {"plain", "abc", "abc`~"},
        {"line end, grave accent and a 253 run", std::string("A\0`B\xFD\x01\x02\x03", 8),
         "A`}` B`{ ! \" #`~"},
        {"254 run", std::string("\xFE\xFF\x00", 3), "`|\"a  `~"},
        {"252 run", std::string("\xFC\x02\x07\x08", 4), "`\" ' (`~"},
        {"empty", "", "`~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(PutEscapedText(c.internal));
        EXPECT_EQ(Written(), c.wire);
        Arriving(c.wire + "T");
        std::string back;
        EXPECT_TRUE(GetEscapedText(back));
        EXPECT_EQ(back, c.internal);
        EXPECT_TRUE(GetBool());
    }
}

TEST_F(HostFieldCodec, EscapedTextsWithoutAnEscapeAreRefusedWhole) {
    // A 252 count shares its place with the other codes: 0 would be the blank that means a grave
    // accent, and 91 the '{' of a 253 run. The "ok" in front shows that the whole text is checked
    // before anything is sent.
    for (const std::string& internal :
         {std::string("ok\xFC\x00", 4), std::string("ok\xFC\x5B", 4) + std::string(91, 'x'),
          std::string("ok\xFD\x01", 4), std::string("ok\xFC", 3)}) {
        EXPECT_FALSE(PutEscapedText(internal));
        EXPECT_EQ(Written(), "");
    }
}

TEST_F(HostFieldCodec, DamagedEscapedTextsAreRefused) {
    std::string back;
    Arriving("ab`" + std::string("\x7f"));  // no such code
    EXPECT_FALSE(GetEscapedText(back));
    // The second byte of the run is "~~", 94 x 95 + 94 = 9024, which no byte can hold.
    Arriving("ab`{ !~~ #");  // a value beyond 255
    EXPECT_FALSE(GetEscapedText(back));
    Arriving("never ends");  // the host fails before the end mark
    EXPECT_FALSE(GetEscapedText(back));
    EXPECT_EQ(back, "never ends");
}

TEST_F(HostFieldCodec, MemberListsCarryMembersBelow100) {
    member_set members;
    members.set(3);
    members.set(101);
    PutMemberList(members);
    // A two-digit count comes first, then three digits for each member. Member 101 is left out of
    // the count as well, so " !" says 1 and "  #" is 3.
    EXPECT_EQ(Written(), " !  #");
    // The count '$' announces 4 members: 3, 94, 1 x 95 + 65 = 160, and -1. The last two must be
    // dropped before they are used as positions in the set.
    Arriving(" $  #  ~ !a" + EncodeBase95(-1, 3));
    const member_set back = GetMemberList();
    EXPECT_TRUE(back[3]);
    EXPECT_TRUE(back[94]);
    EXPECT_FALSE(back[0]);
    EXPECT_EQ(back.count(), 2u);  // 161 and -1 are dropped
}

TEST_F(HostFieldCodec, FieldsFollowTheDirection) {
    std::int32_t small = 7;
    std::int32_t number = -123;
    double real = 2.5;
    bool flag = true;
    char c = 'q';
    Name16 name = MakeName16("NAME");
    Key8 key = MakeKey8("KEY");
    text_type text = StringToText("words");
    std::string escaped("x\0y", 3);
    // The wire carries no field tags, so both halves must call the same routines in the same order
    // and with the same digit count.
    SetCodecDirection(true);
    FieldSmall(small);
    FieldNumber(number, 3);
    FieldReal(real);
    FieldBool(flag);
    FieldChar(c);
    FieldName(name);
    FieldKey(key);
    FieldText(text);
    // FieldText takes the text over when sending, frees it and clears the caller's pointer; using
    // the old pointer afterwards would touch freed memory.
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(FieldEscapedText(escaped));
    const std::string wire = Written();

    Arriving(wire);
    SetCodecDirection(false);
    // Cleared so that the checks below can pass only on what the readers stored.
    small = number = 0;
    real = 0;
    flag = false;
    c = ' ';
    name = MakeName16("");
    key = MakeKey8("");
    escaped.clear();
    FieldSmall(small);
    FieldNumber(number, 3);
    FieldReal(real);
    FieldBool(flag);
    FieldChar(c);
    FieldName(name);
    FieldKey(key);
    FieldText(text);
    EXPECT_TRUE(FieldEscapedText(escaped));
    EXPECT_EQ(small, 7);
    EXPECT_EQ(number, -123);
    EXPECT_EQ(real, 2.5);
    EXPECT_TRUE(flag);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(name, MakeName16("NAME"));
    EXPECT_EQ(key, MakeKey8("KEY"));
    EXPECT_EQ(TextToString(text), "words");
    EXPECT_EQ(escaped, std::string("x\0y", 3));
}

TEST_F(HostFieldCodec, ObjectHeaders) {
    object_name_type name;
    name.bank = MakeName16("WORK");
    name.name = MakeName16("GDP");
    name.version = MakeName16("");
    HostFields.transfer_record_version = 5;
    const std::uint16_t date = (2024 - 1980) * 512 + 3 * 32 + 15;
    PutObjectHeader(name, 2, StringToText("Output"), date);
    const std::string wire = Written();
    // In order: record version 5, bank, name, the blank version as a count of 0, type 2, the
    // caption with its three-digit length, and the date. The date is 44 x 512 + 3 x 32 + 15 =
    // 22639, and two digits would end at 9024.
    EXPECT_EQ(wire, "%$WORK#GDP \"  &Output" + EncodeBase95(date, 3));

    // GetObjectHeader stores the version it reads in the global HostFields; setting it back to 1
    // shows that the 5 came off the wire.
    HostFields.transfer_record_version = 1;
    Arriving(wire);
    host_object_header header;
    GetObjectHeader(header);
    EXPECT_EQ(HostFields.transfer_record_version, 5);
    EXPECT_EQ(header.name.bank, name.bank);
    EXPECT_EQ(header.name.name, name.name);
    EXPECT_EQ(header.name.version, name.version);
    EXPECT_EQ(header.type, 2);
    EXPECT_EQ(TextToString(header.caption), "Output");
    EXPECT_EQ(header.date, date);
    EXPECT_EQ(header.long_parts, 0);
}

// A header whose name parts came longer than a name may be says which: the receiver then
// refuses the object instead of storing it under the beginning of its name.
TEST_F(HostFieldCodec, ObjectHeadersTellWhichNamePartsCameTooLong) {
    const auto field = [](const std::string& text) {
        return std::string(1, static_cast<char>(32 + text.size())) + text;
    };
    struct Case {
        const char* what;
        std::string bank, name, version;
        std::uint8_t long_parts;
    };
    const std::string fifteen(15, 'N');
    const std::string longest(94, 'L');
    // The bits add up: a long bank (1) and a long version (4) give 5. Fifteen characters are the
    // limit, so 16 already sets a bit although a Name16 could hold them all.
    const Case cases[] = {
        {"all within", "WORK", fifteen, "", 0},
        {"name of 16", "WORK", fifteen + "X", "", 2},
        {"name of 94", "WORK", longest, "", 2},
        {"bank and version", longest, "GDP", fifteen + "V", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arriving("%" + field(c.bank) + field(c.name) + field(c.version) + "\"  &Output" +
                 EncodeBase95(1, 3) + "#NXT");
        host_object_header header;
        GetObjectHeader(header);
        EXPECT_EQ(header.long_parts, c.long_parts);
        EXPECT_EQ(TrimRightName(header.name.name), std::string_view(c.name).substr(0, 16));
        // The fields after it are read whole.
        EXPECT_EQ(header.type, 2);
        EXPECT_EQ(TextToString(header.caption), "Output");
        EXPECT_EQ(GetName(), MakeName16("NXT"));
        FreeText(header.caption);
    }
}

}  // namespace
}  // namespace quorin
