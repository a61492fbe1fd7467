// The clipboard: several formats held at once (text, the link "program|topic!item", RTF, PNG,
// EMF and WMF bytes); Clear empties all of them. A backend may mirror it to the system's.
#pragma once

#include <map>
#include <string>

namespace quorin::ui {

enum ClipboardFormat : int {
    ClipText = 1,
    ClipMetafile = 3,
    ClipEnhancedMetafile = 14,
    ClipLink = 0xBF00,
    ClipRtf = 0xBF01,
    ClipPng = 0xBF10,
};

class Clipboard {
  public:
    void Clear() { formats_.clear(); }
    // Text in the model code page; the text and link formats end at their first NUL.
    void SetText(const std::string& text, int format = ClipText);
    std::string GetText(int format = ClipText) const;
    // Bytes of a picture or document format, kept as given.
    void SetData(int format, const std::string& bytes) { formats_[format] = bytes; }
    std::string GetData(int format) const;
    bool HasFormat(int format) const { return formats_.count(format) != 0; }

  private:
    std::map<int, std::string> formats_;
};

Clipboard& TheClipboard();

}  // namespace quorin::ui
