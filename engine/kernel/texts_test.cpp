/*
 * Checks string memory by its bookkeeping as well as by the text that comes back. The fixture
 * starts each test with fresh pools and empty lists, and its helpers walk the in-use list, the
 * free list and the chunks of permanent texts to show that no chunk is lost or held twice. Tests
 * write texts, then detach, release, consume or bulk-free them, and repeat the walk. Where
 * survival matters, they write new texts over the freed chunks before reading the kept one. The
 * counted-string helpers need no string memory and are tested from small tables.
 */
#include "kernel/texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "kernel/memory_pools.h"

namespace quorin {
namespace {

class StringMemoryTest : public ::testing::Test {
  protected:
    // The pools come first because string memory takes its chunks from them. Resetting both lets a
    // test count chunks_taken from 0.
    void SetUp() override {
        InitMemoryPools();
        InitStringMemory();
    }

    // Chunks reachable through list_next from first, stopping (and failing) on a cycle.
    static std::vector<string_chunk_type*> ListChunks(string_chunk_type* first) {
        std::vector<string_chunk_type*> out;
        for (string_chunk_type* c = first; c != nullptr; c = c->list_next) {
            out.push_back(c);
            // A sound list cannot hold more chunks than were ever taken, so one entry too many
            // proves a cycle and ends the walk.
            if (out.size() > static_cast<std::size_t>(StringMemory.chunks_taken)) {
                ADD_FAILURE() << "chunk list runs in a circle";
                break;
            }
        }
        return out;
    }

    // Follows next, the order of the text itself, where ListChunks follows list_next. Comparing
    // the two shows whether a chunk of a text has strayed into a list.
    static std::vector<string_chunk_type*> TextChunks(text_type text) {
        std::vector<string_chunk_type*> out;
        for (string_chunk_type* c = text; c != nullptr; c = c->next)
            out.push_back(c);
        return out;
    }

    // Every chunk taken from the pool is in exactly one place: the in-use list, the free
    // list, or one of the given permanent texts.
    static void ExpectEveryChunkOnce(const std::vector<text_type>& permanent = {}) {
        // Callers must name every permanent text still alive. Its chunks are in neither list, so
        // one left out makes the total fall short of chunks_taken.
        std::vector<string_chunk_type*> all = ListChunks(StringMemory.first_in_use);
        for (string_chunk_type* c : ListChunks(StringMemory.free_list))
            all.push_back(c);
        for (text_type t : permanent)
            for (string_chunk_type* c : TextChunks(t))
                all.push_back(c);
        // The set drops repeats, so a smaller set means a chunk was reached twice. The count after
        // it catches the opposite error, a chunk that can no longer be reached.
        std::set<string_chunk_type*> distinct(all.begin(), all.end());
        EXPECT_EQ(distinct.size(), all.size()) << "a chunk is in two places";
        EXPECT_EQ(all.size(), static_cast<std::size_t>(StringMemory.chunks_taken));
        std::vector<string_chunk_type*> in_use = ListChunks(StringMemory.first_in_use);
        // The tail pointer is checked on its own, since a wrong one does no harm until
        // FreeAllStrings or an append uses it.
        EXPECT_EQ(StringMemory.last_in_use, in_use.empty() ? nullptr : in_use.back());
    }

    // The letters repeat every 26, which does not divide 80: the second chunk starts with 'c', not
    // 'a'. Chunks swapped or skipped therefore change the result.
    static std::string Letters(std::size_t n) {
        std::string s(n, ' ');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>('a' + i % 26);
        return s;
    }

    // Reading the 0 leaves index just past it. For 70 letters the loop stops at index 71 and the
    // step back gives 70, the offset of the 0.
    static text_cursor EndOf(text_type text) {
        text_cursor cursor{text, 0};
        while (GetTextChar(cursor) != 0) {
        }
        --cursor.index;  // back onto the 0, so the next write replaces it
        return cursor;
    }
};

TEST_F(StringMemoryTest, InitFillsTheBlankLineAndMakesMemoryUsable) {
    EXPECT_EQ(BlankLine80(), std::string(80, ' '));
    EXPECT_TRUE(StringMemory.usable);
    EXPECT_EQ(StringMemory.first_in_use, nullptr);
    EXPECT_EQ(StringMemory.free_list, nullptr);
}

// A full chunk alone must not cause another to be taken. The 0 is an ordinary write, so it is the
// 81st byte that takes the second chunk and leaves index at 1.
TEST_F(StringMemoryTest, EightyCharactersFillOneChunkAndTheTerminatorTakesASecond) {
    text_cursor cursor;
    for (char c : Letters(80))
        PutTextChar(cursor, c);
    EXPECT_EQ(StringMemory.chunks_taken, 1);
    EXPECT_EQ(cursor.index, 80);
    PutTextChar(cursor, 0);
    EXPECT_EQ(StringMemory.chunks_taken, 2);
    EXPECT_EQ(cursor.index, 1);
}

TEST_F(StringMemoryTest, StringsSurviveTheTripThroughATextAtChunkBoundaries) {
    // The lengths lie on both sides of one and two full chunks. The 0 needs room too, so 79
    // letters take one chunk, 80 take two and 160 take three, which is n / 80 + 1.
    for (std::size_t n : {0, 1, 79, 80, 81, 160, 161, 1000}) {
        std::string s = Letters(n);
        text_type text = StringToText(s);
        EXPECT_EQ(TextLength(text), static_cast<std::int32_t>(n));
        EXPECT_EQ(TextToString(text), s) << n;
        EXPECT_EQ(TextChunks(text).size(), n / 80 + 1) << n;
    }
    ExpectEveryChunkOnce();
}

TEST_F(StringMemoryTest, GetTextCharReadsInOrderAndAnswersZeroPastTheEnd) {
    // 85 letters put 80 in the first chunk and 5 in the second, so the loop has to cross a chunk
    // border.
    text_type text = StringToText(Letters(85));
    text_cursor cursor{text, 0};
    std::string read;
    for (char c = GetTextChar(cursor); c != 0; c = GetTextChar(cursor))
        read += c;
    EXPECT_EQ(read, Letters(85));
    // The text ends in its second chunk; reading on stays inside it and finds zeros.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(GetTextChar(cursor), 0);
    text_cursor none;
    EXPECT_EQ(GetTextChar(none), 0);
    EXPECT_EQ(TakeTextChar(none), 0);
    EXPECT_EQ(TextLength(nullptr), 0);
    EXPECT_EQ(TextToString(nullptr), "");
}

TEST_F(StringMemoryTest, TextLengthCapsAtTheLargestAndWarnsOnlyWhenLonger) {
    struct Case {
        std::size_t length;
        std::int32_t answer;
        bool warns;
    };
    // The pair sits on both sides of MaxTextLength: the largest allowed text is silent, and one
    // character more gives the same answer with the warning.
    for (const Case& c : {Case{160000, 160000, false}, Case{160001, 160000, true}}) {
        text_type text = StringToText(std::string(c.length, 'x'));
        testing::internal::CaptureStdout();
        std::int32_t length = TextLength(text);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(length, c.answer);
        EXPECT_EQ(out, c.warns ? "    Long LIST or string truncated\n" : "") << c.length;
        // Gives the 2001 chunks back, so that the second case reuses them.
        FreeAllStrings();
    }
}

TEST_F(StringMemoryTest, TextToStringOfAnOverlongTextKeepsTheFirst160000) {
    text_type text = StringToText(std::string(160005, 'y'));
    // The capture only keeps the warning line out of the test's output; its text is checked in the
    // test before.
    testing::internal::CaptureStdout();
    std::string s = TextToString(text);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s, std::string(160000, 'y'));
}

TEST_F(StringMemoryTest, FreeAllStringsRecyclesChunksInsteadOfTakingNewOnes) {
    StringToText(Letters(200));
    StringToText(Letters(10));
    // 200 letters and their 0 take three chunks and 10 letters take one. The 300 letters written
    // later need four, exactly what the free list then holds.
    EXPECT_EQ(StringMemory.chunks_taken, 4);
    FreeAllStrings();
    EXPECT_EQ(StringMemory.first_in_use, nullptr);
    EXPECT_EQ(ListChunks(StringMemory.free_list).size(), 4u);
    text_type again = StringToText(Letters(300));
    EXPECT_EQ(StringMemory.chunks_taken, 4);
    EXPECT_EQ(TextToString(again), Letters(300));
    ExpectEveryChunkOnce();
}

// A permanent text set again keeps its one chunk while the new text fits it (79 characters and
// the terminator); otherwise the old chunks go back and a new permanent text is made.
TEST_F(StringMemoryTest, APermanentTextSetAgainIsWrittenOverWhileItFitsOneChunk) {
    struct set_case {
        const char* what;
        int before;  // letters of the text held (0: none)
        int after;
        bool same_chunks;  // the text keeps its chunk; none given back or taken
    };
    // The deciding facts are whether one chunk is held and whether the new text is at most 79
    // characters. Two chunks held are not reused even for 5 letters, and an empty text still fits
    // in place.
    const set_case cases[] = {
        {"none held", 0, 5, false},
        {"shorter", 40, 5, true},
        {"longer, still one chunk", 5, 79, true},
        {"a full chunk needs a second", 5, 80, false},
        {"held over two chunks", 100, 5, false},
        {"empty", 10, 0, true},
    };
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.what);
        text_type text = nullptr;
        if (c.before > 0) {
            text = StringToText(Letters(c.before));
            DetachText(text);
        }
        // The pointer, the free list and the count are recorded before the call. Only all three
        // together show that the chunk was kept, since a release followed by a fresh take could
        // hand back the same chunk.
        const text_type held = text;
        const std::vector<string_chunk_type*> free_before = ListChunks(StringMemory.free_list);
        const std::int32_t taken_before = StringMemory.chunks_taken;
        SetPermanentText(text, Letters(c.after));
        EXPECT_EQ(TextToString(text), Letters(c.after));
        const bool untouched = ListChunks(StringMemory.free_list) == free_before &&
                               StringMemory.chunks_taken == taken_before && text == held;
        EXPECT_EQ(untouched, c.same_chunks);
        // Were the new text still temporary, this would put its chunk on the free list and the
        // later count would find it in two places.
        FreeAllStrings();  // the text is permanent: it outlives the command
        EXPECT_EQ(TextToString(text), Letters(c.after));
        ReleaseText(text);
        ExpectEveryChunkOnce();
    }
}

TEST_F(StringMemoryTest, ARecycledChunkStartsClean) {
    // Fills the whole chunk so that no zero is left in it. Unless the chunk is cleared when taken
    // again, the length below would run on into the old letters.
    StringToText(std::string(80, 'z'));
    FreeAllStrings();
    text_cursor cursor;
    PutTextChar(cursor, 'a');  // no terminator written
    EXPECT_EQ(TextLength(cursor.chunk), 1);
}

TEST_F(StringMemoryTest, ADetachedTextSurvivesFreeAllStrings) {
    StringToText(Letters(100));
    // The kept text stands between two others in the in-use list, so detaching it has to join its
    // neighbours. Its 170 letters and the 0 take three chunks.
    text_type kept = StringToText(Letters(170));
    StringToText(Letters(50));
    DetachText(kept);
    ExpectEveryChunkOnce({kept});
    FreeAllStrings();
    // Take every free chunk and more, overwriting them.
    for (int i = 0; i < 5; ++i)
        StringToText(std::string(100, '#'));
    EXPECT_EQ(TextToString(kept), Letters(170));
    ExpectEveryChunkOnce({kept});
    ReleaseText(kept);
    EXPECT_EQ(kept, nullptr);
    ExpectEveryChunkOnce();
}

TEST_F(StringMemoryTest, DetachingTheLastTextInUseMovesTheLastEntryBack) {
    // The older text ends up at the tail with its two chunks, so detaching it removes the list's
    // last run. The tail must move back to the newest text, which is then both head and tail.
    text_type older = StringToText(Letters(90));
    text_type newest = StringToText(Letters(10));  // new texts go to the head of the list
    EXPECT_EQ(StringMemory.first_in_use, newest);
    DetachText(older);
    EXPECT_EQ(StringMemory.last_in_use, newest);
    ExpectEveryChunkOnce({older});
    DetachText(newest);
    EXPECT_EQ(StringMemory.first_in_use, nullptr);
    EXPECT_EQ(StringMemory.last_in_use, nullptr);
    ExpectEveryChunkOnce({older, newest});
    // Stamp 0 makes the call return before it touches any link; repeating the unlink would damage
    // the lists.
    DetachText(newest);  // already permanent: nothing
    DetachText(nullptr);
    ExpectEveryChunkOnce({older, newest});
}

TEST_F(StringMemoryTest, APermanentTextExtendedLaterKeepsItsNewChunksThroughFreeAllStrings) {
    text_type kept = StringToText(Letters(70));
    DetachText(kept);
    FreeAllStrings();
    // Keeps the in-use list from being empty, so that a chunk wrongly linked into it during the
    // growth would be found by the loops below.
    StringToText(Letters(30));  // a temporary text in use while the permanent one grows

    text_cursor cursor = EndOf(kept);
    PutTextString(cursor, std::string(200, '+'));
    // 70 letters, 200 plus signs and the 0 are 271 bytes: three chunks hold 240, so a fourth is
    // needed.
    ASSERT_EQ(TextChunks(kept).size(), 4u);
    for (string_chunk_type* c : ListChunks(StringMemory.first_in_use))
        for (string_chunk_type* k : TextChunks(kept))
            EXPECT_NE(c, k) << "a chunk of a permanent text is in the in-use list";
    ExpectEveryChunkOnce({kept});

    FreeAllStrings();
    for (int i = 0; i < 6; ++i)
        StringToText(std::string(150, '#'));
    // The first plus sign replaced the old 0. Had it been written after the 0, the text would
    // still read as 70 letters.
    EXPECT_EQ(TextToString(kept), Letters(70) + std::string(200, '+'));
    ExpectEveryChunkOnce({kept});
    ReleaseText(kept);
    ExpectEveryChunkOnce();
}

TEST_F(StringMemoryTest, FreeTextGivesATemporaryTextBackAtOnce) {
    text_type first = StringToText(Letters(10));
    // The 201 bytes of this text take three chunks, which must be the three found free, while the
    // two outer texts keep one each.
    text_type middle = StringToText(Letters(200));
    text_type last = StringToText(Letters(10));
    FreeText(middle);
    EXPECT_EQ(middle, nullptr);
    EXPECT_EQ(ListChunks(StringMemory.first_in_use).size(), 2u);
    EXPECT_EQ(ListChunks(StringMemory.free_list).size(), 3u);
    EXPECT_EQ(TextToString(first), Letters(10));
    EXPECT_EQ(TextToString(last), Letters(10));
    ExpectEveryChunkOnce();
    FreeText(middle);  // none: nothing
    ExpectEveryChunkOnce();
}

TEST_F(StringMemoryTest, ReleasingATemporaryTextDetachesItFirst) {
    StringToText(Letters(10));
    text_type temp = StringToText(Letters(100));
    // Called without DetachText on purpose. If the chunks stayed in the in-use list, the next
    // FreeAllStrings would splice them into the free list a second time.
    ReleaseText(temp);
    ExpectEveryChunkOnce();
    FreeAllStrings();
    ExpectEveryChunkOnce();
}

TEST_F(StringMemoryTest, TakeTextCharFreesEachChunkItLeavesAndTheRestAtTheEnd) {
    text_type before = StringToText(Letters(20));
    text_type read_once = StringToText(Letters(200));
    text_type after = StringToText(Letters(20));
    text_cursor cursor{read_once, 0};
    std::string read;
    // 80 reads stay in the first chunk. The 81st steps into the second and frees the one it left,
    // hence a free list of exactly one.
    for (int i = 0; i < 81; ++i)
        read += TakeTextChar(cursor);
    EXPECT_EQ(ListChunks(StringMemory.free_list).size(), 1u);
    ExpectEveryChunkOnce();
    for (char c = TakeTextChar(cursor); c != 0; c = TakeTextChar(cursor))
        read += c;
    EXPECT_EQ(read, Letters(200));
    // The third chunk goes back when its 0 is read, and the cursor is emptied so that it cannot
    // point into freed memory.
    EXPECT_EQ(cursor.chunk, nullptr);
    EXPECT_EQ(ListChunks(StringMemory.free_list).size(), 3u);
    EXPECT_EQ(ListChunks(StringMemory.first_in_use).size(), 2u);
    // The neighbours on both sides of the consumed text must be intact, since each freed chunk was
    // unlinked from between them.
    EXPECT_EQ(TextToString(before), Letters(20));
    EXPECT_EQ(TextToString(after), Letters(20));
    ExpectEveryChunkOnce();
    FreeAllStrings();
    ExpectEveryChunkOnce();
}

TEST_F(StringMemoryTest, TakeTextCharOfATextWithoutTerminatorEndsAtItsLastChunk) {
    // PutTextChar adds no 0 of its own, so 80 characters leave one full chunk with no end mark and
    // no chunk behind it.
    text_cursor writer;
    for (char c : std::string(80, 'q'))
        PutTextChar(writer, c);
    text_cursor reader{writer.chunk, 0};
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(TakeTextChar(reader), 'q');
    // The end is found by the missing next chunk, not by a 0 byte. The chunk has to be freed on
    // this path as well.
    EXPECT_EQ(TakeTextChar(reader), 0);
    EXPECT_EQ(reader.chunk, nullptr);
    EXPECT_EQ(StringMemory.first_in_use, nullptr);
    ExpectEveryChunkOnce();
}

TEST_F(StringMemoryTest, PutTextStringAppendsAfterExistingCharacters) {
    text_cursor cursor;
    PutTextChar(cursor, 'A');
    // The first write created the text, so only now is there a chunk to remember; appending
    // continues in that same chunk.
    text_type text = cursor.chunk;
    PutTextString(cursor, "BC");
    EXPECT_EQ(TextToString(text), "ABC");
    // 'A', 'B', 'C' and the final 0 make four bytes.
    EXPECT_EQ(cursor.index, 4);
}

// With no pool chunks allowed and an empty free list, the very first chunk cannot be had. Standard
// output is redirected to standard error because a death test matches its pattern against standard
// error only.
TEST(StringMemoryDeathTest, ExhaustedPoolMemoryStopsTheEngine) {
    EXPECT_EXIT(
        {
            InitMemoryPools();
            InitStringMemory();
            MemoryPools.chunks_allowed = 0;
            dup2(STDERR_FILENO, STDOUT_FILENO);
            StringToText("x");
        },
        testing::ExitedWithCode(EXIT_FAILURE), " \\*\\* String memory exhausted");
}

TEST(CountedStrings, SmallCopies) {
    EXPECT_EQ(CharToString('x'), "x");
    // Names have a fixed width and keep their padding blanks, unlike the trimmed strings below.
    EXPECT_EQ(Name8ToString(MakeKey8("AB")), "AB      ");
    EXPECT_EQ(Name16ToString(MakeName16("A B")), "A B             ");
    EXPECT_EQ(LeftString("abcdef", 3), "abc");
    EXPECT_EQ(LeftString("ab", 5), "ab");
    EXPECT_EQ(MaxStringLength, 2147483647);
}

TEST(CountedStrings, TrimmingRemovesOnlyOuterBlanks) {
    struct Case {
        std::string in, left, right, both;
    };
    // An all-blank string has no first or last character to keep, so every trim must empty it. The
    // blank between a and b has to stay.
    for (const Case& c : {Case{"  a b  ", "a b  ", "  a b", "a b"}, Case{"   ", "", "", ""},
                          Case{"", "", "", ""}, Case{"x", "x", "x", "x"}}) {
        // Each in-place trim gets its own copy, as one result would otherwise be the next one's
        // input.
        std::string l = c.in, r = c.in, b = c.in;
        TrimLeftInPlace(l);
        TrimRightInPlace(r);
        TrimInPlace(b);
        EXPECT_EQ(l, c.left) << '"' << c.in << '"';
        EXPECT_EQ(r, c.right) << '"' << c.in << '"';
        EXPECT_EQ(b, c.both) << '"' << c.in << '"';
        EXPECT_EQ(TrimmedCopy(c.in), c.both);
    }
}

TEST(CountedStrings, CutAtCharTruncatesBeforeTheFirstOccurrence) {
    std::string s = "name.ext.bak";
    CutAtChar(s, '.');
    EXPECT_EQ(s, "name");
    // No dot is left after the first cut, so the second call must change nothing.
    CutAtChar(s, '.');
    EXPECT_EQ(s, "name");
}

TEST(CountedStrings, DeleteCharsOnlyWhenTheStringReachesTheLastPosition) {
    struct Case {
        std::size_t position, count;
        bool done;
        std::string after;
    };
    // "abcde" from position 4 has two characters left: a count of 3 is refused whole instead of
    // deleting what is there. Position 6, just past the end, is valid for a count of 0, while 7 is
    // not, and 0 is refused because positions start at 1.
    const Case cases[] = {
        {4, 3, false, "abcde"}, {4, 2, true, "abc"},   {1, 5, true, ""},
        {2, 1, true, "acde"},   {6, 0, true, "abcde"}, {7, 0, false, "abcde"},
        {0, 1, false, "abcde"},
    };
    for (const Case& c : cases) {
        std::string s = "abcde";
        EXPECT_EQ(DeleteChars(s, c.position, c.count), c.done) << c.position << ',' << c.count;
        EXPECT_EQ(s, c.after) << c.position << ',' << c.count;
    }
}

TEST(CountedStrings, InsertCharsAtAPositionClampedToTheString) {
    struct Case {
        std::size_t position;
        std::string after;
    };
    // Position 4 is just past the end of "abc" and appends. 9 is brought down to it and 0 up to 1,
    // so no position fails.
    for (const Case& c : {Case{1, "XYabc"}, Case{2, "aXYbc"}, Case{4, "abcXY"}, Case{9, "abcXY"},
                          Case{0, "XYabc"}}) {
        std::string s = "abc";
        EXPECT_TRUE(InsertChars("XY", s, c.position));
        EXPECT_EQ(s, c.after) << c.position;
    }
}

TEST(CountedStrings, FindCharFromAndFindOtherChar) {
    struct Case {
        std::size_t start, found, other;
    };
    // "  a a" : blanks at 1, 2, 4.
    for (const Case& c : {Case{1, 1, 3}, Case{2, 2, 3}, Case{3, 4, 3}, Case{4, 4, 5}, Case{5, 0, 5},
                          Case{6, 0, 0}, Case{0, 1, 3}, Case{99, 0, 0}}) {
        EXPECT_EQ(FindCharFrom(' ', "  a a", c.start), c.found) << c.start;
        EXPECT_EQ(FindOtherChar(' ', "  a a", c.start), c.other) << c.start;
    }
    // The start is valid here, so the 0 comes from the search and not from the range test.
    EXPECT_EQ(FindOtherChar(' ', "   ", 1), 0u);
}

TEST(CountedStrings, CopyRangeIsEmptyWhenTheRangeIsBackwardsOrPastTheEnd) {
    struct Case {
        std::size_t first, last;
        std::string out;
    };
    // A last position past the end gives an empty string, not the part that exists: 2..6 does not
    // yield "bcde". A first of 0 is raised to 1, so 0..2 gives "ab".
    for (const Case& c : {Case{3, 2, ""}, Case{2, 2, "b"}, Case{1, 5, "abcde"}, Case{2, 6, ""},
                          Case{4, 5, "de"}, Case{0, 2, "ab"}}) {
        EXPECT_EQ(CopyRange("abcde", c.first, c.last), c.out) << c.first << ".." << c.last;
    }
}

}  // namespace
}  // namespace quorin
