// The golden printouts of the end-to-end cases (tests/e2e/*.x11) checked field by field
// against the independent recomputations in R (tools/fixtures/gen_x11_decomposition_fixture.R and
// tools/fixtures/gen_x11_summary_fixture.R): every printed cell of the B, C and D tables within the
// precision it is printed to, and the figures of F 2 and F 3 that R gives.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::Agrees;
using testing::PrintedCells;
using testing::read_text;
using testing::Words;

const std::string kFixtures = QUORIN_X11_FIXTURES;

// The tables of one case of decomposition.txt by name ("B 1", "D10"), from position first.
struct ReferenceCase {
    int first = 0;
    std::map<std::string, std::vector<double>> tables;
};

ReferenceCase DecompositionCase(const std::string& header) {
    ReferenceCase r;
    std::ifstream in(kFixtures + "/decomposition.txt");
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("case ", 0) == 0) {
            inside = line == "case " + header;
            if (inside) r.first = std::stoi(Words(line)[3]);
            continue;
        }
        if (!inside || line.size() < 4 || line[3] != ' ') continue;
        std::istringstream values(line.substr(4));
        auto& table = r.tables[line.substr(0, 3)];
        for (double v; values >> v;)
            table.push_back(v);
    }
    return r;
}

// The figures of one case of summary.txt by tag.
std::map<std::string, std::vector<double>> SummaryCase(const std::string& name) {
    std::map<std::string, std::vector<double>> r;
    std::ifstream in(kFixtures + "/summary.txt");
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        if (words[0] == "case") {
            inside = words.size() >= 3 && words[1] + " " + words[2] == name;
            continue;
        }
        if (!inside) continue;
        for (std::size_t k = 1; k < words.size(); ++k)
            r[words[0]].push_back(std::stod(words[k]));
    }
    return r;
}

// The printed numbers after a label, with the decimals they carry.
std::vector<std::string> NumbersAfter(const std::string& text, std::size_t at, std::size_t count) {
    std::vector<std::string> out;
    std::istringstream in(text.substr(at));
    for (std::string word; out.size() < count && in >> word;) {
        if (word.find('.') != std::string::npos &&
            word.find_first_of("0123456789") != std::string::npos &&
            word.find_first_not_of("-.0123456789") == std::string::npos)
            out.push_back(word);
    }
    return out;
}

struct Golden {
    std::string folder;     // under tests/e2e
    std::string printout;   // file name of the expected printout
    std::string reference;  // case header of decomposition.txt
    std::string summary;    // case of summary.txt
    int periods;
    int firstYear;
    int tables;  // B, C and D tables expected in the printout
};

TEST(GoldenPrintouts, AgreeWithTheRecomputationsFieldByField) {
    const Golden cases[] = {
        {"msadj_airpassengers.x11", "expected.out", "AirPassengers 12 1 144 multiplicative",
         "AirPassengers multiplicative", 12, 1949, 36},
        {"qsadj_ukgas.x11", "expected.out", "UKgas 4 1 108 multiplicative", "UKgas multiplicative",
         4, 1960, 36},
    };
    for (const Golden& g : cases) {
        SCOPED_TRACE(g.folder);
        const std::string out = read_text(std::string(QUORIN_X11_FIXTURES) + "/../../e2e/" +
                                          g.folder + "/" + g.printout);
        ASSERT_FALSE(out.empty());
        const ReferenceCase ref = DecompositionCase(g.reference);
        ASSERT_FALSE(ref.tables.empty());
        int tables = 0;
        for (const auto& [name, values] : ref.tables) {
            const std::map<int, std::string> cells =
                PrintedCells(out, name, g.periods, g.firstYear);
            if (cells.empty()) continue;
            ++tables;
            // Quarterly weights are printed in per cent.
            const double scale = g.periods == 4 && name.substr(1) == "17" ? 100 : 1;
            int compared = 0;
            for (const auto& [t, printed] : cells) {
                const int i = t - ref.first;
                if (i < 0 || i >= static_cast<int>(values.size())) continue;
                const double v = values[static_cast<std::size_t>(i)] * scale;
                if (v == 0 || std::abs(v) >= 1e9) continue;  // no value at this position
                EXPECT_TRUE(Agrees(printed, v))
                    << name << " at " << t << ": " << printed << " vs " << v;
                ++compared;
            }
            EXPECT_GT(compared, 0) << name;
        }
        EXPECT_EQ(tables, g.tables);

        const auto sum = SummaryCase(g.summary);
        ASSERT_FALSE(sum.empty());
        auto check = [&](const std::string& from, const std::string& label,
                         const std::vector<double>& want, const char* what) {
            const std::size_t at = out.find(label, out.find(from));
            ASSERT_NE(at, std::string::npos) << what;
            const std::vector<std::string> got = NumbersAfter(out, at + label.size(), want.size());
            ASSERT_EQ(got.size(), want.size()) << what;
            for (std::size_t k = 0; k < want.size(); ++k)
                EXPECT_TRUE(Agrees(got[k], want[k]))
                    << what << " " << k << ": " << got[k] << " vs " << want[k];
        };
        const auto p = static_cast<std::size_t>(g.periods);
        const bool monthly = g.periods == 12;
        check(" F 2.C:", monthly ? "MCD\n" : "QCD\n", sum.at("C"), "F 2.C");
        check(" F 2.D:", monthly ? "      12\n" : "         4\n",
              std::vector<double>(sum.at("D").begin(), sum.at("D").begin() + static_cast<long>(p)),
              "F 2.D");
        const std::vector<double>& f = sum.at("F");
        check(" F 2.F:", "TOTAL\n", {f[0], f[1], f[2]}, "F 2.F");
        const char* measures[] = {"M1  = ", "M2  = ", "M4  = ", "M5  = ", "M7  = ",
                                  "M8  = ", "M9  = ", "M10 = ", "M11 = "};
        for (std::size_t k = 0; k < 9; ++k)
            check(" F 3.", measures[k], {sum.at("M")[k]}, measures[k]);
    }
}

}  // namespace
}  // namespace quorin::seasonal
