// A list of items that always ends with one empty item, the entry slot, where a new item is
// typed, and the text box that edits the selected item: the argument list of the function
// editor and the item list of the list editor. Owns no control; it works on the two controls
// of the loaded form it was given by name, so it survives the form's unloading and loading.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"

namespace quorin::frontend::editors {

class EntrySlotList {
  public:
    EntrySlotList(std::string form_name, std::string list_name, std::string box_name);

    ui::ListBox& list() const;
    ui::TextBox& box() const;

    // A key typed in the list goes on to the box, which takes the focus; leaving the list
    // clears the box's selection. Called once the form's controls are placed.
    void Wire();

    // The items followed by the entry slot, the first one selected.
    void Reset(const std::vector<std::string>& items);
    // The selected item's text into the box, all of it selected.
    void Select();
    // Whether the box is being filled by Select (its Change is not the user's).
    bool selecting() const { return selecting_; }
    bool slot_selected() const;
    // The selected item takes the text.
    void WriteSelected(const std::string& text);
    // A new empty entry slot at the end (the one typed into becomes an item).
    void OpenNewSlot() { list().AddItem(""); }
    // With `append` and the entry slot selected, a new empty item after it, selected; else an
    // empty item before the selected one, selected.
    void Add(bool append);
    // Insert (nothing on the entry slot), Delete (nothing on the entry slot; the item now at
    // the position, or the last one, selected) and the moves, where moving the entry slot up
    // or the item above it down first appends a new entry slot.
    void Insert();
    void Delete();
    void Move(bool up);
    // The number of items, the entry slot not counted.
    int Count() const;
    // The trimmed texts of the items that are not empty, the entry slot's included.
    std::vector<std::string> Items() const;

  private:
    std::string form_name_;
    std::string list_name_;
    std::string box_name_;
    bool selecting_ = false;
};

}  // namespace quorin::frontend::editors
