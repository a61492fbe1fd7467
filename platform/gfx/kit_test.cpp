// The graphics kit's segment store: names and keys, moves, includes, flushes, inherited
// attributes, geometry and the scene text read back.
#include "platform/gfx/kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace quorin::gfx::kit {
namespace {

// Checks the kit from outside: tests build segments, attributes and geometry, then compare what
// the kit shows or dumps with literal text. Each TEST_F gets a fresh Kit from this fixture, so no
// state passes between tests, while the option tests use plain TEST because they need no kit.
// Opening a segment makes later calls act inside it until the matching Close, so the order of Open
// and Close is part of what is tested. Many tests take a dump before refused calls and compare it
// afterwards, to show that a refusal changed nothing.
class KitTest : public ::testing::Test {
  protected:
    Kit kit;
};

TEST(KitOptionsTest, ReadsAndWritesOptionLists) {
    struct Case {
        const char* text;
        const char* written;
    };
    // The first column is what a user may type and the second the normalised form: names in lower
    // case, single blanks, one blank around the equals sign. The quoted comma and the commas in
    // brackets must not split their values.
    const Case cases[] = {
        {"disable input, no update interrupts", "disable input, no update interrupts"},
        {"  Debug   =  112 ", "debug = 112"},
        {"subscreen = (-1,0.5,-1,1), subscreen stretching",
         "subscreen = (-1,0.5,-1,1), subscreen stretching"},
        {"name = 'Times, New Roman'", "name = 'Times, New Roman'"},
        {"Hsr Algorithm = z-sort only", "hsr algorithm = z-sort only"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = ParseOptions(c.text, error);
        // An ASSERT is used because the next line dereferences the result; an EXPECT would go on
        // with an empty optional.
        ASSERT_TRUE(options) << c.text << ": " << error;
        EXPECT_EQ(FormatOptions(*options), c.written) << c.text;
        // The written text is parsed once more and compared field by field, so a flag or a
        // negation lost in writing shows up even if the text looks right.
        const auto again = ParseOptions(FormatOptions(*options), error);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *options) << c.text;
    }
    // One case per rule: open bracket, open quote, missing name, blank part, second equals sign,
    // stray closing bracket, and "no" with nothing after it.
    for (const char* bad : {"a = (1,2", "name = 'x", "= 3", "a, , b", "a = 1 = 2", "x)", "no"}) {
        // The string is new for each case, so a message found in it must come from this very call.
        std::string error;
        EXPECT_FALSE(ParseOptions(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(KitOptionsTest, LaterSettingWinsInPlace) {
    std::string error;
    OptionList net = *ParseOptions("a = 1, b, c = x", error);
    // "no b" stands first in the new list but still lands in b's old second place. a keeps the
    // first place with its new value, c is untouched, and only d, which is new, goes to the end.
    MergeOptions(net, *ParseOptions("no b, a = 2, d", error));
    EXPECT_EQ(FormatOptions(net), "a = 2, no b, c = x, d");
}

TEST_F(KitTest, NamesResolveFromRootsAliasesAndTheOpenSegment) {
    // The alias "?Include Library" must resolve to the segment "/include library" whatever the
    // case, and the missing segments are made on the way.
    const Key page = kit.Open("?Include Library/Page0");
    ASSERT_NE(page, kNoKey);
    EXPECT_EQ(kit.FullName(page), "/include library/page0");
    // A name without a leading slash or alias is looked up under the open segment, here the page.
    const Key content = kit.Open("$");
    EXPECT_EQ(kit.FullName(content), "/include library/page0/$");
    EXPECT_EQ(kit.Owner(content), page);
    const Key title = kit.Open("graph/title");
    EXPECT_EQ(kit.FullName(title), "/include library/page0/$/graph/title");
    // Opening ".." goes to the owner but still adds an entry to the open stack, which now holds
    // page0, $, title and graph.
    EXPECT_EQ(kit.Open(".."), kit.Owner(title));
    // The three closes take off graph, title and $, which leaves the page open.
    ASSERT_TRUE(kit.Close());
    ASSERT_TRUE(kit.Close());
    ASSERT_TRUE(kit.Close());
    EXPECT_EQ(kit.Current(), page);
    // The same names, any case, give the same keys; nothing new is made.
    EXPECT_EQ(kit.Open("/INCLUDE LIBRARY/page0/$/Graph/Title"), title);
    ASSERT_TRUE(kit.Close());
    ASSERT_TRUE(kit.Close());
    // The stack is empty by now, so one more Close is refused, and the current segment is the root
    // again.
    EXPECT_FALSE(kit.Close());
    EXPECT_EQ(kit.Current(), kit.Find("/"));

    // A quoted file path is one name and keeps its case.
    const Key file = kit.Open("?driver/postscript/'/tmp/Out Dir/Graph.ps'");
    EXPECT_EQ(kit.FullName(file), "/driver/postscript/'/tmp/Out Dir/Graph.ps'");
    // Two steps up from the file must be the driver segment. If the slashes inside the quotes had
    // split the name, the path would be deeper and this would land elsewhere.
    EXPECT_EQ(kit.Owner(kit.Owner(file)), kit.Find("/driver"));
    ASSERT_TRUE(kit.Close());
    // Find must not make the segment it looks for, so the name is empty here; only Create on the
    // next line makes it.
    EXPECT_EQ(kit.FullName(kit.Find("?picture")), "");
    EXPECT_EQ(kit.FullName(kit.Create("?picture")), "/driver/msw/picture");

    EXPECT_EQ(kit.OpenByKey(title), title);
    EXPECT_EQ(kit.Current(), title);
    ASSERT_TRUE(kit.Close());
}

TEST_F(KitTest, RefusedNamesAndKeysChangeNothing) {
    const std::string before = kit.Dump(kit.Find("/"));
    for (const char* bad :
         {"", "   ", "a//b", "?nowhere/x", "'unclosed/x", "..", "a/../..", "new/..", "a\nb"}) {
        EXPECT_EQ(kit.Open(bad), kNoKey) << bad;
        EXPECT_FALSE(kit.Error().empty()) << bad;
    }
    // Covers the no-key value, zero and a number that was never handed out. Every call that takes
    // a key must answer with its own failure value.
    for (const Key key : {kNoKey, 0, 12345}) {
        EXPECT_EQ(kit.OpenByKey(key), kNoKey);
        EXPECT_FALSE(kit.Delete(key));
        EXPECT_EQ(kit.Include(key), kNoKey);
        EXPECT_EQ(kit.IncludedSegment(key), kNoKey);
        EXPECT_EQ(kit.Owner(key), kNoKey);
        EXPECT_EQ(kit.FullName(key), "");
        EXPECT_EQ(kit.CountPoints(key), -1);
        EXPECT_FALSE(kit.ShowPoint(key, 0));
    }
    // A name that fails halfway, such as "a//b" or "a/../..", must not leave a newly made "a"
    // behind, which the dump would show.
    EXPECT_EQ(kit.Dump(kit.Find("/")), before);
    EXPECT_EQ(kit.Current(), kit.Find("/"));
}

TEST_F(KitTest, DeleteTakesTheSubtreeItsItemsAndIncludesOfIt) {
    const Key a = kit.Open("/a");
    const Key b = kit.Open("b");
    const Key item = kit.InsertMarker({0, 0, 0});
    kit.Close();
    kit.Close();
    const Key shown = kit.Create("/shown");
    kit.Open("/viewer");
    // This include lives under /viewer but shows a segment inside /a, so deleting /a has to reach
    // outside its own subtree to remove it.
    const Key include_of_b = kit.Include(b);
    const Key include_of_shown = kit.Include(shown);
    kit.Close();
    kit.Open("/a/b");
    // The open segment is /a/b, not /a, yet /a is refused too, because deleting it would take the
    // open segment with it.
    EXPECT_FALSE(kit.Delete(a)) << "an open segment stays";
    kit.Close();
    ASSERT_TRUE(kit.Delete("/a"));
    // All four keys must be dead afterwards: the segment, its child, the marker in the child, and
    // the include under /viewer.
    for (const Key gone : {a, b, item, include_of_b}) {
        EXPECT_EQ(kit.Owner(gone), kNoKey) << gone;
        EXPECT_FALSE(kit.Delete(gone)) << gone;
    }
    // The other include in the same segment must survive, so only includes of deleted segments may
    // go.
    EXPECT_EQ(kit.IncludedSegment(include_of_shown), shown);
    EXPECT_EQ(kit.Dump(kit.Find("/")),
              "segment /\nsegment /shown\nsegment /viewer\n  include: /shown\n");
    // The root cannot be deleted, even with nothing open.
    EXPECT_FALSE(kit.Delete(kit.Find("/")));
    ASSERT_TRUE(kit.Delete(include_of_shown));
    EXPECT_EQ(kit.Dump(kit.Find("/viewer")), "segment /viewer\n");
}

TEST_F(KitTest, RenameMovesUnderTheOpenSegmentAndBack) {
    // A page's content moves under a window's driver segment while attached, and back.
    const Key page = kit.Create("?Include Library/page0");
    const Key content = kit.Create("?Include Library/page0/$");
    kit.OpenByKey(content);
    kit.Set(Attribute::user_options, "end style = 2");
    const Key title = kit.Open("graph/title");
    kit.Close();
    kit.Close();
    const Key window = kit.Open("?driver/msw/window3");
    // The new name is relative to the open segment, so the content lands under the window. The old
    // name is given in full because it lies elsewhere.
    ASSERT_TRUE(kit.Rename(kit.FullName(content), "0$")) << kit.Error();
    kit.Close();
    EXPECT_EQ(kit.FullName(content), "/driver/msw/window3/0$");
    // The keys taken before the move must still work afterwards; only owners and full names
    // change, for the descendants as well.
    EXPECT_EQ(kit.Owner(content), window);
    EXPECT_EQ(kit.FullName(title), "/driver/msw/window3/0$/graph/title");
    kit.OpenByKey(title);
    // The option was set on the content before the move, so the title finds it only if the
    // attributes moved along and inheritance follows the new place.
    EXPECT_EQ(kit.ShowNetOption(Attribute::user_options, "end style"), "2");
    kit.Close();
    EXPECT_EQ(kit.Search("*").size(), 2u);  // "driver" and "include library"

    kit.OpenByKey(page);
    ASSERT_TRUE(kit.Rename("/driver/msw/window3/0$", "$"));
    EXPECT_EQ(kit.Search("*"), std::vector<std::string>{"/include library/page0/$"});
    kit.OpenByKey(content);
    // The open segment is the page's own content, so this would hang the page below itself and cut
    // both off from the root.
    EXPECT_FALSE(kit.Rename("/include library/page0", "inside")) << "into itself";
    kit.Close();
    EXPECT_FALSE(kit.Rename("/include library/page0", "/include library/page0/$/new/x"));
    EXPECT_EQ(kit.Find("/include library/page0/$/new"), kNoKey) << "a refused move makes nothing";
    // The page is the open segment, so this makes a sibling of $ and the rename on the next line
    // meets a taken name.
    kit.Create("other");
    EXPECT_FALSE(kit.Rename("/include library/page0/$", "other")) << "name taken";
    // The missing "deeper" is made on the way, in contrast to the refused move above, which must
    // leave no part of its path.
    EXPECT_TRUE(kit.Rename("/include library/page0/$", "deeper/$2"));
    EXPECT_EQ(kit.FullName(content), "/include library/page0/deeper/$2");
    EXPECT_FALSE(kit.Rename("/nothing/here", "x"));
    kit.Close();
}

TEST_F(KitTest, IncludesNeverDrawASegmentInsideItself) {
    const Key a = kit.Create("/a");
    const Key b = kit.Create("/a/b");
    const Key c = kit.Create("/c");
    kit.OpenByKey(c);
    // /c now draws /a and with it /a/b, which is what makes the includes tried below circular.
    const Key include = kit.Include(a);
    ASSERT_NE(include, kNoKey);
    EXPECT_EQ(kit.IncludedSegment(include), a);
    EXPECT_EQ(kit.Owner(include), c);
    kit.Close();
    // From /a, including /c would draw /a again through /c. From /a/b the loop is longer: /c draws
    // /a, which holds /a/b. Including /a from either place closes a loop without any help from /c.
    for (const Key at : {a, b}) {
        kit.OpenByKey(at);
        EXPECT_EQ(kit.Include(c), kNoKey) << kit.FullName(at) << " through /c";
        EXPECT_EQ(kit.Include(a), kNoKey);
        kit.Close();
    }
    // An unrelated segment is still accepted, so the refusals above come from the loop and not
    // from /a being unable to hold includes.
    kit.OpenByKey(a);
    EXPECT_NE(kit.Include(kit.Create("/d")), kNoKey);
    kit.Close();
}

TEST_F(KitTest, FlushKeepsAttributesAndClearsWhatItIsAsked) {
    const char* scene =
        "segment /p\n"
        "  line pattern: ----\n"
        "  marker: 0 0 0\n"
        "segment /p/q\n"
        "  marker: 1 1 0\n"
        "segment /r\n";
    struct Case {
        const char* where;
        const char* what;
        const char* left;
    };
    // "." means the open segment alone and "..." the segments below it too. With geometry alone
    // /p/q stays as a segment and loses its marker only in the "..." row; once subsegments are
    // named, both forms remove it.
    const Case cases[] = {
        {".", "geometry", "segment /p\n  line pattern: ----\nsegment /p/q\n  marker: 1 1 0\n"},
        {"...", "geometry", "segment /p\n  line pattern: ----\nsegment /p/q\n"},
        {".", "subsegment, geometry", "segment /p\n  line pattern: ----\n"},
        {"...", "subsegments, geometry", "segment /p\n  line pattern: ----\n"},
    };
    for (const Case& c : cases) {
        // Flushing destroys what the next row needs, so every row starts from an empty kit and the
        // same scene.
        kit.Reset();
        ASSERT_TRUE(kit.Load(scene)) << kit.Error();
        kit.Open("/p");
        // The include is added by hand and is in none of the expected texts of the table; the
        // branch below adds it where it should survive.
        kit.Include(kit.Find("/r"));
        ASSERT_TRUE(kit.Flush(c.where, c.what)) << kit.Error();
        kit.Close();
        std::string expected = c.left;
        // Clearing geometry keeps includes while clearing subsegments drops them. The line is
        // inserted behind the segment heading and the line pattern, which is where the dump writes
        // it.
        if (std::string(c.what) == "geometry")
            expected.insert(expected.find("\n") + 1 + std::string("  line pattern: ----\n").size(),
                            "  include: /r\n");
        EXPECT_EQ(kit.Dump(kit.Find("/p")), expected) << c.where << " " << c.what;
    }
    // The last row left /p with nothing but its line pattern, which is enough to show whether a
    // refused flush touched it.
    kit.Open("/p");
    const std::string before = kit.Dump(kit.Find("/p"));
    for (const auto& [where, what] : std::vector<std::pair<const char*, const char*>>{
             {"..", "geometry"}, {".", "subsegment"}, {".", "everything"}, {".", ""}})
        EXPECT_FALSE(kit.Flush(where, what)) << where << " " << what;
    EXPECT_EQ(kit.Dump(kit.Find("/p")), before);
    kit.Close();
}

TEST_F(KitTest, AttributesInheritFromTheNearestSegment) {
    kit.Open("/top");
    ASSERT_TRUE(kit.Set(Attribute::line_pattern, "|-.-.>"));
    // One call sets two colours, so the middle segment can override one of them and leave the
    // other to be inherited.
    ASSERT_TRUE(kit.SetColorByValue("lines, text", "RGB", 1, 0, 0));
    ASSERT_TRUE(
        kit.Set(Attribute::user_options, "weight factor = 2, font basename = Times New Roman"));
    ASSERT_TRUE(kit.Set(Attribute::driver_options, "debug = 112, subscreen stretching"));
    kit.Open("middle");
    ASSERT_TRUE(kit.SetColorByValue("Text", "rgb", 0, 0, 0.5f));
    ASSERT_TRUE(kit.Set(Attribute::user_options, "font size = 12"));
    kit.Open("bottom");
    EXPECT_EQ(kit.ShowLocal(Attribute::line_pattern), "");
    EXPECT_EQ(kit.ShowNet(Attribute::line_pattern), "|-.-.>");
    // The colours are merged by name and not replaced as a whole: lines still comes from /top, and
    // text from the middle segment keeps its old second place.
    EXPECT_EQ(kit.ShowNet(Attribute::color), "lines = (1,0,0), text = (0,0,0.5)");
    EXPECT_EQ(kit.ShowNetOption(Attribute::user_options, "Weight Factor"), "2");
    EXPECT_EQ(kit.ShowNetOption(Attribute::user_options, "font basename"), "Times New Roman");
    EXPECT_EQ(kit.ShowNetOption(Attribute::user_options, "font size"), "12");
    EXPECT_EQ(kit.ShowNetOption(Attribute::user_options, "frame key"), "");
    // A flag has no value of its own, so asking for it by name answers "on", while the full list
    // below shows it as it was written.
    EXPECT_EQ(kit.ShowNetOption(Attribute::driver_options, "subscreen stretching"), "on");
    EXPECT_EQ(kit.ShowNet(Attribute::driver_options), "debug = 112, subscreen stretching");
    // A local setting must win over the inherited pattern, which two levels up is still "|-.-.>".
    ASSERT_TRUE(kit.Set(Attribute::line_pattern, "----"));
    EXPECT_EQ(kit.ShowNet(Attribute::line_pattern), "----");
    kit.Close();
    // Unsetting one option lets the ancestor's show through again.
    ASSERT_TRUE(kit.UnsetOne(Attribute::color, "text"));
    kit.Open("bottom");
    EXPECT_EQ(kit.ShowNet(Attribute::color), "lines = (1,0,0), text = (1,0,0)");
    kit.Close();
    // The middle segment is open here, so only its font size goes; the weight factor set on /top
    // must still be seen from the bottom.
    ASSERT_TRUE(kit.Unset(Attribute::user_options));
    kit.Open("bottom");
    EXPECT_EQ(kit.ShowNetOption(Attribute::user_options, "font size"), "");
    EXPECT_EQ(kit.ShowNetOption(Attribute::user_options, "weight factor"), "2");
    kit.Close();
    kit.Close();
    // A line pattern is a single text and not a list of named options, so there is no single one
    // to unset, even though /top has a pattern set.
    EXPECT_FALSE(kit.UnsetOne(Attribute::line_pattern, "x"));
    kit.Close();
}

TEST_F(KitTest, OptionTextsAreKeptWhole) {
    // The renderer copies read-back driver options to a temporary driver: nothing may be cut.
    std::string options;
    // The 200 names all differ, so none replaces another, and the text grows to 4378 characters,
    // enough to show up a small fixed buffer.
    for (int i = 0; i < 200; ++i)
        options += (i ? ", " : "") + std::string("option ") + std::to_string(i) + " = value" +
                   std::to_string(i);
    kit.Open("?driver/msw");
    ASSERT_TRUE(kit.Set(Attribute::driver_options, options));
    ASSERT_TRUE(
        kit.Set(Attribute::rendering_options, "technology = standard, no lighting interpolation"));
    ASSERT_TRUE(kit.Set(Attribute::heuristics, "related selection limit = 3, concave polygons"));
    ASSERT_TRUE(kit.Set(Attribute::camera_projection, "Stretched"));
    // The texts are read from a child that sets nothing, so they must also come through
    // inheritance uncut and in the same order.
    kit.Open("window0");
    EXPECT_EQ(kit.ShowNet(Attribute::driver_options), options);
    EXPECT_EQ(kit.ShowNet(Attribute::rendering_options),
              "technology = standard, no lighting interpolation");
    EXPECT_EQ(kit.ShowNet(Attribute::heuristics), "related selection limit = 3, concave polygons");
    EXPECT_EQ(kit.ShowNet(Attribute::camera_projection), "stretched");
    kit.Close();
    kit.Close();
}

TEST_F(KitTest, EveryTableTextIsAcceptedAndReadBack) {
    kit.Open("/s");
    // These texts must be read back exactly as given. The order of the rows matters to the count
    // below, which picks the marker symbols by index 4.
    const std::vector<std::pair<Attribute, std::vector<const char*>>> accepted = {
        {Attribute::line_pattern,
         {"----", "- -", "....", "-.-.", "-..-..", "-...", "-- --", "center", "phantom", "(-.-.]",
          "|-.-.>", "[center)", "(----"}},
        {Attribute::edge_pattern, {"----", "phantom", "-- --"}},
        {Attribute::face_pattern, {"solid", "##", "||", "==", "//", "\\", "::", "<><>", "[][]"}},
        {Attribute::window_pattern, {"clear", "solid", "##"}},
        {Attribute::marker_symbol,
         {"*",    "X",     "+",      ".",   "O",   "(*)", "(.)",  "(+)",  "(x)",  "(O)",  "[]",
          "[*]",  "[.]",   "[x]",    "<>",  "<*>", "<.>", "<+>",  "/\\",  "/*\\", "/.\\", "|>",
          "|*>",  "|.>",   "<|",     "<*|", "<.|", "\\/", "\\*/", "\\./", "#",    "++",   "/ \\",
          "/_\\", "/__\\", "/_^_\\", "|",   "/",   "\\",  "Y",    "Z"}},
        {Attribute::text_alignment, {"<^", "^", ">^", "<", ">", "<v", "v", ">v", "**"}},
        {Attribute::window_frame, {"on", "off"}},
    };
    for (const auto& [attribute, texts] : accepted) {
        for (const char* text : texts) {
            // All texts of a row go to the same segment, so each one also has to replace the one
            // before it.
            ASSERT_TRUE(kit.Set(attribute, text))
                << AttributeName(attribute) << " " << text << ": " << kit.Error();
            EXPECT_EQ(kit.ShowLocal(attribute), text) << AttributeName(attribute);
        }
    }
    // Guards the table itself: a symbol dropped from the list by mistake would otherwise go
    // unnoticed.
    EXPECT_EQ(accepted[4].second.size(), 41u);
    struct Normalised {
        Attribute attribute;
        const char* text;
        const char* shown;
    };
    // These texts are accepted but shown in another form: numbers lose trailing zeros, tuples lose
    // their blanks, and names and on/off words become lower case.
    const Normalised normalised[] = {
        {Attribute::line_weight, " 2.50 ", "2.5"},
        {Attribute::marker_size, "0.5", "0.5"},
        {Attribute::text_path, "( 0 , 1, 0 )", "(0,1,0)"},
        {Attribute::color, "Face Contrast = (0.25, 0.5, 1)", "face contrast = (0.25,0.5,1)"},
        {Attribute::visibility, "lines = ON, no faces", "lines = on, no faces"},
        {Attribute::selectability, "everything = off", "everything = off"},
        {Attribute::text_font, "name = 'Liberation Sans', size = 10pt, rotation = follow path",
         "name = 'Liberation Sans', size = 10pt, rotation = follow path"},
        {Attribute::text_font, "size = 0.035sru",
         "name = 'Liberation Sans', size = 0.035sru, rotation = follow path"},
        {Attribute::driver_options, "subscreen = (-1,0,-1,1)", "subscreen = (-1,0,-1,1)"},
    };
    // The rows run in order on one segment, and the second text font row relies on it: it gives
    // only a size, and the name and rotation must remain from the row before.
    for (const Normalised& c : normalised) {
        ASSERT_TRUE(kit.Set(c.attribute, c.text)) << c.text << ": " << kit.Error();
        EXPECT_EQ(kit.ShowLocal(c.attribute), c.shown) << c.text;
    }
    kit.Close();
}

TEST_F(KitTest, MalformedAttributeTextsAreRefusedAndChangeNothing) {
    kit.Open("/s");
    // Loading gives the segment a valid value for several of the attributes tried below, so a
    // refused text that cleared or half changed one would alter the dump.
    ASSERT_TRUE(
        kit.Load("segment /s\n  line pattern: ----\n  color: lines = (1,0,0)\n"
                 "  text font: size = 10pt\n  driver options: subscreen = (-1,1,-1,1)\n"
                 "  line weight: 1\n  text path: (1,0,0)\n"));
    const std::string before = kit.Dump(kit.Current());
    // Some of these are well formed but out of range: "1e999" overflows to infinity, (1,0,2) has a
    // component above 1, and (0,0,0) gives a text path no direction. In "lines = (1,0,0), faces"
    // the first option is valid and must still not be applied.
    const std::pair<Attribute, const char*> refused[] = {
        {Attribute::line_pattern, "--x--"},
        {Attribute::line_pattern, "|>"},
        {Attribute::edge_pattern, "|----"},
        {Attribute::face_pattern, "dots"},
        {Attribute::marker_symbol, "Q"},
        {Attribute::text_alignment, "^^"},
        {Attribute::line_weight, "-1"},
        {Attribute::line_weight, "nan"},
        {Attribute::edge_weight, "1e999"},
        {Attribute::marker_size, "big"},
        {Attribute::text_path, "(0,0,0)"},
        {Attribute::text_path, "(1,0)"},
        {Attribute::window_frame, "maybe"},
        {Attribute::camera_projection, "fisheye"},
        {Attribute::color, "lines = red"},
        {Attribute::color, "lines = (1,0,2)"},
        {Attribute::color, "walls = (1,0,0)"},
        {Attribute::color, "lines = (1,0,0), faces"},
        {Attribute::color_map, "(1,0,0), (2,0,0)"},
        {Attribute::color_map, ""},
        {Attribute::visibility, "lines = sometimes"},
        {Attribute::text_font, "size = -3pt"},
        {Attribute::text_font, "size = 10furlongs"},
        {Attribute::driver_options, "subscreen = (-1,1,-1)"},
        {Attribute::driver_options, "subscreen"},
        {Attribute::user_options, "frame key = (3"},
        {Attribute::user_options, ""},
        {Attribute::heuristics, "a\nb"},
    };
    for (const auto& [attribute, text] : refused) {
        EXPECT_FALSE(kit.Set(attribute, text)) << AttributeName(attribute) << ": " << text;
        EXPECT_FALSE(kit.Error().empty());
    }
    // Six numbers make two colours, so a count of 3 asks for nine and must be refused instead of
    // reading past the array.
    const float rgb[6] = {1, 0, 0, 0, 1, 0};
    EXPECT_FALSE(kit.SetColorByValue("lines", "HLS", 0, 0, 0));
    EXPECT_FALSE(kit.SetColorMapByValue("RGB", 3, rgb)) << "more colours than values";
    EXPECT_FALSE(kit.SetColorMapByValue("RGB", -1, rgb));
    EXPECT_EQ(kit.Dump(kit.Current()), before);
    // The same array with the right count is accepted, so the refusals above were due to the count
    // alone.
    ASSERT_TRUE(kit.SetColorMapByValue("RGB", 2, rgb));
    EXPECT_EQ(kit.ShowLocal(Attribute::color_map), "(1,0,0), (0,1,0)");
    kit.Close();
}

TEST_F(KitTest, ModellingMatricesComposeDownTheTree) {
    kit.Open("/page");
    kit.Translate(1, 2, 0);
    // The frame is opened inside the page, so its net matrix is its own followed by the page's
    // translation.
    kit.Open("frame");
    kit.Scale(2, 3, 1);
    kit.Translate(0.5, 0, 0);  // after the scale
    const Point3 p = Apply(kit.NetMatrix(kit.Current()), {1, 1, 0});
    // (1,1) scaled (2,3), moved 0.5 right, then the page's (1,2).
    EXPECT_FLOAT_EQ(p.x, 1 * 2 + 0.5f + 1);
    EXPECT_FLOAT_EQ(p.y, 1 * 3 + 2);
    Matrix flat = IdentityMatrix();
    flat[0][0] = std::numeric_limits<double>::infinity();
    // One infinite entry is enough for a refusal; it would otherwise spread into every point drawn
    // below this segment.
    EXPECT_FALSE(kit.SetMatrix(flat));
    EXPECT_FALSE(kit.Translate(std::nan(""), 0, 0));
    // Only the frame's own matrix is reset. The page's shift by (1,2) stays, so (1,1) now comes
    // out at (2,3).
    kit.ResetMatrix();
    EXPECT_EQ(Apply(kit.NetMatrix(kit.Current()), {1, 1, 0}), (Point3{2, 3, 0}));
    kit.Close();
    kit.Close();
}

TEST_F(KitTest, PolylinePointsAreCountedReadInsertedAndReplaced) {
    kit.Open("/g");
    const Point3 pts[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The array has four points. A polyline needs at least two and a polygon three, so the counts
    // below are one too few, and a negative count must not turn into a huge one.
    EXPECT_EQ(kit.InsertPolyline(5, pts), kNoKey) << "more points than given";
    EXPECT_EQ(kit.InsertPolyline(1, pts), kNoKey);
    EXPECT_EQ(kit.InsertPolygon(2, pts), kNoKey);
    EXPECT_EQ(kit.InsertPolyline(-3, pts), kNoKey);
    // Only the second point is not finite, so a check that looks at the first point alone would
    // let the line through.
    const Point3 bad[] = {{0, 0, 0}, {std::nanf(""), 0, 0}};
    EXPECT_EQ(kit.InsertLine(bad[0], bad[1]), kNoKey);
    const Key line = kit.InsertPolyline(3, pts);
    ASSERT_NE(line, kNoKey);
    EXPECT_EQ(kit.CountPoints(line), 3);
    const Point3 extra[] = {{5, 5, 0}, {6, 6, 0}};
    // The line has three points, so position 4 lies past its end. The next call asks for three
    // points out of two, and the third brings a point that is not finite.
    EXPECT_FALSE(kit.InsertPoints(line, 4, 1, extra));
    EXPECT_FALSE(kit.InsertPoints(line, 1, 3, extra));
    EXPECT_FALSE(kit.InsertPoints(line, 1, 2, bad));
    // The new points go in before index 1, giving (0,0), (5,5), (6,6), (1,0), (1,1), so index 2 is
    // (6,6) and the old last point is now at index 4.
    ASSERT_TRUE(kit.InsertPoints(line, 1, 2, extra));
    EXPECT_EQ(kit.CountPoints(line), 5);
    EXPECT_EQ(*kit.ShowPoint(line, 2), (Point3{6, 6, 0}));
    // EditPoint hands back the point it replaced, and the next line reads the new one.
    EXPECT_EQ(*kit.EditPoint(line, 4, {9, 9, 9}), (Point3{1, 1, 0}));
    EXPECT_EQ(*kit.ShowPoint(line, 4), (Point3{9, 9, 9}));
    // Index 5 equals the count and is the first one out of range.
    EXPECT_FALSE(kit.ShowPoint(line, 5));
    EXPECT_FALSE(kit.ShowPoint(line, -1));
    EXPECT_FALSE(kit.EditPoint(line, 0, bad[1]));
    const Key marker = kit.InsertMarker({0, 0, 0});
    EXPECT_EQ(kit.CountPoints(marker), -1) << "a marker has no point list";
    ASSERT_TRUE(kit.Delete(marker));
    EXPECT_EQ(kit.FindItem(marker), nullptr);
    // The dump shows the whole list at once: the refused edits left no trace and the deleted
    // marker is gone.
    EXPECT_EQ(kit.Dump(kit.Current()), "segment /g\n  polyline: 0 0 0 5 5 0 6 6 0 1 0 0 9 9 9\n");
    kit.Close();
}

TEST_F(KitTest, ImageItemHoldsItsOwnPixels) {
    kit.Open("/img");
    // The pixels are kept on the heap so that they can really be freed before the item is read.
    auto pixels = std::make_unique<std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255});
    // 2 by 2 pixels of three bytes need 12 bytes and only 6 are given; the 2 by 1 image below
    // needs exactly 6.
    EXPECT_EQ(kit.InsertImage({0, 0, 0}, "rgb", 2, 2, *pixels), kNoKey) << "too few bytes";
    EXPECT_EQ(kit.InsertImage({0, 0, 0}, "jpeg", 2, 1, *pixels), kNoKey);
    const Key image = kit.InsertImage({0, 0, 0}, "RGB", 2, 1, *pixels);
    ASSERT_NE(image, kNoKey);
    pixels.reset();  // the caller frees its frame; the item still has its pixels
    const Item* item = kit.FindItem(image);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->image);
    EXPECT_EQ(std::vector<std::uint8_t>(item->image->Rgb().begin(), item->image->Rgb().end()),
              (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
    // The dump writes the size and then the bytes as hexadecimal digits, one red and one blue
    // pixel.
    EXPECT_EQ(kit.Dump(kit.Current()), "segment /img\n  image: 0 0 0 2 1 ff00000000ff\n");
    kit.Close();
}

// This is already in the form Dump writes, so it can be compared with a dump directly; a change in
// order, spacing or number format means changing it too. The include names a segment that is
// defined only further down, so loading must cope with forward references. 0.899999976 is the
// float nearest to 0.9, written with enough digits to read back as the same float.
constexpr const char* kScene =
    "segment /\n"
    "  heuristics: concave polygons, related selection limit = 3\n"
    "segment /include library\n"
    "segment /include library/page0\n"
    "segment /include library/page0/$\n"
    "  color: lines = (1,0,0), faces = (0,0.5,1)\n"
    "  line pattern: (-.-.]\n"
    "  line weight: 2\n"
    "  user options: end style = 2, join style = 1, font basename = Liberation Sans\n"
    "  matrix: 0.5 0 0 0.25 0 0.5 0 0 0 0 1 0 0 0 0 1\n"
    "  include: /include library/legend\n"
    "  polygon: -1 -1 0 1 1 0 1 -1 0 -1 1 0\n"
    "  text: 0 0.899999976 0 \"Title \\\"quoted\\\" \\\\ done\"\n"
    "segment /include library/page0/$/graph\n"
    "  marker size: 1.5\n"
    "  marker symbol: (x)\n"
    "  marker: 0.25 0.25 0\n"
    "  line: 0 0 0 1 1 0\n"
    "  circle: 0 0 0 1 0 0 0 1 0\n"
    "  ellipse: 0 0 0 2 0 0 0 1 0\n"
    "segment /include library/page0/$/graph/title\n"
    "  text alignment: **\n"
    "  polyline: 0 0 0 1 0 0\n"
    "segment /include library/legend\n"
    "  face pattern: ##\n";

TEST_F(KitTest, SceneTextReadsBackToTheSameDump) {
    ASSERT_TRUE(kit.Load(kScene)) << kit.Error();
    const std::string dump = kit.Dump(kit.Find("/"));
    EXPECT_EQ(dump, kScene);
    // A second, empty kit is used so that nothing can survive from the first load and hide a line
    // that was not read.
    Kit again;
    ASSERT_TRUE(again.Load(dump)) << again.Error();
    EXPECT_EQ(again.Dump(again.Find("/")), dump);

    // The net form lists what each segment uses; read back, it uses the same.
    const std::string net = kit.Dump(kit.Find("/"), true);
    // The title sets only its alignment; colour, pattern, weight and user options come from $, the
    // marker settings from graph and the heuristics from the root. The matrix is not listed among
    // them.
    EXPECT_NE(
        net.find("segment /include library/page0/$/graph/title\n"
                 "  color: lines = (1,0,0), faces = (0,0.5,1)\n"
                 "  line pattern: (-.-.]\n"
                 "  line weight: 2\n"
                 "  marker size: 1.5\n"
                 "  marker symbol: (x)\n"
                 "  text alignment: **\n"
                 "  user options: end style = 2, join style = 1, font basename = Liberation Sans\n"
                 "  heuristics: concave polygons, related selection limit = 3\n"
                 "  polyline: 0 0 0 1 0 0\n"),
        std::string::npos)
        << net;
    Kit from_net;
    ASSERT_TRUE(from_net.Load(net)) << from_net.Error();
    // The ordinary dump would now differ, since inherited values have become local ones, so the
    // net forms are compared.
    EXPECT_EQ(from_net.Dump(from_net.Find("/"), true), net);
    EXPECT_EQ(kit.Current(), kit.Find("/")) << "loading leaves the open segment as it was";
}

TEST_F(KitTest, UnreadableSceneIsRefusedWhole) {
    // The kit starts with something in it, so the test also shows that a failed load does not
    // clear what was there.
    ASSERT_TRUE(kit.Load("segment /keep\n  marker: 1 1 0\n"));
    const std::string before = kit.Dump(kit.Find("/"));
    // Each scene has one flaw, and most begin with a valid "segment /a". A loader that applied
    // lines as it read them would leave /a behind.
    const char* bad[] = {
        "  marker: 0 0 0\n",                        // before any segment
        "segment /a\n  marker 0 0 0\n",             // no colon
        "segment /a\n  marker: 0 0\n",              // two numbers
        "segment /a\n  line: 0 0 0 1 1 1 2 2 2\n",  // three points
        "segment /a\n  polygon: 0 0 0 1 1 1\n",     // too few
        "segment /a\n  spline: 0 0 0\n",            // unknown item
        "segment /a\n  line pattern: zigzag\n",     // bad attribute
        "segment /a\n  text: 0 0 0 unquoted\n",
        "segment /a\n  text: 0 0 0 \"open\n",
        "segment /a\n  text: 0 0 0 \"caf\xe9\"\n",  // Windows-1252, not UTF-8
        "segment /a\n  image: 0 0 0 2 1 ff00\n",    // too few pixels
        "segment /a\n  image: 0 0 0 1 1 zz0000\n",
        "segment /a\n  image: 0 0 0 1.5 1 ff0000\n",
        "segment /a\n  matrix: 1 0 0\n",
        "segment /a\n  include: /a\n",  // itself
        "segment /a\nsegment ?nowhere\n",
        "segment /a\n  marker: 0 0 nan\n",
        "segment /a\n  segment b: 1\n",  // a name that is not full
    };
    for (const char* scene : bad) {
        EXPECT_FALSE(kit.Load(scene)) << scene;
        // The message must point to a line of the scene and not only give the reason, so that a
        // long scene can be mended.
        EXPECT_NE(kit.Error().find("scene line"), std::string::npos) << kit.Error();
        EXPECT_EQ(kit.Dump(kit.Find("/")), before) << scene;
    }
}

TEST_F(KitTest, SystemOptionsMergeReadBackAndReset) {
    ASSERT_TRUE(kit.DefineSystemOptions("no info, no warnings, no errors"));
    ASSERT_TRUE(kit.DefineSystemOptions("no message limit, C string length = 128"));
    // "info" replaces the "no info" of the first call and keeps its first place; the options of
    // the second call were added at the end.
    ASSERT_TRUE(kit.DefineSystemOptions("info"));
    EXPECT_EQ(kit.ShowSystemOptions(),
              "info, no warnings, no errors, no message limit, c string length = 128");
    for (const char* bad : {"", "c string length = (1", "= 3", "a\nb"}) {
        EXPECT_FALSE(kit.DefineSystemOptions(bad)) << bad;
        EXPECT_FALSE(kit.Error().empty());
    }
    // The refused texts must leave the earlier options as they were, with nothing merged in.
    EXPECT_EQ(kit.ShowSystemOptions(),
              "info, no warnings, no errors, no message limit, c string length = 128");
    // Reset clears the system options as well as the segments.
    kit.Reset();
    EXPECT_EQ(kit.ShowSystemOptions(), "");
}

}  // namespace
}  // namespace quorin::gfx::kit
