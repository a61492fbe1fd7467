// Panel field texts (panel_values.h).

#include "frontend/session/panel_values.h"

#include "frontend/session/profile_store.h"

namespace quorin::frontend {

// Packs a list of texts into one profile value, unpacks it again, and reads such a value without a
// length limit set by its caller. Splitting undoes joining for a list of at least one field; an
// empty list joins to "" and comes back as one empty field.
std::string JoinPanelFields(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) text += PanelFieldSeparator;
        for (char c : fields[k]) {
            if (c == PanelFieldSeparator || c == PanelFieldEscape) text += PanelFieldEscape;
            text += c;
        }
    }
    return text;
}

std::vector<std::string> SplitPanelFields(const std::string& text) {
    std::vector<std::string> fields(1);
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        // An escaped pair is consumed in one step, so "a~~|b" gives "a~" and "b": the second "~"
        // cannot escape the bar.
        if (c == PanelFieldEscape && k + 1 < text.size() &&
            (text[k + 1] == PanelFieldSeparator || text[k + 1] == PanelFieldEscape)) {
            fields.back() += text[++k];
        } else if (c == PanelFieldSeparator) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string ReadPanelValue(const std::string& section, const std::string& key,
                           const std::string& default_value, const std::string& file) {
    // The profile routine copies at most size - 1 characters: grow until the value fits.
    std::string value;
    for (int size = 4096;; size *= 2) {
        // A count of size - 1 may mean a cut value, so 4095 characters cause another pass with
        // 8192.
        const int count = ProfileReadString(section, key, default_value, value, size, file);
        if (count < size - 1 || size > (1 << 28)) break;
    }
    return value.empty() ? default_value : value;
}

}  // namespace quorin::frontend
