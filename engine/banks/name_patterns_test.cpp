// Unit tests: splitting name patterns into their bounding keys, matching keys against
// general patterns and name ranges.
#include "banks/name_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_test_util.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/command_table.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

BankKey Name(const std::string& text, std::uint8_t type) {
    return MakeBankKey(text, type);
}

BankKey Filled(const std::string& head, std::uint8_t fill, std::uint8_t type) {
    BankKey key;
    key.fill(fill);
    for (std::size_t i = 0; i < head.size(); ++i)
        key[i] = static_cast<std::uint8_t>(head[i]);
    key[15] = type;
    return key;
}

TEST(NamePatterns, ATrailingStarIsPositionalAndBoundsEveryLongerName) {
    BankKey low, mask, high;
    std::uint8_t mode = 9;
    SplitNamePattern(Name("GDP*", 2), low, mask, mode, high);
    EXPECT_EQ(mode, PatternPositional);
    EXPECT_EQ(low, Filled("GDP", 0, 2));
    EXPECT_EQ(high, Filled("GDP", 255, 2));
    EXPECT_EQ(mask, Filled("\xff\xff\xff", 0, 255));
}

TEST(NamePatterns, ModesFollowTheWildcards) {
    struct mode_case {
        const char* name;
        std::uint8_t type;
        std::uint8_t mode;
    };
    const mode_case cases[] = {
        {"GDP", 2, PatternExact},        {"G?P", 2, PatternPositional}, {"G*P", 2, PatternGeneral},
        {"GDP", '?', PatternPositional}, {"*", 2, PatternPositional},   {"*P*", 2, PatternGeneral},
    };
    for (const mode_case& c : cases) {
        BankKey low, mask, high;
        std::uint8_t mode = 9;
        SplitNamePattern(Name(c.name, c.type), low, mask, mode, high);
        EXPECT_EQ(mode, c.mode) << c.name;
        EXPECT_LE(low, Name(c.name, c.type)) << c.name;
    }
}

// A name without wildcards is exact whatever its bytes, and is its own bounds; "?" anywhere
// (the type byte too) or "*" among the 15 name characters makes it a pattern.
TEST(NamePatterns, AWildcardAtAnyPlaceOfTheNameMakesAPattern) {
    for (std::size_t at = 0; at < 16; ++at) {
        for (const std::uint8_t c : {std::uint8_t{'?'}, std::uint8_t{'*'}, std::uint8_t{'A'}}) {
            BankKey name = Name("ABCDEFGHIJKLMNO", 2);
            name[at] = c;
            BankKey low, mask, high;
            std::uint8_t mode = 9;
            SplitNamePattern(name, low, mask, mode, high);
            const bool wild = c == '?' || (c == '*' && at < 15);
            EXPECT_EQ(mode != PatternExact, wild) << at << " " << c;
            if (wild) continue;
            EXPECT_EQ(low, name);
            EXPECT_EQ(high, name);
            EXPECT_EQ(mask, Filled("", 255, 255));
        }
    }
}

TEST(NamePatterns, GeneralPatternsMatchWholeNames) {
    struct match_case {
        const char* pattern;
        const char* key;
        bool matches;
    };
    const match_case cases[] = {
        {"G*P", "GP", true},      {"G*P", "GDP", true},     {"G*P", "GPX", false},
        {"G*P", "GDPP", true},    {"G*P", "XGP", false},    {"*P*", "GDP", true},
        {"*P*", "GDX", false},    {"G*D?", "GXDZ", true},   {"G*D?", "GXD", false},
        {"A*B*C", "AXBYC", true}, {"A*B*C", "AXBY", false},
    };
    for (const match_case& c : cases) {
        const name_pattern p = MakeNamePattern(Name(c.pattern, 2));
        ASSERT_EQ(p.mode, PatternGeneral) << c.pattern;
        EXPECT_EQ(KeyMatches(p, Name(c.key, 2)), c.matches) << c.pattern << " " << c.key;
        // Every match lies between the pattern's bounds, which walks rely on.
        if (c.matches) {
            EXPECT_LE(p.low, Name(c.key, 2));
            EXPECT_LE(Name(c.key, 2), p.high);
        }
    }
}

TEST(NamePatterns, TheTypeByteOfAPatternSelectsTheType) {
    const name_pattern any = MakeNamePattern(Name("G*P", '?'));
    EXPECT_TRUE(KeyMatches(any, Name("GDP", 2)));
    EXPECT_TRUE(KeyMatches(any, Name("GDP", 3)));
    const name_pattern series = MakeNamePattern(Name("G*P", 2));
    EXPECT_FALSE(KeyMatches(series, Name("GDP", 3)));
    const name_pattern positional = MakeNamePattern(Name("G?P", 2));
    EXPECT_TRUE(KeyMatches(positional, Name("GDP", 2)));
    EXPECT_FALSE(KeyMatches(positional, Name("GDP", 4)));
    EXPECT_FALSE(KeyMatches(positional, Name("GDPX", 2)));
}

TEST(NamePatterns, ARangeHoldsItsBothEnds) {
    const name_pattern range = MakeNameRange(Name("B", '?'), Name("D", '?'));
    EXPECT_FALSE(KeyMatches(range, Name("AZ", 2)));
    EXPECT_TRUE(KeyMatches(range, Name("B", 2)));
    EXPECT_TRUE(KeyMatches(range, Name("CAT", 5)));
    EXPECT_TRUE(KeyMatches(range, Name("D", 2)));
    EXPECT_FALSE(KeyMatches(range, Name("DA", 2)));
    const name_pattern typed = MakeNameRange(Name("B", 2), Name("D", 2));
    EXPECT_FALSE(KeyMatches(typed, Name("C", 4)));
}

TEST(NamePatterns, TheTypeFilterPassesDataAndDocumentsAsAsked) {
    walk_type_filter versions{TypeVersion, true, true};
    EXPECT_TRUE(PassesTypeFilter(versions, TypeVersion));
    EXPECT_FALSE(PassesTypeFilter(versions, DeadVersionKeyByte));
    EXPECT_FALSE(PassesTypeFilter(versions, TypeSeries));
    walk_type_filter documents_only{TypeAny, false, true};
    EXPECT_FALSE(PassesTypeFilter(documents_only, TypeSeries));
    EXPECT_TRUE(PassesTypeFilter(documents_only, TypeSeries + 1));
    walk_type_filter series{TypeSeries, true, false};
    EXPECT_TRUE(PassesTypeFilter(series, TypeSeries));
    EXPECT_FALSE(PassesTypeFilter(series, TypeSeries + 1));
    EXPECT_FALSE(PassesTypeFilter(series, TypeMatrix));
}

// ---- Walks over an index tree on disk ------------------------------------------------------

// An object index of 31 nodes of one key each, a balanced binary tree five levels deep over
// K0002, K0004, ... K0062 under the version NULL (every tenth key dead), as one bank.
class IndexWalks : public fixture::BankFolderTest {
  protected:
    static constexpr int Keys = 31;

    void SetUp() override {
        fixture::StartBaseUnits();
        ConnectClassSettings();
        SetAllDefaults();
        fixture::StartBankUnits();
        fixture::StartQuietCommand();
    }
    void TearDown() override {
        fixture::StopBankUnits();
        SetMessageTextSourceForTest(nullptr);
    }

    static std::string KeyName(int k) {
        const std::string digits = std::to_string(2 * (k + 1));
        return "K" + std::string(4 - digits.size(), '0') + digits;
    }
    static std::int32_t DataOf(int k) { return k % 10 == 3 ? 0 : 200 + k; }

    // The subtree over keys lo..hi-1; its root block (key k in block k + 3).
    int Build(fixture::Bank& disk, int lo, int hi) {
        if (lo >= hi) return 0;
        const int mid = (lo + hi) / 2;
        fixture::Node node;
        node.count = 1;
        node.keys = {fixture::Key(KeyName(mid), TypeSeries)};
        node.data = {DataOf(mid)};
        node.child[0] = Build(disk, lo, mid);
        node.child[1] = Build(disk, mid + 1, hi);
        fixture::WriteNode(disk, mid + 3, node);
        return mid + 3;
    }

    // Opens the bank, the leaf of the last key linked back to the root when looped; the root
    // of the object index.
    std::int32_t Open(bool looped) {
        fixture::Bank disk;
        fixture::Header header;
        header.block_count = 300;
        header.root = 2;
        fixture::WriteHeader(disk, header);
        disk.Grow(300);
        const int root = Build(disk, 0, Keys);
        fixture::Node versions;
        versions.count = 1;
        versions.keys = {fixture::Key("NULL", TypeVersion)};
        versions.data = {root};
        fixture::WriteNode(disk, 2, versions);
        if (looped) {
            fixture::Node leaf = fixture::ReadNode(disk, Keys - 1 + 3);
            leaf.child[1] = root;
            fixture::WriteNode(disk, Keys - 1 + 3, leaf);
        }
        disk.Save(PathOf("WALKS"));
        EXPECT_TRUE(OpenBank(FileAt("WALKS"), 1, true, true, false, false, false));
        BankAt(1)->bank_name = MakeName16("WALKS");
        JoinSearchOrder(1);
        screen_.clear();
        return root;
    }

    using found_keys = std::vector<std::pair<BankKey, std::int32_t>>;
    static found_keys Walk(const name_pattern& pattern, std::int32_t root,
                           const walk_type_filter& filter = {}) {
        found_keys found;
        WalkSelectedObjects(1, pattern, filter, root, [&](const BankKey& key, std::int32_t data) {
            found.emplace_back(key, data);
            return true;
        });
        return found;
    }
};

// An exact name meets what a walk over every key meets of it: each live key, wherever it
// lies in the tree, once; a dead key, a name between two keys, before the first or past the
// last, and a key of another type, nothing.
TEST_F(IndexWalks, AnExactNameMeetsWhatAWalkOverEveryKeyMeetsOfIt) {
    const std::int32_t root = Open(false);
    const found_keys every = Walk(MakeNamePattern(Name("*", '?')), root);
    ASSERT_EQ(every.size(), static_cast<std::size_t>(Keys - 3));
    std::vector<std::string> names = {"K0000", "K", "K9999", "A", "Z"};
    for (int k = 0; k < Keys; ++k) {
        names.push_back(KeyName(k));
        names.push_back(KeyName(k) + "X");
    }
    for (const std::string& text : names) {
        for (const std::uint8_t type : {TypeSeries, TypeMatrix}) {
            const BankKey name = Name(text, type);
            found_keys expected;
            for (const auto& found : every)
                if (found.first == name) expected.push_back(found);
            const name_pattern exact = MakeNamePattern(name);
            ASSERT_EQ(exact.mode, PatternExact);
            EXPECT_EQ(Walk(exact, root), expected) << text;
            EXPECT_EQ(CommandStatus, 1) << text;
        }
    }
    // The type filter still applies to the key met.
    EXPECT_TRUE(Walk(MakeNamePattern(Name(KeyName(0), TypeSeries)), root,
                     walk_type_filter{TypeMatrix, true, true})
                    .empty());
}

// A looped index ends an exact walk as it ends any other: TREEDEEP with the bank's name,
// the walk failed, never a walk without end.
TEST_F(IndexWalks, AnExactWalkRoundALoopedIndexIsTooDeep) {
    const std::int32_t root = Open(true);
    bool walked = true;
    walked = WalkSelectedObjects(1, MakeNamePattern(Name("K9999", TypeSeries)), {}, root,
                                 [](const BankKey&, std::int32_t) { return true; });
    EXPECT_FALSE(walked);
    EXPECT_NE(screen_.str().find("WALKS"), std::string::npos) << screen_.str();
}

// A collection reads each operand's name as a key: upper case, a zero byte as a blank, and a
// blank name as every name of the primary bank.
TEST_F(IndexWalks, ACollectedNameIsKeyedInUpperCaseWithZeroBytesAsBlanks) {
    Open(false);
    InitTargetMemory();
    const auto with_zeros = [](std::string text) {
        Name16 name = MakeName16(text);
        std::fill(name.begin() + static_cast<std::ptrdiff_t>(text.size()), name.end(), '\0');
        return name;
    };
    Name16 inner_zero = MakeName16("K0002");
    inner_zero[2] = '\0';
    std::vector<std::string> every;
    for (int k = 0; k < Keys; ++k)
        if (DataOf(k) > 0) every.push_back(KeyName(k));
    const struct {
        const char* what;
        Name16 name;
        std::vector<std::string> collected;
    } cases[] = {
        {"upper case", MakeName16("K0002"), {"K0002"}},
        {"lower case", MakeName16("k0002"), {"K0002"}},
        {"zero padded", with_zeros("k0004"), {"K0004"}},
        {"all fifteen characters", MakeName16("K0002XXXXXXXXXX"), {}},
        {"a zero inside", inner_zero, {}},
        {"dead key", MakeName16("K0008"), {}},
        {"wildcard in lower case",
         MakeName16("k001*"),
         {"K0010", "K0012", "K0014", "K0016", "K0018"}},
        {"blank", BlankName16, every},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTargets();
        ResetCodeMemory();
        CommandStatus = 1;
        object_name_type name;
        name.name = c.name;
        std::vector<std::string> collected;
        CollectPatternTargets(name, [&](target_node* node) {
            collected.emplace_back(TrimRightName(TargetKeyName(node->key)));
        });
        EXPECT_EQ(CommandStatus, 1);
        EXPECT_EQ(collected, c.collected);
    }
}

}  // namespace
}  // namespace quorin
