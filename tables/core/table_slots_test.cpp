// Document slots, saving with its questions, the recent files and TABLES.INI.
#include "tables/core/table_slots.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

// Gives a test an empty folder and removes it on leaving, also after a failed ASSERT, which
// returns from the test. The name depends only on the process id, so two objects alive at once
// would share and clear the same folder.
class TempFolder {
  public:
    TempFolder()
        : path_(fs::temp_directory_path() / ("tables_slots_" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// A port that records what was asked and answers from a script.
struct ScriptedPort {
    // Both kinds of question land in this one list, in the order they were put; messages shown
    // through Inform go to the other.
    std::vector<std::string> asked;
    std::vector<std::string> shown;
    Answer answer = Answer::Yes;
    bool confirm = true;
    std::string saveAsName;
    // The callbacks hold a pointer to this object, so it must outlive the port. Answers are looked
    // up at the moment of the call. Hourglass and RestoreCursor stay empty, which saving has to
    // cope with.
    SavePort Port() {
        SavePort p;
        p.AskYesNoCancel = [this](const std::string& t) {
            asked.push_back(t);
            return answer;
        };
        p.ConfirmYesNo = [this](const std::string& t) {
            asked.push_back(t);
            return confirm;
        };
        p.Inform = [this](const std::string& t) { shown.push_back(t); };
        p.SaveAsDialog = [this] { return saveAsName; };
        // Text exports fail in each test, so the path that reports the failure is the one taken.
        p.SaveTableText = [](const std::string&) { return false; };
        return p;
    }
};

TEST(TableSlots, ClosedSlotsAreReusedFirstAndOpenDocumentsCounted) {
    TableSlots slots;
    EXPECT_EQ(slots.AllocateSlot("a"), 1);
    EXPECT_EQ(slots.AllocateSlot("b"), 2);
    EXPECT_EQ(slots.AllocateSlot("c"), 3);
    // Set before closing, so that the check after reuse shows the flag being cleared.
    slots.Slot(2).Modified = true;
    slots.Close(2);
    EXPECT_EQ(slots.OpenCount(), 2);
    // Slot 2 is closed, so it is taken again and the count of slots stays at 3.
    EXPECT_EQ(slots.AllocateSlot(UntitledName), 2);
    EXPECT_EQ(slots.CurrentTable, 2);
    EXPECT_FALSE(slots.Slot(2).Modified);
    EXPECT_EQ(slots.SlotCount(), 3);
    EXPECT_EQ(slots.OpenCount(), 3);
    // No slot is closed now, so this one is appended; an open name may occur twice.
    slots.AllocateSlot("a");
    EXPECT_EQ(slots.CountOpenWithName("a"), 2);
}

TEST(RecentFiles, MostRecentFirstWithoutDuplicatesInAnyCase) {
    struct Case {
        std::array<std::string, 4> before;
        const char* added;
        std::array<std::string, 4> after;
    };
    // The last two rows differ in case only. "B" moves up and brings its new spelling, while "A"
    // matches the entry already on top and leaves "a" as it is.
    const Case cases[] = {
        {{"", "", "", ""}, "a", {"a", "", "", ""}},
        {{"a", "b", "c", "d"}, "e", {"e", "a", "b", "c"}},
        {{"a", "b", "c", "d"}, "c", {"c", "a", "b", "d"}},
        {{"a", "b", "c", "d"}, "B", {"B", "a", "c", "d"}},
        {{"a", "b", "c", "d"}, "A", {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        std::array<std::string, 4> recent = c.before;
        AddRecentFile(recent, c.added);
        EXPECT_EQ(recent, c.after) << c.added;
    }
}

TEST(Settings, ColourTextRoundTripsAndReadsPaddedForms) {
    EXPECT_EQ(ColourToText(0x0000FF), " 255 0 0");
    // The forms covered are padded zeros, doubled blanks, blanks at both ends and an empty text.
    // In "1 2 3" the 1 is red and ends up in the low byte, giving 0x030201.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"000 255 000", 0x00FF00},
        {" 255  0  0", 0x0000FF},
        {"  1 2 3  ", 0x030201},
        {"192 192 192", 0xC0C0C0},
        {"", 0},
    };
    for (const auto& [text, rgb] : cases)
        EXPECT_EQ(TextToColour(text), rgb) << text;
    // The text in between is " 86 52 18": 0x56 is red, 0x34 green and 0x12 blue.
    EXPECT_EQ(TextToColour(ColourToText(0x123456)), 0x123456);
}

TEST(Settings, DefaultsOldFilesAndRoundTrip) {
    TempFolder dir;
    const std::string ini = dir.File(SettingsFileName);
    TableFont output;
    output.Name = "DejaVu Sans";
    output.Size = 9.0F;
    // The file does not exist yet, so all values come from the defaults and the output font passed
    // in.
    TablesSettings fresh = ReadSettings(ini, output);
    EXPECT_EQ(fresh.DefaultFont.Name, "DejaVu Sans");
    EXPECT_EQ(fresh.Position[2], 8430);
    // The default text "000 255 255" has no red and full green and blue, and blue is the highest
    // byte, hence 0xFFFF00.
    EXPECT_EQ(fresh.RowLabel.Back, 0xFFFF00);
    EXPECT_EQ(fresh.Data.Fore, 0x0000FF);
    EXPECT_TRUE(fresh.GridSolid);
    EXPECT_FALSE(fresh.AutoRetrieve);

    // The stream is a temporary, so it is closed and its text flushed before the file is read.
    // There is no FontFlag in it, which makes the named font give way to Times New Roman.
    std::ofstream(ini) << "[Font]\nFontName=MS Sans Serif\n[FILES]\nFILE1=b.tbl\nFILE2=a.tbl\n";
    TablesSettings old = ReadSettings(ini, output);
    EXPECT_EQ(old.DefaultFont.Name, "Times New Roman");
    EXPECT_EQ(old.RecentFiles[0], "b.tbl");
    EXPECT_EQ(old.RecentFiles[1], "a.tbl");

    old.DefaultFont.Name = "MS Sans Serif";  // chosen, so kept from now on
    old.DefaultFont.Bold = true;
    old.Hidden = {0x010203, 0x040506};
    old.AutoRetrieve = true;
    old.Position = {1, 2, 3, 4};
    // Passing false leaves out the position set just above, so reading back finds the default 705
    // and not 1.
    ASSERT_TRUE(WriteSettings(old, false, ini));
    TablesSettings back = ReadSettings(ini, output);
    EXPECT_EQ(back.DefaultFont.Name, "MS Sans Serif");
    EXPECT_TRUE(back.DefaultFont.Bold);
    EXPECT_EQ(back.Hidden.Fore, 0x010203);
    EXPECT_EQ(back.Hidden.Back, 0x040506);
    EXPECT_TRUE(back.AutoRetrieve);
    EXPECT_EQ(back.Position[0], 705);  // not written while maximised
    EXPECT_EQ(back.RecentFiles, old.RecentFiles);
}

TEST(Saving, OldLayoutThatWouldDropTextsAsksFirstAndNoKeepsTheFile) {
    TempFolder dir;
    const std::string path = dir.File("OLD.TAB");
    TableDocument doc;
    // Column 27 is the first one past the 26 that the old layout keeps.
    doc.Cell(1, 27).Text = "beyond";
    ScriptedPort ui;
    ui.confirm = false;
    // Declining must stop before the writer runs: one question, naming the cell, and no file.
    EXPECT_FALSE(SaveTable(doc, path, ui.Port()));
    ASSERT_EQ(ui.asked.size(), 1U);
    EXPECT_NE(ui.asked[0].find("R1C27"), std::string::npos);
    EXPECT_FALSE(fs::exists(path));
    ui.confirm = true;
    EXPECT_TRUE(SaveTable(doc, path, ui.Port()));
    EXPECT_TRUE(fs::exists(path));
    // With the text gone nothing would be lost, so the same path is saved without a question, even
    // though confirm is true and would have let it pass.
    doc.Cell(1, 27).Text.clear();
    ui.asked.clear();
    EXPECT_TRUE(SaveTable(doc, path, ui.Port()));
    EXPECT_TRUE(ui.asked.empty());
}

TEST(Saving, FailedSaveShowsTheMessageAndKeepsModified) {
    TempFolder dir;
    TableSlots slots;
    std::array<std::string, 4> recent;
    slots.AllocateSlot(dir.File("A.TBL"));
    slots.Slot(1).Modified = true;
    // A font name of 300 characters makes the writer fail, although the folder itself can be
    // written to.
    slots.Slot(1).Table->Font.Name = std::string(300, 'x');
    ScriptedPort ui;
    SaveDocument(slots, ui.Port(), recent);
    ASSERT_EQ(ui.shown.size(), 1U);
    EXPECT_EQ(ui.shown[0], "Cannot write " + dir.File("A.TBL"));
    EXPECT_TRUE(slots.Slot(1).Modified);
    // The same slot saves once the name is short again, and only then is Modified cleared.
    slots.Slot(1).Table->Font.Name = "Arial";
    SaveDocument(slots, ui.Port(), recent);
    EXPECT_FALSE(slots.Slot(1).Modified);
}

TEST(Saving, QuestionOnClosing) {
    TempFolder dir;
    struct Case {
        const char* name;
        bool modified;
        Answer answer;
        const char* saveAs;
        bool mayClose;
        bool stillModified;
    };
    // The first row answers Cancel and may still close, which shows that an unmodified table is
    // closed without asking. Answering No closes too but leaves Modified set.
    const Case cases[] = {
        {"T.TBL", false, Answer::Cancel, "", true, false},
        {"T.TBL", true, Answer::Cancel, "", false, true},
        {"T.TBL", true, Answer::No, "", true, true},
        {"T.TBL", true, Answer::Yes, "", true, false},
        {UntitledName, true, Answer::Yes, "", false, true},       // Save As cancelled
        {UntitledName, true, Answer::Yes, "N.TBL", true, false},  // saved under a new name
        {UntitledName, true, Answer::Yes, "N.rtf", false, true},  // text form failed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.saveAs);
        TableSlots slots;
        std::array<std::string, 4> recent;
        // The untitled name stays without a folder, because the code under test compares it with
        // UntitledName as a whole.
        const std::string name = c.name == std::string(UntitledName) ? c.name : dir.File(c.name);
        slots.AllocateSlot(name);
        slots.Slot(1).Modified = c.modified;
        ScriptedPort ui;
        ui.answer = c.answer;
        // An empty name stands for a cancelled dialog, so it must not be turned into a path.
        ui.saveAsName = *c.saveAs ? dir.File(c.saveAs) : "";
        EXPECT_EQ(QuerySaveOnClose(slots, ui.Port(), recent), c.mayClose);
        EXPECT_EQ(slots.Slot(1).Modified, c.stillModified);
        if (c.modified) {
            // The loop body would fail on asked[0] if nothing had been asked, hence ASSERT and not
            // EXPECT.
            ASSERT_FALSE(ui.asked.empty());
            EXPECT_EQ(ui.asked[0], name + "\nTable has been modified. Save?");
        }
        if (std::string(c.saveAs) == "N.TBL") {
            EXPECT_EQ(slots.Slot(1).FileName, dir.File("N.TBL"));
            EXPECT_EQ(recent[0], dir.File("N.TBL"));
        }
        // A failed text export must not rename the slot.
        if (std::string(c.saveAs) == "N.rtf") {
            EXPECT_EQ(slots.Slot(1).FileName, UntitledName);
        }
    }
}

}  // namespace
}  // namespace quorin::tables
