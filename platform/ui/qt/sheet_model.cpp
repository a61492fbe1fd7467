/*
 * Shows a Spread in a Qt table view: the model answers the view's questions about cells and
 * headers, and the delegate paints the cells. Both hold a reference to the same sheet and read it
 * at each call, so the sheet must outlive them. Qt counts rows and columns from 0 and the sheet
 * from 1, with 0 for its headers, so each entry point adds one before asking the sheet.
 */
#include "platform/ui/qt/sheet_model.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/spread.h"

namespace quorin::ui::qt {

SheetModel::SheetModel(Spread& sheet, QObject* parent) : CellTable(parent), sheet_(sheet) {
    Refresh();
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    int col = index.column() + 1, row = index.row() + 1;
    if (!index.isValid() || col > sheet_.max_cols() || row > sheet_.max_rows()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // A check box cell gives no text, otherwise its stored "1" would be drawn beside the
            // box.
            if (sheet_.CellType(col, row) == CellCheckBox) return {};
            // The cell being edited shows what the user has typed so far.
            if (sheet_.edit_mode() && col == sheet_.active_col() && row == sheet_.active_row())
                return ToQt(sheet_.edit_text());
            return ToQt(sheet_.GetText(col, row));
        case Qt::CheckStateRole:
            // A view draws a check box wherever this role has a value, so other cell types must
            // answer with nothing.
            if (sheet_.CellType(col, row) != CellCheckBox) return {};
            return sheet_.GetText(col, row) == "1" ? Qt::Checked : Qt::Unchecked;
        case Qt::FontRole:
            if (auto font = sheet_.CellStyle(col, row).font) return ToQFont(*font);
            return {};
        case Qt::BackgroundRole:
            // A system colour that ToQColor leaves invalid counts as not set, and the view then
            // uses its own background.
            if (auto color = sheet_.CellStyle(col, row).back_color;
                color && ToQColor(*color).isValid())
                return QBrush(ToQColor(*color));
            return {};
        case Qt::ForegroundRole:
            if (auto color = sheet_.CellStyle(col, row).fore_color;
                color && ToQColor(*color).isValid())
                return QBrush(ToQColor(*color));
            return {};
        case Qt::TextAlignmentRole: {
            SpreadStyle style = sheet_.CellStyle(col, row);
            // Cells without their own alignment go to the left and, through the 2, to the vertical
            // centre.
            return static_cast<int>(
                ToQtAlignment(style.h_align.value_or(0), style.v_align.value_or(2)));
        }
        default:
            return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    bool columns = orientation == Qt::Horizontal;
    // Column headers are the texts of row 0 and row headers those of column 0; an empty row header
    // shows its number.
    int col = columns ? section + 1 : 0, row = columns ? 0 : section + 1;
    if (col > sheet_.max_cols() || row > sheet_.max_rows()) return {};
    std::string text = sheet_.GetText(col, row);
    if (!text.empty()) return ToQt(text);
    if (!columns) return section + 1;
    // Columns are lettered A … Z, AA … by default.
    QString letters;
    // The letters come from the right, in base 26 without a zero: section 27 starts with n = 28,
    // which gives B, then n = 27 / 26 = 1 gives A, so the header is "AB".
    for (int n = section + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar('A' + (n - 1) % 26));
    return letters;
}

int SheetModel::SourceRows() const {
    return sheet_.max_rows();
}

int SheetModel::SourceCols() const {
    return sheet_.max_cols();
}

SheetDelegate::SheetDelegate(Spread& sheet, QObject* parent)
    : QStyledItemDelegate(parent), sheet_(sheet) {}

// Draws in layers: the cell itself, then the frame of a cell being edited, then the borders on
// top, so that neither the content nor the frame covers them.
void SheetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const int col = index.column() + 1, row = index.row() + 1;
    if (col > sheet_.max_cols() || row > sheet_.max_rows()) return;
    const SpreadStyle style = sheet_.CellStyle(col, row);
    // A cell without a type counts as an edit cell, which the base class paints from the model's
    // data.
    const int type = style.cell_type.value_or(CellEdit);
    QStyle* qstyle = option.widget != nullptr ? option.widget->style() : QApplication::style();
    if (type == CellButton) {
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(1, 1, -1, -1);
        // The button's own caption comes first, and the cell's text stands in when there is none.
        // A text of "1" also draws the button as switched on.
        button.text = ToQt(style.type_text.value_or(sheet_.GetText(col, row)));
        button.state = option.state | QStyle::State_Enabled |
                       (sheet_.GetText(col, row) == "1" ? QStyle::State_On : QStyle::State_Off);
        qstyle->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    } else if (type == CellCombo) {
        QStyleOptionComboBox combo;
        combo.rect = option.rect.adjusted(0, 0, -1, -1);
        combo.currentText = ToQt(sheet_.GetText(col, row));
        combo.state = option.state | QStyle::State_Enabled;
        combo.editable = false;
        qstyle->drawComplexControl(QStyle::CC_ComboBox, &combo, painter, option.widget);
        // The complex control draws only the frame and the arrow; the current text needs this
        // second call.
        qstyle->drawControl(QStyle::CE_ComboBoxLabel, &combo, painter, option.widget);
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    if (sheet_.edit_mode() && col == sheet_.active_col() && row == sheet_.active_row()) {
        // The painter is shared with the cells drawn next, so its pen is put back afterwards.
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
    PaintBorders(*painter, option.rect, style);
}

void SheetDelegate::PaintBorders(QPainter& painter, QRect rect, const SpreadStyle& style) {
    // The sides are bits: 1 left, 2 right, 4 top, 8 bottom, so 9 draws the left and bottom lines.
    const int sides = style.border_sides.value_or(0);
    if (sides == 0) return;
    QColor color = style.border_color ? ToQColor(*style.border_color) : QColor(Qt::black);
    if (!color.isValid()) color = Qt::black;
    // 2 dashes, 3 dots, 4 dash-dot, 5 dash-dot-dot; anything else a solid line.
    static constexpr Qt::PenStyle Styles[] = {Qt::SolidLine, Qt::SolidLine,   Qt::DashLine,
                                              Qt::DotLine,   Qt::DashDotLine, Qt::DashDotDotLine};
    const int s = style.border_style.value_or(1);
    painter.save();
    // The range test keeps the index inside the six styles.
    painter.setPen(QPen(color, 1, s >= 0 && s <= 5 ? Styles[s] : Qt::SolidLine));
    // Moves the right and bottom lines in by one pixel: in a cell 80 wide and 20 high at 0, 0 they
    // run at 78 and 18.
    const QRect r = rect.adjusted(0, 0, -1, -1);
    if (sides & 1) painter.drawLine(r.topLeft(), r.bottomLeft());
    if (sides & 2) painter.drawLine(r.topRight(), r.bottomRight());
    if (sides & 4) painter.drawLine(r.topLeft(), r.topRight());
    if (sides & 8) painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.restore();
}

}  // namespace quorin::ui::qt
