// Test-only: Grunfeld's investment data (gretl-data misc/grunfeld.gdt, the values as stored
// there) and the figures gretl and R's plm give for the pools built on it
// (tools/peers/pool_reference.inp, tools/peers/pool_reference.R).
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::fixture {

struct grunfeld_reference {
    // series (invest, value, kstock) -> firm 1..10 -> the 20 values 1935..1954, as text.
    std::map<std::string, std::map<int, std::vector<std::string>>> data;
    // source ("gretl", "plm") -> figure ("common b", ...) -> values.
    std::map<std::string, std::map<std::string, std::vector<double>>> figures;
};

inline void ReadFigures(const std::string& path, const std::string& source, grunfeld_reference& r) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag, kind;
        words >> tag >> kind;
        if (tag == "data") {
            int firm = 0;
            words >> firm;
            std::vector<std::string>& values = r.data[kind][firm];
            for (std::string v; words >> v;)
                values.push_back(v);
            continue;
        }
        std::vector<double>& values = r.figures[source][tag + " " + kind];
        for (double v; words >> v;)
            values.push_back(v);
    }
}

inline const grunfeld_reference& Grunfeld() {
    static const grunfeld_reference reference = [] {
        grunfeld_reference r;
        const std::string folder = std::string(QUORIN_TEST_DATA_DIR) + "/pool/";
        ReadFigures(folder + "grunfeld_plm.txt", "plm", r);
        ReadFigures(folder + "grunfeld_gretl.txt", "gretl", r);
        return r;
    }();
    return reference;
}

}  // namespace quorin::fixture
