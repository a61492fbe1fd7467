// Documentation structures: the parser on hand-made texts and on the engine's own dumps, and
// the STRUCTURE and DOCUMENT texts.
#include "frontend/dialogs/reports/structure_text.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/session/server_calls.h"

namespace quorin::frontend::dialogs {
namespace {

// "NAME|label|length|format" of each used field, joined by blanks.
std::string Shape(const StructureFields& fields) {
    // Unused records vanish without a mark, so the text shows the order of the fields but not the
    // gaps between them.
    std::string shape;
    for (const StructureField& f : fields) {
        if (!f.used()) continue;
        if (!shape.empty()) shape += " ";
        shape += f.name + "|" + f.label + "|" + f.length + "|" + std::to_string(f.format);
    }
    return shape;
}

// Each case runs through the parser with the mixed case type word "Series", which must match the
// upper case SERIES of the texts.
TEST(StructureText, ParsesLabelsWithCommasLengthsAndMissingTypeWords) {
    struct parse_case {
        const char* what;
        const char* text;
        const char* shape;
    };
    // Padded lengths such as "040" come back as 40, and the empty label of RATE leaves nothing
    // between its bars. The letter X in the second case falls back to format 0.
    const parse_case cases[] = {
        {"the engine's layout",
         "STRUCTURE SERIES \r\n  SOURCE         \r\n  'Data source, national'\r\n  040\r\n  A\r\n"
         "  ,\r\n  DECIMALS       \r\n  'Decimal places'\r\n  005\r\n  I\r\n  ,\r\n"
         "  RATE           \r\n  ''\r\n  010\r\n  R\r\n;\r\n",
         "SOURCE|Data source, national|40|0 DECIMALS|Decimal places|5|1 RATE||10|2"},
        {"a later label with a comma does not split",
         "STRUCTURE SERIES A 'one' 5 I, B 'two, three' 7 X;", "A|one|5|1 B|two, three|7|0"},
        {"no type word: read from the start", "STRUCTURE\n NAME\n 'label'\n 012\n R\n;",
         "NAME|label|12|2"},
        {"a length that is no number", "STRUCTURE SERIES X 'l' abc A;", "X|l|0|0"},
    };
    for (const parse_case& c : cases) {
        // Fresh records for each case, so no field of an earlier case can show up in the next
        // shape.
        StructureFields fields;
        ASSERT_TRUE(ParseStructureText(c.text, "Series", fields)) << c.what;
        EXPECT_EQ(Shape(fields), c.shape) << c.what;
    }
    // The text below contains the type word but no STRUCTURE keyword, so this also shows that the
    // type word alone is not taken for a clause.
    StructureFields kept;
    kept[0].name = "KEEP";
    EXPECT_FALSE(ParseStructureText("SERIES GDP 1 2 3", "Series", kept));
    EXPECT_EQ(kept[0].name, "KEEP") << "no clause leaves the fields";
    // More than 33 fields: the records hold 33.
    std::string many = "STRUCTURE SERIES ";
    // A comma goes before every entry but the first, giving F0 to F39. Pieces 0 to 32 fill the
    // records, so the last one is F32 and the other seven are dropped.
    for (int i = 0; i < 40; ++i)
        many += (i ? "," : "") + std::string("F") + std::to_string(i) + " '' 5 I";
    StructureFields fields;
    ASSERT_TRUE(ParseStructureText(many + ";", "Series", fields));
    EXPECT_EQ(fields.back().name, "F32");
}

TEST(StructureText, FieldListAndItsRefusals) {
    StructureFields fields;
    std::string list;
    // A refusal converts to true, so false here means that the list was accepted; the default
    // field of -1 stands for no refusal.
    EXPECT_FALSE(StructureFieldList(fields, list));
    EXPECT_EQ(list, "");
    fields[0] = {"SOURCE", "Data source", "40", FormatAlpha};
    // The "0" must come out as the Integer default 5.
    fields[1] = {"DECIMALS", "Decimal places", "0", FormatInteger};
    // Record 2 stays empty to show that a gap adds no stray comma. NOTE has neither length nor
    // format and so becomes "20 A".
    fields[3] = {"NOTE", "", "", FormatNone};
    EXPECT_FALSE(StructureFieldList(fields, list));
    EXPECT_EQ(StructureCommand(" NULL ", "Series", list),
              "Structure < VERSION=NULL > Series SOURCE 'Data source' 40 A,DECIMALS 'Decimal "
              "places' 5 I,NOTE 20 A;");
    EXPECT_EQ(StructureCommand("", "List", "X 5 I"), "Structure List X 5 I;");
    // A label alone is enough to count as a started field, so the missing name is refused instead
    // of the record being skipped.
    fields[4] = {"", "orphan label", "", FormatNone};
    StructureRefusal refusal = StructureFieldList(fields, list);
    EXPECT_EQ(refusal.field, 4);
    EXPECT_EQ(refusal.message, "Please enter Name for this Field.");
    // One above the Integer limit of 5; the flag checked below sends the focus to the length box.
    fields[4] = {"COUNT", "", "6", FormatInteger};
    refusal = StructureFieldList(fields, list);
    EXPECT_EQ(refusal.message, "Maximum Length for Integer Fields is 5.");
    EXPECT_TRUE(refusal.length);
    // Without a format the Alphanumeric limit and name apply, so 251 is just over.
    fields[4] = {"TEXT", "", "251", FormatNone};
    EXPECT_EQ(StructureFieldList(fields, list).message,
              "Maximum Length for Alphanumeric Fields is 250.");
}

TEST(StructureText, DocumentAssignmentsQuoteAlphanumericValues) {
    StructureFields fields;
    fields[0] = {"SOURCE", "", "40", FormatAlpha};
    fields[1] = {"DECIMALS", "", "5", FormatInteger};
    fields[2] = {"RATE", "", "10", FormatReal};
    std::array<std::string, StructureFieldCount> values;
    // Covers two steps at once: the outer blanks are trimmed, and the inner quote is written as ~'
    // within the quoted value.
    values[0] = " Men's accounts ";
    values[1] = "1";
    // Blanks only count as no value, so RATE must not appear and no comma may trail after
    // DECIMALS.
    values[2] = "  ";
    EXPECT_EQ(DocumentAssignments(fields, values), "SOURCE='Men~'s accounts', DECIMALS=1");
    EXPECT_EQ(FieldValueQuery("Series", "gdp", "SOURCE"),
              "Write <Message No Data No Docu Yes> Series gdp(SOURCE);");
}

// Adds nothing to the base fixture; it only gives the engine test a suite of its own.
class StructureDumpTest : public DialogTest {};

TEST_F(StructureDumpTest, TheEnginesOwnDumpReadsBack) {
    // The structure has to exist in the engine before it can be dumped.
    Engine(
        "STRUCTURE < VERSION=NULL > SERIES SOURCE 'Data source, national' 40 A, DECIMALS "
        "'Decimal places' 5 I, RATE '' 10 R;");
    std::int16_t status = 0;
    const std::string dump = DumpObjectText(session_, 28, "SERIES.NULL", status);
    // Checked before parsing, so that a failed dump call is not mistaken for a parser fault.
    ASSERT_EQ(status, 0);
    StructureFields fields;
    ASSERT_TRUE(ParseStructureText(dump, "Series", fields)) << dump;
    EXPECT_EQ(Shape(fields),
              "SOURCE|Data source, national|40|0 DECIMALS|Decimal places|5|1 RATE||10|2")
        << dump;
    std::string list;
    EXPECT_FALSE(StructureFieldList(fields, list));
    // The way back is equal in content, not in spelling: no blank follows the commas, and the
    // empty label of RATE is left out.
    EXPECT_EQ(list, "SOURCE 'Data source, national' 40 A,DECIMALS 'Decimal places' 5 I,RATE 10 R");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
