// Klein's model I as a command script, for the benchmarks that estimate it: its data for
// 1920-1941 (K from 1919) and its equations, ready for ESTIMATE.
#pragma once

#include <string>

namespace quorin::bench {

// Builds a command text that loads Klein's yearly series and defines three estimated equations and
// four identities. The loop turns a table of lists into SERIES commands under the period
// 1920-1941; the capital stock then gets a period one year longer, and the equations come last,
// once their series exist. The caller runs the text; nothing is executed here.
inline std::string KleinSetup() {
    // Adjacent literals join into one string, so the comma after a closing quote is what ends a
    // series; losing one would run two series together.
    static const char* const data[] = {
        "C = 39.8, 41.9, 45, 49.2, 50.6, 52.6, 55.1, 56.2, 57.3, 57.8, 55, 50.9, 45.6, 46.5, "
        "48.7, 51.3, 57.7, 58.7, 57.5, 61.6, 65, 69.7",
        "P = 12.7, 12.4, 16.9, 18.4, 19.4, 20.1, 19.6, 19.8, 21.1, 21.7, 15.6, 11.4, 7, 11.2, "
        "12.3, 14, 17.6, 17.3, 15.3, 19, 21.1, 23.5",
        "WP = 28.8, 25.5, 29.3, 34.1, 33.9, 35.4, 37.4, 37.9, 39.2, 41.3, 37.9, 34.5, 29, 28.5, "
        "30.6, 33.2, 36.8, 41, 38.2, 41.6, 45, 53.3",
        "I = 2.7, -0.2, 1.9, 5.2, 3, 5.1, 5.6, 4.2, 3, 5.1, 1, -3.4, -6.2, -5.1, -3, -1.3, 2.1, "
        "2, -1.9, 1.3, 3.3, 4.9",
        "X = 44.9, 45.6, 50.1, 57.2, 57.1, 61, 64, 64.4, 64.5, 67, 61.2, 53.4, 44.3, 45.1, 49.7, "
        "54.4, 62.7, 65, 60.9, 69.5, 75.7, 88.4",
        "WG = 2.2, 2.7, 2.9, 2.9, 3.1, 3.2, 3.3, 3.6, 3.7, 4, 4.2, 4.8, 5.3, 5.6, 6, 6.1, 7.4, "
        "6.7, 7.7, 7.8, 8, 8.5",
        "G = 2.4, 3.9, 3.2, 2.8, 3.5, 3.3, 3.3, 4, 4.2, 4.1, 5.2, 5.9, 4.9, 3.7, 4, 4.4, 2.9, "
        "4.3, 5.3, 6.6, 7.4, 13.8",
        "T = 3.4, 7.7, 3.9, 4.7, 3.8, 5.5, 7, 6.7, 4.2, 4, 7.7, 7.5, 8.3, 5.4, 6.8, 7.2, 8.3, "
        "6.7, 7.4, 8.9, 9.6, 11.6",
        "A = -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10",
    };
    std::string out = "SET EQUATION AUTOFIT NO;\nSET PERIOD 1920 1941;\n";
    for (const char* series : data)
        out += std::string("SERIES ") + series + ";\n";
    out +=
        "SET PERIOD 1919 1941;\n"
        "SERIES K = 180.1, 182.8, 182.6, 184.5, 189.7, 192.7, 197.8, 203.4, 207.6, 210.6, "
        "215.7, 216.7, 213.3, 207.1, 202, 199, 197.7, 199.8, 201.8, 199.9, 201.2, 204.5, 209.4;\n"
        "SERIES W = WP + WG;\n"
        "EQUATION CONS C = P FROM 0 TO 1, W;\n"
        "EQUATION INV I = P FROM 0 TO 1, K FROM 1 TO 1;\n"
        "EQUATION WAGE WP = X FROM 0 TO 1, A;\n"
        "EQUATION <CONSTANT NO> PROF P = (X - T - WP);\n"
        "EQUATION <CONSTANT NO> WTOT W = (WP + WG);\n"
        "EQUATION <CONSTANT NO> OUT X = (C + I + G);\n"
        "EQUATION <CONSTANT NO> CAP K = (K[-1] + I);\n";
    return out;
}

}  // namespace quorin::bench
