// Macro references and list sources (placeholder until the macro unit lands).
#include "kernel/macros.h"

#include "kernel/messages.h"

namespace quorin {

void ExpandMacro() {
    ReportCommandError("SORRY");
}
void ReadListSource(text_type& text, std::uint8_t, bool& list_file) {
    text = nullptr;
    list_file = false;
    ReportCommandError("SORRY");
}
void ResolveListReference(text_type& text) {
    text = nullptr;
    ReportCommandError("SORRY");
}
void StringExpression(text_type& text, bool, bool) {
    text = nullptr;
    ReportCommandError("SORRY");
}
std::int32_t FindInText(const std::string& text, const std::string& pattern) {
    if (pattern.empty()) return 0;
    std::size_t at = text.find(pattern);
    return at == std::string::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

}  // namespace quorin
