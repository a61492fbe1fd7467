/*
 * Small tables of named entries, built from short text specs, are put through the steps that link,
 * order, select, check and list transformations. MakeTable builds and links a table, so a case
 * starts with its references resolved to positions. Later steps hand their results on inside the
 * table: ordering moves the entries and must carry the positions along, and selection sets the
 * flags that the circle search reads. Matching names comes ahead of ordering and selection.
 */
#include "model/transformations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorin {
namespace {

const Name16 Version = MakeName16("A");

// self stands for a series that uses its own current value. The uses list cannot tell this from a
// lag, so S with S and X needs the flag set, while T with T alone does not.
struct entry_spec {
    std::string name;
    std::vector<std::string> uses;  // NAME or NAME.VERSION
    bool self = false;
};

std::vector<transformation_type> MakeTable(const std::vector<entry_spec>& specs) {
    std::vector<transformation_type> table;
    for (const entry_spec& spec : specs) {
        transformation_type entry;
        entry.name = MakeName16(spec.name);
        entry.self_reference = spec.self;
        for (const std::string& use : spec.uses) {
            // Without a dot, find gives npos and substr(0, npos) keeps the whole text, so GDP
            // becomes GDP of version A. Y.B splits at 1 into Y and version B.
            const std::size_t dot = use.find('.');
            transformation_reference ref;
            ref.name = MakeName16(use.substr(0, dot));
            ref.version = dot == std::string::npos ? Version : MakeName16(use.substr(dot + 1));
            entry.references.push_back(ref);
        }
        table.push_back(entry);
    }
    // Resolving sorts the table by name as well as filling in the positions, so an index into the
    // returned table follows the names and not the order of the specs.
    ResolveTransformationReferences(table, Version);
    return table;
}

std::string Name(const Name16& name) {
    return std::string(TrimRightName(name));
}

std::vector<std::string> Names(const std::vector<transformation_type>& table, bool selected_only) {
    std::vector<std::string> names;
    for (const transformation_type& entry : table)
        if (!selected_only || entry.selected) names.push_back(Name(entry.name));
    return names;
}

// Every reference still names the entry it points at, and the counts agree.
void ExpectLinksHold(const std::vector<transformation_type>& table) {
    for (const transformation_type& entry : table) {
        int linked = 0;
        for (const transformation_reference& ref : entry.references) {
            // A negative position marks a reference that is not linked: data, the entry's own name
            // or another version. It stays out of the count.
            if (ref.position < 0) continue;
            ++linked;
            ASSERT_LT(static_cast<std::size_t>(ref.position), table.size());
            EXPECT_TRUE(SameName(table[static_cast<std::size_t>(ref.position)].name, ref.name))
                << Name(entry.name) << " -> " << Name(ref.name);
        }
        EXPECT_EQ(linked, entry.transformation_references) << Name(entry.name);
    }
}

TEST(Transformations, ReferencesResolveToOtherTransformationsOfTheVersionOnly) {
    auto table = MakeTable({
        {"Z", {"Y", "X", "Z", "Y.B"}},  // Z's own name (a lag) and Y of version B stay data
        {"Y", {"X", "GDP"}},
        {"X", {"GDP"}},
    });
    EXPECT_EQ(Names(table, false), (std::vector<std::string>{"X", "Y", "Z"}));
    ExpectLinksHold(table);
    const transformation_type& z = table[2];
    EXPECT_EQ(z.transformation_references, 2);
    EXPECT_EQ(z.references[0].position, 1);
    EXPECT_EQ(z.references[1].position, 0);
    EXPECT_EQ(z.references[2].position, -1);
    EXPECT_EQ(z.references[3].position, -1);
    EXPECT_EQ(table[0].transformation_references, 0);
}

TEST(Transformations, OrderPutsEachAfterWhatItUsesAndPlainOnesFirst) {
    // A chain named against its order, a circle of two and entries that use data only.
    auto table = MakeTable({
        {"A", {"B"}},
        {"B", {"C", "DATA1"}},
        {"C", {"D"}},
        {"D", {"DATA2"}},
        {"P", {"Q"}},
        {"Q", {"P"}},
        {"R", {"DATA3"}},
    });
    OrderTransformations(table);
    ExpectLinksHold(table);
    std::map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < table.size(); ++i)
        at[Name(table[i].name)] = i;
    // Those that use no transformation come first, in the order they had.
    EXPECT_EQ(at["D"], 0u);
    EXPECT_EQ(at["R"], 1u);
    EXPECT_LT(at["C"], at["B"]);
    EXPECT_LT(at["B"], at["A"]);
    // The circle stays together.
    EXPECT_EQ(std::max(at["P"], at["Q"]) - std::min(at["P"], at["Q"]), 1u);
}

TEST(Transformations, OrderLeavesATableWithoutLinksByName) {
    // X is no entry, so neither A nor B has a link and the name order made by MakeTable stands.
    auto table = MakeTable({{"B", {"X"}}, {"A", {"X"}}});
    OrderTransformations(table);
    EXPECT_EQ(Names(table, false), (std::vector<std::string>{"A", "B"}));
}

TEST(Transformations, SelectionByNames) {
    // GDP and RATE are data; Y uses GDP; Z uses Y; W uses RATE; V uses Z and W.
    const std::vector<entry_spec> specs = {
        {"Y", {"GDP"}}, {"Z", {"Y"}}, {"W", {"RATE"}}, {"V", {"Z", "W"}}, {"U", {"OTHER"}},
    };
    struct selection_case {
        std::uint8_t kind;
        std::vector<std::string> names;
        std::vector<std::string> selected;  // sorted
        std::vector<std::string> unmatched;
    };
    // For dependents of GDP, Y uses it, Z uses Y and V uses Z, which gives V, Y and Z; GDP is
    // still returned as unmatched. For inputs of V the walk goes the other way: Z and W directly,
    // then Y through Z.
    const selection_case cases[] = {
        {SelectAllTransformations, {}, {"U", "V", "W", "Y", "Z"}, {}},
        {SelectDependents, {"Y"}, {"V", "Y", "Z"}, {}},
        {SelectDependents, {"GDP"}, {"V", "Y", "Z"}, {"GDP"}},  // plain data, through Y
        {SelectDependents, {"RATE", "NOSUCH"}, {"V", "W"}, {"RATE", "NOSUCH"}},
        {SelectDependents, {"NOSUCH"}, {}, {"NOSUCH"}},
        {SelectInputs, {"V"}, {"V", "W", "Y", "Z"}, {}},
        {SelectInputs, {"Z"}, {"Y", "Z"}, {}},
        {SelectInputs, {"U", "Y"}, {"U", "Y"}, {}},
    };
    for (const selection_case& c : cases) {
        // Matching and selection write into the table, so a case must not start from the marks of
        // the one before.
        auto table = MakeTable(specs);
        std::vector<Name16> names;
        for (const std::string& n : c.names)
            names.push_back(MakeName16(n));
        const std::vector<Name16> unmatched = MatchTransformationNames(table, names);
        std::vector<std::string> unmatched_names;
        for (const Name16& n : unmatched)
            unmatched_names.push_back(Name(n));
        EXPECT_EQ(unmatched_names, c.unmatched);
        // Names that matched are known to the selection through the table alone, so their marks
        // must survive the reordering.
        OrderTransformations(table);
        const int count = SelectTransformations(table, c.kind, unmatched);
        std::vector<std::string> selected = Names(table, true);
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, c.selected)
            << int(c.kind) << " " << (c.names.empty() ? "" : c.names[0]);
        EXPECT_EQ(count, static_cast<int>(c.selected.size()));
    }
}

TEST(Transformations, DependentsAreFollowedRoundACircle) {
    // B uses the named data X and sits in a circle with A: A depends on X as well.
    auto table = MakeTable({{"A", {"B"}}, {"B", {"A", "X"}}, {"C", {"A"}}});
    const auto unmatched = MatchTransformationNames(table, {MakeName16("X")});
    OrderTransformations(table);
    // X picks B, B brings in A, and A brings in C, which makes three. Following the circle back to
    // B must come to an end.
    EXPECT_EQ(SelectTransformations(table, SelectDependents, unmatched), 3);
    EXPECT_FALSE(FindCircularDefinitions(table).empty());
}

TEST(Transformations, CircularDefinitionsAmongTheSelected) {
    auto table = MakeTable({
        {"S", {"S", "X"}, true},  // names itself
        {"P", {"Q"}},
        {"Q", {"P"}},
        {"T", {"T"}},  // its own lag only: no circle
        {"U", {"V"}},
        {"V", {"DATA"}},
    });
    OrderTransformations(table);
    SelectTransformations(table, SelectAllTransformations, {});
    std::set<std::pair<std::string, std::string>> found;
    for (const circular_definition& c : FindCircularDefinitions(table))
        found.insert({Name(c.lhs), Name(c.rhs)});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found.count({"S", "S"}));
    // A circle of two is reported once, and either member may be the left side, so exactly one of
    // the two pairs must be present.
    EXPECT_TRUE(found.count({"P", "Q"}) + found.count({"Q", "P"}) == 1);

    // Unselected entries are not reported.
    for (transformation_type& entry : table)
        entry.selected = Name(entry.name) == "U" || Name(entry.name) == "V";
    // Just U and V are selected now, and U uses V without V using U. The circles of S and of P
    // with Q lie outside the selection.
    EXPECT_TRUE(FindCircularDefinitions(table).empty());
}

TEST(Transformations, MapListsDataInLowerCaseAndStartsTheDerivedOnANewPage) {
    auto table = MakeTable({
        {"TOTAL", {"PART1", "PART2", "GROWTH.B"}},
        {"PART1", {"X"}},
        {"PART2", {"Y", "Z"}},
        {"CONST", {}},
    });
    OrderTransformations(table);
    SelectTransformations(table, SelectAllTransformations, {});
    // CONST is selected but has no references, and the expected listing gives it no line. TOTAL
    // uses other entries, so it opens page 2; its linked names stay in upper case, while growth
    // shows its version because that is not A.
    const std::vector<std::string> lines = UpdateMapLines(table, MakeName16("WORK"), Version);
    const std::string head = " WORK:*.A" + std::string(25, ' ') + "Mappage";
    const std::vector<std::string> expected = {
        "\f",
        head + "   1",
        "",
        " PART1           = x ",
        " PART2           = y z ",
        "\f",
        head + "   2",
        "",
        " TOTAL           = PART1 PART2 growth.B ",
    };
    EXPECT_EQ(lines, expected);
}

TEST(Transformations, MapWrapsLongEntriesAndFillsPagesOf48Lines) {
    std::vector<entry_spec> specs;
    entry_spec wide{"WIDE", {}};
    // References start after 19 characters. SERIES0 to SERIES4 take 8 places each and bring the
    // line to 59, so SERIES5 still goes in and makes 67. The next line reaches 60 after SERIES10
    // and takes SERIES11, ending at 69, the longest allowed. Lines three and four hold five and
    // three names.
    for (int i = 0; i < 20; ++i)
        wide.uses.push_back("SERIES" + std::to_string(i));
    specs.push_back(wide);
    for (int i = 0; i < 60; ++i)
        specs.push_back({"E" + std::to_string(100 + i), {"D"}});
    auto table = MakeTable(specs);
    SelectTransformations(table, SelectAllTransformations, {});
    const std::vector<std::string> lines = UpdateMapLines(table, MakeName16("MY BANK"), Version);
    // The blank in the bank's name is left out of the heading.
    EXPECT_EQ(lines[1].substr(0, 12), " MYBANK:*.A ");
    std::size_t pages = 0;
    std::size_t on_page = 0;
    bool wrapped = false;
    for (const std::string& line : lines) {
        if (line == "\f") {
            if (pages > 0) {
                // Checked when the next page begins, so the last page may be short. The form feed
                // counts as a line: page 1 has 3 lines of heading and 45 entries, page 2 has 3,
                // then 15 entries and the 4 lines of WIDE, 22 together.
                EXPECT_EQ(on_page, 48u);
            }
            ++pages;
            on_page = 0;
        }
        ++on_page;
        if (line.rfind(std::string(19, ' '), 0) == 0) wrapped = true;
        // A reference is placed while the line is at most 60 long.
        EXPECT_LE(line.size(), 60u + 9u) << line;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(pages, 2u);
    // Two headings, 60 entries of one line and WIDE, last by name, on four.
    EXPECT_EQ(lines.size(), 2 * 3 + 60 + 4u);
}

}  // namespace
}  // namespace quorin
