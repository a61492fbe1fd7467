// Label and date groups of a table.
#include "tables/core/table_groups.h"

namespace quorin::tables {

int GroupCount(const TableDocument& doc, GroupKind kind) {
    return kind == GroupKind::Label ? doc.Header.LabelGroupCount : doc.Header.DateGroupCount;
}

int CurrentGroup(const TableDocument& doc, GroupKind kind) {
    return kind == GroupKind::Label ? doc.CurrentLabelGroup : doc.CurrentDateGroup;
}

// The limit is MaxGroups, not the number of groups in use, so keeping to existing groups is up to
// the caller. A number outside 1 to MaxGroups leaves the current group as it was.
void SelectGroup(TableDocument& doc, GroupKind kind, int group) {
    if (group < 1 || group > MaxGroups) return;
    (kind == GroupKind::Label ? doc.CurrentLabelGroup : doc.CurrentDateGroup) = group;
}

void ClearGroup(TableDocument& doc, GroupKind kind, int group) {
    if (group < 1 || group > MaxGroups) return;
    if (kind == GroupKind::Label) {
        for (int r = 1; r <= MaxTableRows; ++r)
            doc.Row(group, r) = doc.NewRowDefinition(r);
    } else {
        for (int c = 1; c <= MaxTableColumns; ++c) {
            ColumnDefinition d = doc.NewColumnDefinition();
            // Positions count from 1 and assume equal widths: with a width of 10, columns 1, 2 and
            // 3 start at 1, 11 and 21.
            d.Position = (c - 1) * doc.Options.ColumnWidth + 1;
            doc.Column(group, c) = d;
        }
    }
    SelectGroup(doc, kind, group);
}

// Makes room by moving the later groups up one place, adjusts the other kind's ties to the new
// numbers, then clears the freed place through ClearGroup, which also makes it current.
std::string InsertGroup(TableDocument& doc, GroupKind kind, int group) {
    const bool label = kind == GroupKind::Label;
    int& count = label ? doc.Header.LabelGroupCount : doc.Header.DateGroupCount;
    if (count >= MaxGroups) return label ? NoMoreLabelGroups : NoMoreDateGroups;
    // An impossible place changes nothing and returns the same empty text as success.
    if (group < 1 || group > count + 1) return {};
    // Raised before the test below, so that group equals count exactly when appending, where
    // nothing has to move.
    ++count;
    if (group < count) {
        // Runs from the top down so that each group is copied before it is overwritten. Inserting
        // at 1 into two groups copies 2 to 3, then 1 to 2.
        for (int h = count; h > group; --h) {
            if (label)
                for (int r = 1; r <= MaxTableRows; ++r)
                    doc.Row(h, r) = doc.Row(h - 1, r);
            else
                for (int c = 1; c <= MaxTableColumns; ++c)
                    doc.Column(h, c) = doc.Column(h - 1, c);
        }
        // The other kind's ties follow their moved groups.
        if (label) {
            // Inserting at 2 turns tie 2 into 3 and leaves tie 1. A tie of 0, meaning no group, is
            // never moved because group is at least 1.
            for (int g = 1; g <= doc.Header.DateGroupCount; ++g)
                for (int c = 1; c <= MaxTableColumns; ++c)
                    if (int& tie = doc.Column(g, c).LabelGroup; tie >= group) ++tie;
        } else {
            for (int g = 1; g <= doc.Header.LabelGroupCount; ++g)
                for (int r = 1; r <= MaxTableRows; ++r)
                    if (int& tie = doc.Row(g, r).DateGroup; tie >= group) ++tie;
        }
    }
    // After the move this place still holds the definitions that were copied up, so it has to be
    // reset.
    ClearGroup(doc, kind, group);
    return {};
}

void DeleteGroup(TableDocument& doc, GroupKind kind, int group) {
    const bool label = kind == GroupKind::Label;
    int& count = label ? doc.Header.LabelGroupCount : doc.Header.DateGroupCount;
    if (count < 2 || group < 1 || group > count) return;
    // Runs upwards, the reverse of inserting, so each group is read before it is replaced. The
    // last place keeps its old definitions, but it drops out of the count, and InsertGroup
    // overwrites or clears it before it is used again.
    for (int i = group; i < count; ++i) {
        if (label)
            for (int r = 1; r <= MaxTableRows; ++r)
                doc.Row(i, r) = doc.Row(i + 1, r);
        else
            for (int c = 1; c <= MaxTableColumns; ++c)
                doc.Column(i, c) = doc.Column(i + 1, c);
    }
    if (label) {
        for (int g = 1; g <= doc.Header.DateGroupCount; ++g)
            for (int c = 1; c <= MaxTableColumns; ++c) {
                ColumnDefinition& d = doc.Column(g, c);
                // Deleting group 2 turns tie 3 into 2, while tie 2 becomes 0 and its expression is
                // emptied; the definition's other fields stay.
                if (d.LabelGroup > group) {
                    --d.LabelGroup;
                } else if (d.LabelGroup == group) {
                    d.LabelGroup = 0;
                    d.Expression.clear();
                }
            }
    } else {
        for (int g = 1; g <= doc.Header.LabelGroupCount; ++g)
            for (int r = 1; r <= MaxTableRows; ++r) {
                RowDefinition& d = doc.Row(g, r);
                if (d.DateGroup > group) {
                    --d.DateGroup;
                } else if (d.DateGroup == group) {
                    d.DateGroup = 0;
                    d.Expression.clear();
                }
            }
    }
    --count;
    // The group before the deleted one becomes current, whichever was current until now. After
    // deleting group 1 it is the former group 2, now numbered 1.
    SelectGroup(doc, kind, group == 1 ? 1 : group - 1);
}

std::string ApplyGroupAction(TableDocument& doc, GroupKind kind, GroupAction action, int group) {
    switch (action) {
        case GroupAction::Select:
            SelectGroup(doc, kind, group);
            break;
        case GroupAction::Clear:
            ClearGroup(doc, kind, group);
            break;
        case GroupAction::Delete:
            DeleteGroup(doc, kind, group);
            break;
        case GroupAction::Insert:
            // Inserting is the only action that can be refused with a message; the others end in
            // the empty text below.
            return InsertGroup(doc, kind, group);
    }
    return {};
}

void StepGroups(TableDocument& doc, int labelStep, int dateStep) {
    int l = doc.CurrentLabelGroup + labelStep;
    int d = doc.CurrentDateGroup + dateStep;
    // Going past the end leads to group 1 whatever the size of the step: with three groups, 3 plus
    // 1 gives 4 and so 1. A step of 0 or less leaves its kind alone through the tests below.
    if (l > doc.Header.LabelGroupCount) l = 1;
    if (d > doc.Header.DateGroupCount) d = 1;
    if (labelStep > 0 && doc.Header.LabelGroupCount > 1) doc.CurrentLabelGroup = l;
    if (dateStep > 0 && doc.Header.DateGroupCount > 1) doc.CurrentDateGroup = d;
}

}  // namespace quorin::tables
