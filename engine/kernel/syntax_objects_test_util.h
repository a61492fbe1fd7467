// Test-only: SYNTAX objects of command and option classes held in memory, standing in for
// the SUPPORT bank, so that options can be named, abbreviated and prompted for as the
// stored objects will allow.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kernel/keywords.h"

namespace quorin::fixture {

class SyntaxObjects {
  public:
    SyntaxObjects() {
        SetSyntaxReader(
            [this](std::int32_t block, std::uint8_t, std::vector<syntax_option_record>& records) {
                auto it = objects_.find(block);
                if (it == objects_.end()) return false;
                records = it->second;
                return true;
            });
    }
    ~SyntaxObjects() { SetSyntaxReader(nullptr); }
    SyntaxObjects(const SyntaxObjects&) = delete;
    SyntaxObjects& operator=(const SyntaxObjects&) = delete;

    // The options of a class, read when the class is first activated: give them after the
    // command table is built and before the class is used.
    void Give(std::uint8_t code, std::vector<syntax_option_record> records) {
        const std::int32_t block = code + 1;
        objects_[block] = std::move(records);
        Keywords.command_table[code].syntax_block = block;
    }

  private:
    std::map<std::int32_t, std::vector<syntax_option_record>> objects_;
};

}  // namespace quorin::fixture
