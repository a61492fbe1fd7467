// The toolbar's item collection, its list in the profile and its layouts.
#include "frontend/main/toolbar_model.h"

#include <cstdlib>
#include <utility>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/form.h"

namespace quorin::frontend {

namespace {

// The array counts from 0 and the pictures from 1, so picture 1, Connect, is Items[0].
// Registration takes keys and captions from the pictures' tags, not from here. Fewer entries than
// ToolbarItemCount would still compile and leave null pointers at the end.
constexpr toolbar_item_type Items[ToolbarItemCount] = {
    {"Connect", "Connect"},
    {"Disconnect", "Disconnect"},
    {"PrintOutput", "Print Output"},
    {"Exit", "Stop and Exit Program"},
    {"Cut", "Edit Cut"},
    {"Copy", "Edit Copy"},
    {"Paste", "Edit Paste"},
    {"Commands", "View Commands Window"},
    {"SetSavefile", "Set Savefile Options"},
    {"SetDisconnect", "Set Disconnect Options"},
    {"Open", "Open Data Bank"},
    {"Close", "Close Data Bank"},
    {"Clear", "Clear Data Bank"},
    {"Backup", "Backup Data Bank"},
    {"Index", "Index Data Bank"},
    {"Search", "Search Data Bank"},
    {"Count", "Count Data Bank"},
    {"Series", " Series Editor"},
    {"Transform", "Series Transformation"},
    {"Generate", "Recalculate Series"},
    {"Update", "Update Series"},
    {"Collapse", "Collapse Series"},
    {"Interpolate", "Interpolate Series"},
    {"Truncate", "Truncate Series"},
    {"Analyze", "Analyze Series"},
    {"Rank", "Rank Series"},
    {"Matrix", "Matrix Editor"},
    {"List", "List Editor"},
    {"Receive", "Receive"},
    {"ExcelExport", "Excel Export"},
    {"ExcelImport", "Excel Import"},
    {"Export", "Export"},
    {"Import", "Import"},
    {"Dump", "Dump"},
    {"OLS", "Ordinary Least Squares"},
    {"ARIMA", "ARIMA"},
    {"AUTOBJ", "Automatic Box-Jenkins"},
    {"VAR", "Vector Autoregression"},
    {"Cointegration", "Cointegration"},
    {"TSLS", "Two Stage Least Squares"},
    {"Nonlinear", "Nonlinear"},
    {"Identity", "Identity"},
    {"Residuals", "Residual Display"},
    {"Print", "Print"},
    {"Tell", "Tell"},
    {"Graph", "Graph"},
    {"Tables", "Tables"},
    {"SendData", "Send Series Data"},
    {"Obey", "Obey"},
    {"Procedure", "Procedure Editor"},
    {"Editor", "QUORIN Editor"},
    {"Custom", "Customize Toolbar"},
    {"Record", "Record Input"},
    {"StopRecord", "Stop Recording"},
    {"ExportTable", "Export Table"},
    {"HTMLIndex", "Build HTML Index"},
    {"Help", "Help"},
    {"FastFetch", "FastFetch"},
};

// A whole decimal number 1 … count names a position.
bool PositionOf(const std::string& index, int count, int& position) {
    // Nine digits at most, so that atoi cannot overflow an int: 999999999 still fits. Longer digit
    // strings are not positions.
    if (index.empty() || index.size() > 9) return false;
    for (char c : index)
        if (c < '0' || c > '9') return false;
    // `position` is written even when the number is out of range; only the return value tells
    // whether it may be used. "007" reads as 7, and "0" is refused.
    position = std::atoi(index.c_str());
    return position >= 1 && position <= count;
}

ui::Control* Picture(ui::Form& form, int index) {
    return form.Find("imgToolbar", index);
}

void HideAllPictures(ui::Form& form) {
    // Starts at 0, so the template is hidden too; it only lends its place and size.
    for (int i = 0; i <= ToolbarItemCount; ++i)
        if (ui::Control* p = Picture(form, i)) p->visible = false;
}

}  // namespace

const toolbar_item_type* ToolbarItems() {
    return Items;
}

// ---- the collection

QuorinObject* QuorinObjectCollection::At(int position) {
    // Positions count from 1, so 0, the "none" of ToolbarItemAtPosition, gives null. The pointer
    // survives later additions, because the vector holds owning pointers, but not the removal of
    // its object.
    if (position < 1 || position > count()) return nullptr;
    return objects_[static_cast<std::size_t>(position - 1)].get();
}

const QuorinObject* QuorinObjectCollection::At(int position) const {
    if (position < 1 || position > count()) return nullptr;
    return objects_[static_cast<std::size_t>(position - 1)].get();
}

QuorinObject* QuorinObjectCollection::Find(const std::string& index) {
    // The const search does the work; casting const away is allowed because this object is not
    // const.
    return const_cast<QuorinObject*>(std::as_const(*this).Find(index));
}

const QuorinObject* QuorinObjectCollection::Find(const std::string& index) const {
    int position = 0;
    // A position goes before a key. With 58 items "58" is a position, while "59" falls through to
    // the key search and finds nothing, as Add refuses such names.
    if (PositionOf(index, count(), position)) return At(position);
    const std::string key = UpperCase(index);
    for (const auto& object : objects_)
        if (UpperCase(object->name) == key) return object.get();
    return nullptr;
}

bool QuorinObjectCollection::Add(ui::Control* picture, const std::string& name) {
    // A key that reads as a number would be taken for a position.
    int position = 0;
    // The limit 1 << 30 lies above any nine-digit number, so the refusal does not depend on how
    // many items there are now.
    if (name.empty() || PositionOf(name, 1 << 30, position)) return false;
    // The name is no position by now, so this can only match a key: after "Open", "OPEN" is
    // refused and the first item stays.
    if (Find(name) != nullptr) return false;
    auto object = std::make_unique<QuorinObject>();
    // The picture is only pointed to, not owned, and has to outlive its use through the
    // collection.
    object->Item = picture;
    object->name = name;
    objects_.push_back(std::move(object));
    return true;
}

ui::Control* QuorinObjectCollection::Item(const std::string& index) const {
    const QuorinObject* o = Find(index);
    return o == nullptr ? nullptr : o->Item;
}

bool QuorinObjectCollection::Active(const std::string& index) const {
    const QuorinObject* o = Find(index);
    return o != nullptr && o->Active;
}

void QuorinObjectCollection::SetActive(const std::string& index, bool value) {
    if (QuorinObject* o = Find(index)) o->Active = value;
}

std::string QuorinObjectCollection::Caption(const std::string& index) const {
    const QuorinObject* o = Find(index);
    return o == nullptr ? "" : o->Caption;
}

void QuorinObjectCollection::SetCaption(const std::string& index, const std::string& value) {
    if (QuorinObject* o = Find(index)) o->Caption = value;
}

// 0 stands both for an unknown item and for one that is not on the toolbar.
int QuorinObjectCollection::VALUE(const std::string& index) const {
    const QuorinObject* o = Find(index);
    return o == nullptr ? 0 : o->VALUE;
}

// An unknown index is silently ignored; ApplyList relies on this and reads the value back to see
// whether the name exists.
void QuorinObjectCollection::SetVALUE(const std::string& index, int value) {
    if (QuorinObject* o = Find(index)) o->VALUE = value;
}

std::string QuorinObjectCollection::name(const std::string& index) const {
    const QuorinObject* o = Find(index);
    return o == nullptr ? "" : o->name;
}

// The object is destroyed and later ones move down a position, so numbers kept elsewhere, such as
// the pictures' tags, no longer match until the next LayoutToolbar.
bool QuorinObjectCollection::Remove(const std::string& index) {
    const QuorinObject* o = Find(index);
    if (o == nullptr) return false;
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
        if (it->get() == o) {
            objects_.erase(it);
            return true;
        }
    }
    return false;
}

bool QuorinObjectCollection::RemoveAll() {
    for (int n = count(); n > 0; --n)
        if (!Remove("1")) return false;
    return true;
}

// ---- the toolbar

void InitToolbar(toolbar_type& bar, ui::Form& form) {
    // The order matters: the list can only be applied to registered items, and the layout needs
    // the places the list gives. With a usable width of 0 the buttons have no room, so
    // SetToolbarWidth and a refresh must follow before they show.
    bar.usable_width = 0;
    bar.button_count = 0;
    RegisterToolbarItems(bar, form);
    LoadToolbarSettings(bar);
    ApplyToolbarList(bar);
    LayoutToolbar(bar, form);
}

void RegisterToolbarItems(toolbar_type& bar, ui::Form& form) {
    for (int i = 1; i <= ToolbarItemCount; ++i) {
        ui::Control* picture = Picture(form, i);
        // The first gap in the pictures ends the registration. A collection position equals the
        // picture's number as long as every Add before it succeeded.
        if (picture == nullptr) break;
        const std::string& tag = picture->tag;
        // A tag holds key and caption, split at the first comma: "Cut,Edit Cut" gives Cut and
        // "Edit Cut". Later commas stay in the caption, and without a comma the whole tag is the
        // key.
        const std::size_t comma = tag.find(',');
        const std::string name = tag.substr(0, comma);
        const std::string caption = comma == std::string::npos ? "" : tag.substr(comma + 1);
        if (bar.items.Add(picture, name)) bar.items.SetCaption(name, caption);
        // Key and caption are already copied. From here on the tag holds a collection position,
        // written by LayoutToolbar; empty means the item has no place.
        picture->tag.clear();
    }
}

void LoadToolbarSettings(toolbar_type& bar) {
    std::string list;
    ProfileReadString("WindowSet", "Toolbar", DefaultToolbarList, list, 512,
                      ResolveProfilePath(ProfileFileName));
    bar.list = list;
    // A missing entry reads as -1 and shows the toolbar; any value but 0 does the same.
    bar.visible = IniReadInt(ProfileFileName, "WindowSet", "ToolbarOn", -1) != 0;
}

void SaveToolbarSettings(const toolbar_type& bar) {
    // Writes the list text, not the items' places, so a changed arrangement has to be put into
    // bar.list first.
    IniWriteString(ProfileFileName, "WindowSet", "Toolbar", bar.list);
    IniWriteString(ProfileFileName, "WindowSet", "ToolbarOn", bar.visible ? "-1" : "0");
}

namespace {

// Gives the listed items places 1, 2, 3 and so on; the others keep 0. Unknown names use up no
// place: in "Open,Foo,Graph" with no item Foo, Open gets 1 and Graph 2.
void ApplyList(toolbar_type& bar, const std::string& list) {
    ClearToolbarPositions(bar);
    if (list.empty()) return;
    int p = 1;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        const std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // A number would read as a position of the collection: no item is named so.
        int position = 0;
        if (!PositionOf(name, 1 << 30, position)) {
            bar.items.SetVALUE(name, p);
            // Reading the place back tells whether the item exists, as an unknown name still
            // answers 0.
            if (bar.items.VALUE(name) > 0) ++p;
        }
        // The last name has no comma after it, so the test comes after its handling. An empty
        // name, as after a trailing comma, matches no item.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

}  // namespace

void ApplyToolbarList(toolbar_type& bar) {
    ApplyList(bar, bar.list);
}

void ApplyDefaultToolbar(toolbar_type& bar) {
    // bar.list stays as it was, so SaveToolbarSettings would still write the former list.
    ApplyList(bar, DefaultToolbarList);
}

void ClearToolbarPositions(toolbar_type& bar) {
    for (int k = 1; k <= bar.items.count(); ++k)
        bar.items.At(k)->VALUE = 0;
}

// Turns a place on the toolbar into a position in the collection; 0 means that the place is empty.
int ToolbarItemAtPosition(const toolbar_type& bar, int position) {
    for (int k = 1; k <= bar.items.count(); ++k)
        if (bar.items.At(k)->VALUE == position) return k;
    return 0;
}

void LayoutToolbar(toolbar_type& bar, ui::Form& form) {
    HideAllPictures(form);
    ui::Control* tmpl = Picture(form, 0);
    // Without the template nothing can be placed, and button_count keeps its former value.
    if (tmpl == nullptr) return;
    int n = 0;
    for (int p = 1; p <= bar.items.count(); ++p) {
        const int k = ToolbarItemAtPosition(bar, p);
        // Places are filled without gaps, so the first empty one ends the toolbar.
        if (k == 0) break;
        ++n;
        ui::Control* picture = bar.items.At(k)->Item;
        if (picture != nullptr) {
            // With a template at 100 and 400 wide, the third button starts at 100 + 400 * 2 = 900.
            // The pictures stay hidden here; RefreshToolbar decides which ones show.
            picture->left = tmpl->left + tmpl->width * (n - 1);
            picture->top = tmpl->top;
            // The tag leads from a picture back to its item: ToolbarItemName and
            // ShowToolbarItemCaption pass it on as an index.
            picture->tag = std::to_string(k);
        }
    }
    bar.button_count = n;
}

void RefreshToolbar(toolbar_type& bar, ui::Form& form) {
    HideAllPictures(form);
    ui::Control* tmpl = Picture(form, 0);
    if (tmpl == nullptr) return;
    int n = 0;
    // Goes through the places given by LayoutToolbar, which must have run before, and closes up
    // over inactive items. If Connect at place 1 is inactive, Disconnect at place 2 moves to the
    // template's position.
    for (int p = 1; p <= bar.button_count; ++p) {
        const int k = ToolbarItemAtPosition(bar, p);
        const QuorinObject* item = bar.items.At(k);
        if (item == nullptr || !item->Active) continue;
        ++n;
        // An active item without a picture still takes up a slot, because n is already raised.
        if (item->Item == nullptr) continue;
        item->Item->left = tmpl->left + tmpl->width * (n - 1);
        // The right edge has to lie strictly inside the width: a button from 900 to 1300 is hidden
        // at a usable width of 1300 and shows at 1301.
        item->Item->visible = item->Item->left + item->Item->width < bar.usable_width;
    }
}

void SetToolbarWidth(toolbar_type& bar, int width) {
    // Only stores the width; the buttons change at the next RefreshToolbar.
    bar.usable_width = width;
}

void SetDisconnectedToolbar(toolbar_type& bar, ui::Form& form) {
    for (int k = 1; k <= bar.items.count(); ++k) {
        QuorinObject* item = bar.items.At(k);
        // Compared with exact case, unlike the lookups by key. Active changes on every item, also
        // those not on the toolbar, so a later list finds the right state.
        item->Active = item->name == "Connect";
    }
    RefreshToolbar(bar, form);
}

void SetConnectedToolbar(toolbar_type& bar, ui::Form& form) {
    for (int k = 1; k <= bar.items.count(); ++k) {
        QuorinObject* item = bar.items.At(k);
        item->Active = item->name != "Connect";
    }
    RefreshToolbar(bar, form);
}

std::string ToolbarItemName(const toolbar_type& bar, ui::Form& form, int picture) {
    if (picture == 0) return "";
    ui::Control* p = Picture(form, picture);
    if (p == nullptr) return "";
    // The tag is a position such as "3", which the collection turns into the item's key. An item
    // without a place has an empty tag and gives an empty name.
    return bar.items.name(p->tag);
}

void ShowToolbarItemCaption(const toolbar_type& bar, ui::Form& form, ui::Control& panel,
                            int picture) {
    if (picture == 0) return;
    ui::Control* p = Picture(form, picture);
    if (p == nullptr) return;
    const std::string caption = bar.items.Caption(p->tag) + " ";
    // The panel is written only when its text would change. An item that is not found leaves a
    // single space there.
    if (panel.caption != caption) panel.caption = caption;
}

void RemoveAllToolbarItems(toolbar_type& bar) {
    // The pictures stay on the form, since the collection does not own them; a later
    // RefreshToolbar finds no items and leaves them all hidden.
    bar.items.RemoveAll();
}

}  // namespace quorin::frontend
