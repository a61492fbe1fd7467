// What the renderer's tests share: a scratch settings folder (XDG_CONFIG_HOME) and scratch
// files, both removed afterwards, and a session begun and ended around each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "graph/renderer/frame/plotcore.h"

namespace quorin::graph {

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gra_test_XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The settings of every test live in a folder of its own.
class RendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = getenv("XDG_CONFIG_HOME");
        had_config_ = old != nullptr;
        if (old) old_config_ = old;
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    }
    void TearDown() override {
        if (had_config_)
            setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path Chartex() const { return config_.path() / "Veltran" / "CHARTEX.INI"; }
    void WriteChartex(const std::string& text) {
        std::filesystem::create_directories(Chartex().parent_path());
        std::ofstream(Chartex()) << text;
    }
    std::string ReadChartex() const {
        std::ifstream in(Chartex());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScratchFolder config_;
    ScratchFolder files_;

  private:
    bool had_config_ = false;
    std::string old_config_;
};

// A session begun for the test and ended after it.
class SessionTest : public RendererTest {
  protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(graBegin(&session), 0);
    }
    void TearDown() override {
        EXPECT_EQ(graEnd(session), 0);
        RendererTest::TearDown();
    }
    GraHandle session = 0;
};

}  // namespace quorin::graph
