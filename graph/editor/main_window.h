// Main, the graph editor's frame window "Quorin Graph": the menu tree and what each item runs,
// the text and geometry bars with their edit protocols, the parts sidebar (one tree of graph
// parts per graph window), the message bar, load, resize and close, the About box. The window
// holds little logic: its commands call the main module (chartex_state.h) and the session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graph/editor/chartex_state.h"
#include "graph/editor/quorin_connection.h"

namespace quorin::ui {
class Form;
class TreeView;
}  // namespace quorin::ui

namespace quorin::chart {

class FormatBars;

inline constexpr const char* MainFormName = "Main";
inline constexpr const char* AboutFormName = "frmAbout";
inline constexpr const char* ProgramVersion = "3.50";

// The key of a parts-tree node: "_" part "_" group+1 "_" series+1 "_" (absent: -1).
std::string partKey(int part, int group = -1, int series = -1);
void parsePartKey(const std::string& key, int& part, int& group, int& series);

// "Version 3.50", the program file line, total memory and memory load, one a line; "No memory
// information" when the system does not say.
std::string versionPanelText(const std::string& version);
// The program's file name in upper case, ".EXE - " and its date as mm/dd/yy; empty on failure.
std::string exeDateLine();
void showAbout(const std::string& name, const std::string& version, ui::Form* owner);

class MainWindow : public ConnectionNotifyee {
  public:
    // Registers the designs of Main and the About box; Main's events work on `state`.
    explicit MainWindow(ChartexState& state);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Loads Main (its load runs the start-up); false when the program must end at once.
    bool Load();
    ui::Form* form() const { return form_; }
    bool ended() const { return ended_; }

    void SetIsConnected(bool connected) override;

    // The parts sidebar.
    int createPartsTree(int graph);
    void activatePartsTree(int tree);
    void destroyPartsTree(int tree);
    void selectTreePart(int part, int group, int series, int frill);
    int tree_count() const { return tree_count_; }
    int active_tree() const { return active_tree_; }

    // What the bars' protocols hand on: a field's value to apply, the selected part's style to
    // show again, the text of txtTextString to apply. Empty until the format bars can apply.
    std::function<void(const std::string& field)> applyBarField;
    std::function<void()> showPartStyle;
    // The format bars enabled for a capability mask of the selected part.
    std::function<void(std::int32_t mask)> enableFormatBars;
    std::function<void(bool ok)> finishTextString;
    // The bars bound to the selected part; made at load.
    FormatBars* formatBars() const { return bars_.get(); }

  private:
    void Design(ui::Form& form);
    void DesignMenus(ui::Form& form);
    void DesignBars(ui::Form& form);
    void WireGraphCommands(ui::Form& form);
    void WireEditThenCommit(const std::string& name);
    void WireTextString();
    void OnLoad();
    void OnResize();
    void LayOutSidebar();
    int buildPartsTree();
    ui::TreeView* Tree(int index) const;

    ChartexState& state_;
    ui::Form* form_ = nullptr;
    bool loading_ = false;
    bool ended_ = false;
    int tree_count_ = 0;
    int active_tree_ = 0;
    int last_expansion_ = 0;
    bool edited_[3] = {false, false, false};
    std::unique_ptr<FormatBars> bars_;
};

}  // namespace quorin::chart
