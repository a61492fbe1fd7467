// Test helpers of the seasonal adjustment programs: a fresh folder for one execution, the
// command and data records the tests write, and runs of either program in it.
#pragma once

#include <unistd.h>
#include <filesystem>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "seasonal/run_driver.h"

namespace quorin::seasonal::testing {

// The whole of a file, empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RunFolder {
  public:
    RunFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("x11_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~RunFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
    std::string read(const std::string& name) const { return read_text(path_ / name); }
    // Runs the program; returns the exit status, the console text in `console`.
    int run(const ProgramTraits& program, std::string& console) const {
        std::ostringstream out;
        const int status = RunSeasonalProgram(program, path_, out);
        console = out.str();
        return status;
    }

  private:
    std::filesystem::path path_;
};

// What one execution of a program in a fresh folder left.
struct ProgramRun {
    int status = -1;
    std::string printout;
    std::string errors;
    bool inputsUnchanged = false;  // the command and data files as they were written
};

// Runs the program on the given command and data files in a fresh folder.
inline ProgramRun RunInFolder(const ProgramTraits& program, const std::string& commands,
                              const std::string& data) {
    RunFolder folder;
    const std::string name = program.monthly() ? "msadj" : "qsadj";
    folder.write(name + ".opt", commands);
    folder.write(name + ".dat", data);
    std::string console;
    ProgramRun r;
    r.status = folder.run(program, console);
    r.printout = folder.read(name + ".out");
    r.errors = folder.read(name + ".err");
    r.inputsUnchanged =
        folder.read(name + ".opt") == commands && folder.read(name + ".dat") == data;
    return r;
}

// Keyword and value record pairs of a command file.
inline std::string command_file(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string text;
    for (const auto& [keyword, value] : pairs)
        text += keyword + "\n" + value + "\n";
    return text;
}

// One monthly record of layout "1": twelve 6-column fields, the year in two columns, the
// identifier.
inline std::string monthly_record(const std::vector<long long>& values, int year,
                                  const std::string& ident) {
    std::string record;
    for (long long v : values) {
        std::string field = std::to_string(v);
        record += std::string(6 - std::min<std::size_t>(6, field.size()), ' ') + field;
    }
    std::string y = std::to_string(year % 100);
    if (y.size() < 2) y = " " + y;
    return record + y + ident;
}

// Records of a series in layout "1": year y holds 1000 + 10 * (y - first) + month.
inline std::string monthly_series(const std::string& ident, int first_year, int last_year) {
    std::string text;
    for (int y = first_year; y <= last_year; ++y) {
        std::vector<long long> values;
        for (int m = 1; m <= 12; ++m)
            values.push_back(1000 + 10 * (y - first_year) + m);
        text += monthly_record(values, y, ident) + "\n";
    }
    return text;
}

inline int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t k = text.find(part); k != std::string::npos; k = text.find(part, k + 1))
        ++n;
    return n;
}

inline std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The printed year rows of a table, with or without a row summary: cells by position (1 at
// the first period of firstYear), as printed text; asterisk fields are left out.
inline std::map<int, std::string> PrintedCells(const std::string& printout, const std::string& name,
                                               int periods, int firstYear) {
    std::map<int, std::string> cells;
    const std::size_t heading = printout.find("\n " + name + ".");
    if (heading == std::string::npos) return cells;
    // The column heading follows the title, which may hold "YEAR" itself.
    std::istringstream lines(
        printout.substr(printout.find("YEAR", printout.find('\n', heading + 1))));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const std::vector<std::string> words = Words(line);
        if (words.size() < static_cast<std::size_t>(periods) + 1 || words[0].size() != 4 ||
            words[0].find_first_not_of("0123456789") != std::string::npos)
            break;
        const int year = std::stoi(words[0]);
        for (int p = 1; p <= periods; ++p) {
            const std::string& cell = words[static_cast<std::size_t>(p)];
            if (cell.find('*') == std::string::npos) cells[(year - firstYear) * periods + p] = cell;
        }
    }
    return cells;
}

// A printed number agrees with a value when the value rounds to it at the printed decimals.
inline bool Agrees(const std::string& printed, double value) {
    const std::size_t point = printed.find('.');
    const int decimals =
        point == std::string::npos ? 0 : static_cast<int>(printed.size() - point - 1);
    const double half = 0.5 * std::pow(10.0, -decimals);
    return std::abs(std::stod(printed) - value) <= half * (1 + 1e-9) + 1e-9 * std::abs(value);
}

}  // namespace quorin::seasonal::testing
