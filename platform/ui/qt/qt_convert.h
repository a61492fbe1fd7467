// What the Qt backend's pieces share: the model's text, fonts, colours, keys and twips as Qt
// takes them. Qt's headers stay inside platform/ui/qt.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>
#include <string>
#include <string_view>

#include "platform/ui/ui_types.h"

namespace quorin::ui {
class Menu;
}

namespace quorin::ui::qt {

int Pixels(int twips);
QString ToQt(std::string_view model);
std::string FromQt(const QString& text);
// A multi-line box's text: lines end in CR LF in the model, in LF in Qt.
QString ToQtLines(std::string_view model);
// A caption in a symbol font that Linux does not have: the Wingdings arrows become the
// Unicode arrows, other texts convert as ToQt does.
QString ToQtCaption(std::string_view model, const Font& font);
QFont ToQFont(const Font& font);
int ShiftOf(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers ModifiersOf(int shift);
int ButtonOf(Qt::MouseButton button);
// The buttons held down, as one set of the button bits.
int ButtonsOf(Qt::MouseButtons buttons);
// An RGB colour; none (invalid) for a system colour (the high bit set): the palette's.
QColor ToQColor(Color color);
Qt::Alignment ToQtAlignment(int h_align, int v_align);
// A menu item's caption with its shortcut in the menu's second column ("^S" shows "Ctrl+S");
// only shown: the model runs the shortcut, never Qt.
QString MenuText(const Menu& item);

// Keys that are not typed text: Qt's key, the run time's code and the character the key
// types (0 for none).
struct key_map_type {
    int qt_key;
    int code;
    int ascii;
};

inline constexpr key_map_type KeyMap[] = {
    {Qt::Key_Return, KeyReturn, 13},
    {Qt::Key_Enter, KeyReturn, 13},
    {Qt::Key_Escape, KeyEscape, 27},
    {Qt::Key_Tab, KeyTab, 9},
    {Qt::Key_Backspace, KeyBack, 8},
    {Qt::Key_Delete, KeyDelete, 0},
    {Qt::Key_Insert, KeyInsert, 0},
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

}  // namespace quorin::ui::qt
