// The spreadsheet grid's cells as Qt sees them, read from the model when a cell is drawn (row
// 0 and column 0 of the model are the headers): nothing is copied. Its delegate draws what a
// plain item view does not.
#pragma once

#include <QStyledItemDelegate>

#include "platform/ui/qt/cell_table.h"

namespace quorin::ui {
class Spread;
struct SpreadStyle;
}  // namespace quorin::ui

namespace quorin::ui::qt {

class SheetModel : public CellTable {
  public:
    SheetModel(Spread& sheet, QObject* parent);
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  protected:
    int SourceRows() const override;
    int SourceCols() const override;

  private:
    Spread& sheet_;
};

// Draws button and combo cells as their controls, the cell being edited as an editor, and each
// cell's borders.
class SheetDelegate : public QStyledItemDelegate {
  public:
    SheetDelegate(Spread& sheet, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    static void PaintBorders(QPainter& painter, QRect rect, const SpreadStyle& style);

    Spread& sheet_;
};

}  // namespace quorin::ui::qt
