/*
 * Shows a Grid in a Qt table view without copying its cells: each request for a cell's text,
 * colours, font or alignment is answered from the grid at that moment. Only the row and column
 * counts are kept, by CellTable, so Refresh has to follow a change of the grid for the view to
 * notice it. The delegate paints on top of Qt's own drawing and reads the grid's focus setting at
 * each paint. Both hold references, so the grid must outlive them.
 */
#include "platform/ui/qt/grid_model.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QPen>

#include "platform/ui/grid.h"
#include "platform/ui/qt/qt_convert.h"

namespace quorin::ui::qt {

GridModel::GridModel(Grid& grid, QObject* parent) : CellTable(parent), grid_(grid) {
    // Called here and not in CellTable's constructor, because the overrides of SourceRows and
    // SourceCols take effect only once the base is built.
    Refresh();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    int row = index.row(), col = index.column();
    // The grid may have shrunk since the last Refresh, so an index valid for the view can lie
    // outside it.
    if (!index.isValid() || row >= grid_.rows() || col >= grid_.cols()) return {};
    bool fixed = row < grid_.fixed_rows() || col < grid_.fixed_cols();
    switch (role) {
        case Qt::DisplayRole:
            return ToQt(grid_.TextMatrix(row, col));
        case Qt::BackgroundRole:
            // A cell's own colour goes before the header look of fixed cells.
            if (const Color own = grid_.CellBackColor(row, col); own != Grid::NoCellColor)
                return QBrush(ToQColor(own));
            if (fixed) return QApplication::palette().button();
            return {};
        case Qt::ForegroundRole:
            if (const Color own = grid_.CellForeColor(row, col); own != Grid::NoCellColor)
                return QBrush(ToQColor(own));
            return {};
        case Qt::FontRole:
            if (grid_.CellFontBold(row, col)) {
                QFont font = QApplication::font();
                font.setBold(true);
                return font;
            }
            return {};
        case Qt::TextAlignmentRole: {
            int a = grid_.ColAlignment(col);
            return static_cast<int>(ToQtAlignment(a == 1 ? 1 : a == 2 ? 2 : 0, 2));
        }
        default:
            return {};
    }
}

GridDelegate::GridDelegate(const Grid& grid, QObject* parent)
    : QStyledItemDelegate(parent), grid_(grid) {}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem cell(option);
    cell.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, cell, index);
    if (!option.state.testFlag(QStyle::State_HasFocus) || grid_.focus_rect == Grid::FocusNone)
        return;
    painter->save();
    QPen pen(option.palette.color(option.state.testFlag(QStyle::State_Selected)
                                      ? QPalette::HighlightedText
                                      : QPalette::Text));
    QRect frame = option.rect.adjusted(0, 0, -1, -1);
    if (grid_.focus_rect == Grid::FocusHeavy) {
        pen.setWidth(2);
        // A pen two pixels wide straddles its line; moved in by one, the frame stays inside the
        // cell.
        frame = option.rect.adjusted(1, 1, -1, -1);
    } else {
        pen.setStyle(Qt::DotLine);
    }
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame);
    painter->restore();
}

int GridModel::SourceRows() const {
    return grid_.rows();
}

int GridModel::SourceCols() const {
    return grid_.cols();
}

}  // namespace quorin::ui::qt
