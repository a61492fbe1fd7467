// The plain grid's cells as Qt sees them; its fixed rows and columns are drawn as headers are.
// Its current cell carries the focus rectangle the grid asks for.
#pragma once

#include <QStyledItemDelegate>

#include "platform/ui/qt/cell_table.h"

namespace quorin::ui {
class Grid;
}

namespace quorin::ui::qt {

class GridModel : public CellTable {
  public:
    GridModel(Grid& grid, QObject* parent);
    QVariant data(const QModelIndex& index, int role) const override;

  protected:
    int SourceRows() const override;
    int SourceCols() const override;

  private:
    Grid& grid_;
};

// Draws the cells as Qt does, then the focused current cell's rectangle as the grid's
// FocusRect says (the style's own focus frame is left out: some styles draw it only after a
// key moved the focus).
class GridDelegate : public QStyledItemDelegate {
  public:
    GridDelegate(const Grid& grid, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    const Grid& grid_;
};

}  // namespace quorin::ui::qt
