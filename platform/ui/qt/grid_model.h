// The plain grid's cells as Qt sees them; its fixed rows and columns are drawn as headers are.
#pragma once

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

}  // namespace quorin::ui::qt
