#include "graph/renderer/file/gra_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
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

}  // namespace
}  // namespace quorin::graph
