// The data dialog's working model: plot groups with their series positions, each position a
// series slot and a style slot, loaded from and stored into the data record of a graph. Slots
// are appended and never reused, so a node's key stays valid while the dialog is open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graph/editor/chartex_state.h"
#include "graph/editor/spec/graph_spec.h"

namespace quorin::chart {

inline constexpr const char* DataFormName = "frmData";
inline constexpr const char* PlaceHolderText = "<place holder>";

// "_004_007" for 4 and 7; the numbers are read back from the 2nd and the 6th character.
std::string nodeKey(int first, int second);
// The two numbers of a key; {-1, -1} when the text is not a key.
std::pair<int, int> readNodeKey(const std::string& key);

// The property tabs beside the tree, in their order.
enum class DataTab { PlotStyle = 0, AnnoFormat = 1, AnnoStyle = 2, General = 3 };

// A node of the tree: a group (series < 0) or a series position of a group.
struct DataNode {
    int group = -1;
    int series = -1;
    bool operator==(const DataNode&) const = default;
};

// The part, group and series the dialog reports back to the graph window.
struct DataPart {
    int part = 40, group = -1, series = -1;
    bool operator==(const DataPart&) const = default;
};

class DataModel {
  public:
    struct Position {
        int seriesSlot = 0;
        int styleSlot = 0;
    };
    struct Group {
        int slot = 0;
        std::vector<Position> positions;
    };

    // Builds the model afresh from `data`; messages go to `message` ("Internal error - ...").
    void loadProperties(const DataSpecType& data,
                        const std::function<void(const std::string&)>& message);
    // Writes groups, series and styles into `data`; fields of plot groups the dialog does not
    // show keep the values that stood at the same position. Placeholders are stored as series
    // with an empty expression, drawn off, so every series keeps its own style on reload.
    void saveProperties(DataSpecType& data,
                        const std::function<void(const std::string&)>& message) const;

    // Chooses the node for the dialog selection and the tab it opens on.
    DataTab selectInitialItem(int part, int group, int series);
    DataPart currentDataPart(DataTab tab) const;

    // Structure.
    int addGroup(const GroupInfo& info);
    // A new position at `index` of group `group` (appended when out of range): one new series
    // slot and one new style slot.
    DataNode addPosition(int group, int index, const SeriesInfo& series, const StyleInfo& style);

    const std::vector<Group>& groups() const { return groups_; }
    GroupInfo& groupInfo(int group) { return *groupSlots_.at(groups_.at(group).slot); }
    const GroupInfo& groupInfo(int group) const { return *groupSlots_.at(groups_.at(group).slot); }
    SeriesInfo& seriesInfo(DataNode node) { return *seriesSlots_.at(position(node).seriesSlot); }
    const SeriesInfo& seriesInfo(DataNode node) const {
        return *seriesSlots_.at(position(node).seriesSlot);
    }
    StyleInfo& styleInfo(DataNode node) { return *styleSlots_.at(position(node).styleSlot); }
    const StyleInfo& styleInfo(DataNode node) const {
        return *styleSlots_.at(position(node).styleSlot);
    }
    const Position& position(DataNode node) const {
        return groups_.at(node.group).positions.at(node.series);
    }

    int groupSlotCount() const { return static_cast<int>(groupSlots_.size()); }
    int seriesSlotCount() const { return static_cast<int>(seriesSlots_.size()); }
    int styleSlotCount() const { return static_cast<int>(styleSlots_.size()); }

    // The key and text of a tree node.
    std::string key(DataNode node) const;
    std::string text(DataNode node) const;

    // The cursor; a group node has series -1, nothing selected has group -1.
    DataNode cursor() const { return cursor_; }
    void select(DataNode node);
    bool hasXAxisGroup() const { return !groups_.empty() && groupInfo(0).XAxis; }

    // Structure operations on the cursor. Each answers whether the model changed; refusals
    // go to `message`. At most MaxSeries series slots are made per opening (deleted ones
    // count), at most MaxPlotGroups plot groups and one X Axis group holding one position.
    using MessageSink = std::function<void(const std::string&)>;
    using ConfirmSink = std::function<bool(const std::string&)>;
    bool insertSeries(const MessageSink& message);
    bool deleteSeries();
    // Moves to the next position; past the last, inserts one at the end.
    bool next(const MessageSink& message);
    bool up(const MessageSink& message);
    bool down(const MessageSink& message);
    // The targets the move dialog offers, and the move to the chosen one (negative: none).
    std::vector<std::string> moveTargets() const;
    bool moveTo(int target, const MessageSink& message);
    bool insertGroup(const MessageSink& message);
    bool deleteGroup(const ConfirmSink& confirm);

    DataNode nextSeriesNode(DataNode node) const;
    DataNode previousSeriesNode(DataNode node) const;

    // Which series controls the selection enables.
    struct Enabling {
        bool series = false;       // expression, index, function, delete
        bool plotSeries = false;   // draw, caption
        bool namedSeries = false;  // move, up, down
        bool anyNode = false;      // insert, next, group delete
    };
    Enabling enabling() const;

  private:
    std::vector<Group> groups_;
    std::vector<std::unique_ptr<GroupInfo>> groupSlots_;
    std::vector<std::unique_ptr<SeriesInfo>> seriesSlots_;
    std::vector<std::unique_ptr<StyleInfo>> styleSlots_;
    DataNode cursor_;

    int plotGroupCount() const;
    int positionCount(int group) const {
        return static_cast<int>(groups_.at(group).positions.size());
    }
    bool named(DataNode node) const { return !seriesInfo(node).Expression.empty(); }
    void exchange(DataNode a, DataNode b);
    int insertGroupAt(int index, const GroupInfo& info);
    // The placeholder of `group` a moved series goes to, inserted when there is none.
    DataNode targetIn(int group, const MessageSink& message);
};

// StyleInfo from a stored style and back; the underline flag of the note font is kept.
void readStyle(const SeriesStyleType& stored, StyleInfo& style);
void writeStyle(const StyleInfo& style, SeriesStyleType& stored);

// The dialog around the model: change tracking and OK/Apply.
class DataDialogState {
  public:
    DataModel model;
    bool isChanged = false;
    DataTab tab = DataTab::PlotStyle;

    // Loads the graph and selects what the dialog was opened on.
    void open(ChartexState& state, const DataSpecType& data,
              const std::function<void(const std::string&)>& message);
    // OK and Apply: stores when changed (marking `isDirty`), reports the current part and adds
    // the change flags to `flags`. True when done.
    bool applyDataChanges(ChartexState& state, GraphSpecType& spec, std::int16_t& isDirty,
                          std::int16_t& flags,
                          const std::function<void(const std::string&)>& message);
};

}  // namespace quorin::chart
