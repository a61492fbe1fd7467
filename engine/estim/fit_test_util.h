// Test-only: whole engine sessions in a fresh folder with the SUPPORT bank the build wrote,
// and the matrices and series they stored read back by the independent bank reader of the
// bank tests. Included by the fitting tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/object_bodies_test_util.h"
#include "kernel/console_test_util.h"

namespace quorin::fixture {

struct ReadMatrix {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<double> values;  // row after row
    bool ok = false;
    double At(std::int32_t row, std::int32_t column) const {
        return values[static_cast<std::size_t>((row - 1) * columns + column - 1)];
    }
};

inline ReadMatrix ReadMatrixAt(const Bank& bank, int block) {
    ReadMatrix m;
    if (block <= 0) return m;
    RecordReader r(bank, block);
    r.Byte();
    r.Byte();
    r.Key();
    r.Text();
    r.Int32();
    m.rows = r.Int16();
    m.columns = r.Int16();
    for (std::int64_t i = 0; i < std::int64_t{m.rows} * m.columns && r.ok && i < 100000; ++i)
        m.values.push_back(r.Real());
    m.ok = r.ok;
    return m;
}

class FitSession : public SupportSessionTest {
  protected:
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    static ReadMatrix Matrix(const std::string& name, const std::string& version) {
        Bank bank = Bank::Load("WORK.BNK");
        return ReadMatrixAt(bank, FindObject(bank, name, 4, version));
    }
    static ReadSeries Series(const std::string& name, const std::string& version) {
        Bank bank = Bank::Load("WORK.BNK");
        const std::int32_t block = FindObject(bank, name, 2, version);
        return block > 0 ? ReadSeriesAt(bank, block) : ReadSeries{};
    }
};

}  // namespace quorin::fixture
