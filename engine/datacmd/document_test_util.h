// Test-only: whole engine sessions for the document commands (STRUCTURE, DOCUMENT, SEARCH,
// WRITE, INDEX, RANK) with the SUPPORT bank's option words, every message shown as its key
// so that a test reads which key was reported, and the stored lists, documents and
// structures read back by the independent fixture reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/object_bodies_test_util.h"
#include "kernel/console_test_util.h"
#include "kernel/messages.h"

namespace quorin::fixture {

// A record's head (format, mark, key, label, date) then its body, read field by field.
struct StoredBody {
    bool found = false;
    std::string label;
    std::int32_t date = 0;
    std::vector<std::string> texts;  // document lines, or a structure's four texts a field
    std::string list;                // the text of a LIST
};

inline StoredBody ReadStoredBody(const std::string& file, const std::string& name,
                                 std::uint8_t type, const std::string& version) {
    StoredBody object;
    Bank bank = Bank::Load(file);
    if (bank.bytes.empty()) return object;
    const std::int32_t block = FindObject(bank, name, type, version);
    if (block <= 0) return object;
    RecordReader r(bank, block);
    r.Byte();
    r.Byte();
    r.Key();
    object.label = r.Text();
    object.date = r.Int32();
    if (type == 12) {
        object.list = r.Text();
    } else {
        // A document counts its lines, a structure four texts a field.
        const std::int32_t texts = r.Int16();
        for (std::int32_t i = 0; i < texts && r.ok && i < 200; ++i)
            object.texts.push_back(r.Text());
    }
    object.found = r.ok;
    return object;
}

class DocumentSessionTest : public SupportSessionTest {
  protected:
    void SetUp() override {
        SupportSessionTest::SetUp();
        // Each key shows as itself and a colon, so that the values after it stay apart.
        SetMessageTextSourceForTest([](const Key8& key, std::uint8_t, char(&text)[80]) {
            const std::string shown = std::string(TrimName(key)) + "::";
            std::memset(text, 0, sizeof text);
            std::memcpy(text, shown.data(), shown.size());
            return true;
        });
    }
    void TearDown() override {
        SetMessageTextSourceForTest(nullptr);
        SupportSessionTest::TearDown();
    }
    static StoredBody Stored(const std::string& name, std::uint8_t type, const std::string& version,
                             const std::string& file = "WORK.BNK") {
        return ReadStoredBody(file, name, type, version);
    }
};

}  // namespace quorin::fixture
