// The print list's rules (70 entries, the new entry kept at the end, insert, delete, moves,
// names picked past the room) and PRINT's items and options against their exact texts.
#include "frontend/dialogs/reports/print_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quorin::frontend::dialogs {
namespace {

// The entries' texts, "_" for an empty one, "*" after the current one.
std::string Shape(const PrintList& list) {
    std::string shape;
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0) shape += " ";
        shape += list.record(i).expression.empty() ? "_" : list.record(i).expression;
        if (i == list.current()) shape += "*";
    }
    return shape;
}

// Types e1, e2 and so on into the last entry each time, which makes the list grow by itself.
// Fill(l, 2) on a new list ends as "e1 e2* _", with the last text typed selected, not the blank,
// so the cases below select their own entry first.
void Fill(PrintList& list, int used) {
    for (int i = 0; i < used; ++i) {
        list.Select(list.size() - 1);
        list.SetExpression("e" + std::to_string(i + 1));
    }
}

TEST(PrintList, EditingInsertingDeletingAndMoving) {
    struct list_case {
        const char* what;
        std::function<void(PrintList&)> act;
        const char* shape;
        PrintListRefusal refusal = PrintListRefusal::None;
    };
    // Each case gets its own list and is compared by its whole shape, so a misplaced selection or
    // a missing blank at the end fails as well as a wrong text.
    const list_case cases[] = {
        {"a new list", [](PrintList&) {}, "_*"},
        {"typing into the new entry appends one", [](PrintList& l) { l.SetExpression("a"); },
         "a* _"},
        {"typing again does not",
         [](PrintList& l) {
             l.SetExpression("a");
             l.SetExpression("ab");
         },
         "ab* _"},
        {"insert before the current entry",
         [](PrintList& l) {
             Fill(l, 2);
             l.Select(1);
             // e2 is at index 1; the blank takes that index and stays selected while e2 moves to
             // 2.
             l.Insert();
         },
         "e1 _* e2 _"},
        {"insert on the new entry does nothing",
         [](PrintList& l) {
             Fill(l, 1);
             l.Select(1);
             // The selected entry is already the blank for new input, so another one before it
             // would add nothing.
             l.Insert();
         },
         "e1 _*"},
        {"delete in the middle selects the next",
         [](PrintList& l) {
             Fill(l, 3);
             l.Select(1);
             // The index stays at 1 after the erase, and e3 has moved into it.
             l.Delete();
         },
         "e1 e3* _"},
        {"delete on the last entry empties it",
         [](PrintList& l) {
             Fill(l, 1);
             l.Select(1);
             l.Delete();
         },
         "e1 _*"},
        {"move up swaps with the entry above",
         [](PrintList& l) {
             Fill(l, 3);
             l.Select(2);
             l.MoveUp();
         },
         "e1 e3* e2 _"},
        {"move up on the first does nothing",
         [](PrintList& l) {
             Fill(l, 2);
             l.Select(0);
             l.MoveUp();
         },
         "e1* e2 _"},
        {"move down on the last does nothing",
         [](PrintList& l) {
             Fill(l, 1);
             l.Select(1);
             l.MoveDown();
         },
         "e1 _*"},
        {"move down from the second to last keeps a new entry",
         [](PrintList& l) {
             Fill(l, 2);
             l.Select(1);
             // A plain swap would leave "e1 _ e2*" with nowhere to type at the end, so a blank is
             // appended before the swap.
             l.MoveDown();
         },
         "e1 _ e2* _"},
        {"one name picked into the new entry", [](PrintList& l) { l.AddNames({"gdp"}); }, "gdp* _"},
        {"several names become entries after the current one",
         [](PrintList& l) {
             Fill(l, 2);
             l.Select(0);
             // The first name replaces e1 rather than going in front of it; b and c go between it
             // and e2.
             l.AddNames({"a", "b", "c"});
         },
         "a* b c e2 _"},
        {"reset",
         [](PrintList& l) {
             Fill(l, 3);
             l.Reset();
         },
         "_*"},
    };
    for (const list_case& c : cases) {
        PrintList list;
        c.act(list);
        EXPECT_EQ(Shape(list), c.shape) << c.what;
    }
}

TEST(PrintList, SeventyEntriesAtMost) {
    PrintList list;
    Fill(list, 69);
    EXPECT_EQ(list.size(), 70) << "69 used and the new entry";
    list.Select(69);
    // Fills the last place, so from here on the list has no blank entry at its end.
    list.SetExpression("e70");
    EXPECT_EQ(list.size(), 70) << "no entry past 70";
    list.Select(3);
    EXPECT_EQ(list.Insert(), PrintListRefusal::Full);
    EXPECT_EQ(list.size(), 70);
    list.Select(69);
    list.Delete();
    // The size stays 70 because the last entry is emptied in place, which gives the next insert
    // its room.
    EXPECT_TRUE(list.record(69).expression.empty());
    list.Select(3);
    EXPECT_EQ(list.Insert(), PrintListRefusal::None) << "the 70th is empty: its room is taken";
    EXPECT_EQ(list.size(), 70);
    EXPECT_TRUE(list.record(3).expression.empty());
    // The insert at 3 moved the later entries down one: e69 went from index 68 to 69, and the
    // blank there dropped out.
    EXPECT_EQ(list.record(69).expression, "e69");
    // Deleting one of 70 used entries gives the new entry back.
    list.Select(3);
    list.SetExpression("x");
    // Typing x made all 70 entries used again; removing it leaves 69, and the list puts a blank
    // back in the 70th place.
    list.Delete();
    EXPECT_EQ(list.size(), 70);
    EXPECT_TRUE(list.record(69).expression.empty());
}

TEST(PrintList, NamesPastTheRoomAreDropped) {
    // 68 used, the new entry current: five names fill it and one more entry.
    PrintList on_new;
    Fill(on_new, 68);
    on_new.Select(68);
    // The selected blank counts as used by "a", which makes 69 and leaves room for "b" alone; c, d
    // and e are dropped.
    EXPECT_EQ(on_new.AddNames({"a", "b", "c", "d", "e"}), PrintListRefusal::ExtraDropped);
    EXPECT_EQ(on_new.size(), 70);
    EXPECT_EQ(on_new.record(68).expression, "a");
    EXPECT_EQ(on_new.record(69).expression, "b");
    // 68 used, a used entry current: the first replaces it, two more fit.
    PrintList on_used;
    Fill(on_used, 68);
    on_used.Select(10);
    // Here 68 entries count as used, so two names fit after the first. The list reaches 71 for a
    // moment, and its blank at the end is removed.
    EXPECT_EQ(on_used.AddNames({"a", "b", "c", "d", "e"}), PrintListRefusal::ExtraDropped);
    EXPECT_EQ(on_used.size(), 70);
    EXPECT_EQ(on_used.record(10).expression, "a");
    EXPECT_EQ(on_used.record(12).expression, "c");
    // Two entries went in after index 10, so e12 moves from 11 to 13, and e68 from 67 to 69.
    EXPECT_EQ(on_used.record(13).expression, "e12");
    EXPECT_EQ(on_used.record(69).expression, "e68");
    // Names that fit leave the new entry.
    PrintList roomy;
    // One place is used by "a" and one name is left for 69 free places, so nothing is refused.
    EXPECT_EQ(roomy.AddNames({"a", "b"}), PrintListRefusal::None);
    EXPECT_EQ(Shape(roomy), "a* b _");
}

TEST(PrintList, NewRecordsTakeTheCalendarsConversion) {
    PrintList plain;
    EXPECT_EQ(plain.current_record().method, -1);
    EXPECT_EQ(plain.current_record().frequency, -1);
    PrintList averaged(1);
    averaged.SetExpression("q");
    // Record 1 is the blank that SetExpression appended, so this checks that later records take
    // the default method as the first one does.
    EXPECT_EQ(averaged.record(1).method, 1);
    EXPECT_EQ(averaged.record(1).frequency, 0);
    EXPECT_EQ(PrintItems({averaged.record(0)}), "q Convert=Average Annual");
}

TEST(PrintTexts, OneNameIntoAnExpression) {
    EXPECT_EQ(AddNameToExpression("", 0, "gdp"), "gdp");
    EXPECT_EQ(AddNameToExpression("cpi", 3, "gdp"), "cpi,gdp");
    EXPECT_EQ(AddNameToExpression("cpi/", 4, "gdp"), "cpi/gdp");
    // The text ends in a parenthesis, so the cursor decides the place; "cpi" above ends in a
    // letter, and its cursor is not used.
    EXPECT_EQ(AddNameToExpression("(+)", 1, "gdp"), "(gdp+)");
}

TEST(PrintTexts, ItemsOfEveryPieceWithTheEntrysAttributes) {
    PrintExpressionRecord three;
    three.expression = "gdp,cpi,gnp";
    three.label = "Level";
    three.width = "12";
    PrintExpressionRecord merged;
    merged.expression = "q";
    merged.sub_heading = "Quarters";
    merged.decimals = "3";
    merged.merge = "a";
    // A method is set on purpose next to a merge text: the expected item has Merge=a and no
    // Convert.
    merged.method = 2;
    PrintExpressionRecord empty;
    // Blanks alone count as no expression, and the skipped entry must not leave a second comma
    // between its neighbours.
    empty.expression = "  ";
    EXPECT_EQ(PrintItems({three, empty, merged}),
              "gdp 'Level' Width=12 Convert=Empty,cpi 'Level' Width=12 Convert=Empty,"
              "gnp 'Level' Width=12 Convert=Empty,Subheading=\"Quarters\" q Decimal=3 Merge=a");
}

TEST(PrintTexts, OptionsAndArgumentsByOrientation) {
    // The margin, the mixed switch and the converted heading are filled although dates run down,
    // to show that the column format leaves them out.
    PrintChoice names;
    names.horizon = "8000";
    names.margin = "20";
    names.mixed = true;
    names.converted_heading = "Converted";
    names.heading = "Men's table";
    // A switch that is off is written with No, as in "Shift No", whereas an empty text such as the
    // year end writes nothing.
    EXPECT_EQ(PrintOptionText(names), "Format=Columns Horizon=8000 Shift No");
    EXPECT_EQ(PrintArguments(names, "gdp"), " Heading='Men~'s table' gdp");
    PrintChoice dates = names;
    dates.dates_across = true;
    dates.shift = true;
    dates.year_end = "86:12:31";
    // The footnote is expected last, after the converted heading, whatever order the fields were
    // set in.
    dates.footnote = "Source";
    EXPECT_EQ(PrintOptionText(dates),
              "Format=Rows Horizon=8000 Margin=20 Mixed Shift Yearend=86:12:31 Showend No");
    EXPECT_EQ(PrintArguments(dates, "gdp"),
              " Heading='Men~'s table' gdp Convhead='Converted' Footnote='Source'");
    // The converted heading is still filled; turning off mixed alone must take it out of the
    // arguments.
    dates.mixed = false;
    EXPECT_EQ(PrintArguments(dates, "gdp"), " Heading='Men~'s table' gdp Footnote='Source'");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
