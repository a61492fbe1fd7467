// Test-only: the driver's core with a scripted engine (commands answered from a table, globals
// from a map, every text sent recorded), a presenter that records what a user would see and
// answers from a queue, and a settings folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/session/profile_store.h"
#include "modeldrv/core/driver_ports.h"
#include "modeldrv/core/model_register.h"

namespace quorin::modeldrv::testing {

class ScriptedEngine : public DriverEngine {
  public:
    exchange_outcome_type Execute(const std::string& command) override {
        sent.push_back(command);
        exchange_outcome_type outcome;
        if (failing.count(command) != 0) {
            outcome.mode = 2;
            outcome.output = " ** " + command + " failed";
        }
        auto reply = outputs.find(command);
        if (reply != outputs.end() && outcome.mode == 0) outcome.output = reply->second;
        auto effect = effects.find(command);
        if (effect != effects.end())
            for (const auto& [name, value] : effect->second)
                globals[name] = value;
        return outcome;
    }
    bool ReadGlobal(const std::string& expression, std::string& value) override {
        reads.push_back(expression);
        auto found = globals.find(expression);
        if (found == globals.end()) return false;
        value = found->second;
        return true;
    }
    bool Busy() const override { return busy; }
    bool EnumBank(int kind, const std::string& bank, const std::string& mask,
                  std::string& names) override {
        auto found = bank_names.find(std::to_string(kind) + " " + bank + " " + mask);
        if (found == bank_names.end()) return false;
        names = found->second;
        return true;
    }
    bool ModelEquations(const std::string& model, int code, std::string& names,
                        int& count) override {
        auto found = model_equations.find(model + " " + std::to_string(code));
        if (found == model_equations.end()) return false;
        names = found->second.first;
        count = found->second.second;
        return true;
    }
    bool EnumList(const std::string& list, std::string& members) override {
        auto found = lists.find(list);
        if (found == lists.end()) return ReadGlobal("#" + list, members);
        reads.push_back("list " + list);
        members = found->second;
        return true;
    }
    bool ReadIndex(const std::string& object, std::string& text) override {
        reads.push_back("index " + object);
        auto found = index_texts.find(object);
        if (found == index_texts.end()) return false;
        text = found->second;
        return true;
    }
    bool Export(const std::string& names, const std::string& missing, int decimals, int flags,
                std::string& text) override {
        reads.push_back("export " + names + " " + missing + " " + std::to_string(decimals) + " " +
                        std::to_string(flags));
        auto found = exports.find(names);
        if (found == exports.end()) return false;
        text = found->second;
        return true;
    }
    bool ExportRange(const std::string& names, const std::string& missing, int decimals, int flags,
                     period_range_type& range, std::string& text) override {
        reads.push_back("export " + names + " " + missing + " " + std::to_string(decimals) + " " +
                        std::to_string(flags));
        auto found = exports.find(names);
        if (found == exports.end()) return false;
        text = found->second;
        if (range.frequency == 0) range = export_range;
        return true;
    }
    bool Compute(const std::string& expression, const std::string& missing, int decimals,
                 const period_range_type& range, std::string& text) override {
        reads.push_back("compute " + expression + " " + missing + " " + std::to_string(decimals) +
                        " " + std::to_string(range.frequency) + " " + std::to_string(range.first) +
                        " " + std::to_string(range.last));
        auto found = computes.find(expression);
        if (found == computes.end()) return false;
        text = found->second;
        return true;
    }
    bool FrequencyName(std::int32_t code, std::string& name) override {
        auto found = frequency_names.find(code);
        if (found == frequency_names.end()) return false;
        name = found->second;
        return true;
    }
    bool LastOutput(std::string& path, int& lines) override {
        path = last_output_path;
        lines = last_output_lines;
        return !path.empty();
    }
    bool EnumItems(int kind, std::string& names) override {
        auto found = items.find(kind);
        if (found == items.end()) return false;
        names = found->second;
        return true;
    }
    // Replies of the item enumeration by kind.
    std::map<int, std::string> items;
    std::string ReadOptionSetting(const std::string& command) override {
        auto found = option_settings.find(command);
        return found == option_settings.end() ? std::string() : found->second;
    }

    std::vector<std::string> sent;
    std::vector<std::string> reads;
    std::set<std::string> failing;
    std::map<std::string, std::string> globals;
    // Globals a command sets when it runs.
    std::map<std::string, std::map<std::string, std::string>> effects;
    // Replies of the bank enumeration by "kind bank mask", of the model's equations by
    // "model code" (names and count), of the option settings by command.
    std::map<std::string, std::string> bank_names;
    std::map<std::string, std::pair<std::string, int>> model_equations;
    std::map<std::string, std::string> option_settings;
    // Members of engine lists by qualified name.
    std::map<std::string, std::string> lists;
    // The last logged output's file and line count.
    std::string last_output_path;
    int last_output_lines = 0;
    // Export texts by the names asked.
    std::map<std::string, std::string> exports;
    // The stretch an export of the series' own periods reports, compute results by expression,
    // frequency names by code.
    period_range_type export_range{102, 400, 410};
    std::map<std::string, std::string> computes;
    std::map<std::int32_t, std::string> frequency_names{{102, "QUARTERLY"}};
    // Replies of commands by text (their output when they succeed).
    std::map<std::string, std::string> outputs;
    // Index texts by object.
    std::map<std::string, std::string> index_texts;
    bool busy = false;
};

struct shown_box_type {
    std::string kind;  // info, warning, error, question
    std::string text;
    std::string title;
};

class RecordingPresenter : public DriverPresenter {
  public:
    void ShowInfo(const std::string& text, const std::string& title) override {
        boxes.push_back({"info", text, title});
    }
    void ShowWarning(const std::string& text, const std::string& title) override {
        boxes.push_back({"warning", text, title});
    }
    void ShowError(const std::string& text, const std::string& title) override {
        boxes.push_back({"error", text, title});
    }
    bool AskYesNo(const std::string& prompt, const std::string& title) override {
        boxes.push_back({"question", prompt, title});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << prompt;
            return false;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void SetOutputText(const std::string& text) override { output = text; }
    std::string AskSimulationBank() override {
        ++sim_bank_questions;
        return sim_bank_answer;
    }
    void RefreshModelMenus(bool open) override { menus_open = open; }
    int ChooseModelSystem() override {
        ++open_dialogs;
        return choice;
    }
    void Beep() override { ++beeps; }

    std::vector<shown_box_type> boxes;
    std::deque<bool> answers;
    std::vector<std::string> statuses;
    std::string output = "unchanged";
    std::string sim_bank_answer = SimBankNew;
    int sim_bank_questions = 0;
    bool menus_open = false;
    int open_dialogs = 0;
    int choice = -1;
    int beeps = 0;
};

// A configuration folder of the test's own: the settings files live in its Veltran folder.
class SettingsFolderTest : public ::testing::Test {
  protected:
    // The folder is set up before members of a derived fixture are built from settings_.
    SettingsFolderTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("simdrive_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                   info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "work");
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        settings_ = frontend::ResolveProfilePath(SettingsFileName);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Writes whole text files into the settings folder.
    void WriteSettings(const std::string& name, const std::string& text) {
        std::ofstream(frontend::ResolveProfilePath(name), std::ios::binary) << text;
    }
    std::string ReadSettings(const std::string& name) {
        std::ifstream in(frontend::ResolveProfilePath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool SettingsFileExists(const std::string& name) {
        return std::filesystem::exists(frontend::ResolveProfilePath(name));
    }
    // A registered system: "True" under the ID and a settings file with these keys.
    void Register(const std::string& id, const std::string& label,
                  const std::map<std::string, std::string>& keys = {},
                  const std::string& value = "True") {
        frontend::IniWriteString(settings_, RegisterSection, id, value);
        frontend::IniWriteString(id + ".INI", id, "Label", label);
        for (const auto& [key, text] : keys)
            frontend::IniWriteString(id + ".INI", id, key, text);
    }
    std::string Value(const std::string& file, const std::string& section, const std::string& key) {
        int not_found = 0;
        return frontend::IniReadString(file, section, key, "", not_found);
    }

    std::filesystem::path folder_;
    std::string settings_;
};

// LC_NUMERIC set to de_DE for the scope; a locale the machine lacks is compiled into a folder
// of the test's own. `active` is false when no German locale could be had.
class GermanNumbers {
  public:
    GermanNumbers() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
            active = true;
            return;
        }
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("simdrive_locale_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string build = "localedef -i de_DE -f UTF-8 '" +
                                  (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        [[maybe_unused]] const int built = std::system(build.c_str());
        setenv("LOCPATH", folder.c_str(), 1);
        active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        unsetenv("LOCPATH");
        std::filesystem::remove_all(folder);
    }
    ~GermanNumbers() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;
    bool active = false;

  private:
    std::string saved_;
};

}  // namespace quorin::modeldrv::testing
