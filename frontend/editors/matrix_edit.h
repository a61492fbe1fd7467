// The matrix editor MatrixEdit: a MATRIX fetched from the engine into a grid, its cells typed
// through the cell box, its rows and columns grown and shrunk within 8,000 elements, pasted
// and linked blocks, and Update writing the whole matrix back with one MATRIX command; and its
// detail dialog MatrixDetail (name, version, bank, label and, for a new matrix, its size). The
// editor's copied block is offered to link clients under the topic "Matrix".
//
// A fetched matrix comes whole or not at all: the values arrive as numbers, room made for
// every cell, and a matrix beyond the element limit is refused, so a cut matrix is never shown
// and never written over the whole one. A cell the user did not touch is written back with
// the value fetched, not with its rounded display.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/editors/grid_exchange.h"

namespace quorin::dde {
class FormSource;
}

namespace quorin::frontend::editors {

inline constexpr const char* MatrixEditFormName = "MatrixEdit";
inline constexpr const char* MatrixDetailFormName = "MatrixDetail";
inline constexpr const char* MatrixEditCaption = "Matrix Edit and Display";
inline constexpr const char* MatrixTopic = "Matrix";
inline constexpr int MaxMatrixElements = 8000;
// The longest command text the client link sends.
inline constexpr std::size_t MaxCommandLength = 0xFFFF;

// The matrix the editor holds.
struct MatrixRecord {
    bool modified = false;
    // As ServerBank reports it: 1 open and writable, -1 not open, another value protected.
    std::int16_t bank_state = 0;
    std::string name;
    std::string bank;
    std::string version;
    std::string label;
    // The name, then "." and the version when there is one.
    std::string DisplayName() const { return version.empty() ? name : name + "." + version; }
};

// The value part of the MATRIX command: "[" cells "," ... "]||[" ... "]", an empty cell as "M".
// `cells` holds the written texts row by row.
std::string MatrixValueText(const std::vector<std::string>& cells, int rows, int columns);

// Whether the cell box takes a typed character, given its text, caret and selection length.
bool CellBoxAccepts(char typed, const std::string& text, int caret, int selected);

class MatrixEditor {
  public:
    MatrixEditor(dialogs::DialogEnvironment& env, std::function<bool()> toolbar_visible);
    ~MatrixEditor();
    MatrixEditor(const MatrixEditor&) = delete;
    MatrixEditor& operator=(const MatrixEditor&) = delete;

    const MatrixRecord& record() const { return record_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int decimals() const { return decimals_; }
    const std::string& last_command() const { return last_command_; }

    // Fetches a matrix by name; false (nothing changed) when the engine has none, or one
    // beyond the element limit.
    bool Fetch(const std::string& name);
    void Update();
    void FillMatrixGrid(const std::string& text);
    void RestoreGridSelection();
    void CommitCellValue();
    bool ConfirmMatrixUpdate();
    void AddMatrixRows(int n);
    void AddMatrixColumns(int n);
    void RemoveMatrixRows(int& n);
    void RemoveMatrixColumns(int& n);

    void DesignEditor(ui::Form& form);
    void DesignDetail(ui::Form& form);

  private:
    ServerSession& session() const { return env_.session; }
    ui::Form& form() const;
    ui::Grid& grid() const;
    int Box(const std::string& text, std::uint32_t style) const;
    void LoadEditor(ui::Form& form);
    void UnloadEditor();
    void FocusGrid();
    void GridKeyPress(int& ascii);
    void GridKeyDown(int key);
    void CellBoxKeyPress(int& ascii);
    void CellBoxKeyDown(int& key, int shift);
    void CountKeyPress(ui::TextBox& box, int& ascii, bool detail);
    void CountLostFocus(bool rows);
    void Spin(bool rows, bool up);
    void ShowLimit(const ui::Form& on) const;
    void TakeCurrentCell();
    void MarkModified();
    void ChooseMatrix();
    void NewMatrix();
    void ShowDetail();
    void AcceptDetail(ui::Form& detail, bool keep_sizes);
    void CopyCells();
    void PasteCells();
    void LinkCells();
    void LinkedDataArrived();
    // The text a cell is written with: the fetched value in full while the cell shows what
    // was fetched, else what it holds.
    std::string WrittenCell(int row, int col) const;

    dialogs::DialogEnvironment& env_;
    std::function<bool()> toolbar_visible_;
    MatrixRecord record_;
    int rows_ = 2;
    int columns_ = 2;
    int decimals_ = 2;
    // The values fetched and the texts they were shown with, row by row; empty after New.
    std::vector<std::optional<double>> fetched_;
    std::vector<std::string> fetched_texts_;
    int fetched_columns_ = 0;
    std::string before_edit_;
    int current_row_ = 1, current_col_ = 1;
    int previous_row_ = 1, previous_col_ = 1;
    GridRange selection_{1, 1, 1, 1};
    GridRange previous_selection_{1, 1, 1, 1};
    bool events_on_ = true;
    bool navigation_ = false;
    bool source_link_ = false;
    bool client_link_ = false;
    GridRange linked_range_, copied_range_;
    bool detail_changed_ = false;
    bool detail_active_ = false;
    std::string last_command_;
    std::unique_ptr<dde::FormSource> source_;
};

// Registers MatrixEdit and MatrixDetail; the editor lives as long as its designs.
std::shared_ptr<MatrixEditor> RegisterMatrixEditor(dialogs::DialogEnvironment& env,
                                                   std::function<bool()> toolbar_visible = {});

}  // namespace quorin::frontend::editors
