// The circle dialog (frmCircleFrill) and the frill work list it keeps its circles in while it is
// open: places handed out in steps of 5 and reused once freed, and the list box whose entries
// are numbered circles followed by the end marker, where several entries may be chosen at once
// and an edit applies to every chosen circle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/editor/property_dialogs.h"
#include "graph/editor/spec/graph_spec.h"

namespace quorin::ui {
class ListBox;
}

namespace quorin::chart {

inline constexpr const char* CircleFrillFormName = "frmCircleFrill";
inline constexpr const char* EndOfListText = "End of List";

class FrillWorkList {
  public:
    static constexpr int Growth = 5;

    void initWorkList(const std::string& suffix);
    // The first freed place below those handed out, else a new one; filled with a new circle
    // that keeps the edge the place held.
    int allocateWorkItem();
    void freeWorkItem(int place);
    bool isWorkItemInUse(int place) const;
    bool storeWorkItem(int place, const CircleFrillType& record);
    bool fetchWorkItem(int place, CircleFrillType& record) const;
    void clearWorkList();
    void setBoxFrillDefaults(std::int16_t facePattern, std::int32_t faceColor);

    int capacity() const { return static_cast<int>(places_.size()); }
    int handedOut() const { return handedOut_; }

    // The selection of the list box the work list serves.
    struct Selection {
        int count = 0, first = -1, last = -1;
        std::vector<int> positions;
    };
    Selection selection;

    // A new entry before the first selected one (at the front without a selection), numbered
    // with the entries after it; it becomes the only selected entry.
    void insertWorkListEntry(ui::ListBox& list);
    void renumberListEntries(ui::ListBox& list, int from) const;
    void collectListSelection(const ui::ListBox& list);

  private:
    std::string suffix_;
    std::vector<CircleFrillType> places_;
    std::vector<int> inUse_;
    int handedOut_ = 0;
    std::int16_t facePattern_ = 0;
    std::int32_t faceColor_ = 0;
};

void selectOnlyEntry(ui::ListBox& list, int position);
bool isEndMarkerIndex(const ui::ListBox& list, int position);
// Removes every entry whose item data is `mark`; the first removed position (0 when beyond the
// list) is renumbered from and becomes the only selected entry.
void removeMarkedEntries(ui::ListBox& list, int mark, const FrillWorkList& work);

// Shows the dialog modally on host.spec, opened on state.dialogFrill; answers the change flags.
std::int16_t showCircleFrillDialog(PropertyDialogHost& host);

void registerCircleDialog(ChartexState& state);

}  // namespace quorin::chart
