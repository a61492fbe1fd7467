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

// The system's clipboard behind ours (a toolkit backend installs it): every change is put
// there whole, and every read takes what it holds now, which another program may have put.
class SystemClipboard {
  public:
    virtual ~SystemClipboard() = default;
    virtual void Put(const std::map<int, std::string>& formats) = 0;
    // The formats it holds that we know (text in the model code page); false when it cannot
    // be read, which leaves ours as they are.
    virtual bool Take(std::map<int, std::string>& formats) = 0;
};

class Clipboard {
  public:
    void Clear();
    // Text in the model code page; the text and link formats end at their first NUL.
    void SetText(const std::string& text, int format = ClipText);
    std::string GetText(int format = ClipText) const;
    // Bytes of a picture or document format, kept as given.
    void SetData(int format, const std::string& bytes);
    std::string GetData(int format) const;
    bool HasFormat(int format) const;
    // Null: the clipboard is the process's own.
    void SetSystem(SystemClipboard* system) { system_ = system; }

  private:
    void Refresh() const;
    void Publish();

    mutable std::map<int, std::string> formats_;
    SystemClipboard* system_ = nullptr;
};

Clipboard& TheClipboard();

}  // namespace quorin::ui
