/*
 * Turns the stored data record of a graph into an editable tree and writes it back. loadProperties
 * fills three slot vectors and builds groups_, whose entries refer to slots by index;
 * saveProperties walks groups_ in order and lays out series and styles contiguously. Editing works
 * around cursor_: inserting adds a placeholder, and moving swaps series slots between two
 * positions while styles stay where they are. Deleted slots become null instead of being erased,
 * so the remaining slot numbers keep their meaning. DataDialogState wraps this: open loads and
 * selects, applyDataChanges stores when isChanged is set and reports the current part.
 */
#include "graph/editor/data_model.h"

#include <cstdio>

#include "graph/editor/part_table.h"

namespace quorin::chart {

namespace {

// Must equal the 40 that DataPart::part starts with, because currentDataPart returns an untouched
// DataPart for the General tab, for no selection and for the X Axis group.
constexpr int PartData = 40;
constexpr int PartGroup = 41;
constexpr int PartLines = 43;
constexpr int PartStackedLines = 44;
constexpr int PartShadedLines = 45;
constexpr int PartBars = 46;
constexpr int PartAnnotation = 47;

// Values of GroupInfo::GroupType. LineType is consulted for GroupLines alone, where 4 is stacked
// and 5 is shaded.
constexpr std::int16_t GroupLines = 0, GroupMarkers = 1, GroupTicks = 2, GroupBars = 3,
                       GroupClusteredTicks = 4;

// A plot group's kind fields as the dialog shows them.
void readKinds(const PlotGroupType& stored, GroupInfo& info,
               const std::function<void(const std::string&)>& message) {
    // Most cases set just one field and rely on the defaults for the rest, so info must come in
    // freshly constructed. An unknown lineKind passes silently with the defaults, while an unknown
    // kind is reported.
    switch (stored.kind) {
        case pclLines:
            switch (stored.lineKind) {
                case 0:
                    info.GroupType = GroupMarkers;
                    break;
                case 1:
                    info.GroupType = GroupTicks;
                    break;
                case 2:
                    info.LineType = 2;
                    break;
                case 3:
                    // The one lineKind for which withMarkers matters: it separates LineType 1 from
                    // LineType 0.
                    info.LineType = stored.withMarkers ? 1 : 0;
                    break;
                case 4:
                    info.LineType = 3;
                    break;
                case 5:
                    info.GroupType = GroupClusteredTicks;
                    break;
                default:
                    break;
            }
            break;
        case pclStackedLines:
            info.LineType = 4;
            break;
        case pclStackedShaded:
            info.LineType = 5;
            break;
        case pclBars:
            info.GroupType = GroupBars;
            info.BarType = stored.barKind;
            break;
        default:
            message("Internal error - loadProperties, pclXAxis");
            break;
    }
}

// Inverse of readKinds, so both switches must change together. LineType 1, for example, is stored
// as kind 0, lineKind 3, withMarkers 1 and is read back through the lineKind 3 case. The kinds 0,
// 1 and 2 written here have to agree with pclLines, pclStackedLines and pclStackedShaded for that
// round trip to hold.
void writeKinds(const GroupInfo& info, PlotGroupType& stored) {
    auto set = [&](std::int16_t kind, std::int16_t lineKind, std::int16_t withMarkers) {
        stored.kind = kind;
        stored.lineKind = lineKind;
        stored.withMarkers = withMarkers;
    };
    switch (info.GroupType) {
        case GroupLines:
            switch (info.LineType) {
                case 1:
                    set(0, 3, 1);
                    break;
                case 2:
                    set(0, 2, 0);
                    break;
                case 3:
                    set(0, 4, 0);
                    break;
                case 4:
                    set(1, 3, 0);
                    break;
                case 5:
                    set(2, 3, 0);
                    break;
                // LineType 0 lands here, and so does an unexpected value: both are stored as a
                // line without markers.
                default:
                    set(0, 3, 0);
                    break;
            }
            break;
        case GroupMarkers:
            set(0, 0, 1);
            break;
        case GroupTicks:
            set(0, 1, 0);
            break;
        case GroupBars:
            // lineKind and withMarkers keep what the record held; readKinds does not look at them
            // for pclBars.
            stored.kind = pclBars;
            stored.barKind = info.BarType;
            break;
        case GroupClusteredTicks:
            set(0, 5, 0);
            break;
        default:
            break;
    }
}

}  // namespace

std::string nodeKey(int first, int second) {
    char text[16];
    // The remainder keeps numbers from 0 up at three digits, so 1004 is written as 004 and the key
    // has the eight characters readNodeKey insists on.
    std::snprintf(text, sizeof text, "_%03d_%03d", first % 1000, second % 1000);
    return text;
}

std::pair<int, int> readNodeKey(const std::string& key) {
    // Reads three digits starting at the given index without a bounds check, so the length test
    // below has to come first. A character that is no digit gives -1, which rejects the whole key.
    auto number = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 3; ++i) {
            if (key[i] < '0' || key[i] > '9') return -1;
            value = value * 10 + (key[i] - '0');
        }
        return value;
    };
    if (key.size() != 8 || key[0] != '_' || key[4] != '_') return {-1, -1};
    const int first = number(1), second = number(5);
    if (first < 0 || second < 0) return {-1, -1};
    return {first, second};
}

void readStyle(const SeriesStyleType& s, StyleInfo& st) {
    st.LinePattern = s.linePattern;
    st.LineWeight = s.lineWeight;
    st.LineColor = s.lineColor;
    st.MarkerSymbol = s.markerSymbol;
    // The dialog has no separate presence flag for the height: 0 stands for absent, and writeStyle
    // turns 0 back into an absent value.
    st.MarkerHeight = s.markerHeight.present ? s.markerHeight.value : 0;
    st.EdgePattern = s.edgePattern;
    st.EdgeWeight = s.edgeWeight;
    st.EdgeColor = s.edgeColor;
    st.FacePattern = s.facePattern;
    st.FaceColor = s.faceColor;
    st.NoteDrawn = s.noteDrawn != 0;
    st.NotePosition = s.notePosition ? 1 : 0;
    // Presence is carried beside the colour because 0, used here for an absent colour, could also
    // be a real one.
    st.setNoteTextColorPresent(s.noteTextColor.present);
    st.NoteTextColor = s.noteTextColor.present ? s.noteTextColor.color : 0;
    st.NoteTextSize = s.noteTextSize;
    // The sense is inverted: a font present in the record means the default is not used. Name,
    // bold and italic are copied either way.
    st.NoteFontDefault = s.noteFont.present != True;
    st.NoteFont = s.noteFont.name;
    st.NoteBold = s.noteFont.bold != 0;
    st.NoteItalic = s.noteFont.italic != 0;
    st.NoteDecimals = s.noteDecimals;
    st.NotePrefix = s.notePrefix;
    st.NoteSuffix = s.noteSuffix;
    st.NoteAffixFirst = s.noteAffixFirst != 0;
    st.NoteEdgePattern = s.noteEdgePattern;
    st.NoteEdgeWeight = s.noteEdgeWeight;
    st.NoteEdgeColor = s.noteEdgeColor;
    st.NoteFacePattern = s.noteFacePattern;
    st.NoteFaceColor = s.noteFaceColor;
}

void writeStyle(const StyleInfo& st, SeriesStyleType& s) {
    auto flag = [](bool value) { return value ? True : False; };
    s.linePattern = st.LinePattern;
    s.lineWeight = st.LineWeight;
    s.lineColor = st.LineColor;
    s.markerSymbol = st.MarkerSymbol;
    // Brace order is presence, then value. A height stored as present with value 0 therefore comes
    // back from a load and save as absent.
    s.markerHeight = {flag(st.MarkerHeight != 0), st.MarkerHeight};
    s.edgePattern = st.EdgePattern;
    s.edgeWeight = st.EdgeWeight;
    s.edgeColor = st.EdgeColor;
    s.facePattern = st.FacePattern;
    s.faceColor = st.FaceColor;
    s.noteDrawn = flag(st.NoteDrawn);
    // Stored as a flag, so every position above 0 becomes True and is read back as 1.
    s.notePosition = flag(st.NotePosition > 0);
    s.noteTextColor = {flag(st.noteTextColorPresent()),
                       st.noteTextColorPresent() ? st.NoteTextColor : 0};
    s.noteTextSize = st.NoteTextSize;
    s.noteFont.present = flag(!st.NoteFontDefault);
    // The font is filled member by member; assigning a whole new font would lose the members
    // StyleInfo does not carry.
    s.noteFont.name = st.NoteFont;
    s.noteFont.bold = flag(st.NoteBold);
    s.noteFont.italic = flag(st.NoteItalic);
    s.noteDecimals = st.NoteDecimals;
    s.notePrefix = st.NotePrefix;
    s.noteSuffix = st.NoteSuffix;
    s.noteAffixFirst = flag(st.NoteAffixFirst);
    s.noteEdgePattern = st.NoteEdgePattern;
    s.noteEdgeWeight = st.NoteEdgeWeight;
    s.noteEdgeColor = st.NoteEdgeColor;
    s.noteFacePattern = st.NoteFacePattern;
    s.noteFaceColor = st.NoteFaceColor;
}

int DataModel::addGroup(const GroupInfo& info) {
    groupSlots_.push_back(std::make_unique<GroupInfo>(info));
    // The slot was pushed just before, so its number is the count minus one. The returned value is
    // the index in groups_, which later insertions can shift, not the slot number.
    groups_.push_back({groupSlotCount() - 1, {}});
    return static_cast<int>(groups_.size()) - 1;
}

DataNode DataModel::addPosition(int group, int index, const SeriesInfo& series,
                                const StyleInfo& style) {
    seriesSlots_.push_back(std::make_unique<SeriesInfo>(series));
    styleSlots_.push_back(std::make_unique<StyleInfo>(style));
    auto& positions = groups_.at(group).positions;
    // Callers pass -1 to append. The corrected index goes into the returned node, so the result
    // can be selected directly.
    if (index < 0 || index > static_cast<int>(positions.size()))
        index = static_cast<int>(positions.size());
    positions.insert(positions.begin() + index,
                     Position{seriesSlotCount() - 1, styleSlotCount() - 1});
    return {group, index};
}

void DataModel::loadProperties(const DataSpecType& data,
                               const std::function<void(const std::string&)>& message) {
    // Slot numbers start again from 0 here, so keys and nodes taken before a reload no longer
    // refer to the same items.
    groups_.clear();
    groupSlots_.clear();
    seriesSlots_.clear();
    styleSlots_.clear();
    cursor_ = {};
    // The X Axis group has to be added before the plot groups, since hasXAxisGroup looks at index
    // 0 alone. Its series comes from series[0].
    if (data.xAxisIsSeries) {
        GroupInfo x;
        x.XAxis = true;
        const int g = addGroup(x);
        SeriesInfo s;
        s.Expression = data.series[0].expression;
        s.Caption = data.series[0].caption;
        addPosition(g, -1, s, StyleInfo{});
    }
    const int groupCount = std::min<int>(data.plotGroupCount, MaxPlotGroups);
    for (int i = 0; i < groupCount; ++i) {
        const PlotGroupType& stored = data.plotGroups[static_cast<std::size_t>(i)];
        GroupInfo info;
        readKinds(stored, info, message);
        info.YAxis = stored.rightAxis ? 1 : 0;
        const int g = addGroup(info);
        // Plot group i belongs to series group i + 1; entry 0 is skipped. The count leaves that
        // entry out, hence i is compared with the count but i + 1 with the array size.
        const bool hasSeries = i < data.seriesGroupCount && i + 1 < MaxSeriesGroups;
        const SeriesGroupType* sg =
            hasSeries ? &data.seriesGroups[static_cast<std::size_t>(i + 1)] : nullptr;
        // The styles decide how many positions a group gets. With styleCount 3 and a series group
        // count of 2, the third position receives its style and a default series.
        for (int j = 0; j < stored.styleCount; ++j) {
            const int styleIndex = stored.firstStyle + j;
            // Style numbers rise with j, so once one is past the table the later ones are too.
            if (styleIndex < 0 || styleIndex >= MaxStyles) break;
            StyleInfo style;
            readStyle(data.styles[static_cast<std::size_t>(styleIndex)], style);
            SeriesInfo series;
            const int seriesIndex = sg ? sg->first + j : -1;
            if (sg && j < sg->count && seriesIndex >= 0 && seriesIndex < MaxSeries) {
                const SeriesSpecType& s = data.series[static_cast<std::size_t>(seriesIndex)];
                // An empty expression is a stored placeholder: it keeps the default series.
                if (!s.expression.empty()) {
                    series.Drawn = s.drawn != 0;
                    series.Expression = s.expression;
                    series.Caption = s.caption;
                }
            }
            addPosition(g, -1, series, style);
        }
    }
}

void DataModel::saveProperties(DataSpecType& data,
                               const std::function<void(const std::string&)>& message) const {
    data.xAxisIsSeries = 0;
    // i, j and k count the plot groups, series and styles written so far. With an X series and
    // groups of two and one positions, the first group gets first 1, count 2, firstStyle 0, and
    // the second gets first 3, count 1, firstStyle 2; the totals are 4 series and 3 styles.
    int i = 0, j = 0, k = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        const GroupInfo& info = *groupSlots_[static_cast<std::size_t>(group.slot)];
        if (info.XAxis) {
            // The X series goes to series[0], which is free only as long as no plot group has been
            // written.
            if (i > 0) message("Internal error - saveProperties, XAxis");
            if (!group.positions.empty() && j < MaxSeries) {
                const SeriesInfo& s =
                    *seriesSlots_[static_cast<std::size_t>(group.positions[0].seriesSlot)];
                // An X Axis group without an expression leaves xAxisIsSeries at 0 and takes no
                // series entry, so it does not return on the next load.
                if (!s.Expression.empty()) {
                    data.xAxisIsSeries = 1;
                    data.series[0].expression = s.Expression;
                    data.series[0].caption = s.Caption;
                    ++j;
                }
            }
            continue;
        }
        if (i >= MaxPlotGroups) break;
        PlotGroupType& stored = data.plotGroups[static_cast<std::size_t>(i)];
        writeKinds(info, stored);
        stored.rightAxis = info.YAxis ? True : False;
        stored.firstStyle = static_cast<std::int16_t>(k);
        SeriesGroupType& sg = data.seriesGroups[static_cast<std::size_t>(i + 1)];
        // describePlotGroup receives the stored entry, which by now holds the new kind and axis.
        sg.name = describePlotGroup(stored);
        sg.first = static_cast<std::int16_t>(j);
        for (const Position& p : group.positions) {
            // When a table is full, the rest of the group is left out; the counts set after the
            // loop cover exactly what was written.
            if (k >= MaxStyles || j >= MaxSeries) break;
            writeStyle(*styleSlots_[static_cast<std::size_t>(p.styleSlot)],
                       data.styles[static_cast<std::size_t>(k)]);
            ++k;
            const SeriesInfo& s = *seriesSlots_[static_cast<std::size_t>(p.seriesSlot)];
            SeriesSpecType& out = data.series[static_cast<std::size_t>(j)];
            if (s.Expression.empty()) {
                out = SeriesSpecType{False, {}, {}};
            } else {
                out = SeriesSpecType{s.Drawn ? True : False, s.Expression, s.Caption};
            }
            // Advances for placeholders too. Series and styles of a group thus stay in step, and
            // loadProperties can pair them by the same offset from first and firstStyle.
            ++j;
        }
        stored.styleCount = static_cast<std::int16_t>(k - stored.firstStyle);
        sg.count = static_cast<std::int16_t>(j - sg.first);
        ++i;
    }
    // Counts plot groups without entry 0, which is how loadProperties reads it.
    data.seriesGroupCount = static_cast<std::int16_t>(i);
    data.plotGroupCount = static_cast<std::int16_t>(i);
    data.seriesCount = static_cast<std::int16_t>(j);
    data.styleCount = static_cast<std::int16_t>(k);
}

// Turns a requested part, group and series into a node of this model. PartData goes to the first
// position of the first group. A series out of range falls back to its group, and a group out of
// range selects nothing.
DataTab DataModel::selectInitialItem(int part, int group, int series) {
    if (part == PartData) {
        group = 0;
        series = 0;
    } else if (hasXAxisGroup() && series >= 0) {
        ++group;
    }
    DataNode node;
    if (group >= 0 && group < static_cast<int>(groups_.size())) {
        node.group = group;
        if (series >= 0 &&
            series < static_cast<int>(groups_[static_cast<std::size_t>(group)].positions.size()))
            node.series = series;
    }
    select(node);
    if (part == PartData) return DataTab::General;
    if (part == PartAnnotation) return DataTab::AnnoStyle;
    return DataTab::PlotStyle;
}

void DataModel::select(DataNode node) {
    // Corrects the node instead of refusing it, and callers depend on that: positionCount(g) - 1
    // is -1 for an empty group, which means the group itself, and group -1 clears the selection.
    if (node.group < 0 || node.group >= static_cast<int>(groups_.size()))
        node = {};
    else if (node.series >=
             static_cast<int>(groups_[static_cast<std::size_t>(node.group)].positions.size()))
        node.series = -1;
    cursor_ = node;
}

DataPart DataModel::currentDataPart(DataTab tab) const {
    DataPart out;
    // The group test must stand before groupInfo, whose at() throws for index -1.
    if (tab == DataTab::General || cursor_.group < 0 || groupInfo(cursor_.group).XAxis) return out;
    // Counts the plot groups before the cursor, leaving out the X Axis group. out.group starts at
    // -1, and the extra increment makes it zero-based: with the X Axis group at 0 and the cursor
    // in group 2, the loop gives 0 and the result is 1.
    for (int g = 0; g < cursor_.group; ++g)
        if (!groupInfo(g).XAxis) ++out.group;
    ++out.group;
    // A placeholder is reported as its group, with series left at -1.
    if (cursor_.series < 0 || seriesInfo(cursor_).Expression.empty()) {
        out.part = PartGroup;
        return out;
    }
    out.series = cursor_.series;
    // General has already returned, so this catches the two annotation tabs.
    if (tab != DataTab::PlotStyle) {
        out.part = PartAnnotation;
        return out;
    }
    const GroupInfo& info = groupInfo(cursor_.group);
    if (info.GroupType == GroupBars)
        out.part = PartBars;
    else if (info.GroupType == GroupLines && info.LineType == 4)
        out.part = PartStackedLines;
    else if (info.GroupType == GroupLines && info.LineType == 5)
        out.part = PartShadedLines;
    else
        out.part = PartLines;
    return out;
}

// Made from slot numbers, not indexes, so a group keeps its key when groups are inserted or
// deleted before it. A position's key changes when exchange gives it another series slot.
std::string DataModel::key(DataNode node) const {
    const Group& g = groups_.at(static_cast<std::size_t>(node.group));
    if (node.series < 0) return nodeKey(g.slot, 0);
    const Position& p = position(node);
    return nodeKey(p.seriesSlot, p.styleSlot);
}

std::string DataModel::text(DataNode node) const {
    if (node.series < 0) return groupInfo(node.group).Name();
    const std::string& e = seriesInfo(node).Expression;
    return e.empty() ? std::string(PlaceHolderText) : e;
}

DataModel::Enabling DataModel::enabling() const {
    Enabling out;
    out.anyNode = cursor_.group >= 0;
    out.series = cursor_.series >= 0;
    // The short circuit protects groupInfo and seriesInfo: a selected series implies a valid
    // group, while with nothing selected at() would throw.
    out.plotSeries = out.series && !groupInfo(cursor_.group).XAxis;
    out.namedSeries = out.series && !seriesInfo(cursor_).Expression.empty();
    return out;
}

// Walks the positions in tree order and passes over empty groups. A group node leads to its own
// first position, and the end of the tree gives group -1.
DataNode DataModel::nextSeriesNode(DataNode node) const {
    if (node.group < 0) return {};
    if (node.series >= 0 && node.series + 1 < positionCount(node.group))
        return {node.group, node.series + 1};
    if (node.series < 0 && positionCount(node.group) > 0) return {node.group, 0};
    for (int g = node.group + 1; g < static_cast<int>(groups_.size()); ++g)
        if (positionCount(g) > 0) return {g, 0};
    return {};
}

// From a group node or a first position the search goes to the last position of the nearest
// earlier group that has one.
DataNode DataModel::previousSeriesNode(DataNode node) const {
    if (node.group < 0) return {};
    if (node.series > 0) return {node.group, node.series - 1};
    for (int g = node.group - 1; g >= 0; --g)
        if (positionCount(g) > 0) return {g, positionCount(g) - 1};
    return {};
}

bool DataModel::insertSeries(const MessageSink& message) {
    if (cursor_.group < 0) return false;
    if (seriesSlotCount() >= MaxSeries) {
        message("Exceeded Series Limit. No Series Could Be Added.");
        return false;
    }
    // The stored record keeps one X series: the X Axis group takes no second position.
    if (groupInfo(cursor_.group).XAxis && positionCount(cursor_.group) > 0) {
        message("The X Axis Group Holds One Series Only.");
        return false;
    }
    // The new placeholder goes right after the selected series, or to the front when a group node
    // is selected; up, down and targetIn choose the cursor to steer this.
    const int index = cursor_.series >= 0 ? cursor_.series + 1 : 0;
    select(addPosition(cursor_.group, index, SeriesInfo{}, StyleInfo{}));
    return true;
}

bool DataModel::deleteSeries() {
    if (cursor_.series < 0) return false;
    const DataNode gone = cursor_;
    // The successor is found while the old indexes still hold: the next position, else the
    // previous one, else the group itself.
    DataNode to = nextSeriesNode(gone);
    if (to.group < 0) to = previousSeriesNode(gone);
    if (to.group < 0) to = {gone.group, -1};
    // Copied by value, since erase below would leave a reference into positions dangling.
    const Position p = position(gone);
    seriesSlots_[static_cast<std::size_t>(p.seriesSlot)].reset();
    styleSlots_[static_cast<std::size_t>(p.styleSlot)].reset();
    auto& positions = groups_[static_cast<std::size_t>(gone.group)].positions;
    positions.erase(positions.begin() + gone.series);
    // Erasing moved the later positions of this group back by one: after deleting series 1 of 0 to
    // 2, the chosen node 2 is now 1.
    if (to.group == gone.group && to.series > gone.series) --to.series;
    select(to);
    return true;
}

bool DataModel::next(const MessageSink& message) {
    const DataNode to = nextSeriesNode(cursor_);
    if (to.group >= 0) {
        select(to);
        // Moving the cursor is no change to the model, hence false; true comes solely from an
        // insertion.
        return false;
    }
    if (groups_.empty()) return false;
    const int last = static_cast<int>(groups_.size()) - 1;
    // Selecting the last position of the last group, or the group itself when it is empty, makes
    // insertSeries append at the very end.
    select({last, positionCount(last) - 1});
    return insertSeries(message);
}

void DataModel::exchange(DataNode a, DataNode b) {
    auto& pa =
        groups_[static_cast<std::size_t>(a.group)].positions[static_cast<std::size_t>(a.series)];
    auto& pb =
        groups_[static_cast<std::size_t>(b.group)].positions[static_cast<std::size_t>(b.series)];
    // Swaps the series and leaves the style slots, so a moved series takes on the look of its new
    // position. Both nodes must be existing positions, as the indexing is unchecked.
    std::swap(pa.seriesSlot, pb.seriesSlot);
    // The cursor follows the series that came from a.
    select(b);
}

bool DataModel::up(const MessageSink& message) {
    const DataNode from = cursor_;
    if (from.series < 0) return false;
    if (from.series > 0) {
        exchange(from, {from.group, from.series - 1});
        return true;
    }
    if (from.group == 0) return false;
    const int g = from.group - 1;
    DataNode target;
    // At the top of its group, a series moves to the end of the group before. A placeholder
    // already standing there is used up; otherwise one is inserted. The swap then leaves a
    // placeholder at the old position.
    if (positionCount(g) > 0 && !named({g, positionCount(g) - 1})) {
        target = {g, positionCount(g) - 1};
    } else {
        select({g, positionCount(g) - 1});
        if (!insertSeries(message)) {
            // The cursor was moved to steer the insertion, so a refusal has to put it back.
            select(from);
            return false;
        }
        target = cursor_;
    }
    exchange(from, target);
    return true;
}

bool DataModel::down(const MessageSink& message) {
    const DataNode from = cursor_;
    if (from.series < 0) return false;
    if (from.series + 1 < positionCount(from.group)) {
        exchange(from, {from.group, from.series + 1});
        return true;
    }
    const int g = from.group + 1;
    if (g >= static_cast<int>(groups_.size()) || positionCount(g) == 0) {
        // Below the last group there is nowhere to go, so a placeholder is inserted after the
        // series in its own group and the two are swapped. For an empty next group the placeholder
        // becomes its first position.
        select(g >= static_cast<int>(groups_.size()) ? from : DataNode{g, -1});
        if (!insertSeries(message)) {
            select(from);
            return false;
        }
        exchange(from, cursor_);
        return true;
    }
    // The series needs a free first position in the next group. A group holding A, B gets a
    // placeholder at its end, is rotated to placeholder, A, B, and the exchange then puts the
    // moved series in front. A placeholder already at the end is reused.
    if (named({g, 0})) {
        if (named({g, positionCount(g) - 1})) {
            select({g, positionCount(g) - 1});
            if (!insertSeries(message)) {
                select(from);
                return false;
            }
        }
        // The series of the group shift down one position; the styles stay in place.
        auto& positions = groups_[static_cast<std::size_t>(g)].positions;
        const int lastSlot = positions.back().seriesSlot;
        // Runs from the back so that a slot number is read before it is overwritten; lastSlot
        // saves the one that wraps to the front.
        for (std::size_t k = positions.size() - 1; k > 0; --k)
            positions[k].seriesSlot = positions[k - 1].seriesSlot;
        positions[0].seriesSlot = lastSlot;
    }
    exchange(from, {g, 0});
    return true;
}

std::vector<std::string> DataModel::moveTargets() const {
    std::vector<std::string> out;
    if (cursor_.group < 0) return out;
    // The order of the entries is a contract with moveTo, which gets back just an index into this
    // list.
    if (!groupInfo(cursor_.group).XAxis) out.emplace_back("X Axis");
    out.emplace_back("New Group on Left Y Axis");
    out.emplace_back("New Group on Right Y Axis");
    // Starts past the X Axis group, which the first entry already covers.
    for (int g = hasXAxisGroup() ? 1 : 0; g < static_cast<int>(groups_.size()); ++g)
        if (g != cursor_.group) out.push_back(groupInfo(g).Name());
    return out;
}

int DataModel::insertGroupAt(int index, const GroupInfo& info) {
    groupSlots_.push_back(std::make_unique<GroupInfo>(info));
    // Groups from index on shift up by one, and cursor_ is not adjusted: callers must correct or
    // reselect the nodes they hold.
    groups_.insert(groups_.begin() + index, Group{groupSlotCount() - 1, {}});
    return index;
}

DataNode DataModel::targetIn(int group, const MessageSink& message) {
    for (int k = 0; k < positionCount(group); ++k)
        if (!named({group, k})) return {group, k};
    // Without a placeholder, one is appended. This moves the cursor even if the insertion is
    // refused, so the caller has to restore it.
    select({group, positionCount(group) - 1});
    if (!insertSeries(message)) return {};
    return cursor_;
}

bool DataModel::moveTo(int target, const MessageSink& message) {
    const DataNode from = cursor_;
    if (target < 0 || from.series < 0) return false;
    const std::vector<std::string> targets = moveTargets();
    if (target >= static_cast<int>(targets.size())) return false;
    const bool offersX = !groupInfo(from.group).XAxis;
    // Number of entries ahead of the existing groups: X Axis, left and right, or just left and
    // right when the series comes from the X Axis group.
    const int fixed = offersX ? 3 : 2;
    DataNode source = from;
    int group = -1;
    if (offersX && target == 0) {
        if (hasXAxisGroup()) {
            group = 0;
        } else {
            GroupInfo x;
            x.XAxis = true;
            group = insertGroupAt(0, x);
            // The new group at index 0 pushed the source group up by one.
            ++source.group;
        }
    } else if (target < fixed) {
        if (plotGroupCount() >= MaxPlotGroups) {
            message("Exceeded Group Limit. No Group Could Be Added.");
            return false;
        }
        GroupInfo copy;
        copy.Copy(groupInfo(from.group));
        // The copy may come from the X Axis group, but the new group is a plot group.
        copy.XAxis = false;
        // The right axis is the last fixed entry: with three of them, target 1 is left and 2 is
        // right.
        copy.YAxis = target == fixed - 1 ? 1 : 0;
        // Placed after the source group, so source keeps its index.
        group = insertGroupAt(from.group + 1, copy);
    } else {
        // Repeats the numbering of moveTargets. With the X Axis group at 0, plot groups at 1 to 3
        // and the cursor in 2, target 3 means group 1 and target 4 means group 3.
        int seen = fixed;
        for (int g = hasXAxisGroup() ? 1 : 0; g < static_cast<int>(groups_.size()); ++g) {
            if (g == from.group) continue;
            if (seen++ == target) group = g;
        }
    }
    if (group < 0) return false;
    const DataNode to = targetIn(group, message);
    if (to.group < 0) {
        select(source);
        return false;
    }
    exchange(source, to);
    return true;
}

// Counts the groups now present, so deleting one makes room again, unlike the series limit, which
// counts slots.
int DataModel::plotGroupCount() const {
    int n = 0;
    for (int g = 0; g < static_cast<int>(groups_.size()); ++g)
        if (!groupInfo(g).XAxis) ++n;
    return n;
}

bool DataModel::insertGroup(const MessageSink& message) {
    GroupInfo info;
    if (cursor_.group >= 0) {
        // A second X Axis group could not be stored.
        if (groupInfo(cursor_.group).XAxis) {
            message("The Graph Holds One X Axis Group Only.");
            return false;
        }
        info.Copy(groupInfo(cursor_.group));
    }
    if (plotGroupCount() >= MaxPlotGroups) {
        message("Exceeded Group Limit. No Group Could Be Added.");
        return false;
    }
    const int at = cursor_.group >= 0 ? cursor_.group + 1 : 0;
    select({insertGroupAt(at, info), -1});
    return true;
}

bool DataModel::deleteGroup(const ConfirmSink& confirm) {
    const int g = cursor_.group;
    if (g < 0) return false;
    // An empty group is deleted without asking; placeholders count as positions and do cause the
    // question.
    if (positionCount(g) > 0 &&
        !confirm("Deleting this group will delete all the series in it, too."))
        return false;
    // The slots are released before the group is erased, because its positions hold the only slot
    // numbers leading to them.
    for (const Position& p : groups_[static_cast<std::size_t>(g)].positions) {
        seriesSlots_[static_cast<std::size_t>(p.seriesSlot)].reset();
        styleSlots_[static_cast<std::size_t>(p.styleSlot)].reset();
    }
    groupSlots_[static_cast<std::size_t>(groups_[static_cast<std::size_t>(g)].slot)].reset();
    groups_.erase(groups_.begin() + g);
    // The following group has moved into index g and is selected; after the last one, the group
    // before it. When no group is left, g - 1 is -1 and select clears the cursor.
    if (g < static_cast<int>(groups_.size()))
        select({g, -1});
    else
        select({g - 1, -1});
    return true;
}

void DataDialogState::open(ChartexState& state, const DataSpecType& data,
                           const std::function<void(const std::string&)>& message) {
    model.loadProperties(data, message);
    isChanged = false;
    // Needs the loaded model, since the request is checked against its groups and positions.
    tab = model.selectInitialItem(state.dialogPart, state.dialogGroup, state.dialogSeries);
    state.dialogFlags = 0;
}

bool DataDialogState::applyDataChanges(ChartexState& state, GraphSpecType& spec,
                                       std::int16_t& isDirty, std::int16_t& flags,
                                       const std::function<void(const std::string&)>& message) {
    const DataPart reported = model.currentDataPart(tab);
    if (isChanged) {
        model.saveProperties(spec.data, message);
        isDirty = True;
        // Runs after saveProperties so that it works on the new data.
        computePartStates(spec, reported.group, state.dialogPartStates);
        flags |= dlgSpecChanged | dlgDataStored | dlgDataListStored | dlgOtherPart;
    }
    // The comparisons need the old state, so they come before the assignments below. Bits are
    // added to flags, and those the caller had set remain.
    if (reported.part != state.dialogPart) flags |= dlgOtherPart;
    if (reported.group != state.dialogGroup) flags |= dlgGroupChanged;
    if (reported.series != state.dialogSeries) flags |= dlgSeriesChanged;
    state.dialogPart = reported.part;
    state.dialogGroup = reported.group;
    state.dialogSeries = reported.series;
    return true;
}

}  // namespace quorin::chart
