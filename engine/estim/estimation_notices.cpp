// The sinks of what estimators tell: see estimation_notices.h.
#include "estim/estimation_notices.h"

#include <string>

#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/output.h"

namespace quorin {

namespace {

// A value in exponent form in 15 places, stars when it does not fit.
std::string ExponentText(double value) {
    std::string text;
    bool ok = false;
    FormatRealExponent(15, text, ok, value);
    return ok ? text : std::string(15, '*');
}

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
    void ObjectEntry(std::uint8_t type_code, const Name16& bank, std::uint8_t bank_slot,
                     const Name16& name, const Name16& version) override {
        OutputObjectEntry(type_code, bank, bank_slot, name, version);
    }
    void EndLine() override { EndOutputLine(); }
};

}  // namespace

notice_sink& SessionNotices() {
    static session_notices sink;
    return sink;
}

void recorded_notices::Message(std::string_view key) {
    told.push_back("MESSAGE " + std::string(key));
    keys.emplace_back(key);
}

void recorded_notices::Error(std::string_view key) {
    told.push_back("ERROR " + std::string(key));
    keys.emplace_back(key);
    CommandStatus = 0;
}

void recorded_notices::MarkErrorLine() {
    told.emplace_back("ERRORLINE");
}

void recorded_notices::Text(std::string_view text) {
    told.push_back("TEXT " + std::string(text));
}

void recorded_notices::Char(char c) {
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

void recorded_notices::ObjectEntry(std::uint8_t type_code, const Name16& bank,
                                   std::uint8_t bank_slot, const Name16& name,
                                   const Name16& version) {
    told.push_back("ENTRY " + std::to_string(type_code) + " " + std::string(TrimRightName(bank)) +
                   " " + std::to_string(bank_slot) + " " + std::string(TrimRightName(name)) + " " +
                   std::string(TrimRightName(version)));
}

void recorded_notices::EndLine() {
    told.emplace_back("ENDLINE");
}

}  // namespace quorin
