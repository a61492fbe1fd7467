// The boxes and dialogs the forms layer asks the user through: Qt's own, so that tests and any
// desktop behave alike.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <vector>

#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

using qt::FromQt;
using qt::MenuText;
using qt::ToQFont;
using qt::ToQt;

// The style packs three choices: the low four bits pick the button set, the next four the icon,
// and bits 8 and 9 the default button counted from 0. For example 0x124 has 4 for Yes and No, 0x20
// (32) for the question icon and 1 for the second button, so No is the default and answers 7.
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
    // A default past the end of the set falls back to the first button: 2 with a lone OK becomes
    // 0. The index is used again for the answer below, so it must stay within the list.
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

// Fills Qt's dialog from the request, runs it, and reads the file and filter back. Filter numbers
// count from 1 on both sides, while the list here counts from 0.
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
    // The filter text alternates names and patterns: "Text|*.txt;*.log|All|*.*" gives "Text (*.txt
    // *.log)" and "All (*.*)". A last name without a pattern is dropped, and an empty text gives
    // no filters at all.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << parts[i] + " (" + patterns + ")";
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // With two filters, a request for 0 selects the first and one for 5 the second. The clamp
        // needs at least one filter, which the test above ensures.
        int index = std::clamp(request.filter_index, 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    // The folder comes before the file, because selecting a file by its full path moves the dialog
    // to that file's own folder.
    if (!request.init_dir.empty()) dialog.setDirectory(ToQt(request.init_dir));
    if (!request.file_name.empty()) dialog.selectFile(ToQt(request.file_name));
    FileDialogAnswer answer;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
    answer.cancelled = false;
    answer.file_name = FromQt(dialog.selectedFiles().first());
    // The selected filter is found by its full text, so two identical entries both report the
    // first one's number. Without filters nothing is found and the request's number goes back.
    qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    answer.filter_index = chosen >= 0 ? static_cast<int>(chosen) + 1 : request.filter_index;
    return answer;
}

bool QtBackend::ChooseColor(Color& color, long) {
    // With the high bit set the low byte is not taken as red: 0x80000005 starts the dialog at
    // black.
    QColor initial((color & 0x80000000u) != 0 ? 0 : static_cast<int>(color & 0xff),
                   static_cast<int>((color >> 8) & 0xff), static_cast<int>((color >> 16) & 0xff));
    QColor chosen =
        QColorDialog::getColor(initial, nullptr, QString(), QColorDialog::DontUseNativeDialog);
    // A cancelled dialog gives an invalid colour, and the caller's colour is left alone.
    if (!chosen.isValid()) return false;
    color = Rgb(chosen.red(), chosen.green(), chosen.blue());
    return true;
}

bool QtBackend::ChooseFont(Font& font, Color&, long) {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, ToQFont(font), nullptr, QString(),
                                        QFontDialog::DontUseNativeDialog);
    // The font is written only after OK, so cancelling keeps every attribute.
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
    // The wait fails both when the program cannot start and when it runs past 3 seconds. It blocks
    // the caller, so the limit also bounds how long the print dialog takes to appear.
    if (!lpstat.waitForFinished(3000) || lpstat.exitStatus() != QProcess::NormalExit ||
        lpstat.exitCode() != 0) {
        // A program still running is killed and waited for before its QProcess is destroyed at the
        // return; one that has already ended is unaffected.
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

// Builds the dialog from the settings, and copies the widgets back only after OK. The widgets are
// children of the dialog, which lives on the stack, so they are deleted with it and must be read
// before the return.
bool QtBackend::ChoosePrint(PrintSettings& settings, long flags) {
    QDialog dialog;
    dialog.setObjectName("printDialog");
    dialog.setWindowTitle((flags & PrintSetup) != 0 ? "Print Setup" : "Print");
    auto* layout = new QFormLayout(&dialog);
    auto* printer = new QComboBox(&dialog);
    printer->setObjectName("printer");
    printer->addItems(PrintDestinations());
    // A destination missing from the list leaves the first queue selected. With no queues the box
    // is empty, and OK then stores an empty destination.
    if (int at = printer->findText(ToQt(settings.destination)); at >= 0)
        printer->setCurrentIndex(at);
    layout->addRow("&Printer:", printer);
    auto* to_file = new QCheckBox("Print to &file", &dialog);
    to_file->setObjectName("toFile");
    to_file->setChecked(settings.to_file);
    layout->addRow(to_file);
    // Radio buttons with the same parent exclude each other, so checking one for the range clears
    // the others. Range 1 is the selection, 2 the pages, and other values mean all.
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
    // The lowest page is at least 0, and a highest page below the lowest counts as no limit: -1
    // and 20 give 0 to 20, while 1 and 0 give 1 to 9999.
    int low = std::max(settings.min_page, 0);
    int high = settings.max_page > low ? settings.max_page : 9999;
    // The range is set before the value, because a spin box cuts a value to its present range,
    // which starts as 0 to 99: page 150 would become 99.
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
    // Orientation comes back as 2 or 1, so any other value passed in becomes 1 after OK.
    settings.orientation = landscape->isChecked() ? 2 : 1;
    return true;
}

// Shows the visible items whose parent is the named menu, in the order of the form's controls, and
// waits for a choice. Names are compared without regard to ASCII case. Items below those items are
// not added.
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
        // Only a checked item is made checkable, so the others show no empty box. This comes
        // before setChecked, which has no effect on an action that is not checkable.
        action->setCheckable(item->checked);
        action->setChecked(item->checked);
        actions.emplace_back(action, item);
    }
    // The result is null when the menu is dismissed; no action matches it, so the function returns
    // false with both outputs untouched. The controls in the list must outlive this call, since
    // the chosen one is read afterwards.
    QAction* chosen = popup.exec(QCursor::pos());
    for (const auto& [action, item] : actions) {
        if (action != chosen) continue;
        item_name = item->name();
        item_index = item->index();
        return true;
    }
    return false;
}

}  // namespace quorin::ui
