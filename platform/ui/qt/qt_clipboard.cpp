/*
 * Carries the formats of a map to and from the system clipboard, with one table driving both
 * directions. Putting builds a new QMimeData from the table's formats found in the map; taking
 * looks for the same formats in what the clipboard offers. Plain text goes through Qt's own text
 * calls, the rest by MIME name as bytes.
 */
#include "platform/ui/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>

#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/text_codec.h"

namespace quorin::ui::qt {
namespace {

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

}  // namespace

void QtClipboard::Put(const std::map<int, std::string>& formats) {
    auto data = std::make_unique<QMimeData>();
    for (const mime_type& m : MimeTypes) {
        auto it = formats.find(m.format);
        if (it == formats.end()) continue;
        if (m.format == ClipText) {
            data->setText(ToQt(it->second));
            continue;
        }
        // The link is converted to UTF-8; the picture and RTF bytes go out unchanged, whatever
        // zeros they hold.
        std::string bytes = m.text ? FromModelText(it->second) : it->second;
        data->setData(m.mime, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    // The clipboard takes the data over.
    QGuiApplication::clipboard()->setMimeData(data.release());
}

// Formats the clipboard lacks keep their old entry in the map, and true means only that there was
// clipboard data, even if no format matched.
bool QtClipboard::Take(std::map<int, std::string>& formats) {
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
            // The link ends at its first NUL; without one, find gives npos and the whole string
            // stays.
            raw = raw.substr(0, raw.find('\0'));
        }
        formats[m.format] = std::move(raw);
    }
    return true;
}

}  // namespace quorin::ui::qt
