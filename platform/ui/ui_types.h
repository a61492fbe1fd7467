// The small value types every part of the forms layer shares: twips and pixels, colours,
// fonts, key and mouse states, and the error a refused property set raises.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quorin::ui {

// Layout is in twips; a pixel is always 15 of them.
inline constexpr int TwipsPerPixel = 15;
inline constexpr int TwipsPerPoint = 20;

// Colours are 0x00BBGGRR; values with the top bit set name a system colour.
using Color = std::uint32_t;
inline constexpr Color SystemButtonFace = 0x8000000Fu;
inline constexpr Color SystemWindow = 0x80000005u;
inline constexpr Color SystemWindowText = 0x80000008u;
inline constexpr Color SystemButtonText = 0x80000012u;
inline constexpr Color SystemHighlight = 0x8000000Du;
inline constexpr Color SystemHighlightText = 0x8000000Eu;
constexpr Color Rgb(int r, int g, int b) {
    return static_cast<Color>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}

struct Font {
    std::string name = "MS Sans Serif";
    double size = 8.25;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    int charset = 0;
    bool operator==(const Font&) const = default;
};

// Shift state bits of key and mouse events.
enum ShiftBits : int { ShiftKey = 1, CtrlKey = 2, AltKey = 4 };
// Mouse buttons of mouse events.
enum MouseButtonBits : int { LeftButton = 1, RightButton = 2, MiddleButton = 4 };

// Key codes the layer itself acts on.
enum KeyCode : int {
    KeyBack = 8,
    KeyTab = 9,
    KeyReturn = 13,
    KeyEscape = 27,
    KeySpace = 32,
    KeyEnd = 35,
    KeyHome = 36,
    KeyLeft = 37,
    KeyUp = 38,
    KeyRight = 39,
    KeyDown = 40,
    KeyInsert = 45,
    KeyDelete = 46,
    KeyF1 = 112,
};

// Mouse pointers of the screen and of forms.
enum MousePointer : int { PointerDefault = 0, PointerHourglass = 11 };

// Why a form is asked whether it may unload.
enum UnloadMode : int {
    UnloadFromControlMenu = 0,
    UnloadFromCode = 1,
    UnloadAppWindows = 2,
    UnloadTaskManager = 3,
    UnloadMdiParent = 4,
};

// The error numbers a refused operation carries.
enum UiErrorCode : int {
    ErrorInvalidCall = 5,
    ErrorSubscript = 9,
    ErrorNoSuchElement = 340,
    ErrorInvalidValue = 380,
    ErrorInvalidIndex = 381,
    ErrorReadOnly = 383,
    ErrorUnknownProperty = 438,
    ErrorUnknownKind = 711,
    ErrorCancelled = 32755,
};

// A refused operation: nothing was changed. The text names form, control and property.
class UiError : public std::runtime_error {
  public:
    UiError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

}  // namespace quorin::ui
