// The output box and the command history.
#include "modeldrv/core/main_window_text.h"

#include "frontend/session/text_routines.h"

namespace quorin::modeldrv {

// Builds the text of the output box and steps through the typed commands. Output goes into the
// caller's box as one block, while the history shifts its array and uses position_ to pick an
// entry; the two share no state. Recall moves position_ first and then reads the entry through
// Show.
void WriteCommandOutput(output_box_type& box, const std::string& command,
                        const std::string& output) {
    const std::string head = command.empty() ? std::string() : " => " + command + "\r\n";
    // The 2 stands for the CR LF that joins the block to earlier text.
    if (box.text.size() + head.size() + output.size() + 2 > OutputBoxLimit) box.text.clear();
    const std::string block = head + output;
    if (box.text.empty()) {
        box.text = block;
        box.caret = 0;
        return;
    }
    const std::size_t old_end = box.text.size();
    box.text += "\r\n" + block;
    box.caret = old_end + 3;
}

void CommandHistory::Clear() {
    for (std::string& entry : entries_)
        entry.clear();
    position_ = 1;
}

void CommandHistory::Add(const std::string& command) {
    // Runs from the oldest slot down, so an entry is copied before it is overwritten.
    for (int i = HistoryEntries - 1; i > 0; --i)
        entries_[static_cast<std::size_t>(i)] = entries_[static_cast<std::size_t>(i - 1)];
    entries_[0] = command;
    position_ = 1;
}

bool CommandHistory::Show(std::string& shown) const {
    // Recalled as typed: quoted labels, literals and file names keep their case.
    const std::string entry = frontend::Trim(Entry(position_));
    if (entry.empty()) return false;
    shown = entry;
    return true;
}

bool CommandHistory::RecallOlder(std::string& shown) {
    if (position_ < HistoryEntries) {
        // Tested before moving, so position_ does not land on an empty entry.
        if (Entry(position_ + 1).empty()) return false;
        ++position_;
    }
    return Show(shown);
}

bool CommandHistory::RecallNewer(std::string& shown) {
    if (position_ > 1) {
        if (Entry(position_ - 1).empty()) return false;
        --position_;
    }
    return Show(shown);
}

}  // namespace quorin::modeldrv
