#include "graph/renderer/file/gra_read.h"

#include "graph/renderer/file/gra_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quorin::graph {
namespace {

using namespace std::string_view_literals;

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

class GraRead : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("gra_read_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, std::string_view bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path dir_;
    GraReadSettings settings_;
};

TEST_F(GraRead, WhatIsNoGraphFileGivesFourAndLeavesTheSpec) {
    const std::string fifo = (dir_ / "fifo.gra").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {(dir_ / "missing.gra").string(), dir_.string(), fifo, std::string("/dev/zero")}) {
        GraSpec spec;
        spec.FilePath = GraString("before.gra");
        spec.Titles.Main.Text = GraString("kept");
        EXPECT_EQ(ReadGraphFile(spec, path, settings_), 4) << path;
        EXPECT_EQ(spec.FilePath.View(), "before.gra") << path;
        EXPECT_EQ(spec.Titles.Main.Text.View(), "kept") << path;
    }
}

TEST_F(GraRead, ThePathIsStoredWhetherOrNotTheReadSucceeds) {
    const struct {
        std::string_view Bytes;
        int Result;
    } rows[] = {
        {"1.5 rest", 8},
        {"2.0", 12},
        {"2.00\x10\x00"sv, 9},
        {"2.00\x0f\x00"sv, 12},
        // The name's length says more than there is.
        {"2.00\x0f\x00\x09name"sv, 12},
    };
    for (const auto& r : rows) {
        GraSpec spec;
        const std::string path = Write("row.gra", r.Bytes);
        EXPECT_EQ(ReadGraphFile(spec, path, settings_), r.Result) << r.Bytes;
        EXPECT_EQ(spec.FilePath.View(), path);
    }
}

TEST_F(GraRead, AGoodHeaderResetsTheTargetANewerFileLeavesItWhole) {
    GraSpec spec;
    spec.Titles.Main.Text = GraString("earlier graph");
    spec.BoundingBox.Width = 9;
    EXPECT_EQ(ReadGraphBytes(spec, Bytes("2.00\x10\x00"sv), settings_), 4);
    EXPECT_EQ(spec.Titles.Main.Text.View(), "earlier graph");

    EXPECT_EQ(ReadGraphBytes(spec, Bytes("2.00\x0f\x00\x04name"sv), settings_), 7);
    EXPECT_EQ(spec.Titles.Main.Text.View(), "");
    // The name was read whole before the end; the size was not and keeps its default.
    EXPECT_EQ(spec.FilePath.View(), "name");
    EXPECT_FLOAT_EQ(spec.BoundingBox.Width, 3.0f);
}

// Whether two members of the same place hold the same: an inheriting attribute by its flag
// alone (what it holds as its own value is never used), anything else by its value.
bool SameMember(const SpecMember& a, const SpecMember& b) {
    return std::visit(
        [&](auto* x) {
            using Ptr = std::remove_reference_t<decltype(x)>;
            auto* const* y = std::get_if<Ptr>(&b);
            if (y == nullptr) return false;
            using T = std::remove_pointer_t<Ptr>;
            if constexpr (std::is_same_v<T, ShownFlag>) {
                return x->On == (*y)->On;
            } else if constexpr (requires { x->Parent; }) {
                return x->Inherit == (*y)->Inherit && (x->Inherit != 0 || x->Value == (*y)->Value);
            } else if constexpr (std::is_same_v<T, GraFrequency>) {
                return x->code == (*y)->code && x->valid == (*y)->valid;
            } else if constexpr (std::is_same_v<T, GraDateOrPeriod>) {
                return x->tag == (*y)->tag && x->date == (*y)->date &&
                       x->period.year == (*y)->period.year && x->period.index == (*y)->period.index;
            } else {
                return *x == **y;
            }
        },
        a);
}

std::vector<std::uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(QUORIN_GRA_FIXTURES) + "/" + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The newest layout's fixture (written by tests/gra/gra_fixture.py, with the offset at which
// each item ends) cut at every item boundary: each cut fails as a short file, and every member
// holds its default or the value the whole file gives it.
TEST_F(GraRead, ACutFileKeepsTheDefaultsAndWhatWasReadWhole) {
    const std::vector<std::uint8_t> bytes = Fixture("page_graph.gra");
    std::ifstream items(std::string(QUORIN_GRA_FIXTURES) + "/page_graph.items");
    std::vector<std::size_t> ends;
    for (std::size_t end = 0; items >> end;)
        ends.push_back(end);
    ASSERT_GT(ends.size(), 1000u);
    ASSERT_EQ(ends.back(), bytes.size());

    GraSpec defaults, whole;
    ASSERT_EQ(ReadGraphBytes(whole, bytes, settings_), 0);
    const std::vector<NamedMember> d = MembersOf(defaults);
    const std::vector<NamedMember> w = MembersOf(whole);
    // Set by one item and set again by a later item of the same section.
    const std::vector<std::string> set_twice = {"Axes.YLeft.Tick.Minor", "Axes.YRight.Tick.Minor"};
    int differing = 0;
    // Every read resets its target first, so one specification serves every cut.
    GraSpec spec;
    const std::vector<NamedMember> m = MembersOf(spec);
    for (std::size_t cut = 0; cut + 1 < ends.size(); ++cut) {
        const auto part = std::span<const std::uint8_t>(bytes).first(ends[cut]);
        ASSERT_EQ(ReadGraphBytes(spec, part, settings_), kGraFileShort) << ends[cut];
        for (std::size_t i = 0; i < m.size(); ++i) {
            if (m[i].Name == "FilePath" || SameMember(m[i].Member, d[i].Member) ||
                SameMember(m[i].Member, w[i].Member))
                continue;
            if (std::find(set_twice.begin(), set_twice.end(), m[i].Name) != set_twice.end())
                continue;
            ADD_FAILURE() << "cut at " << ends[cut] << ": " << m[i].Name;
            if (++differing > 20) return;
        }
    }
}

}  // namespace
}  // namespace quorin::graph
