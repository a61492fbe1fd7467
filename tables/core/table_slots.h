// The tables program's document slots, saving with its questions, the recent files and the
// settings file TABLES.INI. The questions and boxes go through a port the program's windows
// fill, so every path runs headless in tests. No window lives here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables/core/table_document.h"
#include "tables/core/table_file.h"

namespace quorin::tables {

inline constexpr const char* UntitledName = "Untitled";
inline constexpr const char* SettingsFileName = "TABLES.INI";
inline constexpr const char* TablesTitle = "QUORIN Tables";

struct DocumentSlot {
    std::string FileName;
    bool Closed = false;
    bool Modified = false;
    bool CheckTable = false;
    std::unique_ptr<TableDocument> Table;
};

// Slots count from 1 and are never freed: a closed slot is reused by the next table.
class TableSlots {
  public:
    // The slot ready for a table called name, or 0 when memory runs out. CurrentTable names it.
    int AllocateSlot(const std::string& name);
    void Close(int slot);
    int CountOpenWithName(std::string_view name) const;
    int SlotCount() const { return static_cast<int>(slots_.size()); }
    int OpenCount() const { return open_; }
    DocumentSlot& Slot(int slot) { return slots_.at(static_cast<std::size_t>(slot - 1)); }
    const DocumentSlot& Slot(int slot) const {
        return slots_.at(static_cast<std::size_t>(slot - 1));
    }
    int CurrentTable = 0;

  private:
    void Recount();
    std::vector<DocumentSlot> slots_;
    int open_ = 0;
};

enum class Answer { Yes, No, Cancel };

// What saving asks of the windows.
struct SavePort {
    std::function<Answer(const std::string& text)> AskYesNoCancel;
    std::function<bool(const std::string& text)> ConfirmYesNo;
    std::function<void(const std::string& text)> Inform;
    std::function<void()> Hourglass;
    std::function<void()> RestoreCursor;
    // The name chosen in the Save As dialog, empty when cancelled.
    std::function<std::string()> SaveAsDialog;
    // Writes the grid as rich text or plain text; the writers come later.
    std::function<bool(const std::string& path)> SaveTableText;
};

// Writes doc as a full table file; on failure shows the writer's message. A .TAB file that
// would drop cell texts is written only when the user agrees.
bool SaveTable(TableDocument& doc, const std::string& path, const SavePort& port);
void SaveDocument(TableSlots& slots, const SavePort& port, std::array<std::string, 4>& recent);
bool SaveDocumentAs(TableSlots& slots, const SavePort& port, std::array<std::string, 4>& recent);
bool QuerySaveOnClose(TableSlots& slots, const SavePort& port, std::array<std::string, 4>& recent);

// Moves name to the top of the four, without duplicates (names compared in any case).
void AddRecentFile(std::array<std::string, 4>& recent, const std::string& name);

// " rrr ggg bbb" style: each number preceded by a space.
std::string ColourToText(std::int32_t rgb);
std::int32_t TextToColour(std::string_view text);

struct ColorPair {
    std::int32_t Fore = 0;
    std::int32_t Back = White;
};

struct TablesSettings {
    std::array<int, 4> Position{705, 525, 8430, 6240};  // left, top, width, height in twips
    std::array<std::string, 4> RecentFiles;
    TableFont DefaultFont;
    ColorPair GroupId, RowLabel, ColLabel, TableColors, Data, Hidden;
    std::int32_t GridColor = GroupGrey;
    bool GridSolid = true;
    bool AutoRetrieve = false;
};

// The default output font the program starts from when TABLES.INI names none.
TablesSettings ReadSettings(const std::string& file, const TableFont& outputFont);
// The position is written only when the main window is neither minimised nor maximised.
bool WriteSettings(const TablesSettings& settings, bool writePosition, const std::string& file);

}  // namespace quorin::tables
