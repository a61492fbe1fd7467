// A grid's cells as a table: its size is read again (and the view started again) when the
// grid's size changes; otherwise the view is told that anything may have changed and draws
// again what it shows.
#pragma once

#include <QAbstractTableModel>

namespace quorin::ui::qt {

class CellTable : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : cols_;
    }
    // True when the size changed.
    bool Refresh() {
        if (rows_ != SourceRows() || cols_ != SourceCols()) {
            beginResetModel();
            rows_ = SourceRows();
            cols_ = SourceCols();
            endResetModel();
            return true;
        }
        if (rows_ > 0 && cols_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
        return false;
    }

  protected:
    virtual int SourceRows() const = 0;
    virtual int SourceCols() const = 0;

  private:
    int rows_ = 0, cols_ = 0;
};

}  // namespace quorin::ui::qt
