#include "graph/editor/spec/graph_undo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/editor/spec/spec_test_util.h"

namespace quorin::chart {
namespace {

// One open graph: its record, selection and dirty flag with its ring, driven by a script of
// steps: "e" an edit (the description becomes the edit's number, then a snapshot), "u" undo,
// "r" redo, "s" save.
struct Graph {
    GraphSpecType spec = testing::DefaultSpec();
    GraphSelection selection;
    std::int16_t dirty = False;
    UndoState undo;
    int edits = 0;

    UndoGraph view() { return UndoGraph{spec, selection, dirty}; }
    void run(const std::string& steps) {
        for (const char c : steps) {
            switch (c) {
                case 'e':
                    spec.description = "edit " + std::to_string(++edits);
                    selection.part = static_cast<std::int16_t>(edits);
                    dirty = True;
                    pushUndo(undo, view());
                    break;
                case 'u':
                    undoGraph(undo, view());
                    break;
                case 'r':
                    redoGraph(undo, view());
                    break;
                case 's':
                    dirty = False;
                    markUndoSaved(undo);
                    break;
            }
        }
    }
};

TEST(GraphUndo, StepsAndTheDirtyFlag) {
    const struct {
        const char* Steps;
        bool CanUndo, CanRedo, Dirty;
        const char* Shown;  // the description after the steps ("" for the opened graph)
    } cases[] = {
        {"", false, false, false, ""},
        {"e", true, false, true, "edit 1"},
        {"eu", false, true, false, ""},
        {"eur", true, false, true, "edit 1"},
        {"eeeeeuuuu", false, true, true, "edit 1"},   // the opened graph's snapshot is gone
        {"eeeeeuuuuu", false, true, true, "edit 1"},  // a fifth undo does nothing
        {"eeuue", true, false, true, "edit 3"},       // an edit drops redo
        {"eeu", true, true, true, "edit 1"},
        // Saved then undone: the graph differs from its file.
        {"ese", true, false, true, "edit 2"},
        {"esu", false, true, true, ""},
        {"esur", true, false, false, "edit 1"},
        {"eseu", true, true, false, "edit 1"},
        // The saved snapshot dropped from redo by an edit can never be shown again.
        {"eesuue", true, false, true, "edit 3"},
        {"eesuueu", false, true, true, ""},
        // Saved and then pushed out of the ring.
        {"seeeeeuuuu", false, true, true, "edit 1"},
    };
    for (const auto& c : cases) {
        Graph g;
        initUndo(g.undo, g.view());
        g.run(c.Steps);
        EXPECT_EQ(canUndo(g.undo), c.CanUndo) << c.Steps;
        EXPECT_EQ(canRedo(g.undo), c.CanRedo) << c.Steps;
        EXPECT_EQ(isSet(g.dirty), c.Dirty) << c.Steps;
        EXPECT_EQ(g.spec.description, c.Shown) << c.Steps;
    }
}

// Undo keeps the selection of the snapshot being left, so the part just changed back stays
// selected and its list is rebuilt; redo takes the selection of the snapshot it returns to.
TEST(GraphUndo, SelectionAndTheListToRebuild) {
    Graph g;
    initUndo(g.undo, g.view());
    g.spec.frills.messageCount = 1;
    g.selection = GraphSelection{-1, -1, 0, 27};
    g.dirty = True;
    pushUndo(g.undo, g.view());
    g.selection = GraphSelection{2, 1, -1, 41};
    EXPECT_EQ(undoGraph(g.undo, g.view()), UndoList::Messages);
    EXPECT_EQ(g.spec.frills.messageCount, 0);
    EXPECT_EQ(g.selection, (GraphSelection{-1, -1, 0, 27}));
    EXPECT_EQ(redoGraph(g.undo, g.view()), UndoList::Messages);
    EXPECT_EQ(g.spec.frills.messageCount, 1);

    const struct {
        std::int16_t Part;
        UndoList List;
    } parts[] = {{27, UndoList::Messages}, {28, UndoList::Lines}, {29, UndoList::Boxes},
                 {30, UndoList::Circles},  {40, UndoList::Data},  {47, UndoList::Data},
                 {48, UndoList::None},     {0, UndoList::None},   {-1, UndoList::None}};
    for (const auto& p : parts)
        EXPECT_EQ(undoListOfPart(p.Part), p.List) << p.Part;
}

TEST(GraphUndo, AGraphOpenedDirtyIsNeverCleanByUndo) {
    Graph g;
    g.dirty = True;
    initUndo(g.undo, g.view());
    g.run("eu");
    EXPECT_TRUE(isSet(g.dirty));
    EXPECT_EQ(g.undo.UndoOldestDirty, True);
}

}  // namespace
}  // namespace quorin::chart
