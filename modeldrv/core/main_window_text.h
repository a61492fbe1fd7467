// The texts the main window keeps: the output box's contents as the driver appends to it, and
// the command history of the input box. Plain state; the window applies it to its controls.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace quorin::modeldrv {

inline constexpr std::size_t OutputBoxLimit = 8192;
inline constexpr int HistoryEntries = 10;

struct output_box_type {
    std::string text;
    // Where the caret goes: inside the first line of the block last written.
    std::size_t caret = 0;
};

// Appends " => command" CR LF and the output (the output alone for an empty command); a block
// that would take the box past 8192 characters replaces its contents.
void WriteCommandOutput(output_box_type& box, const std::string& command,
                        const std::string& output);

// Ten typed commands, entry 1 the newest, and the recall position (1 to 10).
class CommandHistory {
  public:
    void Clear();
    void Add(const std::string& command);
    void ResetPosition() { position_ = 1; }
    // Up and Down: false when nothing is to be shown; else `shown` is the entry as typed.
    bool RecallOlder(std::string& shown);
    bool RecallNewer(std::string& shown);
    const std::string& Entry(int n) const { return entries_[static_cast<std::size_t>(n - 1)]; }
    int position() const { return position_; }

  private:
    bool Show(std::string& shown) const;
    std::array<std::string, HistoryEntries> entries_;
    int position_ = 1;
};

}  // namespace quorin::modeldrv
