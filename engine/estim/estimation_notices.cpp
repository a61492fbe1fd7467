// The sinks of what estimators tell: see estimation_notices.h.
#include "estim/estimation_notices.h"

#include <string>

#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/output.h"

namespace quorin {

namespace {

// A value in exponent form in 15 places, stars when it does not fit.
std::string ExponentText(double value) {
    std::string text;
    bool ok = false;
    // Success comes back through ok rather than the return value, and the 15 stars keep the field
    // at its full width.
    FormatRealExponent(15, text, ok, value);
    return ok ? text : std::string(15, '*');
}

// Holds no fields: each call goes straight to the kernel's output, so the order of calls is the
// order on the line. MarkErrorLine sets a flag on the line under way, so it belongs before the
// EndLine that closes that line.
class session_notices final : public notice_sink {
  public:
    void Message(std::string_view key) override { ReportMessage(key); }
    void Error(std::string_view key) override { ReportCommandError(key); }
    void MarkErrorLine() override { Output.line.error_line = true; }
    void Text(std::string_view text) override { OutputString(text); }
    void Char(char c) override { OutputChar(c); }
    void Integer(std::int64_t value, std::int32_t width) override { OutputInteger(value, width); }
    void Exponent(double value) override { OutputString(ExponentText(value)); }
    void Period(std::int32_t period, bool first) override { OutputPeriod(period, first); }
    void TargetEntry(const target_node& entry) override { OutputTargetEntry(entry); }
    void EndLine() override { EndOutputLine(); }
};

}  // namespace

// The sink is built on the first call and lives until the program ends, so callers may keep the
// reference.
notice_sink& SessionNotices() {
    static session_notices sink;
    return sink;
}

void recorded_notices::Message(std::string_view key) {
    // The key goes into both lists, so a test can check keys without the figures between them.
    told.push_back("MESSAGE " + std::string(key));
    keys.emplace_back(key);
}

void recorded_notices::Error(std::string_view key) {
    told.push_back("ERROR " + std::string(key));
    keys.emplace_back(key);
    // From here on the storing functions that test for CommandStatus 1 return at once, just as
    // after a real error.
    CommandStatus = 0;
}

void recorded_notices::MarkErrorLine() {
    told.emplace_back("ERRORLINE");
}

void recorded_notices::Text(std::string_view text) {
    told.push_back("TEXT " + std::string(text));
}

void recorded_notices::Char(char c) {
    // The one-character string is needed: adding c directly to the literal would move a pointer
    // instead of appending.
    told.push_back("CHAR " + std::string(1, c));
}

void recorded_notices::Integer(std::int64_t value, std::int32_t width) {
    told.push_back("INTEGER " + std::to_string(value) + " " + std::to_string(width));
}

void recorded_notices::Exponent(double value) {
    told.push_back("EXPONENT " + ExponentText(value));
}

void recorded_notices::Period(std::int32_t period, bool first) {
    told.push_back("PERIOD " + std::to_string(period) + (first ? " FIRST" : " LAST"));
}

void recorded_notices::TargetEntry(const target_node& entry) {
    // An entry may have no version; a blank name then stands in, and the separator before it is
    // still written.
    const Name16 version =
        entry.version != nullptr ? TargetKeyName(entry.version->key) : BlankName16;
    told.push_back("ENTRY " + std::to_string(entry.type) + " " +
                   std::string(TrimRightName(ObjectSearch().bank_name(entry.bank_slot))) + " " +
                   std::to_string(entry.bank_slot) + " " +
                   std::string(TrimRightName(TargetKeyName(entry.key))) + " " +
                   std::string(TrimRightName(version)));
}

void recorded_notices::EndLine() {
    told.emplace_back("ENDLINE");
}

}  // namespace quorin
