// Label groups (alternative sets of row definitions) and date groups (alternative sets of column
// definitions) of a table: selecting, clearing, inserting and deleting them, and stepping to the
// next one. These change the document only; the window shows the result again.
#pragma once

#include <string>

#include "tables/core/table_document.h"

namespace quorin::tables {

inline constexpr const char* NoMoreLabelGroups = "No more label groups.";
inline constexpr const char* NoMoreDateGroups = "No more date groups.";

enum class GroupKind { Label, Date };
enum class GroupAction { Select, Clear, Delete, Insert };

int GroupCount(const TableDocument& doc, GroupKind kind);
int CurrentGroup(const TableDocument& doc, GroupKind kind);

void SelectGroup(TableDocument& doc, GroupKind kind, int group);
// Resets every definition of the group and makes it current.
void ClearGroup(TableDocument& doc, GroupKind kind, int group);
// A new empty group before group (group = count + 1 appends); the definitions of the other kind
// tied to moved groups follow them. Empty when done, else the message to show (eight groups).
std::string InsertGroup(TableDocument& doc, GroupKind kind, int group);
// Removes the group (never the only one); definitions of the other kind tied to it lose their
// expression, those tied to later groups follow them.
void DeleteGroup(TableDocument& doc, GroupKind kind, int group);
// The Groups dialog's OK; the message to show, if any.
std::string ApplyGroupAction(TableDocument& doc, GroupKind kind, GroupAction action, int group);

// The corner cell's step: each positive step moves to the next group of its kind, the last one
// wrapping to group 1; a kind with a single group stays.
void StepGroups(TableDocument& doc, int labelStep, int dateStep);

}  // namespace quorin::tables
