// The toolbar's model: one object per toolbar item (its picture on the main window, its key,
// its status caption, its place on the toolbar and whether the session state shows it), the
// toolbar list kept in WQUORIN.INI, and the two layouts of the buttons (by place, and closed up
// over the active items within the usable width). The main window owns the pictures and
// dispatches a click by the item's key.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::ui {
class Control;
class Form;
}  // namespace quorin::ui

namespace quorin::frontend {

inline constexpr int ToolbarItemCount = 58;
inline constexpr const char* DefaultToolbarList =
    "Connect,Disconnect,Open,Index,Series,SetSavefile,Receive,SendData,Tables,Graph,Editor,OLS,"
    "Residuals,FastFetch";

struct toolbar_item_type {
    const char* name;
    const char* caption;
};
// Pictures 1 to 58: key and status caption, in picture order.
const toolbar_item_type* ToolbarItems();

struct QuorinObject {
    bool Active = false;
    std::string Caption;
    ui::Control* Item = nullptr;
    std::string name;
    int VALUE = 0;
};

// Keyed without regard to case; positions 1 … count in the order of adding. An index is a
// position (its decimal text) or a key; every failure answers the member's default.
class QuorinObjectCollection {
  public:
    bool Add(ui::Control* picture, const std::string& name);
    ui::Control* Item(const std::string& index) const;
    bool Active(const std::string& index) const;
    void SetActive(const std::string& index, bool value);
    std::string Caption(const std::string& index) const;
    void SetCaption(const std::string& index, const std::string& value);
    int VALUE(const std::string& index) const;
    void SetVALUE(const std::string& index, int value);
    std::string name(const std::string& index) const;
    int count() const { return static_cast<int>(objects_.size()); }
    bool Remove(const std::string& index);
    bool RemoveAll();
    static bool IsNothing(const ui::Control* object) { return object == nullptr; }

    // Position-based access for the layouts.
    QuorinObject* At(int position);
    const QuorinObject* At(int position) const;

  private:
    QuorinObject* Find(const std::string& index);
    const QuorinObject* Find(const std::string& index) const;
    std::vector<std::unique_ptr<QuorinObject>> objects_;
};

// The toolbar of one main window: the collection, the list and flag of WQUORIN.INI, the
// number of buttons laid out and the usable width (twips).
struct toolbar_type {
    QuorinObjectCollection items;
    std::string list = DefaultToolbarList;
    bool visible = true;
    int button_count = 0;
    int usable_width = 0;
};

// `form` holds the pictures imgToolbar(0 … 58); picture 0 is the template.
void InitToolbar(toolbar_type& bar, ui::Form& form);
void RegisterToolbarItems(toolbar_type& bar, ui::Form& form);
void LoadToolbarSettings(toolbar_type& bar);
void SaveToolbarSettings(const toolbar_type& bar);
void ApplyToolbarList(toolbar_type& bar);
void ApplyDefaultToolbar(toolbar_type& bar);
void ClearToolbarPositions(toolbar_type& bar);
void LayoutToolbar(toolbar_type& bar, ui::Form& form);
void RefreshToolbar(toolbar_type& bar, ui::Form& form);
void SetToolbarWidth(toolbar_type& bar, int width);
void SetDisconnectedToolbar(toolbar_type& bar, ui::Form& form);
void SetConnectedToolbar(toolbar_type& bar, ui::Form& form);
std::string ToolbarItemName(const toolbar_type& bar, ui::Form& form, int picture);
void ShowToolbarItemCaption(const toolbar_type& bar, ui::Form& form, ui::Control& panel,
                            int picture);
int ToolbarItemAtPosition(const toolbar_type& bar, int position);
void RemoveAllToolbarItems(toolbar_type& bar);

}  // namespace quorin::frontend
