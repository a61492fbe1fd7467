// Controls that hold items: list and combo boxes, tab strips, tree views, the drive and folder
// lists, and picture boxes. Choosing an item from code raises Click, as the user's choice does.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace quorin::ui {

// Multiple selection of list boxes.
enum ListMultiSelect : int { SelectSingle = 0, SelectSimple = 1, SelectExtended = 2 };

class ListBox : public Control {
  public:
    using Control::Control;
    int list_count() const { return static_cast<int>(items_.size()); }
    const std::string& List(int i) const;
    void SetList(int i, const std::string& text);
    // Inserts at `index` (-1: at the end, or in order when sorted); NewIndex tells where.
    void AddItem(const std::string& text, int index = -1);
    void RemoveItem(int index);
    void Clear();
    int new_index() const { return new_index_; }
    int list_index() const { return list_index_; }
    // -1 clears the choice. Raises Click when the current item changes.
    virtual void SetListIndex(int index);
    bool Selected(int i) const;
    // Raises Click when the flag changes.
    void SetSelected(int i, bool on);
    int sel_count() const;
    std::int32_t ItemData(int i) const;
    void SetItemData(int i, std::int32_t data);
    int FindItem(const std::string& text) const;  // exact, any case; -1 when absent

    bool sorted = false;
    int multi_select = SelectSingle;
    // The first item shown; a window's list sets it as the user scrolls.
    int top_index = 0;

    // The user picks item i with the shift state of the click (extended: Shift extends the
    // run, Ctrl toggles); in a single list it is the current item.
    void UserChoose(int i, int shift = 0);
    void HandleKey(int key_code, int shift) override;
    // A letter typed chooses the next item that begins with it, in any case.
    void HandleChar(int ascii) override;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;
    void CheckItem(int i, const char* property) const;

  private:
    struct item_type {
        std::string text;
        std::int32_t data = 0;
        bool selected = false;
    };
    std::vector<item_type> items_;
    int list_index_ = -1;
    int new_index_ = -1;
    int anchor_ = -1;
};

// Combo boxes: style 0 drop-down with an edit field, 1 simple, 2 drop-down list (text only
// from the items).
class ComboBox : public ListBox {
  public:
    using ListBox::ListBox;
    int style = 0;
    const std::string& text() const { return text_; }
    // Raises Change when the text differs; style 2 accepts only an item's text (choosing it).
    void SetText(const std::string& text);
    void SetListIndex(int index) override;
    void UserChoose(int i);
    void HandleChar(int ascii) override;
    void HandleKey(int key_code, int shift) override;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    std::string text_;
};

// Tab strips: captions of the tabs, the chosen one raising Click.
class TabStrip : public Control {
  public:
    using Control::Control;
    std::vector<std::string> tabs;
    int tab() const { return tab_; }
    void SetTab(int index);
    // A disabled tab shows greyed and cannot be chosen by the user; code may still show it.
    void SetTabEnabled(int index, bool on);
    bool TabEnabled(int index) const;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    int tab_ = 0;
    std::vector<int> disabled_;
};

// Tree views: nodes by unique key under a parent key (empty: a root).
class TreeView : public Control {
  public:
    using Control::Control;
    struct node_type {
        std::string key, text, parent;
        bool expanded = false;
        std::string tag;
    };
    // A duplicate or empty key, or a parent that is not there, is refused.
    node_type& AddNode(const std::string& parent, const std::string& key, const std::string& text);
    void RemoveNode(const std::string& key);  // and its children
    void ClearNodes();
    node_type& Node(const std::string& key);
    bool HasNode(const std::string& key) const;
    std::vector<std::string> Children(const std::string& parent) const;
    int node_count() const { return static_cast<int>(order_.size()); }
    const std::string& selected() const { return selected_; }
    // Selecting from code raises nothing; the user's click raises NodeClick.
    void SetSelected(const std::string& key);
    void UserClickNode(const std::string& key);

  private:
    std::map<std::string, node_type> nodes_;
    std::vector<std::string> order_;
    std::string selected_;
};

// The drive list holds the root only; the folder list shows the folders of its Path and
// raises Change when Path changes.
class DriveList : public Control {
  public:
    using Control::Control;
    std::string drive() const { return "/"; }
    void SetDrive(const std::string& drive);

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;
};

class DirList : public Control {
  public:
    using Control::Control;
    const std::string& path() const { return path_; }
    // A folder that does not exist is refused (error 76 of the file system as 380 here).
    void SetPath(const std::string& path);
    // The sub-folders of Path, sorted; ListIndex -1 is Path itself.
    const std::vector<std::string>& folders() const { return folders_; }
    int list_index = -1;
    // The user opens sub-folder i.
    void UserOpen(int i);

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    std::string path_;
    std::vector<std::string> folders_;
};

// Pixels of a picture, 0xAARRGGBB, row by row from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool empty() const { return width == 0 || height == 0; }
};
// Reads a .bmp, .ico or .png file; false (picture left empty) when it cannot.
bool LoadPicture(const std::string& path, Picture& picture);

class PictureBox : public Control {
  public:
    using Control::Control;
    Picture picture;
    bool auto_size = false;
    // Loads a file into the picture; the error text names the control when it cannot.
    void LoadFile(const std::string& path);
    // Pixels given by code, 0xRRGGBB each.
    void SetPixels(int width, int height, const std::vector<std::uint32_t>& rgb);
};

}  // namespace quorin::ui
