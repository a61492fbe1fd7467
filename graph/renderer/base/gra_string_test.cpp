/*
 * Checks the string, the array and the list through their public members. One string is copied and
 * then changed to show that copies part at the first write; the search and trim cases use short
 * literals whose answers can be counted by hand, with -1 for nothing found. The array case
 * compares slots with addresses in a local block, so slots that moved can be told apart. The tests
 * share no state and can run in any order.
 */
#include "graph/renderer/base/gra_string.h"

#include <gtest/gtest.h>

namespace quorin::graph {
namespace {

TEST(GraString, CopiesShareTheBufferUntilOneChanges) {
    GraString a("abc");
    GraString b = a;
    EXPECT_EQ(a.Holders(), 2);
    // Two const char* are compared as addresses, so this proves one buffer, not just equal text.
    EXPECT_EQ(a.CStr(), b.CStr());
    *b.At(0) = 'x';
    EXPECT_EQ(a.View(), "abc");
    EXPECT_EQ(b.View(), "xbc");
    EXPECT_EQ(a.Holders(), 1);
    b.Append("d");
    b.Replace('b', 'y');
    EXPECT_EQ(b.View(), "xycd");
    GraString c = b;
    c.Replace('x', '\0');  // NUL changes nothing
    EXPECT_EQ(c.View(), "xycd");
    // The one byte is the terminator.
    EXPECT_EQ(GraString().Capacity(), 1);
    EXPECT_EQ(GraString(3, 'z').View(), "zzz");
    EXPECT_EQ((GraString("ab") + GraString("cd") + "e").View(), "abcde");
}

TEST(GraString, TrimFindSkipLeftAndSubstrings) {
    const GraString s("xxaxx");
    EXPECT_EQ(s.Trim('x', 0).View(), "axx");
    EXPECT_EQ(s.Trim('x', 1).View(), "xxa");
    EXPECT_EQ(s.Trim('x', 2).View(), "a");
    EXPECT_EQ(GraString("abc").Left(10).View(), "abc");
    EXPECT_EQ(GraString("abcdef").Substring(2, 3).View(), "cde");
    const GraString t("ab cd");
    EXPECT_EQ(t.Find('c', 0), 3);
    EXPECT_EQ(t.Find('a', 1), -1);
    EXPECT_EQ(t.ReverseFind('d'), 4);
    EXPECT_EQ(t.FindOneOf(" d", 0), 2);
    EXPECT_EQ(t.FindOneOf("z", 0), -1);
    EXPECT_EQ(t.Skip("ab", 0), 2);
    // Only letters from 3 to the end: -1, not the length.
    EXPECT_EQ(t.Skip("abcdefghijklmnopqrstuvwxyz", 3), -1);
}

TEST(GraString, NumbersAsAStreamWritesThem) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {{2.5f, "2.5"},
                          {6, "6"},
                          {0.3937f, "0.3937"},
                          {1e15f, "1e+15"},
                          {-0.000123f, "-0.000123"},
                          {123456789.0f, "1.23457e+08"}};
    for (const Case& c : cases)
        EXPECT_EQ(GraString::FromSingle(c.value).View(), c.text);
    // The lowest value is written as a subtraction because 2147483648 alone doesn't fit in a
    // 32-bit int.
    EXPECT_EQ(GraString::FromInt(-2147483647 - 1).View(), "-2147483648");
    EXPECT_EQ(GraString::FromUnsigned(4294967295u).View(), "4294967295");
}

TEST(GraArray, GrowsByTwentySlots) {
    int values[45] = {};
    GraPtrArray<int> array;
    for (int i = 0; i < 20; ++i)
        array.Append(&values[i]);
    EXPECT_EQ(array.Capacity(), 20);
    // The 21st append finds all 20 slots taken and adds 20 more.
    array.Append(&values[20]);
    EXPECT_EQ(array.Capacity(), 40);
    EXPECT_EQ(array.Insert(0, &values[44]), 0);
    EXPECT_EQ(array.Item(0), &values[44]);
    EXPECT_EQ(array.Item(1), &values[0]);
    EXPECT_EQ(array.Count(), 22);
    // Removes the inserted slot and &values[0], so 22 slots become 20 and &values[1] comes first.
    array.Erase(0, 2);
    EXPECT_EQ(array.Item(0), &values[1]);
    EXPECT_EQ(array.Count(), 20);
    EXPECT_EQ(array.End() - array.Begin(), 20);
    EXPECT_EQ(array.Last(), &values[20]);
    array.FreeStorage();
    EXPECT_EQ(array.Capacity(), 0);
    // An owning array destroys its elements when freed (ASan sees a leak otherwise).
    GraOwnedArray<GraString> owned;
    owned.Append(std::make_unique<GraString>("a"));
    // Insert moves the unique_ptr holding "a" up a slot, so ownership passes along without a copy.
    owned.Insert(0, std::make_unique<GraString>("b"));
    EXPECT_EQ(owned.Item(0)->View(), "b");
    owned.FreeStorage();
}

TEST(GraList, InsertEraseAndCount) {
    GraList<int> list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Begin(), list.End());
    auto two = list.Insert(list.End(), 2);
    // Inserting before a node leaves its position valid, so `two` can still be erased below.
    list.Insert(two, 1);
    list.Insert(list.End(), 3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(*list.Begin(), 1);
    EXPECT_EQ(*GraList<int>::Next(list.Begin()), 2);
    EXPECT_EQ(list.Erase(two), 2);
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace quorin::graph
