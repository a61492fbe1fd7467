/*
 * Translates between the model's values and Qt's in small functions that keep no state. Text
 * passes through UTF-8 both ways, and the caption, font and menu helpers build on that one
 * conversion. Keys, buttons, colours and alignments are mapped bit by bit or case by case, and
 * values without a counterpart fall back to a fixed result.
 */
#include "platform/ui/qt/qt_convert.h"

#include <QGuiApplication>
#include <QPalette>
#include <cmath>

#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/text_codec.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui::qt {

int Pixels(int twips) {
    // Rounds to the nearest pixel, halves away from zero, so a negative distance gets the same
    // size as its positive twin.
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

QString ToQtLines(std::string_view model) {
    QString text = ToQt(model);
    // Only the pair is replaced; a lone CR or LF stays as it is.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString ToQtCaption(std::string_view model, const Font& font) {
    if (UpperAscii(font.name) != "WINGDINGS") return ToQt(model);
    QString text;
    // The arrows are matched on the model's bytes, before conversion, since ToQt would turn those
    // codes into ordinary letters of the code page.
    for (const char c : model) {
        switch (static_cast<unsigned char>(c)) {
            case 0xE7:
                text += QChar(0x2190);
                break;
            case 0xE8:
                text += QChar(0x2192);
                break;
            case 0xE9:
                text += QChar(0x2191);
                break;
            case 0xEA:
                text += QChar(0x2193);
                break;
            default:
                text += ToQt(std::string_view(&c, 1));
                break;
        }
    }
    return text;
}

QFont ToQFont(const Font& font) {
    // Fontconfig substitutes an installed family for a face that is not there.
    QFont qfont(ToQt(font.name));
    // Qt wants a size above zero, so zero or less becomes 8.25 points.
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
        // Other buttons give 0, which adds no bit to a set.
        default:
            return 0;
    }
}

int ButtonsOf(Qt::MouseButtons buttons) {
    int bits = 0;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (buttons.testFlag(b)) bits |= ButtonOf(b);
    return bits;
}

QColor ToQColor(Color color) {
    // The chosen-row colours are drawn as cell colours, so they need the palette's values.
    if (color == SystemHighlight) return QGuiApplication::palette().color(QPalette::Highlight);
    if (color == SystemHighlightText)
        return QGuiApplication::palette().color(QPalette::HighlightedText);
    if ((color & 0x80000000u) != 0) return {};
    // Red is the low byte: 0x00FF8040 gives red 64, green 128, blue 255.
    return QColor(static_cast<int>(color & 0xff), static_cast<int>((color >> 8) & 0xff),
                  static_cast<int>((color >> 16) & 0xff));
}

Qt::Alignment ToQtAlignment(int h_align, int v_align) {
    // Across, 1 is right, 2 centre and the rest left; down, 1 is bottom, 2 centre and the rest
    // top.
    Qt::Alignment a = h_align == 1   ? Qt::AlignRight
                      : h_align == 2 ? Qt::AlignHCenter
                                     : Qt::AlignLeft;
    return a | (v_align == 1 ? Qt::AlignBottom : v_align == 2 ? Qt::AlignVCenter : Qt::AlignTop);
}

QString MenuText(const Menu& item) {
    QString text = ToQt(item.caption);
    std::string_view keys = item.shortcut;
    // An item without a parent shows its caption alone, even if it has a shortcut.
    if (keys.empty() || item.parent.empty()) return text;
    QString shown;
    // Leading signs become words in the order written, then braces around a key name go: "^+{F5}"
    // adds "Ctrl+" and "Shift+", leaves "{F5}", and ends as "Ctrl+Shift+F5".
    for (; !keys.empty() && (keys[0] == '^' || keys[0] == '+' || keys[0] == '%');
         keys.remove_prefix(1))
        shown += keys[0] == '^' ? "Ctrl+" : keys[0] == '+' ? "Shift+" : "Alt+";
    if (keys.size() > 2 && keys.front() == '{' && keys.back() == '}')
        keys = keys.substr(1, keys.size() - 2);
    // Signs with no key after them show no shortcut.
    if (keys.empty()) return text;
    return text + "\t" + shown + ToQt(keys);
}

}  // namespace quorin::ui::qt
