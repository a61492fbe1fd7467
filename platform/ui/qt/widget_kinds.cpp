/*
 * Gives form controls their Qt widgets and keeps the two in step, with the model as the side that
 * holds the state. KindOf picks a control's record of five functions: one makes the widget, one
 * mirrors the model into it, and three carry clicks, button presses and double clicks back to the
 * model. Mirroring is repeated on the same widget, so the costly or disruptive writes are made
 * after a comparison. Parts that take the mouse themselves, such as a view's viewport, are
 * registered with the host when made, and the click functions climb from such a part back to its
 * view. WidgetFits tells whether an existing widget still suits its control.
 */
#include "platform/ui/qt/widget_kinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/block_text.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/grid_model.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/sheet_model.h"
#include "platform/ui/spread.h"
#include "platform/ui/text_codec.h"

namespace quorin::ui::qt {
namespace {

// Tables take no selection of Qt's and no editing: the model keeps the current cell and edits.
void PrepareTable(QTableView& view, Control& control, WidgetHost& host) {
    // NoSelection stops the mouse and keyboard from selecting; code can still select through the
    // selection model, as MirrorGrid does.
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setFocusPolicy(Qt::StrongFocus);
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Mouse events in a scrolling view arrive at its viewport, not at the view, so the viewport is
    // what stands for the control.
    host.Register(view.viewport(), control);
}

// Copies the sheet's sizes to the view's sections. The model counts cells from 1, its row 0 being
// the header, while sections count from 0: a height set for row 3 goes to section 2.
void SizeSheet(Spread& sheet, QTableView& view) {
    // Row 0's height serves as the default for the rows. It is set before the loop so that rows
    // with a height of their own override it; heights kept for rows outside 1 to max_rows have no
    // section and are passed over.
    view.verticalHeader()->setDefaultSectionSize(Pixels(sheet.RowHeight(0)));
    for (const auto& [row, height] : sheet.set_row_heights())
        if (row >= 1 && row <= sheet.max_rows())
            view.verticalHeader()->resizeSection(row - 1, Pixels(height));
    for (int c = 1; c <= sheet.max_cols(); ++c)
        view.horizontalHeader()->resizeSection(c - 1, Pixels(sheet.ColWidth(c)));
}

// Copies column widths and row heights, then joins equal neighbours in the rows that merge. Unlike
// the sheet, rows and columns count from 0 on both sides, so no offset is applied.
void SizeGrid(Grid& grid, QTableView& view) {
    for (int c = 0; c < grid.cols(); ++c)
        view.horizontalHeader()->resizeSection(c, Pixels(grid.ColWidth(c)));
    for (int r = 0; r < grid.rows(); ++r)
        view.verticalHeader()->resizeSection(r, Pixels(grid.RowHeight(r)));
    // Spans stay in the view until cleared; those found for earlier texts would otherwise mix with
    // the new ones.
    view.clearSpans();
    for (int r = 0; r < grid.rows(); ++r) {
        if (!grid.MergeRow(r)) continue;
        for (int c = 0; c < grid.cols();) {
            int end = c + 1;
            // Extends the run while the text equals that of its first cell. A row "A", "A", "B"
            // gives end = 2, a span of two columns at column 0, and goes on at column 2. Cells
            // that are both blank are equal too and join.
            while (end < grid.cols() && grid.TextMatrix(r, end) == grid.TextMatrix(r, c))
                ++end;
            // A run of a single cell is an ordinary cell and gets no span.
            if (end - c > 1) view.setSpan(r, c, 1, end - c);
            c = end;
        }
    }
}

// Sets a list widget's items when they differ from the model's.
void MirrorItems(const ListBox& model, const std::function<int()>& count,
                 const std::function<QString(int)>& text, const std::function<void()>& clear,
                 const std::function<void(const QString&)>& add) {
    // The count is compared first, so the loop asks for the text of items that exist on both
    // sides; it stops at the first difference.
    bool same = count() == model.list_count();
    for (int i = 0; same && i < model.list_count(); ++i)
        same = text(i) == ToQt(model.List(i));
    // Filling again would lose the widget's current item, selection and scroll position, so an
    // unchanged list is left as it is.
    if (same) return;
    clear();
    for (int i = 0; i < model.list_count(); ++i)
        add(ToQt(model.List(i)));
}

// The nodes as the model holds them, in its order under each parent; built again when the
// keys, texts or parents differ.
void MirrorTree(TreeView& model, QTreeWidget& tree) {
    // The tree flattened to three strings a node: key, text, parent key. Two trees with the same
    // list have the same nodes in the same order. Whether a node is expanded or selected is left
    // out, so such a change does not rebuild the items.
    QStringList shape;
    std::vector<std::string> keys;
    std::function<void(const std::string&)> walk = [&](const std::string& parent) {
        // Goes depth first, so keys names a parent before its children; building the items below
        // relies on that order.
        for (const std::string& key : model.Children(parent)) {
            const TreeView::node_type& node = model.Node(key);
            shape << ToQt(key) << ToQt(node.text) << ToQt(parent);
            keys.push_back(key);
            walk(key);
        }
    };
    walk("");
    // The shape last built is kept as a property on the widget itself, so it lives and ends with
    // the tree it describes.
    if (tree.property("shape").toStringList() != shape) {
        tree.setProperty("shape", shape);
        tree.clear();
        std::map<std::string, QTreeWidgetItem*> items;
        for (const std::string& key : keys) {
            const TreeView::node_type& node = model.Node(key);
            // The parent's item has been made by now because of the walk's order. A parent that is
            // not in the map makes the node a top-level item.
            auto parent = items.find(node.parent);
            auto* item = parent == items.end() ? new QTreeWidgetItem(&tree)
                                               : new QTreeWidgetItem(parent->second);
            item->setText(0, ToQt(node.text));
            // The key travels with the item; the loop below and ClickNode use it to get from an
            // item back to its node.
            item->setData(0, Qt::UserRole, ToQt(key));
            items[key] = item;
        }
    }
    // Expansion and selection are written each time, to new and old items alike, since the shape
    // says nothing of them.
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        // The key was turned into Qt text when stored, so it is turned back through UTF-8 into the
        // model's own encoding before it is looked up.
        QByteArray key = (*it)->data(0, Qt::UserRole).toString().toUtf8();
        std::string model_key =
            ToModelText(std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
        // Node() is asked only for keys the model confirms; an item whose key finds no node keeps
        // its state.
        if (!model.HasNode(model_key)) continue;
        (*it)->setExpanded(model.Node(model_key).expanded);
        bool chosen = model.selected() == model_key;
        // The item is made current before its selected flag is written, as changing the current
        // item changes the selection too.
        if (chosen && tree.currentItem() != *it) tree.setCurrentItem(*it);
        (*it)->setSelected(chosen);
    }
}

// Moves the view's current cell to the model's, given counted from 0. A position outside the
// table, such as row -1, gives an invalid index and leaves the view as it was.
void MirrorCurrent(QTableView& view, int row, int col) {
    QModelIndex current = view.model()->index(row, col);
    if (current.isValid() && view.currentIndex() != current) {
        // A merged cell wider than the view would scroll it sideways to the cell's far end.
        const bool merged = view.columnSpan(row, col) > 1;
        // Read before the current cell moves, because the view may scroll by itself on that change
        // and not only in scrollTo.
        const int across = view.horizontalScrollBar()->value();
        // NoUpdate moves the current cell without touching the selection, which MirrorGrid sets on
        // its own.
        view.selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        // A view not yet shown has no size of its own: scrolling there would hide the rows
        // above the current cell for good.
        if (view.isVisible()) view.scrollTo(current);
        // Undoes the sideways part of the scrolling only; the vertical move, which brings the row
        // into sight, stays.
        if (merged) view.horizontalScrollBar()->setValue(across);
    }
}

// The spreadsheet grid's frozen rows and columns stay in place: views of the same cells over
// the top and left of the grid, following its scrolling the other way only.
void SyncFrozen(Spread& sheet, QTableView& main, WidgetHost& host) {
    // The frozen counts are clamped to the sheet's size, so the loops below measure columns and
    // rows that exist.
    const int rows = std::clamp(sheet.rows_frozen, 0, sheet.max_rows());
    const int cols = std::clamp(sheet.cols_frozen, 0, sheet.max_cols());
    int col_span = 0, row_span = 0;
    for (int c = 0; c < cols; ++c)
        col_span += main.columnWidth(c);
    for (int r = 0; r < rows; ++r)
        row_span += main.rowHeight(r);
    // The strips are children of the main view, so their places are in its coordinates: they start
    // just inside its frame at (f, f) and cover the headers as well as the frozen cells.
    const int f = main.frameWidth();
    const QRect port = main.viewport()->geometry();
    struct part_type {
        const char* name;
        bool shown;
        QRect place;
        bool follows_rows, follows_cols;
    };
    // port.x() - f is the row header's width and port.y() - f the column header's height. With a
    // frame of 1, a row header of 40 and two frozen columns of 60, port.x() is 41 and the strip is
    // 41 - 1 + 120 = 160 wide. QRect's bottom() and right() name the last pixel inside, hence the
    // + 1.
    const part_type parts[] = {
        {"frozenCols", cols > 0, QRect(f, f, port.x() - f + col_span, port.bottom() + 1 - f), true,
         false},
        {"frozenRows", rows > 0, QRect(f, f, port.right() + 1 - f, port.y() - f + row_span), false,
         true},
        {"frozenCorner", rows > 0 && cols > 0,
         QRect(f, f, port.x() - f + col_span, port.y() - f + row_span), false, false},
    };
    // The order matters: each view shown is raised, so the corner, being last, lies over the
    // crossing of the two strips and hides the cells scrolling beneath it.
    for (const part_type& part : parts) {
        // A strip is found again by its object name, so it is made once for a sheet and then
        // reused.
        auto* view = main.findChild<QTableView*>(part.name, Qt::FindDirectChildrenOnly);
        if (!part.shown) {
            // Hidden rather than deleted, so that freezing again brings back the same view with
            // its connections.
            if (view != nullptr) view->hide();
            continue;
        }
        if (view == nullptr) {
            view = new QTableView(&main);
            view->setObjectName(part.name);
            // Model and delegate are the main view's own. Setting them does not pass ownership to
            // the strip, and a cell has the same row and column in both views.
            view->setModel(main.model());
            view->setItemDelegate(main.itemDelegate());
            // A frame would shift the strip's cells against those of the main view beneath it.
            view->setFrameShape(QFrame::NoFrame);
            // The bars are only kept out of sight: their values still set what the strip shows.
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Registered for the same control, so a click on a frozen cell is handled like one on
            // the main view; ClickSheet finds the strip as the holder and asks it for the cell.
            PrepareTable(*view, sheet, host);
            // Must follow PrepareTable, which sets StrongFocus; the keyboard stays with the main
            // view.
            view->setFocusPolicy(Qt::NoFocus);
            // Connected once, when the strip is made. The main bar drives the strip's and not the
            // other way round.
            if (part.follows_rows)
                QObject::connect(main.verticalScrollBar(), &QScrollBar::valueChanged,
                                 view->verticalScrollBar(), &QScrollBar::setValue);
            if (part.follows_cols)
                QObject::connect(main.horizontalScrollBar(), &QScrollBar::valueChanged,
                                 view->horizontalScrollBar(), &QScrollBar::setValue);
            SizeSheet(sheet, *view);
        } else if (view->model()->rowCount() != main.model()->rowCount() ||
                   view->horizontalHeader()->sectionSize(0) != main.columnWidth(0)) {
            SizeSheet(sheet, *view);
        }
        // The headers have to match in visibility and size, or the strip's first cell would not
        // lie exactly over the main view's.
        view->setShowGrid(main.showGrid());
        view->horizontalHeader()->setVisible(main.horizontalHeader()->isVisible());
        view->verticalHeader()->setVisible(main.verticalHeader()->isVisible());
        view->horizontalHeader()->setFixedHeight(main.horizontalHeader()->height());
        view->verticalHeader()->setFixedWidth(main.verticalHeader()->width());
        view->setGeometry(part.place);
        // The connections carry later changes only, so a strip just made or shown again takes the
        // present position here. In a direction it does not follow, it is held at 0, where the
        // frozen cells are.
        view->verticalScrollBar()->setValue(part.follows_rows ? main.verticalScrollBar()->value()
                                                              : 0);
        view->horizontalScrollBar()->setValue(
            part.follows_cols ? main.horizontalScrollBar()->value() : 0);
        view->show();
        view->raise();
        // Cells are read from the model while they are drawn, so a repaint is what brings changed
        // contents into the strip.
        view->viewport()->update();
    }
}

// Buttons: a picture button stays pressed while its value is True.
QWidget* MakeButton(Control&, QWidget* parent, WidgetHost&) {
    return new QPushButton(parent);
}
// Serves the three kinds that KindOf maps to Buttons; each of them has to be a CommandButton, as
// the casts are not checked.
void MirrorButton(Control& control, QWidget& widget, WidgetHost&) {
    auto& button = static_cast<QPushButton&>(widget);
    button.setText(ToQtCaption(control.caption, control.font));
    if (control.kind() == ControlKind::PictureButton) {
        // Comes before setChecked, which has no effect on a button that is not checkable.
        button.setCheckable(true);
        button.setChecked(static_cast<CommandButton&>(control).value());
    }
    // The button's picture file, read again only when it names another file.
    const std::string& file = static_cast<CommandButton&>(control).picture;
    const QString key = QString::fromStdString(file);
    // A button never given a picture has no such property, which reads as an empty text, so it
    // leaves here without touching the icon.
    if (button.property("pictureFile").toString() == key) return;
    // Noted before the file is read: a file that cannot be loaded is not tried again at each
    // mirroring, only once the name changes.
    button.setProperty("pictureFile", key);
    Picture picture;
    if (file.empty() || !LoadPicture(file, picture)) {
        button.setIcon(QIcon());
        return;
    }
    // Pixels are four bytes each and rows follow one another without gaps, so a picture 16 wide
    // has rows of 64 bytes.
    QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                 picture.height, static_cast<qsizetype>(picture.width) * 4, QImage::Format_ARGB32);
    // The QImage only points at the pixels of the local picture, which end with this function;
    // copy() gives the image pixels of its own.
    button.setIcon(QIcon(QPixmap::fromImage(image.copy())));
    button.setIconSize(QSize(picture.width, picture.height));
}

QWidget* MakeLabel(Control&, QWidget* parent, WidgetHost&) {
    auto* label = new QLabel(parent);
    // By default a label guesses the format, and a caption that looks like markup would be shown
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}
void MirrorLabel(Control& control, QWidget& widget, WidgetHost&) {
    auto& label = static_cast<Label&>(control);
    auto& qlabel = static_cast<QLabel&>(widget);
    // "&" marks the access key (underlined by the desktop elsewhere), "&&" is one "&".
    QString caption = ToQt(label.caption);
    // Double ampersands are set aside under a character of their own so that removing the single
    // ones does not take them along: "Save && &Exit" becomes "Save & Exit".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(u'&');
    caption.replace(u'\x01', u'&');
    qlabel.setText(caption);
    qlabel.setWordWrap(label.word_wrap);
    // 1 is right and 2 is centred; any other value is shown on the left.
    qlabel.setAlignment(label.alignment == 1   ? Qt::AlignRight
                        : label.alignment == 2 ? Qt::AlignHCenter
                                               : Qt::AlignLeft);
}

// A text box of one line.
QWidget* MakeTextLine(Control&, QWidget* parent, WidgetHost&) {
    auto* edit = new QLineEdit(parent);
    // Qt's own menu offers cut, paste and undo on the widget's text; with this policy the request
    // goes to the parent widget instead.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}
// The text is mirrored before the selection, because setText moves the cursor to the end. The
// selection's start is found by converting the text before it and taking its length; a negative
// start counts as 0, one past the end as the end.
void MirrorTextLine(Control& control, QWidget& widget, WidgetHost&) {
    auto& box = static_cast<TextBox&>(control);
    auto& edit = static_cast<QLineEdit&>(widget);
    QString text = ToQt(box.text());
    // Setting the text also empties the undo history, so it is done for a real difference only.
    if (edit.text() != text) edit.setText(text);
    edit.setEchoMode(box.password_char != 0 ? QLineEdit::Password : QLineEdit::Normal);
    edit.setReadOnly(box.locked);
    // Selection in characters of the model text (one byte each in the default page).
    QString before =
        ToQt(box.text().substr(0, static_cast<std::size_t>(std::clamp<int>(
                                      box.sel_start(), 0, static_cast<int>(box.text().size())))));
    // setSelection leaves the cursor at the end of what it selects; setCursorPosition drops a
    // selection, so it is called only when the model has none.
    if (box.sel_length() > 0)
        edit.setSelection(static_cast<int>(before.size()), box.sel_length());
    else
        edit.setCursorPosition(static_cast<int>(before.size()));
}

// A multi-line text box.
QWidget* MakeTextLines(Control& control, QWidget* parent, WidgetHost& host) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // The pointer's events land on the editor's viewport, so that is what stands for the control.
    host.Register(edit->viewport(), control);
    return edit;
}
void MirrorTextLines(Control& control, QWidget& widget, WidgetHost&) {
    auto& box = static_cast<TextBox&>(control);
    auto& lines = static_cast<QPlainTextEdit&>(widget);
    QString text = ToQtLines(box.text());
    // setPlainText puts cursor and scrolling back to the start, so unchanged text is not set
    // again.
    if (lines.toPlainText() != text) lines.setPlainText(text);
    lines.setReadOnly(box.locked);
    // Positions count characters, a line end (CR LF in the model) as one.
    auto position = [&box](int model_offset) {
        // The part before the offset goes through the same conversion as the whole text, so its
        // length is the position Qt uses. In "ab", CR LF, "cd" the model offset 4 becomes 3.
        std::string before =
            box.text().substr(0, static_cast<std::size_t>(std::clamp<int>(
                                     model_offset, 0, static_cast<int>(box.text().size()))));
        return static_cast<int>(ToQtLines(before).size());
    };
    QTextCursor cursor = lines.textCursor();
    cursor.setPosition(position(box.sel_start()));
    // Both ends are converted separately, since a selection across line ends is longer in the
    // model than in Qt. KeepAnchor holds the first position as the anchor, so the cursor ends up
    // at the selection's end.
    if (box.sel_length() > 0)
        cursor.setPosition(position(box.sel_start() + box.sel_length()), QTextCursor::KeepAnchor);
    // textCursor() returned a copy; the editor changes only when it is given back.
    lines.setTextCursor(cursor);
}

QWidget* MakeCheck(Control&, QWidget* parent, WidgetHost&) {
    return new QCheckBox(parent);
}
void MirrorCheck(Control& control, QWidget& widget, WidgetHost&) {
    auto& check = static_cast<CheckBox&>(control);
    auto& qcheck = static_cast<QCheckBox&>(widget);
    qcheck.setText(ToQt(check.caption));
    // Check3D shares this function and is offered two states.
    qcheck.setTristate(control.kind() == ControlKind::CheckBox);
    int value = check.value();
    // 2 is the middle state and 0 is off; any other value, such as 1 or -1, shows as checked.
    qcheck.setCheckState(value == 2   ? Qt::PartiallyChecked
                         : value != 0 ? Qt::Checked
                                      : Qt::Unchecked);
}

QWidget* MakeOption(Control&, QWidget* parent, WidgetHost&) {
    auto* option = new QRadioButton(parent);
    // The model keeps each container's option buttons exclusive.
    option->setAutoExclusive(false);
    return option;
}
void MirrorOption(Control& control, QWidget& widget, WidgetHost&) {
    auto& option = static_cast<QRadioButton&>(widget);
    option.setText(ToQt(control.caption));
    // Clearing a button works because automatic exclusion is off: Qt refuses to uncheck the
    // checked button of an exclusive group.
    option.setChecked(static_cast<OptionButton&>(control).value());
}

QWidget* MakeFrame(Control&, QWidget* parent, WidgetHost&) {
    return new QGroupBox(parent);
}
void MirrorFrame(Control& control, QWidget& widget, WidgetHost&) {
    static_cast<QGroupBox&>(widget).setTitle(ToQt(control.caption));
}

QWidget* MakeCombo(Control& control, QWidget* parent, WidgetHost& host) {
    auto* combo = new QComboBox(parent);
    // Style 2 is a list without free text. The choice is made here and not repeated in
    // MirrorCombo; WidgetFits reports when the style no longer agrees with the widget.
    combo->setEditable(static_cast<ComboBox&>(control).style != 2);
    // A combo box that is not editable has no line edit, and the pointer then lands on the box
    // itself.
    if (combo->lineEdit() != nullptr) {
        combo->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
        host.Register(combo->lineEdit(), control);
    }
    // The list drops down as Qt draws it; the item chosen goes to the model.
    QObject::connect(combo, &QComboBox::activated, combo, [&host, &control](int i) {
        // activated is sent for the user's choice and not for setCurrentIndex, so MirrorCombo does
        // not come back through here. Host and control are held by reference and must outlive the
        // widget.
        host.Act(control.form(), [&] {
            auto& model = static_cast<ComboBox&>(control);
            // The index comes from the widget's items, so it is checked against the model's list
            // as it stands now.
            if (i >= 0 && i < model.list_count()) model.UserChoose(i);
        });
    });
    return combo;
}
void MirrorCombo(Control& control, QWidget& widget, WidgetHost&) {
    auto& model = static_cast<ComboBox&>(control);
    auto* combo = static_cast<QComboBox*>(&widget);
    MirrorItems(
        model, [combo] { return combo->count(); }, [combo](int i) { return combo->itemText(i); },
        [combo] { combo->clear(); }, [combo](const QString& t) { combo->addItem(t); });
    // Follows the items, because clearing and adding them moves the box's current index. An index
    // of -1 leaves no item chosen.
    if (combo->currentIndex() != model.list_index()) combo->setCurrentIndex(model.list_index());
    // Comes last: choosing an item puts its text into the edit field, and the model's text may be
    // a different one.
    if (combo->isEditable() && combo->currentText() != ToQt(model.text()))
        combo->setEditText(ToQt(model.text()));
}

// The spreadsheet grid.
QWidget* MakeSheet(Control& control, QWidget* parent, WidgetHost& host) {
    auto& sheet = static_cast<Spread&>(control);
    auto* view = new QTableView(parent);
    // Model and delegate are children of the view and are deleted with it; both refer to the
    // sheet, which must live at least as long.
    auto* model = new SheetModel(sheet, view);
    view->setModel(model);
    view->setItemDelegate(new SheetDelegate(sheet, view));
    // Sections exist only once the view has its model, so sizes are set after setModel.
    SizeSheet(sheet, *view);
    PrepareTable(*view, control, host);
    return view;
}
void MirrorSheet(Control& control, QWidget& widget, WidgetHost& host) {
    auto& sheet = static_cast<Spread&>(control);
    auto& view = static_cast<QTableView&>(widget);
    // Done first, since the steps below scroll to cells and measure columns and rows. The cast
    // needs the view's model to be a CellTable, as MakeSheet provides.
    if (static_cast<CellTable*>(view.model())->Refresh()) SizeSheet(sheet, view);
    view.setShowGrid(sheet.grid_show_horiz || sheet.grid_show_vert);
    view.horizontalHeader()->setVisible(sheet.display_col_headers);
    view.verticalHeader()->setVisible(sheet.display_row_headers);
    // The sheet's active cell counts from 1: row 1, column 1 is index (0, 0).
    MirrorCurrent(view, sheet.active_row() - 1, sheet.active_col() - 1);
    // Runs last because the strips copy the main view's grid lines, headers, sizes and scroll
    // position as set above.
    SyncFrozen(sheet, view, host);
}

// The plain grid.
QWidget* MakeGrid(Control& control, QWidget* parent, WidgetHost& host) {
    auto& grid = static_cast<Grid&>(control);
    auto* view = new QTableView(parent);
    view->setModel(new GridModel(grid, view));
    view->setItemDelegate(new GridDelegate(grid, view));
    // The grid shows its own cells from row and column 0 on, so Qt's headers would add a line and
    // a column the model does not have.
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    // Columns as narrow as the program sets them: a few twips keep a column's text out of sight.
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->setShowGrid(grid.grid_lines);
    SizeGrid(grid, *view);
    PrepareTable(*view, control, host);
    // Rows scroll whole: the bar's value is the first row shown.
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view,
                     [&grid](int first) { grid.top_row = first; });
    return view;
}
void MirrorGrid(Control& control, QWidget& widget, WidgetHost&) {
    auto& grid = static_cast<Grid&>(control);
    auto& view = static_cast<QTableView&>(widget);
    // A refreshed table gets its sizes and merged cells anew before MirrorCurrent, which asks how
    // many columns the current cell spans.
    if (static_cast<CellTable*>(view.model())->Refresh()) SizeGrid(grid, view);
    MirrorCurrent(view, grid.row(), grid.col());
    // Whole rows or columns chosen show as chosen; a free selection shows only its current
    // cell, as before.
    QItemSelection chosen;
    if (grid.selection_mode() != Grid::SelectionFree)
        chosen.select(view.model()->index(grid.sel_start_row(), grid.sel_start_col()),
                      view.model()->index(grid.sel_end_row(), grid.sel_end_col()));
    // With a free selection chosen is empty, and ClearAndSelect then clears whatever was marked.
    // The comparison spares the view needless changes.
    if (view.selectionModel()->selection() != chosen)
        view.selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
}

// The tabs along the top of a page area that holds the tab strip's controls.
QWidget* MakeTabs(Control& control, QWidget* parent, WidgetHost& host) {
    auto* area = new QFrame(parent);
    area->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QTabBar(area);
    bar->setObjectName("tabs");
    bar->setFocusPolicy(Qt::NoFocus);
    // The bar lies over the area and takes its own mouse events; ClickTabs recognises it by its
    // type as the target.
    host.Register(bar, control);
    return area;
}
void MirrorTabs(Control& control, QWidget& widget, WidgetHost&) {
    auto& tabs = static_cast<TabStrip&>(control);
    auto* bar = widget.findChild<QTabBar*>("tabs");
    bool same = bar->count() == static_cast<int>(tabs.tabs.size());
    // Compares names one by one while they agree; the counts are equal here, so the index fits
    // both lists.
    for (int i = 0; same && i < bar->count(); ++i)
        same = bar->tabText(i) == ToQt(tabs.tabs[static_cast<std::size_t>(i)]);
    // Any difference in number or name rebuilds all tabs, which keeps tab i of the bar at entry i
    // of the model.
    if (!same) {
        while (bar->count() > 0)
            bar->removeTab(0);
        for (const std::string& t : tabs.tabs)
            bar->addTab(ToQt(t));
    }
    // Compared with the bar tab by tab, as tabs just added start out enabled.
    for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabEnabled(i) != tabs.TabEnabled(i)) bar->setTabEnabled(i, tabs.TabEnabled(i));
    // Set after the other steps: adding, removing or disabling tabs can make Qt move the current
    // tab by itself.
    if (bar->currentIndex() != tabs.tab()) bar->setCurrentIndex(tabs.tab());
    // No layout manages the bar, so it is stretched to the area's present width at each mirroring.
    bar->setGeometry(0, 0, widget.width(), bar->sizeHint().height());
}

// A spin button: two arrows, one above the other.
QWidget* MakeSpin(Control& control, QWidget* parent, WidgetHost& host) {
    auto* spin = new QWidget(parent);
    for (Qt::ArrowType arrow : {Qt::UpArrow, Qt::DownArrow}) {
        auto* button = new QToolButton(spin);
        button->setArrowType(arrow);
        // MirrorSpin finds the two buttons by these names, and ClickSpin tells them apart by their
        // arrow type.
        button->setObjectName(arrow == Qt::UpArrow ? "up" : "down");
        host.Register(button, control);
    }
    return spin;
}
void MirrorSpin(Control&, QWidget& widget, WidgetHost&) {
    auto* up = widget.findChild<QToolButton*>("up");
    auto* down = widget.findChild<QToolButton*>("down");
    int w = widget.width(), h = widget.height();
    up->setGeometry(0, 0, w, h / 2);
    // The lower button takes what is left, so an odd height loses no pixel: 21 gives 10 above and
    // 11 below.
    down->setGeometry(0, h / 2, w, h - h / 2);
}

QWidget* MakeScrollBar(Control& control, QWidget* parent, WidgetHost& host) {
    auto* bar = new QScrollBar(
        control.kind() == ControlKind::HScrollBar ? Qt::Horizontal : Qt::Vertical, parent);
    // The bar moves as Qt moves it; the value it takes goes to the model.
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [&host, &control](int v) {
        host.Act(control.form(), [&] {
            auto& model = static_cast<ScrollBar&>(control);
            // min may be greater than max, so the limits are sorted first: min 100 and max 0
            // accept 0 to 100. A value outside the model's present range is dropped.
            if (v >= std::min(model.min, model.max) && v <= std::max(model.min, model.max))
                model.SetValue(v);
        });
    });
    return bar;
}
void MirrorScrollBar(Control& control, QWidget& widget, WidgetHost&) {
    auto& model = static_cast<ScrollBar&>(control);
    auto& bar = static_cast<QScrollBar&>(widget);
    // Qt wants the smaller limit first. A model running from 100 to 0 gets the range 0 to 100 and,
    // below, an inverted appearance, so its min still lies at the bar's starting end.
    bar.setRange(std::min(model.min, model.max), std::max(model.min, model.max));
    bar.setSingleStep(model.small_change);
    bar.setPageStep(model.large_change);
    bar.setInvertedAppearance(model.min > model.max);
    // Comes after the range, because Qt clamps a value to the range in force.
    if (bar.value() != model.value()) bar.setValue(model.value());
}

QWidget* MakeTree(Control& control, QWidget* parent, WidgetHost& host) {
    auto* tree = new QTreeWidget(parent);
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // ClickTree gets this viewport as its target and finds the tree as its parent.
    host.Register(tree->viewport(), control);
    return tree;
}
void MirrorTreeView(Control& control, QWidget& widget, WidgetHost&) {
    MirrorTree(static_cast<TreeView&>(control), static_cast<QTreeWidget&>(widget));
}

QWidget* MakePanel(Control&, QWidget* parent, WidgetHost&) {
    auto* panel = new QLabel(parent);
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAlignment(Qt::AlignCenter);
    return panel;
}
void MirrorPanel(Control& control, QWidget& widget, WidgetHost&) {
    static_cast<QLabel&>(widget).setText(ToQt(control.caption));
}

QWidget* MakePicture(Control&, QWidget* parent, WidgetHost&) {
    auto* picture = new QLabel(parent);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return picture;
}
void MirrorPicture(Control& control, QWidget& widget, WidgetHost&) {
    const Picture& picture = static_cast<PictureBox&>(control).picture;
    // Pixels are set again only when the picture is another one.
    auto key = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(picture.pixels.data())) ^
               (static_cast<qulonglong>(picture.width) << 48) ^
               (static_cast<qulonglong>(picture.height) << 32);
    // The key joins the pixel buffer's address with width and height, so pictures are told apart
    // without reading their pixels. An empty picture goes on regardless, so that the label is
    // cleared.
    if (widget.property("picture").toULongLong() == key && !picture.empty()) return;
    widget.setProperty("picture", QVariant(key));
    auto& label = static_cast<QLabel&>(widget);
    if (picture.empty()) {
        label.clear();
        return;
    }
    QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                 picture.height, static_cast<qsizetype>(picture.width) * 4, QImage::Format_ARGB32);
    // The QImage borrows the model's buffer; copy() frees what is shown from that buffer's
    // lifetime.
    label.setPixmap(QPixmap::fromImage(image.copy()));
}

QWidget* MakeDrives(Control&, QWidget* parent, WidgetHost&) {
    return new QComboBox(parent);
}
void MirrorDrives(Control& control, QWidget& widget, WidgetHost&) {
    auto& drives = static_cast<QComboBox&>(widget);
    if (drives.count() != 1) {
        drives.clear();
        drives.addItem(ToQt(static_cast<DriveList&>(control).drive()));
    }
}

QWidget* MakeDirs(Control& control, QWidget* parent, WidgetHost& host) {
    auto* dirs = new QListWidget(parent);
    host.Register(dirs->viewport(), control);
    return dirs;
}
// Row 0 shows the path itself and the folders follow from row 1, indented by four blanks.
// DoubleClickDirs depends on this layout.
void MirrorDirs(Control& control, QWidget& widget, WidgetHost&) {
    auto& dirs = static_cast<DirList&>(control);
    auto& list = static_cast<QListWidget&>(widget);
    QStringList wanted{ToQt(dirs.path())};
    for (const std::string& f : dirs.folders())
        wanted << "    " + ToQt(f);
    bool same = list.count() == wanted.size();
    for (int i = 0; same && i < list.count(); ++i)
        same = list.item(i)->text() == wanted[i];
    if (!same) {
        list.clear();
        list.addItems(wanted);
    }
    // Shifted by the path's row: folder 0 is row 1, and a list_index of -1 marks the path.
    list.setCurrentRow(dirs.list_index + 1);
}

QWidget* MakeList(Control& control, QWidget* parent, WidgetHost& host) {
    auto* list = new QListWidget(parent);
    // Lets MirrorList mark several items at the same time, as the model may have more than one
    // selected.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setFocusPolicy(Qt::StrongFocus);
    // Clicks land on the list's viewport.
    host.Register(list->viewport(), control);
    // The list scrolls by whole items: the bar's value is the first item shown, which the
    // model's item-under-the-pointer counts from.
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, list,
                     [&control](int first) { static_cast<ListBox&>(control).top_index = first; });
    return list;
}
void MirrorList(Control& control, QWidget& widget, WidgetHost&) {
    auto& model = static_cast<ListBox&>(control);
    auto* list = static_cast<QListWidget*>(&widget);
    MirrorItems(
        model, [list] { return list->count(); }, [list](int i) { return list->item(i)->text(); },
        [list] { list->clear(); }, [list](const QString& t) { list->addItem(t); });
    // MirrorItems has made the counts equal, so each index has an item. The flags are written even
    // when the items did not change.
    for (int i = 0; i < model.list_count(); ++i)
        list->item(i)->setSelected(model.Selected(i));
    // A first item set from code scrolls the list there; the bar reports back what it took.
    QScrollBar* bar = list->verticalScrollBar();
    if (bar->value() != model.top_index) bar->setValue(model.top_index);
    // Scrolls only when the current item really changes, so a list the user has scrolled away is
    // not pulled back at each mirroring. NoUpdate keeps the selection flags set above.
    if (model.list_index() >= 0 && list->currentRow() != model.list_index()) {
        list->setCurrentRow(model.list_index(), QItemSelectionModel::NoUpdate);
        list->scrollToItem(list->currentItem());
    }
}

// Any other kind shows as a plain frame.
QWidget* MakePlain(Control&, QWidget* parent, WidgetHost&) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}
void MirrorPlain(Control&, QWidget&, WidgetHost&) {}

using StillThere = std::function<bool()>;

// The widget holding a registered part (a view's viewport, a tree's items).
QWidget* HolderOf(QObject& target) {
    // The target must be a widget. For a viewport the parent is its view; for a target that is no
    // viewport it is some other widget, which the callers notice when their cast to the view gives
    // null.
    return qobject_cast<QWidget*>(&target)->parentWidget();
}

// A click on the control itself is its Click.
void ClickItself(Control& control, QObject&, QPoint, int, const StillThere&) {
    control.UserClick();
}
// Combo boxes, scroll bars and the drive list raise theirs when an item or a value is
// chosen; a folder of the folder list opens with a double click.
void ClickNothing(Control&, QObject&, QPoint, int, const StillThere&) {}

// A click on the page area has the frame as its target, not the bar, and does nothing. Beside the
// tabs tabAt gives -1, which is ignored as well.
void ClickTabs(Control& control, QObject& target, QPoint at, int, const StillThere&) {
    if (auto* bar = qobject_cast<QTabBar*>(&target)) {
        int tab = bar->tabAt(at);
        if (tab >= 0) static_cast<TabStrip&>(control).SetTab(tab);
    }
}

// A click between or outside the arrows has another target and changes nothing.
void ClickSpin(Control& control, QObject& target, QPoint, int, const StillThere&) {
    if (auto* arrow = qobject_cast<QToolButton*>(&target)) {
        auto& spin = static_cast<SpinButton&>(control);
        if (arrow->arrowType() == Qt::UpArrow)
            spin.Up();
        else
            spin.Down();
    }
}

void ClickTree(Control& control, QObject& target, QPoint at, int, const StillThere&) {
    if (auto* tree = qobject_cast<QTreeWidget*>(HolderOf(target)))
        ClickNode(static_cast<TreeView&>(control), *tree, at);
    else
        control.UserClick();
}

// The table may be the main view or one of its frozen strips; as they share a model, indexAt gives
// the same cell numbers for either. A target outside a table counts as a click on the control as a
// whole, while one in a table's blank space is ignored.
void ClickSheet(Control& control, QObject& target, QPoint at, int shift,
                const StillThere& still_there) {
    auto* table = qobject_cast<QTableView*>(HolderOf(target));
    if (table == nullptr) {
        control.UserClick();
        return;
    }
    const QModelIndex cell = table->indexAt(at);
    if (!cell.isValid()) return;
    auto& sheet = static_cast<Spread&>(control);
    // Column comes first here, and both are moved to the sheet's count from 1: index (0, 2), row
    // first, is column 3 of row 1.
    sheet.UserClickCell(cell.column() + 1, cell.row() + 1, shift);
    // The click may have ended the sheet or its view, so both are used again only after
    // still_there() agrees.
    if (still_there()) DropComboCell(sheet, *table, cell.column() + 1, cell.row() + 1);
}

void ClickGrid(Control& control, QObject& target, QPoint at, int shift, const StillThere&) {
    auto* table = qobject_cast<QTableView*>(HolderOf(target));
    if (table == nullptr) {
        control.UserClick();
        return;
    }
    const QModelIndex cell = table->indexAt(at);
    // The grid takes the row first and counts from 0, so the index passes unchanged.
    if (cell.isValid())
        static_cast<Grid&>(control).UserClickCell(cell.row(), cell.column(), LeftButton, shift);
}

// The item under the mouse is chosen with the click's shift state.
void ClickList(Control& control, QObject& target, QPoint at, int shift, const StillThere&) {
    auto* view = qobject_cast<QListWidget*>(HolderOf(target));
    // Blank space below the items, or a target that is no list, gives -1 and chooses nothing.
    int row = view != nullptr ? view->indexAt(at).row() : -1;
    auto& list = static_cast<ListBox&>(control);
    if (row >= 0 && row < list.list_count()) list.UserChoose(row, shift);
}

void PressNothing(Control&, QObject&, QPoint, int, const StillThere&) {}

// A right button pressed on a cell is the sheet's right click on it.
void PressSheet(Control& control, QObject& target, QPoint at, int button,
                const StillThere& still_there) {
    auto* table = qobject_cast<QTableView*>(HolderOf(target));
    // Without a table, or beside its cells, the index is invalid and the press has no effect.
    const QModelIndex cell = table != nullptr ? table->indexAt(at) : QModelIndex();
    if (button == RightButton && cell.isValid() && still_there())
        static_cast<Spread&>(control).UserRightClickCell(cell.column() + 1, cell.row() + 1);
}

void DoubleClickItself(Control& control, QObject&, QPoint) {
    control.Raise("DblClick", control.events.DblClick);
}

void DoubleClickSheet(Control& control, QObject& target, QPoint at) {
    auto* table = qobject_cast<QTableView*>(HolderOf(target));
    const QModelIndex cell = table != nullptr ? table->indexAt(at) : QModelIndex();
    // A double click beside the cells still counts as one on the control itself.
    if (cell.isValid())
        static_cast<Spread&>(control).UserDoubleClickCell(cell.column() + 1, cell.row() + 1);
    else
        DoubleClickItself(control, target, at);
}

// A double click on a folder below the path opens it.
void DoubleClickDirs(Control& control, QObject& target, QPoint at) {
    auto& dirs = static_cast<DirList&>(control);
    auto* view = qobject_cast<QListWidget*>(HolderOf(target));
    const int row = view != nullptr ? view->indexAt(at).row() : -1;
    // Row 1 is folder 0, so with three folders rows 1 to 3 open one. The path in row 0 and blank
    // space, which gives -1, raise the control's own double click.
    if (row >= 1 && row <= static_cast<int>(dirs.folders().size()))
        dirs.UserOpen(row - 1);
    else
        DoubleClickItself(control, target, at);
}

// Entries stand in the order make, mirror, click, press, double click. The records last as long as
// the program, which lets KindOf return references to them.
constexpr WidgetKind Buttons{MakeButton, MirrorButton, ClickItself, PressNothing,
                             DoubleClickItself};
constexpr WidgetKind Labels{MakeLabel, MirrorLabel, ClickItself, PressNothing, DoubleClickItself};
constexpr WidgetKind TextLines{MakeTextLine, MirrorTextLine, ClickItself, PressNothing,
                               DoubleClickItself};
constexpr WidgetKind TextAreas{MakeTextLines, MirrorTextLines, ClickItself, PressNothing,
                               DoubleClickItself};
constexpr WidgetKind Checks{MakeCheck, MirrorCheck, ClickItself, PressNothing, DoubleClickItself};
constexpr WidgetKind Options{MakeOption, MirrorOption, ClickItself, PressNothing,
                             DoubleClickItself};
constexpr WidgetKind Frames{MakeFrame, MirrorFrame, ClickItself, PressNothing, DoubleClickItself};
constexpr WidgetKind Combos{MakeCombo, MirrorCombo, ClickNothing, PressNothing, DoubleClickItself};
constexpr WidgetKind Sheets{MakeSheet, MirrorSheet, ClickSheet, PressSheet, DoubleClickSheet};
constexpr WidgetKind Grids{MakeGrid, MirrorGrid, ClickGrid, PressNothing, DoubleClickItself};
constexpr WidgetKind Tabs{MakeTabs, MirrorTabs, ClickTabs, PressNothing, DoubleClickItself};
constexpr WidgetKind Spins{MakeSpin, MirrorSpin, ClickSpin, PressNothing, DoubleClickItself};
constexpr WidgetKind ScrollBars{MakeScrollBar, MirrorScrollBar, ClickNothing, PressNothing,
                                DoubleClickItself};
constexpr WidgetKind Trees{MakeTree, MirrorTreeView, ClickTree, PressNothing, DoubleClickItself};
constexpr WidgetKind Panels{MakePanel, MirrorPanel, ClickItself, PressNothing, DoubleClickItself};
constexpr WidgetKind Pictures{MakePicture, MirrorPicture, ClickItself, PressNothing,
                              DoubleClickItself};
constexpr WidgetKind Drives{MakeDrives, MirrorDrives, ClickNothing, PressNothing,
                            DoubleClickItself};
// A single click does nothing of its own here; opening a folder is left to the double click.
constexpr WidgetKind Dirs{MakeDirs, MirrorDirs, ClickNothing, PressNothing, DoubleClickDirs};
constexpr WidgetKind Lists{MakeList, MirrorList, ClickList, PressNothing, DoubleClickItself};
constexpr WidgetKind Plain{MakePlain, MirrorPlain, ClickItself, PressNothing, DoubleClickItself};

}  // namespace

// The chosen functions cast the control without a check, so a kind added to a case must be of the
// class that record's functions cast to. Kinds not listed get the plain frame.
const WidgetKind& KindOf(const Control& control) {
    switch (control.kind()) {
        case ControlKind::CommandButton:
        case ControlKind::Command3D:
        case ControlKind::PictureButton:
            return Buttons;
        case ControlKind::Label:
            return Labels;
        case ControlKind::TextBox:
            // The one case that looks beyond the kind: the two forms of a text box need different
            // widget classes.
            return static_cast<const TextBox&>(control).multi_line ? TextAreas : TextLines;
        case ControlKind::CheckBox:
        case ControlKind::Check3D:
            return Checks;
        case ControlKind::OptionButton:
        case ControlKind::Option3D:
            return Options;
        case ControlKind::Frame:
        case ControlKind::Frame3D:
            return Frames;
        case ControlKind::ComboBox:
            return Combos;
        case ControlKind::Spread:
            return Sheets;
        case ControlKind::Grid:
            return Grids;
        case ControlKind::TabStrip:
            return Tabs;
        case ControlKind::SpinButton:
            return Spins;
        case ControlKind::HScrollBar:
        case ControlKind::VScrollBar:
            return ScrollBars;
        case ControlKind::TreeView:
            return Trees;
        case ControlKind::Panel3D:
            return Panels;
        case ControlKind::PictureBox:
            return Pictures;
        case ControlKind::DriveList:
            return Drives;
        case ControlKind::DirList:
            return Dirs;
        case ControlKind::ListBox:
            return Lists;
        default:
            return Plain;
    }
}

// Covers the two properties that are settled when a widget is made. A text box turned multi_line
// while it still has a QLineEdit gives false, as does a combo box whose style no longer matches
// its editable state; other kinds fit whatever their properties.
bool WidgetFits(const Control& control, const QWidget& widget) {
    if (control.kind() == ControlKind::TextBox)
        return static_cast<const TextBox&>(control).multi_line ==
               (qobject_cast<const QPlainTextEdit*>(&widget) != nullptr);
    // The cast relies on the widget having been made for a combo box; it is not checked here.
    if (control.kind() == ControlKind::ComboBox)
        return (static_cast<const ComboBox&>(control).style != 2) ==
               static_cast<const QComboBox&>(widget).isEditable();
    return true;
}

void MirrorColours(Color back_color, Color fore_color, QWidget& widget) {
    // Every role is set, so that nothing is inherited from the form. The text colours are
    // set for the active and inactive states only: a disabled control keeps the desktop's
    // greyed text, so that it looks disabled.
    QPalette palette = QApplication::palette(&widget);
    QColor back = ToQColor(back_color), fore = ToQColor(fore_color);
    // A colour that is not valid stands for none given, and the palette's own colour is then
    // written explicitly. Without a group, setColor covers the disabled state too, so the
    // background stays when the control is disabled.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, back.isValid() ? back : palette.color(role));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, role, fore.isValid() ? fore : palette.color(group, role));
    // Setting a palette makes the widget redraw, so an equal one is not set again.
    if (widget.palette() != palette) widget.setPalette(palette);
    // Without a back colour of its own the widget does not fill its background.
    widget.setAutoFillBackground(back.isValid());
}

// Turns a click in the tree into a step on the model. The widget is not changed here: MirrorTree
// later shows the new expansion or selection.
void ClickNode(TreeView& model, QTreeWidget& tree, QPoint at) {
    QTreeWidgetItem* item = tree.itemAt(at);
    if (item == nullptr) return;
    QByteArray key = item->data(0, Qt::UserRole).toString().toUtf8();
    std::string model_key =
        ToModelText(std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
    if (!model.HasNode(model_key)) return;
    // An item's rectangle begins after its indentation, so a point left of it is on the branch
    // with the expander. That toggles the node without counting as a click on it.
    if (at.x() < tree.visualItemRect(item).left()) {
        model.Node(model_key).expanded = !model.Node(model_key).expanded;
        return;
    }
    model.UserClickNode(model_key);
}

// Offers the items of a combo cell, given counted from 1, in a menu below it. The cell must also
// be the active one by now: a click that did not move the sheet there opens no list.
void DropComboCell(Spread& sheet, QTableView& table, int col, int row) {
    if (sheet.CellType(col, row) != CellCombo || sheet.IsLocked(col, row) ||
        sheet.active_col() != col || sheet.active_row() != row)
        return;
    QMenu list(&table);
    list.setObjectName("comboCellList");
    int i = 0;
    // Each entry carries its place in the list, counted from 0, and that number is what the sheet
    // gets back, so equal texts stay distinct.
    ForEachBlockCell(
        sheet.CellStyle(col, row).type_text.value_or(""),
        [&](int, int, std::string_view item) { list.addAction(ToQt(item))->setData(i++); });
    // A cell without items opens no empty menu.
    if (i == 0) return;
    // Back to the view's count from 0, row first. The rectangle is in viewport coordinates, which
    // is why the viewport does the mapping to the screen.
    const QRect cell = table.visualRect(table.model()->index(row - 1, col - 1));
    list.setMinimumWidth(cell.width());
    QAction* chosen = list.exec(table.viewport()->mapToGlobal(cell.bottomLeft()));
    // exec() runs an event loop until the menu closes, and the form may be unloaded in the
    // meantime, so that is asked before the choice goes on. Closing the menu without choosing
    // gives null.
    if (chosen != nullptr && sheet.form().loaded())
        sheet.UserChooseComboItem(col, row, chosen->data().toInt());
}

}  // namespace quorin::ui::qt
