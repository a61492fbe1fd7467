// EntrySlotList (entry_slot_list.h).
#include "frontend/editors/entry_slot_list.h"

#include <algorithm>

#include "frontend/session/text_routines.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::editors {

EntrySlotList::EntrySlotList(std::string form_name, std::string list_name, std::string box_name)
    : form_name_(std::move(form_name)),
      list_name_(std::move(list_name)),
      box_name_(std::move(box_name)) {}

// Looked up by name on each call, so no reference to a control is kept from one load of the form
// to the next.
ui::ListBox& EntrySlotList::list() const {
    return ui::App().LoadForm(form_name_).Get<ui::ListBox>(list_name_);
}

ui::TextBox& EntrySlotList::box() const {
    return ui::App().LoadForm(form_name_).Get<ui::TextBox>(box_name_);
}

// The handlers capture this object, which therefore has to live as long as they can be called.
void EntrySlotList::Wire() {
    list().events.KeyPress = [this](int& ascii) {
        // Control characters such as Return and Backspace stay with the list.
        if (ascii < ' ') return;
        ui::TextBox& b = box();
        ui::App().LoadForm(form_name_).SetFocus(b);
        b.HandleChar(ascii);
        // Zero marks the key as used up, so the list does not handle it as well.
        ascii = 0;
    };
    list().events.LostFocus = [this] { box().SetSelLength(0); };
}

void EntrySlotList::Reset(const std::vector<std::string>& items) {
    ui::ListBox& l = list();
    l.Clear();
    for (const std::string& item : items)
        l.AddItem(item);
    l.AddItem("");
    l.SetListIndex(0);
    Select();
}

void EntrySlotList::Select() {
    ui::ListBox& l = list();
    ui::TextBox& b = box();
    const int i = l.list_index();
    // Without the flag, the box's Change handler would take this filling for the user's typing and
    // write it back into the list.
    selecting_ = true;
    b.SetText(i >= 0 ? l.List(i) : "");
    selecting_ = false;
    b.SetSelStart(0);
    b.SetSelLength(static_cast<int>(b.text().size()));
}

// The slot is known only by being the last position, not by being empty; with nothing selected the
// answer is false.
bool EntrySlotList::slot_selected() const {
    const ui::ListBox& l = list();
    return l.list_index() >= 0 && l.list_index() == l.list_count() - 1;
}

void EntrySlotList::WriteSelected(const std::string& text) {
    ui::ListBox& l = list();
    if (l.list_index() >= 0) l.SetList(l.list_index(), text);
}

// With X, N and the slot, and N selected, the list becomes X, "", N, slot, and the new empty item
// is selected.
void EntrySlotList::Add(bool append) {
    ui::ListBox& l = list();
    const int i = l.list_index();
    if (i < 0) return;
    if (append && slot_selected()) {
        l.AddItem("");
        l.SetListIndex(l.list_count() - 1);
    } else {
        l.AddItem("", i);
        l.SetListIndex(i);
    }
    Select();
}

void EntrySlotList::Insert() {
    if (list().list_index() < 0 || slot_selected()) return;
    Add(false);
}

void EntrySlotList::Delete() {
    ui::ListBox& l = list();
    const int i = l.list_index();
    if (i < 0 || slot_selected()) return;
    l.RemoveItem(i);
    l.SetListIndex(std::min(i, l.list_count() - 1));
    Select();
}

void EntrySlotList::Move(bool up) {
    ui::ListBox& l = list();
    const int i = l.list_index();
    const int j = up ? i - 1 : i + 1;
    if (i < 0 || j < 0 || j >= l.list_count()) return;
    const int slot = l.list_count() - 1;
    // A swap with the slot would leave text in the last position. Moving N down in X, N, "" first
    // gives X, N, "", "" and then X, "", N, "", so the list still ends with an empty item.
    if ((up && i == slot) || (!up && j == slot)) l.AddItem("");
    const std::string moved = l.List(i);
    l.SetList(i, l.List(j));
    l.SetList(j, moved);
    l.SetListIndex(j);
    Select();
}

int EntrySlotList::Count() const {
    // A list not yet filled by Reset has no slot either; the count is then 0, not -1.
    return std::max(0, list().list_count() - 1);
}

std::vector<std::string> EntrySlotList::Items() const {
    const ui::ListBox& l = list();
    std::vector<std::string> items;
    for (int i = 0; i < l.list_count(); ++i) {
        const std::string item = Trim(l.List(i));
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

}  // namespace quorin::frontend::editors
