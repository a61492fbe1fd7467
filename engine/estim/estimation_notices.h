// What an estimator tells while it works: its trace, its warnings, a count of rows passed
// over, and the error that ends the command, each as a message key and the figures that
// follow it on the line. Estimators never write output themselves: the command hands them a
// sink, the session's writes to the output in the order told, a test's keeps a transcript.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct target_node;

class notice_sink {
  public:
    virtual ~notice_sink() = default;
    // A message line by key; what follows is written on its line until EndLine.
    virtual void Message(std::string_view key) = 0;
    // The error that ends the command (the command status says so from here on).
    virtual void Error(std::string_view key) = 0;
    // The line under way is an error line (what follows an error's key).
    virtual void MarkErrorLine() = 0;
    virtual void Text(std::string_view text) = 0;
    // One character as the output writes a single one.
    virtual void Char(char c) = 0;
    // A right-aligned integer in width places (negative: left-aligned).
    virtual void Integer(std::int64_t value, std::int32_t width) = 0;
    // A real in the output's exponent form.
    virtual void Exponent(double value) = 0;
    // A period in the session's form: first tells a range's first period from its last.
    virtual void Period(std::int32_t period, bool first) = 0;
    // An object of the command as the output lists one: its type word, bank, name and version.
    virtual void TargetEntry(const target_node& entry) = 0;
    virtual void EndLine() = 0;
};

// The sink of the session: writes to the output through the messages.
notice_sink& SessionNotices();

// Keeps what it is told as text, one entry per call ("MESSAGE MCFIX", "INTEGER 3 3", …), and
// sets the command status on an error as the session's would.
class recorded_notices final : public notice_sink {
  public:
    void Message(std::string_view key) override;
    void Error(std::string_view key) override;
    void MarkErrorLine() override;
    void Text(std::string_view text) override;
    void Char(char c) override;
    void Integer(std::int64_t value, std::int32_t width) override;
    void Exponent(double value) override;
    void Period(std::int32_t period, bool first) override;
    void TargetEntry(const target_node& entry) override;
    void EndLine() override;

    std::vector<std::string> told;
    // The keys of the messages and errors alone, in their order.
    std::vector<std::string> keys;
};

}  // namespace quorin
