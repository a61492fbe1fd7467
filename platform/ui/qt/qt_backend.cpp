// The Qt Widgets backend. One unit on purpose: Qt's headers are heavy.
#include "platform/ui/qt/qt_backend.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "platform/dde/dde.h"
#include "platform/dde/form_links.h"
#include "platform/ui/block_text.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/text_codec.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {
namespace {

int Pixels(int twips) {
    return static_cast<int>(std::lround(static_cast<double>(twips) / TwipsPerPixel));
}

QString ToQt(std::string_view model) {
    std::string utf8 = FromModelText(model);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQt(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return ToModelText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// A multi-line box's text: lines end in CR LF in the model, in LF in Qt.
QString ToQtLines(std::string_view model) {
    QString text = ToQt(model);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QFont ToQFont(const Font& font) {
    // Fontconfig substitutes an installed family for a face that is not there.
    QFont qfont(ToQt(font.name));
    qfont.setPointSizeF(font.size > 0 ? font.size : 8.25);
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    qfont.setStrikeOut(font.strikethrough);
    return qfont;
}

int ShiftOf(Qt::KeyboardModifiers modifiers) {
    int shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ShiftKey;
    if (modifiers & Qt::ControlModifier) shift |= CtrlKey;
    if (modifiers & Qt::AltModifier) shift |= AltKey;
    return shift;
}

Qt::KeyboardModifiers ModifiersOf(int shift) {
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (shift & ShiftKey) modifiers |= Qt::ShiftModifier;
    if (shift & CtrlKey) modifiers |= Qt::ControlModifier;
    if (shift & AltKey) modifiers |= Qt::AltModifier;
    return modifiers;
}

int ButtonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return LeftButton;
        case Qt::RightButton:
            return RightButton;
        case Qt::MiddleButton:
            return MiddleButton;
        default:
            return 0;
    }
}

// Keys that are not typed text: Qt's key, the run time's code and the character the key
// types (0 for none).
struct key_map_type {
    int qt_key;
    int code;
    int ascii;
};

constexpr key_map_type KeyMap[] = {
    {Qt::Key_Return, KeyReturn, 13},
    {Qt::Key_Enter, KeyReturn, 13},
    {Qt::Key_Escape, KeyEscape, 27},
    {Qt::Key_Tab, KeyTab, 0},
    {Qt::Key_Backspace, KeyBack, 8},
    {Qt::Key_Delete, KeyDelete, 0},
    {Qt::Key_Insert, 45, 0},
    {Qt::Key_Home, 36, 0},
    {Qt::Key_End, 35, 0},
    {Qt::Key_PageUp, 33, 0},
    {Qt::Key_PageDown, 34, 0},
    {Qt::Key_Left, KeyLeft, 0},
    {Qt::Key_Up, KeyUp, 0},
    {Qt::Key_Right, KeyRight, 0},
    {Qt::Key_Down, KeyDown, 0},
    {Qt::Key_F1, KeyF1, 0},
    {Qt::Key_F2, KeyF1 + 1, 0},
    {Qt::Key_F3, KeyF1 + 2, 0},
    {Qt::Key_F4, KeyF1 + 3, 0},
    {Qt::Key_F5, KeyF1 + 4, 0},
    {Qt::Key_F6, KeyF1 + 5, 0},
    {Qt::Key_F7, KeyF1 + 6, 0},
    {Qt::Key_F8, KeyF1 + 7, 0},
    {Qt::Key_F9, KeyF1 + 8, 0},
    {Qt::Key_F10, KeyF1 + 9, 0},
    {Qt::Key_F11, KeyF1 + 10, 0},
    {Qt::Key_F12, KeyF1 + 11, 0},
};

// The widget kinds of the first control kinds; the others show as a plain frame for now.
bool IsButton(ControlKind kind) {
    return kind == ControlKind::CommandButton || kind == ControlKind::Command3D ||
           kind == ControlKind::PictureButton;
}
bool IsCheck(ControlKind kind) {
    return kind == ControlKind::CheckBox || kind == ControlKind::Check3D;
}
bool IsOption(ControlKind kind) {
    return kind == ControlKind::OptionButton || kind == ControlKind::Option3D;
}
// Whether a click on the control itself is its Click; the others raise theirs when an item,
// a tab or a value is chosen.
bool ClicksItself(ControlKind kind) {
    switch (kind) {
        case ControlKind::ComboBox:
        case ControlKind::HScrollBar:
        case ControlKind::VScrollBar:
        case ControlKind::TabStrip:
        case ControlKind::SpinButton:
        case ControlKind::DirList:
        case ControlKind::DriveList:
            return false;
        default:
            return true;
    }
}
bool HasWidget(ControlKind kind) {
    return kind != ControlKind::Timer && kind != ControlKind::Menu;
}

QColor ToQColor(Color color) {
    // System colours (the high bit set) are the palette's: none given here.
    if ((color & 0x80000000u) != 0) return {};
    return QColor(static_cast<int>(color & 0xff), static_cast<int>((color >> 8) & 0xff),
                  static_cast<int>((color >> 16) & 0xff));
}

Qt::Alignment ToQtAlignment(int h_align, int v_align) {
    Qt::Alignment a = h_align == 1   ? Qt::AlignRight
                      : h_align == 2 ? Qt::AlignHCenter
                                     : Qt::AlignLeft;
    return a | (v_align == 1 ? Qt::AlignBottom : v_align == 2 ? Qt::AlignVCenter : Qt::AlignTop);
}

// A grid's cells as a table: its size is read again (and the view started again) when the
// grid's size changes; otherwise the view is told that anything may have changed and draws
// again what it shows.
// A menu item's caption with its shortcut in the menu's second column ("^S" shows "Ctrl+S");
// only shown: the model runs the shortcut, never Qt.
QString MenuText(const Menu& item) {
    QString text = ToQt(item.caption);
    std::string_view keys = item.shortcut;
    if (keys.empty() || item.parent.empty()) return text;
    QString shown;
    for (; !keys.empty() && (keys[0] == '^' || keys[0] == '+' || keys[0] == '%');
         keys.remove_prefix(1))
        shown += keys[0] == '^' ? "Ctrl+" : keys[0] == '+' ? "Shift+" : "Alt+";
    if (keys.size() > 2 && keys.front() == '{' && keys.back() == '}')
        keys = keys.substr(1, keys.size() - 2);
    if (keys.empty()) return text;
    return text + "\t" + shown + ToQt(keys);
}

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

// The spreadsheet grid's cells as Qt sees them, read from the model when a cell is drawn (row
// 0 and column 0 of the model are the headers): nothing is copied.
class SheetModel : public CellTable {
  public:
    explicit SheetModel(Spread& sheet, QObject* parent) : CellTable(parent), sheet_(sheet) {
        Refresh();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        int col = index.column() + 1, row = index.row() + 1;
        if (!index.isValid() || col > sheet_.max_cols() || row > sheet_.max_rows()) return {};
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                if (sheet_.CellType(col, row) == CellCheckBox) return {};
                // The cell being edited shows what the user has typed so far.
                if (sheet_.edit_mode() && col == sheet_.active_col() && row == sheet_.active_row())
                    return ToQt(sheet_.edit_text());
                return ToQt(sheet_.GetText(col, row));
            case Qt::CheckStateRole:
                if (sheet_.CellType(col, row) != CellCheckBox) return {};
                return sheet_.GetText(col, row) == "1" ? Qt::Checked : Qt::Unchecked;
            case Qt::FontRole:
                if (auto font = sheet_.CellStyle(col, row).font) return ToQFont(*font);
                return {};
            case Qt::BackgroundRole:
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
                return static_cast<int>(
                    ToQtAlignment(style.h_align.value_or(0), style.v_align.value_or(2)));
            }
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return {};
        bool columns = orientation == Qt::Horizontal;
        int col = columns ? section + 1 : 0, row = columns ? 0 : section + 1;
        if (col > sheet_.max_cols() || row > sheet_.max_rows()) return {};
        std::string text = sheet_.GetText(col, row);
        if (!text.empty()) return ToQt(text);
        if (!columns) return section + 1;
        // Columns are lettered A … Z, AA … by default.
        QString letters;
        for (int n = section + 1; n > 0; n = (n - 1) / 26)
            letters.prepend(QChar('A' + (n - 1) % 26));
        return letters;
    }

  protected:
    int SourceRows() const override { return sheet_.max_rows(); }
    int SourceCols() const override { return sheet_.max_cols(); }

  private:
    Spread& sheet_;
};

// Draws what a plain item view does not: button and combo cells as their controls, the cell
// being edited as an editor, and each cell's borders.
class SheetDelegate : public QStyledItemDelegate {
  public:
    SheetDelegate(Spread& sheet, QObject* parent) : QStyledItemDelegate(parent), sheet_(sheet) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int col = index.column() + 1, row = index.row() + 1;
        if (col > sheet_.max_cols() || row > sheet_.max_rows()) return;
        const SpreadStyle style = sheet_.CellStyle(col, row);
        const int type = style.cell_type.value_or(CellEdit);
        QStyle* qstyle = option.widget != nullptr ? option.widget->style() : QApplication::style();
        if (type == CellButton) {
            QStyleOptionButton button;
            button.rect = option.rect.adjusted(1, 1, -1, -1);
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
            qstyle->drawControl(QStyle::CE_ComboBoxLabel, &combo, painter, option.widget);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        if (sheet_.edit_mode() && col == sheet_.active_col() && row == sheet_.active_row()) {
            painter->save();
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
            painter->restore();
        }
        PaintBorders(*painter, option.rect, style);
    }

  private:
    static void PaintBorders(QPainter& painter, QRect rect, const SpreadStyle& style) {
        const int sides = style.border_sides.value_or(0);
        if (sides == 0) return;
        QColor color = style.border_color ? ToQColor(*style.border_color) : QColor(Qt::black);
        if (!color.isValid()) color = Qt::black;
        // 2 dashes, 3 dots, 4 dash-dot, 5 dash-dot-dot; anything else a solid line.
        static constexpr Qt::PenStyle Styles[] = {Qt::SolidLine,   Qt::SolidLine,
                                                  Qt::DashLine,    Qt::DotLine,
                                                  Qt::DashDotLine, Qt::DashDotDotLine};
        const int s = style.border_style.value_or(1);
        painter.save();
        painter.setPen(QPen(color, 1, s >= 0 && s <= 5 ? Styles[s] : Qt::SolidLine));
        const QRect r = rect.adjusted(0, 0, -1, -1);
        if (sides & 1) painter.drawLine(r.topLeft(), r.bottomLeft());
        if (sides & 2) painter.drawLine(r.topRight(), r.bottomRight());
        if (sides & 4) painter.drawLine(r.topLeft(), r.topRight());
        if (sides & 8) painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.restore();
    }

    Spread& sheet_;
};

// The plain grid's cells; its fixed rows and columns are drawn as headers are.
class GridModel : public CellTable {
  public:
    explicit GridModel(Grid& grid, QObject* parent) : CellTable(parent), grid_(grid) { Refresh(); }
    QVariant data(const QModelIndex& index, int role) const override {
        int row = index.row(), col = index.column();
        if (!index.isValid() || row >= grid_.rows() || col >= grid_.cols()) return {};
        bool fixed = row < grid_.fixed_rows() || col < grid_.fixed_cols();
        switch (role) {
            case Qt::DisplayRole:
                return ToQt(grid_.TextMatrix(row, col));
            case Qt::BackgroundRole:
                if (fixed) return QApplication::palette().button();
                return {};
            case Qt::TextAlignmentRole: {
                int a = grid_.ColAlignment(col);
                return static_cast<int>(ToQtAlignment(a == 1 ? 1 : a == 2 ? 2 : 0, 2));
            }
            default:
                return {};
        }
    }

  protected:
    int SourceRows() const override { return grid_.rows(); }
    int SourceCols() const override { return grid_.cols(); }

  private:
    Grid& grid_;
};

// The clipboard's formats as MIME types; text and the link travel as UTF-8.
struct mime_type {
    int format;
    const char* mime;
    bool text;
};
constexpr mime_type MimeTypes[] = {
    {ClipText, "text/plain;charset=utf-8", true},
    {ClipRtf, "text/rtf", false},
    {ClipPng, "image/png", false},
    {ClipEnhancedMetafile, "image/x-emf", false},
    {ClipMetafile, "image/x-wmf", false},
    {ClipLink, "application/x-quorin-link", true},
};

class QtClipboard : public SystemClipboard {
  public:
    void Put(const std::map<int, std::string>& formats) override {
        auto data = std::make_unique<QMimeData>();
        for (const mime_type& m : MimeTypes) {
            auto it = formats.find(m.format);
            if (it == formats.end()) continue;
            if (m.format == ClipText) {
                data->setText(ToQt(it->second));
                continue;
            }
            std::string bytes = m.text ? FromModelText(it->second) : it->second;
            data->setData(m.mime, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
        // The clipboard takes the data over.
        QGuiApplication::clipboard()->setMimeData(data.release());
    }

    bool Take(std::map<int, std::string>& formats) override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr) return false;
        for (const mime_type& m : MimeTypes) {
            if (m.format == ClipText) {
                if (data->hasText()) formats[ClipText] = FromQt(data->text());
                continue;
            }
            if (!data->hasFormat(m.mime)) continue;
            QByteArray bytes = data->data(m.mime);
            std::string raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            if (m.text) {
                // Another program's bytes: invalid UTF-8 becomes replacement characters, and
                // those "?" in the code page.
                raw = FromQt(QString::fromUtf8(bytes));
                raw = raw.substr(0, raw.find('\0'));
            }
            formats[m.format] = std::move(raw);
        }
        return true;
    }
};

}  // namespace

std::string HtmlHelpPage(const std::string& help_file) {
    if (help_file.empty()) return {};
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(help_file, error);
    if (error) return {};
    for (const char* extension : {".html", ".htm", ".HTML", ".HTM"}) {
        std::filesystem::path page = file;
        page.replace_extension(extension);
        if (page != file && std::filesystem::is_regular_file(page, error)) return page.string();
    }
    return {};
}

namespace {

// The desktop's browser shows the page, started without a shell; the path is absolute, so it is
// never taken for an option.
void OpenHtmlHelp(const std::string& file, int) {
    const std::string page = HtmlHelpPage(file);
    if (!page.empty()) QProcess::startDetached("xdg-open", {QFile::decodeName(page.c_str())});
}

}  // namespace

class QtBackend::Impl : public QObject {
  public:
    struct bound_type {
        Control* control = nullptr;
        ControlKind kind{};
        std::string name;
        int index = -1;
        QWidget* widget = nullptr;  // owned by its parent widget
    };
    struct window_type {
        Form* form = nullptr;
        std::unique_ptr<QWidget> window;
        std::vector<bound_type> controls;
        QEventLoop* modal_loop = nullptr;
        // The menu bar (none when the form has no menu) with each menu's action and, for a
        // menu that drops items, its drop-down; `menu_shape` tells when to build it again.
        QMenuBar* bar = nullptr;
        std::map<const Control*, QAction*> menu_actions;
        std::map<const Control*, QMenu*> drop_downs;
        std::string menu_shape;
        // An MDI parent's area for its children; an MDI child's frame in its parent's area
        // (null: it is a window of its own).
        QMdiArea* mdi_area = nullptr;
        QMdiSubWindow* frame = nullptr;
    };
    struct target_type {
        Form* form = nullptr;
        Control* control = nullptr;  // null: the form's window
    };

    explicit Impl(UiBackend& owner) {
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "quorin";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QApplication>(argc, argv);
        }
        TheClipboard().SetSystem(&clipboard_);
        clock_.start();
        // Timers run on Qt's clock whenever a Qt loop runs (a modal form, the program's loop).
        // Conversations with other programs are served there too.
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [&owner] {
            dde::Dde().Pump(0);
            if (&App().backend() == &owner) App().RunTimers();
        });
        timer_.start();
        // While a call to another program waits for its answer, the windows go on.
        dde::Dde().SetEventPump([&owner] {
            owner.Pump();
            if (&App().backend() == &owner) App().RunTimers();
        });
        dde::BindFormLinks();
        // F1 opens the HTML page of the help file unless the program has its own help.
        HelpService previous = SetHelpService(nullptr);
        own_help_ = !previous;
        SetHelpService(previous ? std::move(previous) : OpenHtmlHelp);
    }

    ~Impl() override {
        if (own_help_) SetHelpService(nullptr);
        dde::Dde().SetEventPump(nullptr);
        TheClipboard().SetSystem(nullptr);
        timer_.stop();
        targets_.clear();
        for (auto& [form, w] : windows_)
            Unframe(*w);
        windows_.clear();
        graveyard_.clear();
    }

    window_type* Find(const Form& form) {
        auto it = windows_.find(&form);
        return it == windows_.end() ? nullptr : it->second.get();
    }

    const bound_type* FindBound(const Control& control) const {
        auto it = windows_.find(&control.form());
        if (it == windows_.end()) return nullptr;
        for (const bound_type& b : it->second->controls)
            if (b.control == &control) return &b;
        return nullptr;
    }

    window_type& Ensure(Form& form) {
        if (window_type* found = Find(form)) return *found;
        auto made = std::make_unique<window_type>();
        made->form = &form;
        made->window = std::make_unique<QWidget>();
        made->window->installEventFilter(this);
        made->window->setFocusPolicy(Qt::StrongFocus);
        made->window->move(Pixels(form.left), Pixels(form.top));
        targets_[made->window.get()] = {&form, nullptr};
        window_type& result = *made;
        windows_[&form] = std::move(made);
        return result;
    }

    // An MDI child's window leaves its parent's area; the frame is freed with the graveyard.
    void Unframe(window_type& w) {
        if (w.frame == nullptr) return;
        targets_.erase(w.frame);
        w.frame->removeEventFilter(this);
        if (QMdiArea* area = w.frame->mdiArea()) area->removeSubWindow(w.frame);
        w.frame->hide();
        w.frame->setWidget(nullptr);
        w.window->setParent(nullptr);
        w.window->hide();
        graveyard_.emplace_back(w.frame);
        w.frame = nullptr;
    }

    // An MDI child goes into the area of the application's MDI parent once that is shown; its
    // frame takes the form's client size and, at first, its place.
    void Frame(window_type& w) {
        Form& form = *w.form;
        if (!form.mdi_child || w.frame != nullptr) return;
        Form* parent = form.app().mdi_parent();
        window_type* pw = parent != nullptr ? Find(*parent) : nullptr;
        if (pw == nullptr || pw->mdi_area == nullptr) return;
        w.frame = pw->mdi_area->addSubWindow(w.window.get());
        w.frame->setAttribute(Qt::WA_DeleteOnClose, false);
        // Its close box asks QueryUnload; the frame's own close never runs.
        w.frame->installEventFilter(this);
        targets_[w.frame] = {&form, nullptr};
        w.frame->move(Pixels(form.left), Pixels(form.top));
    }

    // The window goes; it is freed once no event of it is being handled.
    void Teardown(const Form& form) {
        auto it = windows_.find(&form);
        if (it == windows_.end()) return;
        window_type& w = *it->second;
        Unframe(w);
        if (w.mdi_area != nullptr)
            for (auto& [other, child] : windows_)
                if (child->frame != nullptr && child->frame->mdiArea() == w.mdi_area)
                    Unframe(*child);
        if (w.modal_loop != nullptr) w.modal_loop->quit();
        std::erase_if(targets_, [&](const auto& t) { return t.second.form == &form; });
        w.window->hide();
        graveyard_.push_back(std::move(w.window));
        windows_.erase(it);
        FreeGraveyard();
    }

    void FreeGraveyard() {
        if (dispatching_ == 0) graveyard_.clear();
    }

    QWidget* MakeWidget(Control& control, QWidget* parent) {
        ControlKind kind = control.kind();
        QWidget* widget = nullptr;
        if (IsButton(kind)) {
            widget = new QPushButton(parent);
        } else if (kind == ControlKind::Label) {
            auto* label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);
            widget = label;
        } else if (kind == ControlKind::TextBox && !static_cast<TextBox&>(control).multi_line) {
            auto* edit = new QLineEdit(parent);
            edit->setContextMenuPolicy(Qt::NoContextMenu);
            widget = edit;
        } else if (IsCheck(kind)) {
            widget = new QCheckBox(parent);
        } else if (IsOption(kind)) {
            auto* option = new QRadioButton(parent);
            // The model keeps each container's option buttons exclusive.
            option->setAutoExclusive(false);
            widget = option;
        } else if (kind == ControlKind::Frame || kind == ControlKind::Frame3D) {
            widget = new QGroupBox(parent);
        } else if (kind == ControlKind::ComboBox) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(static_cast<ComboBox&>(control).style != 2);
            if (combo->lineEdit() != nullptr) {
                combo->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
                Register(combo->lineEdit(), control);
            }
            // The list drops down as Qt draws it; the item chosen goes to the model.
            QObject::connect(combo, &QComboBox::activated, this, [this, &control](int i) {
                Act(control.form(), [&] {
                    auto& model = static_cast<ComboBox&>(control);
                    if (i >= 0 && i < model.list_count()) model.UserChoose(i);
                });
            });
            widget = combo;
        } else if (auto* sheet = dynamic_cast<Spread*>(&control)) {
            auto* view = new QTableView(parent);
            auto* model = new SheetModel(*sheet, view);
            view->setModel(model);
            view->setItemDelegate(new SheetDelegate(*sheet, view));
            SizeSheet(*sheet, *view);
            PrepareTable(*view, control);
            widget = view;
        } else if (auto* grid = dynamic_cast<Grid*>(&control)) {
            auto* view = new QTableView(parent);
            view->setModel(new GridModel(*grid, view));
            view->horizontalHeader()->hide();
            view->verticalHeader()->hide();
            SizeGrid(*grid, *view);
            PrepareTable(*view, control);
            widget = view;
        } else if (kind == ControlKind::TextBox && static_cast<TextBox&>(control).multi_line) {
            auto* edit = new QPlainTextEdit(parent);
            edit->setContextMenuPolicy(Qt::NoContextMenu);
            Register(edit->viewport(), control);
            widget = edit;
        } else if (kind == ControlKind::TabStrip) {
            // The tabs along the top of a page area that holds the tab strip's controls.
            auto* area = new QFrame(parent);
            area->setFrameShape(QFrame::StyledPanel);
            auto* bar = new QTabBar(area);
            bar->setObjectName("tabs");
            bar->setFocusPolicy(Qt::NoFocus);
            Register(bar, control);
            widget = area;
        } else if (kind == ControlKind::SpinButton) {
            auto* spin = new QWidget(parent);
            for (Qt::ArrowType arrow : {Qt::UpArrow, Qt::DownArrow}) {
                auto* button = new QToolButton(spin);
                button->setArrowType(arrow);
                button->setObjectName(arrow == Qt::UpArrow ? "up" : "down");
                Register(button, control);
            }
            widget = spin;
        } else if (kind == ControlKind::HScrollBar || kind == ControlKind::VScrollBar) {
            auto* bar = new QScrollBar(
                kind == ControlKind::HScrollBar ? Qt::Horizontal : Qt::Vertical, parent);
            // The bar moves as Qt moves it; the value it takes goes to the model.
            QObject::connect(bar, &QScrollBar::valueChanged, this, [this, &control](int v) {
                Act(control.form(), [&] {
                    auto& model = static_cast<ScrollBar&>(control);
                    if (v >= std::min(model.min, model.max) && v <= std::max(model.min, model.max))
                        model.SetValue(v);
                });
            });
            widget = bar;
        } else if (kind == ControlKind::TreeView) {
            auto* tree = new QTreeWidget(parent);
            tree->setHeaderHidden(true);
            tree->setSelectionMode(QAbstractItemView::SingleSelection);
            Register(tree->viewport(), control);
            widget = tree;
        } else if (kind == ControlKind::Panel3D) {
            auto* panel = new QLabel(parent);
            panel->setTextFormat(Qt::PlainText);
            panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
            panel->setAlignment(Qt::AlignCenter);
            widget = panel;
        } else if (kind == ControlKind::PictureBox) {
            auto* picture = new QLabel(parent);
            picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            picture->setFrameStyle(QFrame::Box | QFrame::Sunken);
            widget = picture;
        } else if (kind == ControlKind::DriveList) {
            auto* drives = new QComboBox(parent);
            widget = drives;
        } else if (kind == ControlKind::DirList) {
            auto* dirs = new QListWidget(parent);
            Register(dirs->viewport(), control);
            widget = dirs;
        } else if (kind == ControlKind::ListBox) {
            auto* list = new QListWidget(parent);
            list->setSelectionMode(QAbstractItemView::MultiSelection);
            list->setFocusPolicy(Qt::StrongFocus);
            // Clicks land on the list's viewport.
            Register(list->viewport(), control);
            widget = list;
        } else {
            auto* frame = new QFrame(parent);
            frame->setFrameShape(QFrame::StyledPanel);
            widget = frame;
        }
        Register(widget, control);
        return widget;
    }

    void PrepareTable(QTableView& view, Control& control) {
        view.setSelectionMode(QAbstractItemView::NoSelection);
        view.setEditTriggers(QAbstractItemView::NoEditTriggers);
        view.setFocusPolicy(Qt::StrongFocus);
        view.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        Register(view.viewport(), control);
    }

    static void SizeSheet(Spread& sheet, QTableView& view) {
        view.verticalHeader()->setDefaultSectionSize(Pixels(sheet.RowHeight(0)));
        for (const auto& [row, height] : sheet.set_row_heights())
            if (row >= 1 && row <= sheet.max_rows())
                view.verticalHeader()->resizeSection(row - 1, Pixels(height));
        for (int c = 1; c <= sheet.max_cols(); ++c)
            view.horizontalHeader()->resizeSection(c - 1, Pixels(sheet.ColWidth(c)));
    }

    static void SizeGrid(Grid& grid, QTableView& view) {
        for (int c = 0; c < grid.cols(); ++c)
            view.horizontalHeader()->resizeSection(c, Pixels(grid.ColWidth(c)));
        for (int r = 0; r < grid.rows(); ++r)
            view.verticalHeader()->resizeSection(r, Pixels(grid.RowHeight(r)));
    }

    // Whether the widget is the one the control's properties ask for (a multi-line text box,
    // a combo box with an editable text).
    static bool WidgetFits(const Control& control, const QWidget& widget) {
        if (auto* box = dynamic_cast<const TextBox*>(&control))
            return box->multi_line == (qobject_cast<const QPlainTextEdit*>(&widget) != nullptr);
        if (auto* combo = dynamic_cast<const ComboBox*>(&control))
            return (combo->style != 2) == static_cast<const QComboBox&>(widget).isEditable();
        return true;
    }

    void Register(QObject* object, Control& control) {
        object->installEventFilter(this);
        targets_[object] = {&control.form(), &control};
    }

    // Runs what a Qt signal reported as the user's act on the form, then sets the windows
    // again from the model.
    void Act(Form& form, const std::function<void()>& act) {
        if (!form.loaded() || !form.enabled()) return;
        ++dispatching_;
        try {
            act();
        } catch (...) {
            --dispatching_;
            throw;
        }
        --dispatching_;
        SyncAll();
        FreeGraveyard();
    }

    // Sets a list widget's items when they differ from the model's.
    static void MirrorItems(const ListBox& model, const std::function<int()>& count,
                            const std::function<QString(int)>& text,
                            const std::function<void()>& clear,
                            const std::function<void(const QString&)>& add) {
        bool same = count() == model.list_count();
        for (int i = 0; same && i < model.list_count(); ++i)
            same = text(i) == ToQt(model.List(i));
        if (same) return;
        clear();
        for (int i = 0; i < model.list_count(); ++i)
            add(ToQt(model.List(i)));
    }

    // The nodes as the model holds them, in its order under each parent; built again when the
    // keys, texts or parents differ.
    static void MirrorTree(TreeView& model, QTreeWidget& tree) {
        QStringList shape;
        std::vector<std::string> keys;
        std::function<void(const std::string&)> walk = [&](const std::string& parent) {
            for (const std::string& key : model.Children(parent)) {
                const TreeView::node_type& node = model.Node(key);
                shape << ToQt(key) << ToQt(node.text) << ToQt(parent);
                keys.push_back(key);
                walk(key);
            }
        };
        walk("");
        if (tree.property("shape").toStringList() != shape) {
            tree.setProperty("shape", shape);
            tree.clear();
            std::map<std::string, QTreeWidgetItem*> items;
            for (const std::string& key : keys) {
                const TreeView::node_type& node = model.Node(key);
                auto parent = items.find(node.parent);
                auto* item = parent == items.end() ? new QTreeWidgetItem(&tree)
                                                   : new QTreeWidgetItem(parent->second);
                item->setText(0, ToQt(node.text));
                item->setData(0, Qt::UserRole, ToQt(key));
                items[key] = item;
            }
        }
        for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
            QByteArray key = (*it)->data(0, Qt::UserRole).toString().toUtf8();
            std::string model_key = ToModelText(
                std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
            if (!model.HasNode(model_key)) continue;
            (*it)->setExpanded(model.Node(model_key).expanded);
            bool chosen = model.selected() == model_key;
            if (chosen && tree.currentItem() != *it) tree.setCurrentItem(*it);
            (*it)->setSelected(chosen);
        }
    }

    // A click on a node chooses it; on the branch mark left of it, opens or closes it.
    static void ClickNode(TreeView& model, QTreeWidget& tree, QPoint at) {
        QTreeWidgetItem* item = tree.itemAt(at);
        if (item == nullptr) return;
        QByteArray key = item->data(0, Qt::UserRole).toString().toUtf8();
        std::string model_key =
            ToModelText(std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
        if (!model.HasNode(model_key)) return;
        if (at.x() < tree.visualItemRect(item).left()) {
            model.Node(model_key).expanded = !model.Node(model_key).expanded;
            return;
        }
        model.UserClickNode(model_key);
    }

    // A colour given as red, green and blue paints the widget; a system colour (the high bit)
    // is the desktop's own, which the widget's palette already is.
    static void MirrorColours(Color back_color, Color fore_color, QWidget& widget) {
        // Every role is set, so that nothing is inherited from the form.
        QPalette palette = QApplication::palette(&widget);
        QColor back = ToQColor(back_color), fore = ToQColor(fore_color);
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            palette.setColor(role, back.isValid() ? back : palette.color(role));
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, fore.isValid() ? fore : palette.color(role));
        if (widget.palette() != palette) widget.setPalette(palette);
        widget.setAutoFillBackground(back.isValid());
    }

    static void MirrorCurrent(QTableView& view, int row, int col) {
        QModelIndex current = view.model()->index(row, col);
        if (current.isValid() && view.currentIndex() != current) {
            view.selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
            view.scrollTo(current);
        }
    }

    void Mirror(Control& control, QWidget* widget, int top_offset) {
        widget->setGeometry(Pixels(control.left), Pixels(control.top) + top_offset,
                            Pixels(control.width), Pixels(control.height));
        widget->setEnabled(control.enabled());
        if (QFont font = ToQFont(control.font); widget->font() != font) widget->setFont(font);
        widget->setToolTip(ToQt(control.tool_tip_text));
        ControlKind kind = control.kind();
        QSignalBlocker quiet(widget);
        if (IsButton(kind)) {
            auto* button = static_cast<QPushButton*>(widget);
            button->setText(ToQt(control.caption));
            if (kind == ControlKind::PictureButton) {
                button->setCheckable(true);
                button->setChecked(static_cast<CommandButton&>(control).value());
            }
        } else if (kind == ControlKind::Label) {
            auto& label = static_cast<Label&>(control);
            auto* qlabel = static_cast<QLabel*>(widget);
            // "&" marks the access key (underlined by the desktop elsewhere), "&&" is one "&".
            QString caption = ToQt(label.caption);
            caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
            caption.remove(u'&');
            caption.replace(u'\x01', u'&');
            qlabel->setText(caption);
            qlabel->setWordWrap(label.word_wrap);
            qlabel->setAlignment(label.alignment == 1   ? Qt::AlignRight
                                 : label.alignment == 2 ? Qt::AlignHCenter
                                                        : Qt::AlignLeft);
        } else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
            auto& box = static_cast<TextBox&>(control);
            QString text = ToQtLines(box.text());
            if (lines->toPlainText() != text) lines->setPlainText(text);
            lines->setReadOnly(box.locked);
            // Positions count characters, a line end (CR LF in the model) as one.
            auto position = [&box](int model_offset) {
                std::string before = box.text().substr(
                    0, static_cast<std::size_t>(
                           std::clamp<int>(model_offset, 0, static_cast<int>(box.text().size()))));
                return static_cast<int>(ToQtLines(before).size());
            };
            QTextCursor cursor = lines->textCursor();
            cursor.setPosition(position(box.sel_start()));
            if (box.sel_length() > 0)
                cursor.setPosition(position(box.sel_start() + box.sel_length()),
                                   QTextCursor::KeepAnchor);
            lines->setTextCursor(cursor);
        } else if (kind == ControlKind::TextBox) {
            auto& box = static_cast<TextBox&>(control);
            auto* edit = static_cast<QLineEdit*>(widget);
            QString text = ToQt(box.text());
            if (edit->text() != text) edit->setText(text);
            edit->setEchoMode(box.password_char != 0 ? QLineEdit::Password : QLineEdit::Normal);
            edit->setReadOnly(box.locked);
            // Selection in characters of the model text (one byte each in the default page).
            QString before = ToQt(box.text().substr(
                0, static_cast<std::size_t>(
                       std::clamp<int>(box.sel_start(), 0, static_cast<int>(box.text().size())))));
            if (box.sel_length() > 0)
                edit->setSelection(static_cast<int>(before.size()), box.sel_length());
            else
                edit->setCursorPosition(static_cast<int>(before.size()));
        } else if (IsCheck(kind)) {
            auto& check = static_cast<CheckBox&>(control);
            auto* qcheck = static_cast<QCheckBox*>(widget);
            qcheck->setText(ToQt(check.caption));
            qcheck->setTristate(kind == ControlKind::CheckBox);
            int value = check.value();
            qcheck->setCheckState(value == 2   ? Qt::PartiallyChecked
                                  : value != 0 ? Qt::Checked
                                               : Qt::Unchecked);
        } else if (IsOption(kind)) {
            auto* option = static_cast<QRadioButton*>(widget);
            option->setText(ToQt(control.caption));
            option->setChecked(static_cast<OptionButton&>(control).value());
        } else if (kind == ControlKind::Frame || kind == ControlKind::Frame3D) {
            static_cast<QGroupBox*>(widget)->setTitle(ToQt(control.caption));
        } else if (kind == ControlKind::ListBox) {
            auto& model = static_cast<ListBox&>(control);
            auto* list = static_cast<QListWidget*>(widget);
            MirrorItems(
                model, [list] { return list->count(); },
                [list](int i) { return list->item(i)->text(); }, [list] { list->clear(); },
                [list](const QString& t) { list->addItem(t); });
            for (int i = 0; i < model.list_count(); ++i)
                list->item(i)->setSelected(model.Selected(i));
            if (model.list_index() >= 0 && list->currentRow() != model.list_index()) {
                list->setCurrentRow(model.list_index(), QItemSelectionModel::NoUpdate);
                list->scrollToItem(list->currentItem());
            }
        } else if (kind == ControlKind::TabStrip) {
            auto& tabs = static_cast<TabStrip&>(control);
            auto* bar = widget->findChild<QTabBar*>("tabs");
            bool same = bar->count() == static_cast<int>(tabs.tabs.size());
            for (int i = 0; same && i < bar->count(); ++i)
                same = bar->tabText(i) == ToQt(tabs.tabs[static_cast<std::size_t>(i)]);
            if (!same) {
                while (bar->count() > 0)
                    bar->removeTab(0);
                for (const std::string& t : tabs.tabs)
                    bar->addTab(ToQt(t));
            }
            if (bar->currentIndex() != tabs.tab()) bar->setCurrentIndex(tabs.tab());
            bar->setGeometry(0, 0, widget->width(), bar->sizeHint().height());
        } else if (kind == ControlKind::SpinButton) {
            auto* up = widget->findChild<QToolButton*>("up");
            auto* down = widget->findChild<QToolButton*>("down");
            int w = widget->width(), h = widget->height();
            up->setGeometry(0, 0, w, h / 2);
            down->setGeometry(0, h / 2, w, h - h / 2);
        } else if (kind == ControlKind::HScrollBar || kind == ControlKind::VScrollBar) {
            auto& model = static_cast<ScrollBar&>(control);
            auto* bar = static_cast<QScrollBar*>(widget);
            bar->setRange(std::min(model.min, model.max), std::max(model.min, model.max));
            bar->setSingleStep(model.small_change);
            bar->setPageStep(model.large_change);
            bar->setInvertedAppearance(model.min > model.max);
            if (bar->value() != model.value()) bar->setValue(model.value());
        } else if (kind == ControlKind::TreeView) {
            MirrorTree(static_cast<TreeView&>(control), *static_cast<QTreeWidget*>(widget));
        } else if (kind == ControlKind::Panel3D) {
            static_cast<QLabel*>(widget)->setText(ToQt(control.caption));
        } else if (kind == ControlKind::PictureBox) {
            const Picture& picture = static_cast<PictureBox&>(control).picture;
            // Pixels are set again only when the picture is another one.
            auto key =
                static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(picture.pixels.data())) ^
                (static_cast<qulonglong>(picture.width) << 48) ^
                (static_cast<qulonglong>(picture.height) << 32);
            if (widget->property("picture").toULongLong() != key || picture.empty()) {
                widget->setProperty("picture", QVariant(key));
                auto* label = static_cast<QLabel*>(widget);
                if (picture.empty()) {
                    label->clear();
                } else {
                    QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()),
                                 picture.width, picture.height,
                                 static_cast<qsizetype>(picture.width) * 4, QImage::Format_ARGB32);
                    label->setPixmap(QPixmap::fromImage(image.copy()));
                }
            }
        } else if (kind == ControlKind::DriveList) {
            auto* drives = static_cast<QComboBox*>(widget);
            if (drives->count() != 1) {
                drives->clear();
                drives->addItem(ToQt(static_cast<DriveList&>(control).drive()));
            }
        } else if (kind == ControlKind::DirList) {
            auto& dirs = static_cast<DirList&>(control);
            auto* list = static_cast<QListWidget*>(widget);
            QStringList wanted{ToQt(dirs.path())};
            for (const std::string& f : dirs.folders())
                wanted << "    " + ToQt(f);
            bool same = list->count() == wanted.size();
            for (int i = 0; same && i < list->count(); ++i)
                same = list->item(i)->text() == wanted[i];
            if (!same) {
                list->clear();
                list->addItems(wanted);
            }
            list->setCurrentRow(dirs.list_index + 1);
        } else if (auto* sheet = dynamic_cast<Spread*>(&control)) {
            auto* view = static_cast<QTableView*>(widget);
            if (static_cast<CellTable*>(view->model())->Refresh()) SizeSheet(*sheet, *view);
            view->setShowGrid(sheet->grid_show_horiz || sheet->grid_show_vert);
            view->horizontalHeader()->setVisible(sheet->display_col_headers);
            view->verticalHeader()->setVisible(sheet->display_row_headers);
            MirrorCurrent(*view, sheet->active_row() - 1, sheet->active_col() - 1);
            SyncFrozen(*sheet, *view);
        } else if (auto* grid = dynamic_cast<Grid*>(&control)) {
            auto* view = static_cast<QTableView*>(widget);
            if (static_cast<CellTable*>(view->model())->Refresh()) SizeGrid(*grid, *view);
            MirrorCurrent(*view, grid->row(), grid->col());
        } else if (kind == ControlKind::ComboBox) {
            auto& model = static_cast<ComboBox&>(control);
            auto* combo = static_cast<QComboBox*>(widget);
            MirrorItems(
                model, [combo] { return combo->count(); },
                [combo](int i) { return combo->itemText(i); }, [combo] { combo->clear(); },
                [combo](const QString& t) { combo->addItem(t); });
            if (combo->currentIndex() != model.list_index())
                combo->setCurrentIndex(model.list_index());
            if (combo->isEditable() && combo->currentText() != ToQt(model.text()))
                combo->setEditText(ToQt(model.text()));
        }
        MirrorColours(control.back_color, control.fore_color, *widget);
        // A control on a tab strip's page shows only while its tab is chosen.
        widget->setVisible(control.EffectivelyVisible());
    }

    // Sets the window and its widgets from the model; widgets of controls that are gone go.
    void Sync(window_type& w) {
        Form& form = *w.form;
        QWidget* window = w.window.get();
        window->setWindowTitle(ToQt(form.caption));
        MirrorColours(form.back_color, SystemButtonText, *window);
        window->setEnabled(form.enabled());
        const QSize client(Pixels(form.width()), Pixels(form.height()));
        if (w.frame != nullptr) {
            // The frame's title and borders around the client size.
            w.frame->setWindowTitle(window->windowTitle());
            if (w.frame->layout() != nullptr) w.frame->layout()->activate();
            if (!w.frame->isMaximized() && !w.frame->isMinimized() && window->size() != client)
                w.frame->resize(client + (w.frame->size() - window->size()));
        } else {
            window->resize(client);
        }
        std::vector<Control*> current = form.Controls();
        int top_offset = SyncMenus(w, current);
        if (form.is_mdi_parent) {
            if (w.mdi_area == nullptr) {
                w.mdi_area = new QMdiArea(window);
                w.mdi_area->setObjectName("mdiArea");
            }
            w.mdi_area->setGeometry(0, top_offset, client.width(),
                                    std::max(0, client.height() - top_offset));
            w.mdi_area->lower();
            w.mdi_area->show();
        }
        std::vector<bound_type> kept;
        for (bound_type& b : w.controls) {
            bool alive = std::any_of(current.begin(), current.end(), [&](Control* c) {
                return c == b.control && c->kind() == b.kind && c->name() == b.name &&
                       c->index() == b.index;
            });
            if (alive) {
                kept.push_back(b);
            } else {
                std::erase_if(targets_,
                              [&b](const auto& t) { return t.second.control == b.control; });
                b.widget->hide();
                b.widget->deleteLater();
            }
        }
        w.controls = std::move(kept);
        for (Control* c : current) {
            if (!HasWidget(c->kind())) continue;
            QWidget* parent = window;
            if (Control* container = c->container())
                for (const bound_type& b : w.controls)
                    if (b.control == container) parent = b.widget;
            auto it = std::find_if(w.controls.begin(), w.controls.end(),
                                   [&](const bound_type& b) { return b.control == c; });
            QWidget* widget = nullptr;
            if (it == w.controls.end()) {
                widget = MakeWidget(*c, parent);
                w.controls.push_back({c, c->kind(), c->name(), c->index(), widget});
            } else if (WidgetFits(*c, *it->widget)) {
                widget = it->widget;
                if (widget->parentWidget() != parent) widget->setParent(parent);
            } else {
                // A property that decides the widget changed: the widget is made again.
                std::erase_if(targets_, [c](const auto& t) { return t.second.control == c; });
                it->widget->hide();
                it->widget->deleteLater();
                widget = it->widget = MakeWidget(*c, parent);
            }
            Mirror(*c, widget, parent == window ? top_offset : 0);
        }
        if (Control* active = form.active_control())
            for (const bound_type& b : w.controls)
                if (b.control == active && b.widget->isVisible() && !b.widget->hasFocus())
                    b.widget->setFocus(Qt::OtherFocusReason);
    }

    // Builds the menu bar when the form's menus are not those it shows (never while a menu is
    // open), then sets each item from its menu; the height the bar takes from the client area.
    int SyncMenus(window_type& w, const std::vector<Control*>& current) {
        std::vector<Menu*> menus;
        std::string shape;
        for (Control* c : current)
            if (auto* m = dynamic_cast<Menu*>(c)) {
                menus.push_back(m);
                shape += std::to_string(reinterpret_cast<std::uintptr_t>(m)) + ":" +
                         UpperAscii(m->parent) + ":" + (m->caption == "-" ? "-" : "") + ";";
            }
        if (shape != w.menu_shape && QApplication::activePopupWidget() == nullptr) {
            w.menu_shape = shape;
            w.menu_actions.clear();
            w.drop_downs.clear();
            delete w.bar;
            w.bar = nullptr;
            if (!menus.empty()) {
                w.bar = new QMenuBar(w.window.get());
                AddMenus(w, *w.form, w.bar, std::string(), menus);
            }
        }
        if (w.bar == nullptr) return 0;
        bool any = false;
        for (auto& [control, action] : w.menu_actions) {
            const auto& m = static_cast<const Menu&>(*control);
            if (!action->isSeparator()) action->setText(MenuText(m));
            action->setEnabled(m.enabled());
            action->setVisible(m.visible);
            action->setCheckable(m.checked);
            action->setChecked(m.checked);
            any = any || (m.visible && m.parent.empty());
        }
        w.bar->setVisible(any);
        if (!any) return 0;
        int height = w.bar->sizeHint().height();
        w.bar->setGeometry(0, 0, w.window->width(), height);
        return height;
    }

    void AddMenus(window_type& w, Form& form, QWidget* into, const std::string& parent,
                  const std::vector<Menu*>& menus) {
        for (Menu* m : menus) {
            if (UpperAscii(m->parent) != UpperAscii(parent)) continue;
            bool drops = std::any_of(menus.begin(), menus.end(), [m](const Menu* other) {
                return UpperAscii(other->parent) == UpperAscii(m->name());
            });
            QAction* action = nullptr;
            if (drops) {
                auto* drop = new QMenu(ToQt(m->caption), into);
                action = drop->menuAction();
                w.drop_downs[m] = drop;
                if (parent.empty()) {
                    // Opening a menu of the bar with the mouse raises its Click; from the
                    // keyboard the model has raised it already.
                    QObject::connect(drop, &QMenu::aboutToShow, this, [this, &form, m] {
                        if (!opening_from_model_ && Alive(form, m))
                            Act(form, [m] { m->Raise("Click", m->events.Click); });
                    });
                }
                AddMenus(w, form, drop, m->name(), menus);
            } else {
                action = new QAction(ToQt(m->caption), into);
                action->setSeparator(m->caption == "-");
                QObject::connect(action, &QAction::triggered, this, [this, &form, m] {
                    if (Alive(form, m)) Act(form, [m] { m->UserChoose(); });
                });
            }
            into->addAction(action);
            w.menu_actions[m] = action;
        }
    }

    // Whether the control is still one of the loaded form's.
    static bool Alive(const Form& form, const Control* control) {
        if (!form.loaded()) return false;
        std::vector<Control*> current = form.Controls();
        return std::find(current.begin(), current.end(), control) != current.end();
    }

    void OpenMenu(Form& form, Menu& menu) {
        window_type* w = Find(form);
        if (w == nullptr || !w->window->isVisible()) return;
        Sync(*w);
        auto it = w->menu_actions.find(&menu);
        if (w->bar == nullptr || it == w->menu_actions.end()) return;
        opening_from_model_ = true;
        w->bar->setActiveAction(it->second);
        opening_from_model_ = false;
    }

    void SyncAll() {
        // Only forms the run time still holds are looked at.
        for (Form* form : App().Forms())
            if (window_type* w = Find(*form); w != nullptr && form->loaded() && form->visible())
                Sync(*w);
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        auto it = targets_.find(object);
        if (it == targets_.end()) return false;
        // An MDI frame's own buttons and borders are Qt's; only its close is the form's.
        if (qobject_cast<QMdiSubWindow*>(object) != nullptr && event->type() != QEvent::Close)
            return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Close:
                break;
            default:
                return false;
        }
        target_type target = it->second;
        // A combo box's list drops down as Qt draws it; the press is also the model's.
        // Text boxes place the cursor and select with the mouse as Qt does; the selection
        // made goes to the model before the release is reported.
        auto* line = qobject_cast<QLineEdit*>(object);
        auto* lines =
            object->parent() != nullptr ? qobject_cast<QPlainTextEdit*>(object->parent()) : nullptr;
        if ((line != nullptr || lines != nullptr) && target.control != nullptr &&
            (event->type() == QEvent::MouseButtonRelease ||
             event->type() == QEvent::MouseButtonDblClick))
            TakeSelection(static_cast<TextBox&>(*target.control), line, lines);
        bool qt_too =
            (qobject_cast<QComboBox*>(object) != nullptr ||
             qobject_cast<QScrollBar*>(object) != nullptr || line != nullptr || lines != nullptr) &&
            (event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonRelease ||
             event->type() == QEvent::MouseButtonDblClick);
        ++dispatching_;
        try {
            Dispatch(object, target, event);
        } catch (...) {
            --dispatching_;
            throw;
        }
        --dispatching_;
        SyncAll();
        FreeGraveyard();
        return !qt_too;
    }

    // The selection the user made in a text box's widget, into the model (positions count
    // the model's characters: a line end is two there, one in Qt).
    static void TakeSelection(TextBox& box, QLineEdit* line, QPlainTextEdit* lines) {
        QString text;
        int start = 0, end = 0;
        if (line != nullptr) {
            text = line->text();
            start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            end = line->hasSelectedText() ? line->selectionEnd() : start;
        } else {
            text = lines->toPlainText();
            QTextCursor cursor = lines->textCursor();
            start = cursor.selectionStart();
            end = cursor.selectionEnd();
        }
        auto model_offset = [&text](int position) {
            QString before = text.left(position);
            before.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
            return static_cast<int>(FromQt(before).size());
        };
        if (FromQt(line != nullptr ? text
                                   : QString(text).replace(QStringLiteral("\n"),
                                                           QStringLiteral("\r\n"))) != box.text())
            return;
        box.SetSelStart(model_offset(start));
        box.SetSelLength(model_offset(end) - model_offset(start));
    }

    // What the user did, reported into the model; the window is set again afterwards.
    void Dispatch(QObject* object, const target_type& target, QEvent* event) {
        Form& form = *target.form;
        Control* control = target.control;
        auto still_there = [&] { return targets_.count(object) != 0 && form.loaded(); };
        switch (event->type()) {
            case QEvent::Close:
                event->ignore();
                // The close box asks QueryUnload like any unload the user starts.
                if (control == nullptr) form.app().Unload(form, UnloadFromControlMenu);
                return;
            case QEvent::ShortcutOverride:
                // Every key reaches the form; Qt's own shortcuts stay out of it.
                event->accept();
                return;
            case QEvent::KeyPress:
                if (form.enabled()) Key(form, static_cast<QKeyEvent&>(*event));
                return;
            case QEvent::KeyRelease:
                return;
            default:
                break;
        }
        if (control == nullptr || !form.enabled() || !control->EffectivelyEnabled() ||
            !control->EffectivelyVisible())
            return;
        auto& mouse = static_cast<QMouseEvent&>(*event);
        int button = ButtonOf(mouse.button());
        int shift = ShiftOf(mouse.modifiers());
        QPoint at = mouse.position().toPoint();
        int x = at.x() * TwipsPerPixel, y = at.y() * TwipsPerPixel;
        if (event->type() == QEvent::MouseButtonPress) {
            control->UserMouseDown(button, shift, x, y);
            auto* table = qobject_cast<QTableView*>(qobject_cast<QWidget*>(object)->parentWidget());
            auto* sheet = dynamic_cast<Spread*>(control);
            QModelIndex cell = table != nullptr ? table->indexAt(at) : QModelIndex();
            if (button == RightButton && sheet != nullptr && cell.isValid() && still_there())
                sheet->UserRightClickCell(cell.column() + 1, cell.row() + 1);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto* table = qobject_cast<QTableView*>(qobject_cast<QWidget*>(object)->parentWidget());
            auto* sheet = dynamic_cast<Spread*>(control);
            QModelIndex cell = table != nullptr ? table->indexAt(at) : QModelIndex();
            auto* dirs = dynamic_cast<DirList*>(control);
            auto* view = qobject_cast<QListWidget*>(qobject_cast<QWidget*>(object)->parentWidget());
            int row = dirs != nullptr && view != nullptr ? view->indexAt(at).row() : -1;
            if (sheet != nullptr && cell.isValid())
                sheet->UserDoubleClickCell(cell.column() + 1, cell.row() + 1);
            else if (row >= 1 && row <= static_cast<int>(dirs->folders().size()))
                dirs->UserOpen(row - 1);
            else
                control->Raise("DblClick", control->events.DblClick);
            swallow_release_ = object;
        } else {
            control->UserMouseUp(button, shift, x, y);
            bool inside = qobject_cast<QWidget*>(object)->rect().contains(at);
            if (swallow_release_ == object) {
                swallow_release_ = nullptr;
            } else if (button == LeftButton && inside && still_there() &&
                       control->EffectivelyEnabled()) {
                auto* table =
                    qobject_cast<QTableView*>(qobject_cast<QWidget*>(object)->parentWidget());
                QModelIndex cell = table != nullptr ? table->indexAt(at) : QModelIndex();
                if (auto* bar = qobject_cast<QTabBar*>(object)) {
                    int tab = bar->tabAt(at);
                    if (tab >= 0) static_cast<TabStrip&>(*control).SetTab(tab);
                } else if (auto* arrow = qobject_cast<QToolButton*>(object)) {
                    auto& spin = static_cast<SpinButton&>(*control);
                    if (arrow->arrowType() == Qt::UpArrow)
                        spin.Up();
                    else
                        spin.Down();
                } else if (auto* tree = qobject_cast<QTreeWidget*>(
                               qobject_cast<QWidget*>(object)->parentWidget())) {
                    ClickNode(static_cast<TreeView&>(*control), *tree, at);
                } else if (control->kind() == ControlKind::DirList) {
                    // A folder opens with a double click.
                } else if (table != nullptr) {
                    if (!cell.isValid()) {
                    } else if (auto* sheet = dynamic_cast<Spread*>(control)) {
                        sheet->UserClickCell(cell.column() + 1, cell.row() + 1, shift);
                        if (still_there())
                            DropComboCell(*sheet, *table, cell.column() + 1, cell.row() + 1);
                    } else if (auto* grid = dynamic_cast<Grid*>(control)) {
                        grid->UserClickCell(cell.row(), cell.column(), LeftButton, shift);
                    }
                } else if (control->kind() == ControlKind::ListBox) {
                    // The item under the mouse is chosen with the click's shift state.
                    auto* view =
                        qobject_cast<QListWidget*>(qobject_cast<QWidget*>(object)->parentWidget());
                    int row = view != nullptr ? view->indexAt(at).row() : -1;
                    auto& list = static_cast<ListBox&>(*control);
                    if (row >= 0 && row < list.list_count()) list.UserChoose(row, shift);
                } else if (ClicksItself(control->kind())) {
                    control->UserClick();
                }
            }
        }
    }

    void Key(Form& form, const QKeyEvent& key) {
        int shift = ShiftOf(key.modifiers());
        int qt_key = key.key();
        if (qt_key == Qt::Key_Backtab) {
            form.SendKey(KeyTab, shift | ShiftKey, 0);
            return;
        }
        for (const key_map_type& k : KeyMap) {
            if (k.qt_key != qt_key) continue;
            form.SendKey(k.code, shift, (shift & (CtrlKey | AltKey)) != 0 ? 0 : k.ascii);
            return;
        }
        if ((shift & (CtrlKey | AltKey)) != 0) {
            // Letters and digits with Ctrl or Alt: shortcuts and access keys, no character.
            if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) ||
                (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9))
                form.SendKey(qt_key, shift, 0);
            return;
        }
        QString text = key.text();
        if (text.isEmpty() || !text.at(0).isPrint()) return;
        QByteArray utf8 = text.toUtf8();
        for (const KeyStroke& stroke :
             StrokesOfText(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                           shift & ~ShiftKey)) {
            if (!form.loaded() || !form.visible()) break;
            form.SendKey(stroke.code, stroke.shift | (shift & ShiftKey), stroke.ascii);
        }
    }

    // A click on a combo cell that became the active one drops its list; the item chosen goes
    // to the model.
    void DropComboCell(Spread& sheet, QTableView& table, int col, int row) {
        if (sheet.CellType(col, row) != CellCombo || sheet.IsLocked(col, row) ||
            sheet.active_col() != col || sheet.active_row() != row)
            return;
        QMenu list(&table);
        list.setObjectName("comboCellList");
        int i = 0;
        ForEachBlockCell(
            sheet.CellStyle(col, row).type_text.value_or(""),
            [&](int, int, std::string_view item) { list.addAction(ToQt(item))->setData(i++); });
        if (i == 0) return;
        const QRect cell = table.visualRect(table.model()->index(row - 1, col - 1));
        list.setMinimumWidth(cell.width());
        QAction* chosen = list.exec(table.viewport()->mapToGlobal(cell.bottomLeft()));
        if (chosen != nullptr && sheet.form().loaded())
            sheet.UserChooseComboItem(col, row, chosen->data().toInt());
    }

    // The spreadsheet grid's frozen rows and columns stay in place: views of the same cells
    // over the top and left of the grid, following its scrolling the other way only.
    void SyncFrozen(Spread& sheet, QTableView& main) {
        const int rows = std::clamp(sheet.rows_frozen, 0, sheet.max_rows());
        const int cols = std::clamp(sheet.cols_frozen, 0, sheet.max_cols());
        int col_span = 0, row_span = 0;
        for (int c = 0; c < cols; ++c)
            col_span += main.columnWidth(c);
        for (int r = 0; r < rows; ++r)
            row_span += main.rowHeight(r);
        const int f = main.frameWidth();
        const QRect port = main.viewport()->geometry();
        struct part_type {
            const char* name;
            bool shown;
            QRect place;
            bool follows_rows, follows_cols;
        };
        const part_type parts[] = {
            {"frozenCols", cols > 0, QRect(f, f, port.x() - f + col_span, port.bottom() + 1 - f),
             true, false},
            {"frozenRows", rows > 0, QRect(f, f, port.right() + 1 - f, port.y() - f + row_span),
             false, true},
            {"frozenCorner", rows > 0 && cols > 0,
             QRect(f, f, port.x() - f + col_span, port.y() - f + row_span), false, false},
        };
        for (const part_type& part : parts) {
            auto* view = main.findChild<QTableView*>(part.name, Qt::FindDirectChildrenOnly);
            if (!part.shown) {
                if (view != nullptr) view->hide();
                continue;
            }
            if (view == nullptr) {
                view = new QTableView(&main);
                view->setObjectName(part.name);
                view->setModel(main.model());
                view->setItemDelegate(main.itemDelegate());
                view->setFrameShape(QFrame::NoFrame);
                view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                PrepareTable(*view, sheet);
                view->setFocusPolicy(Qt::NoFocus);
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
            view->setShowGrid(main.showGrid());
            view->horizontalHeader()->setVisible(main.horizontalHeader()->isVisible());
            view->verticalHeader()->setVisible(main.verticalHeader()->isVisible());
            view->horizontalHeader()->setFixedHeight(main.horizontalHeader()->height());
            view->verticalHeader()->setFixedWidth(main.verticalHeader()->width());
            view->setGeometry(part.place);
            view->verticalScrollBar()->setValue(
                part.follows_rows ? main.verticalScrollBar()->value() : 0);
            view->horizontalScrollBar()->setValue(
                part.follows_cols ? main.horizontalScrollBar()->value() : 0);
            view->show();
            view->raise();
            view->viewport()->update();
        }
    }

    // Where the window system sends keys: the widget of the focused control, else the window.
    QWidget* KeyTarget(Form& form) {
        window_type* w = Find(form);
        if (w == nullptr) return nullptr;
        if (Control* active = form.active_control())
            for (const bound_type& b : w->controls)
                if (b.control == active) return b.widget;
        return w->window.get();
    }

    std::unique_ptr<QApplication> app_;
    QtClipboard clipboard_;
    std::map<const Form*, std::unique_ptr<window_type>> windows_;
    std::map<QObject*, target_type> targets_;
    std::vector<std::unique_ptr<QWidget>> graveyard_;
    QObject* swallow_release_ = nullptr;
    bool opening_from_model_ = false;
    int dispatching_ = 0;
    bool own_help_ = false;
    QElapsedTimer clock_;
    QTimer timer_;
};

QtBackend::QtBackend() : impl_(std::make_unique<Impl>(*this)) {}

QtBackend::~QtBackend() = default;

void QtBackend::FormChanged(Form& form) {
    if (!form.loaded()) {
        impl_->Teardown(form);
        return;
    }
    if (!form.visible()) {
        if (Impl::window_type* w = impl_->Find(form)) {
            if (w->frame != nullptr) w->frame->hide();
            w->window->hide();
            if (w->modal_loop != nullptr) w->modal_loop->quit();
        }
        return;
    }
    Impl::window_type& w = impl_->Ensure(form);
    impl_->Frame(w);
    impl_->Sync(w);
    if (w.frame != nullptr) {
        if (!w.frame->isVisible()) {
            w.window->show();
            w.frame->show();
        }
        const int state = form.window_state();
        if (state == WindowMaximized && !w.frame->isMaximized()) w.frame->showMaximized();
        if (state == WindowMinimized && !w.frame->isMinimized()) w.frame->showMinimized();
        if (state == WindowNormal && (w.frame->isMaximized() || w.frame->isMinimized()))
            w.frame->showNormal();
        return;
    }
    if (!w.window->isVisible()) {
        w.window->setWindowModality(form.modal() ? Qt::ApplicationModal : Qt::NonModal);
        w.window->show();
        // A form shown is the active one; without a window manager nobody else gives it the
        // keyboard.
        w.window->activateWindow();
    }
}

void QtBackend::OpenMenu(Form& form, Menu& menu) {
    impl_->OpenMenu(form, menu);
}

void QtBackend::RunModal(Form& form) {
    Impl::window_type* w = impl_->Find(form);
    if (w == nullptr || !form.loaded() || !form.visible()) return;
    QEventLoop loop;
    w->modal_loop = &loop;
    loop.exec();
    if (Impl::window_type* again = impl_->Find(form); again != nullptr) again->modal_loop = nullptr;
}

int QtBackend::MessageBox(const std::string& text, const std::string& title, std::uint32_t style) {
    QMessageBox box;
    box.setText(ToQt(text));
    box.setWindowTitle(ToQt(title));
    switch (style & 0xF0u) {
        case 16:
            box.setIcon(QMessageBox::Critical);
            break;
        case 32:
            box.setIcon(QMessageBox::Question);
            break;
        case 48:
            box.setIcon(QMessageBox::Warning);
            break;
        case 64:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    // The buttons of each button set with the answer each gives.
    struct answer_type {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<answer_type> buttons;
    switch (style & 0xFu) {
        case 1:
            buttons = {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}};
            break;
        case 2:
            buttons = {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}};
            break;
        case 3:
            buttons = {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::Cancel, 2}};
            break;
        case 4:
            buttons = {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}};
            break;
        case 5:
            buttons = {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}};
            break;
        default:
            buttons = {{QMessageBox::Ok, 1}};
            break;
    }
    for (const answer_type& b : buttons)
        box.addButton(b.button);
    std::size_t chosen_default = (style >> 8) & 0x3u;
    if (chosen_default >= buttons.size()) chosen_default = 0;
    box.setDefaultButton(buttons[chosen_default].button);
    auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const answer_type& b : buttons)
        if (b.button == clicked) return b.answer;
    // Closed without a button: Cancel where there is one, else the default.
    for (const answer_type& b : buttons)
        if (b.button == QMessageBox::Cancel) return b.answer;
    return buttons[chosen_default].answer;
}

FileDialogAnswer QtBackend::ChooseFile(const FileDialogRequest& request) {
    QFileDialog dialog;
    // Qt's own dialog, so that tests and any desktop behave alike.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setWindowTitle(ToQt(request.title));
    // Patterns match without regard to case.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    QStringList filters;
    QStringList parts = ToQt(request.filter).split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << parts[i] + " (" + patterns + ")";
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        int index = std::clamp(request.filter_index, 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (!request.init_dir.empty()) dialog.setDirectory(ToQt(request.init_dir));
    if (!request.file_name.empty()) dialog.selectFile(ToQt(request.file_name));
    FileDialogAnswer answer;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
    answer.cancelled = false;
    answer.file_name = FromQt(dialog.selectedFiles().first());
    qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    answer.filter_index = chosen >= 0 ? static_cast<int>(chosen) + 1 : request.filter_index;
    return answer;
}

bool QtBackend::ChooseColor(Color& color, long) {
    QColor initial((color & 0x80000000u) != 0 ? 0 : static_cast<int>(color & 0xff),
                   static_cast<int>((color >> 8) & 0xff), static_cast<int>((color >> 16) & 0xff));
    QColor chosen =
        QColorDialog::getColor(initial, nullptr, QString(), QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return false;
    color = Rgb(chosen.red(), chosen.green(), chosen.blue());
    return true;
}

bool QtBackend::ChooseFont(Font& font, Color&, long) {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, ToQFont(font), nullptr, QString(),
                                        QFontDialog::DontUseNativeDialog);
    if (!ok) return false;
    font.name = FromQt(chosen.family());
    font.size = chosen.pointSizeF();
    font.bold = chosen.bold();
    font.italic = chosen.italic();
    font.underline = chosen.underline();
    font.strikethrough = chosen.strikeOut();
    return true;
}

namespace {

// The print queues CUPS knows, one a line of `lpstat -e` (run without a shell); none when it
// lists none or cannot run.
QStringList PrintDestinations() {
    QProcess lpstat;
    lpstat.setProcessChannelMode(QProcess::SeparateChannels);
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-e")});
    if (!lpstat.waitForFinished(3000) || lpstat.exitStatus() != QProcess::NormalExit ||
        lpstat.exitCode() != 0) {
        lpstat.kill();
        lpstat.waitForFinished(1000);
        return {};
    }
    QStringList names;
    for (const QString& line : QString::fromLocal8Bit(lpstat.readAllStandardOutput()).split(u'\n'))
        if (QString name = line.trimmed(); !name.isEmpty()) names << name;
    return names;
}

}  // namespace

bool QtBackend::ChoosePrint(PrintSettings& settings, long flags) {
    QDialog dialog;
    dialog.setObjectName("printDialog");
    dialog.setWindowTitle((flags & PrintSetup) != 0 ? "Print Setup" : "Print");
    auto* layout = new QFormLayout(&dialog);
    auto* printer = new QComboBox(&dialog);
    printer->setObjectName("printer");
    printer->addItems(PrintDestinations());
    if (int at = printer->findText(ToQt(settings.destination)); at >= 0)
        printer->setCurrentIndex(at);
    layout->addRow("&Printer:", printer);
    auto* to_file = new QCheckBox("Print to &file", &dialog);
    to_file->setObjectName("toFile");
    to_file->setChecked(settings.to_file);
    layout->addRow(to_file);
    auto* all = new QRadioButton("&All", &dialog);
    auto* selection = new QRadioButton("S&election", &dialog);
    auto* pages = new QRadioButton("P&ages", &dialog);
    all->setObjectName("rangeAll");
    selection->setObjectName("rangeSelection");
    pages->setObjectName("rangePages");
    selection->setEnabled((flags & PrintNoSelection) == 0);
    pages->setEnabled((flags & PrintNoPageNums) == 0);
    (settings.range == 1 ? selection : settings.range == 2 ? pages : all)->setChecked(true);
    auto* from = new QSpinBox(&dialog);
    auto* to = new QSpinBox(&dialog);
    from->setObjectName("fromPage");
    to->setObjectName("toPage");
    int low = std::max(settings.min_page, 0);
    int high = settings.max_page > low ? settings.max_page : 9999;
    from->setRange(low, high);
    to->setRange(low, high);
    from->setValue(settings.from_page);
    to->setValue(settings.to_page);
    layout->addRow(all);
    layout->addRow(selection);
    layout->addRow(pages);
    layout->addRow("&From:", from);
    layout->addRow("&To:", to);
    auto* copies = new QSpinBox(&dialog);
    copies->setObjectName("copies");
    copies->setRange(1, 9999);
    copies->setValue(std::max(settings.copies, 1));
    layout->addRow("&Copies:", copies);
    auto* collate = new QCheckBox("C&ollate", &dialog);
    collate->setObjectName("collate");
    collate->setChecked(settings.collate);
    layout->addRow(collate);
    auto* landscape = new QCheckBox("&Landscape", &dialog);
    landscape->setObjectName("landscape");
    landscape->setChecked(settings.orientation == 2);
    layout->addRow(landscape);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings.destination = FromQt(printer->currentText());
    settings.to_file = to_file->isChecked();
    settings.range = selection->isChecked() ? 1 : pages->isChecked() ? 2 : 0;
    settings.from_page = from->value();
    settings.to_page = to->value();
    settings.copies = copies->value();
    settings.collate = collate->isChecked();
    settings.orientation = landscape->isChecked() ? 2 : 1;
    return true;
}

bool QtBackend::TrackPopup(Form& form, const std::string& menu, std::string& item_name,
                           int& item_index) {
    QMenu popup;
    std::vector<std::pair<QAction*, Control*>> actions;
    for (Control* c : form.Controls()) {
        auto* item = dynamic_cast<Menu*>(c);
        if (item == nullptr || !item->visible || UpperAscii(item->parent) != UpperAscii(menu))
            continue;
        QAction* action = popup.addAction(MenuText(*item));
        action->setEnabled(item->enabled());
        action->setCheckable(item->checked);
        action->setChecked(item->checked);
        actions.emplace_back(action, item);
    }
    QAction* chosen = popup.exec(QCursor::pos());
    for (const auto& [action, item] : actions) {
        if (action != chosen) continue;
        item_name = item->name();
        item_index = item->index();
        return true;
    }
    return false;
}

void QtBackend::Beep() {
    QApplication::beep();
}

void QtBackend::Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    dde::Dde().Pump(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    impl_->SyncAll();
    impl_->FreeGraveyard();
}

std::int64_t QtBackend::Now() {
    return impl_->clock_.elapsed();
}

int QtBackend::TextWidth(const Font& font, std::string_view text) {
    QFontMetrics metrics(ToQFont(font));
    return metrics.horizontalAdvance(ToQt(text)) * TwipsPerPixel;
}

int QtBackend::TextHeight(const Font& font) {
    QFontMetrics metrics(ToQFont(font));
    return metrics.height() * TwipsPerPixel;
}

void QtBackend::SendClick(Control& control) {
    SendItemClick(control, -1);
}

void QtBackend::SendText(Form& form, const std::string& utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        QWidget* target = impl_->KeyTarget(form);
        if (target == nullptr) return;
        QString one(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size()) one += text[++i];
        bool upper = one.size() == 1 && one[0].isUpper();
        int key = one.size() == 1 && one[0].isLetterOrNumber() && one[0].unicode() < 128
                      ? static_cast<int>(one.toUpper()[0].unicode())
                      : static_cast<int>(Qt::Key_unknown);
        Qt::KeyboardModifiers modifiers = upper ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, one);
        QCoreApplication::sendEvent(target, &press);
        if ((target = impl_->KeyTarget(form)) == nullptr) return;
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, one);
        QCoreApplication::sendEvent(target, &release);
    }
}

void QtBackend::SendKey(Form& form, int key_code, int shift) {
    int qt_key = Qt::Key_unknown;
    QString text;
    for (const key_map_type& k : KeyMap) {
        if (k.code != key_code) continue;
        qt_key = k.qt_key;
        if (k.ascii != 0) text = QString(QChar(k.ascii));
        break;
    }
    if (qt_key == Qt::Key_Tab && (shift & ShiftKey) != 0) qt_key = Qt::Key_Backtab;
    if (qt_key == Qt::Key_unknown &&
        ((key_code >= 'A' && key_code <= 'Z') || (key_code >= '0' && key_code <= '9'))) {
        qt_key = key_code;
        if ((shift & (CtrlKey | AltKey)) == 0) text = QString(QChar(key_code)).toLower();
    }
    if (QWidget* popup = QApplication::activePopupWidget()) {
        QKeyEvent press(QEvent::KeyPress, qt_key, ModifiersOf(shift), text);
        QCoreApplication::sendEvent(popup, &press);
        return;
    }
    QWidget* target = impl_->KeyTarget(form);
    if (target == nullptr || qt_key == Qt::Key_unknown) return;
    QKeyEvent press(QEvent::KeyPress, qt_key, ModifiersOf(shift), text);
    QCoreApplication::sendEvent(target, &press);
    if ((target = impl_->KeyTarget(form)) == nullptr) return;
    QKeyEvent release(QEvent::KeyRelease, qt_key, ModifiersOf(shift), text);
    QCoreApplication::sendEvent(target, &release);
}

void QtBackend::SendClose(Form& form) {
    if (Impl::window_type* w = impl_->Find(form)) w->window->close();
}

bool QtBackend::WidgetShown(const Control& control) const {
    const Impl::bound_type* bound = impl_->FindBound(control);
    return bound != nullptr && bound->widget->isVisible();
}

std::string QtBackend::WidgetText(const Control& control) const {
    const Impl::bound_type* bound = impl_->FindBound(control);
    if (bound == nullptr) return {};
    QWidget* widget = bound->widget;
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        text = edit->text();
    else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget))
        text = lines->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    else if (auto* list = qobject_cast<QListWidget*>(widget))
        text = list->currentItem() != nullptr ? list->currentItem()->text() : QString();
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        text = combo->currentText();
    else if (auto* tree = qobject_cast<QTreeWidget*>(widget))
        text = tree->currentItem() != nullptr ? tree->currentItem()->text(0) : QString();
    else if (auto* bar = widget->findChild<QTabBar*>("tabs"))
        text = bar->tabText(bar->currentIndex());
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    else if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        text = group->title();
    return text.toUtf8().toStdString();
}

int QtBackend::WidgetState(const Control& control) const {
    const Impl::bound_type* bound = impl_->FindBound(control);
    if (bound == nullptr) return -1;
    if (auto* check = qobject_cast<QCheckBox*>(bound->widget)) {
        switch (check->checkState()) {
            case Qt::Checked:
                return 1;
            case Qt::PartiallyChecked:
                return 2;
            default:
                return 0;
        }
    }
    if (auto* button = qobject_cast<QAbstractButton*>(bound->widget))
        return button->isChecked() ? 1 : 0;
    if (auto* bar = qobject_cast<QScrollBar*>(bound->widget)) return bar->value();
    if (auto* bar = bound->widget->findChild<QTabBar*>("tabs")) return bar->currentIndex();
    return -1;
}

namespace {

// The widget that takes a control's clicks and the point in it: a list's item is in its
// viewport.
QWidget* ClickPoint(QWidget* widget, int item, QPoint& at) {
    if (item < 0) {
        at = widget->rect().center();
        return widget;
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        if (item >= list->count()) return nullptr;
        list->scrollToItem(list->item(item));
        at = list->visualItemRect(list->item(item)).center();
        return list->viewport();
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        // Nodes count in the order they are drawn, children after their parent.
        QTreeWidgetItemIterator it(tree);
        for (int i = 0; i < item && *it != nullptr; ++i)
            ++it;
        if (*it == nullptr) return nullptr;
        tree->scrollToItem(*it);
        at = tree->visualItemRect(*it).center();
        return tree->viewport();
    }
    if (auto* bar = widget->findChild<QTabBar*>("tabs")) {
        if (item >= bar->count()) return nullptr;
        at = bar->tabRect(item).center();
        return bar;
    }
    if (auto* arrow = widget->findChild<QToolButton*>(item == 0 ? "up" : "down")) {
        at = arrow->rect().center();
        return arrow;
    }
    at = widget->rect().center();
    return widget;
}

void SendMouse(QWidget* widget, QPoint at, QEvent::Type type) {
    QPointF global = widget->mapToGlobal(QPointF(at));
    Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

namespace {

// The model index of a grid's cell: the spreadsheet grid's row and column 0 are headers.
QModelIndex CellIndex(const Control& control, const QTableView& view, int row, int col) {
    if (dynamic_cast<const Spread*>(&control) != nullptr)
        return view.model()->index(row - 1, col - 1);
    return view.model()->index(row, col);
}

}  // namespace

void QtBackend::SendCellClick(Control& control, int row, int col, int button) {
    const Impl::bound_type* bound = impl_->FindBound(control);
    auto* view = bound != nullptr ? qobject_cast<QTableView*>(bound->widget) : nullptr;
    if (view == nullptr) return;
    QModelIndex cell = CellIndex(control, *view, row, col);
    if (!cell.isValid()) return;
    view->scrollTo(cell);
    QPoint at = view->visualRect(cell).center();
    Qt::MouseButton qt_button = button == RightButton ? Qt::RightButton : Qt::LeftButton;
    QPointF global = view->viewport()->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, qt_button, qt_button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    bound = impl_->FindBound(control);
    if (bound == nullptr) return;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, qt_button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &release);
}

std::string QtBackend::WidgetCell(const Control& control, int row, int col) const {
    const Impl::bound_type* bound = impl_->FindBound(control);
    auto* view = bound != nullptr ? qobject_cast<QTableView*>(bound->widget) : nullptr;
    if (view == nullptr) return {};
    QModelIndex cell = CellIndex(control, *view, row, col);
    QVariant check = cell.data(Qt::CheckStateRole);
    if (check.isValid()) return check.toInt() == Qt::Checked ? "1" : "0";
    return cell.data(Qt::DisplayRole).toString().toUtf8().toStdString();
}

int QtBackend::WidgetRows(const Control& control) const {
    const Impl::bound_type* bound = impl_->FindBound(control);
    auto* view = bound != nullptr ? qobject_cast<QTableView*>(bound->widget) : nullptr;
    return view == nullptr ? -1 : view->model()->rowCount();
}

void QtBackend::SendItemClick(Control& control, int item, bool double_click) {
    const QEvent::Type steps[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
    for (int i = 0; i < (double_click ? 4 : 2); ++i) {
        // Each step may have taken the control away.
        const Impl::bound_type* bound = impl_->FindBound(control);
        if (bound == nullptr) return;
        QPoint at;
        QWidget* widget = ClickPoint(bound->widget, item, at);
        if (widget == nullptr) return;
        SendMouse(widget, at, steps[i]);
    }
}

bool QtBackend::ScreenPoint(const Control& control, int& x, int& y, int item) const {
    const Impl::bound_type* bound = impl_->FindBound(control);
    if (bound == nullptr || !bound->widget->isVisible()) return false;
    QPoint local;
    QWidget* widget = ClickPoint(bound->widget, item, local);
    if (widget == nullptr) return false;
    QPoint at = widget->mapToGlobal(local);
    x = at.x();
    y = at.y();
    return true;
}

unsigned long long QtBackend::WindowId(const Form& form) const {
    Impl::window_type* w = impl_->Find(form);
    if (w == nullptr || !w->window->isVisible()) return 0;
    return static_cast<unsigned long long>(w->window->winId());
}

void QtBackend::Settle() {
    QGuiApplication::sync();
    Pump();
}

bool QtBackend::Screenshot(Form& form, const std::string& png_path) {
    Impl::window_type* w = impl_->Find(form);
    if (w == nullptr || !w->window->isVisible()) return false;
    impl_->Sync(*w);
    return w->window->grab().save(QString::fromStdString(png_path), "PNG");
}

}  // namespace quorin::ui
