// Quicksort of texts by their leading numbers, the pivot moving between the two scans.
#include "frontend/editors/sort_array.h"

#include <cassert>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace quorin::frontend {

namespace {

// Sorts texts in place by the number LeadingNumber reads from each, recomputed at every comparison
// rather than stored. SortArray hands the array to QuickSortRange, which splits it with
// PartitionArray and recurses on both sides of the pivot. Each comparison goes through Below,
// which is where the pump gets its turn.
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// a's number below b's, serving the pump once.
bool Below(double a, double b, const SortPump& pump) {
    // Calling an empty std::function would throw, and the default pump is empty.
    if (pump) pump();
    return a < b;
}

}  // namespace

double LeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    bool digits = false;
    while (i < text.size() && IsDigit(text[i]))
        number += text[i++], digits = true;
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        while (i < text.size() && IsDigit(text[i]))
            number += text[i++], digits = true;
    }
    if (!digits) return 0;
    // strtod knows no D exponent, so the mark is rewritten as e: "2.5D-1" gives 0.25. Without a
    // digit after it the mark is ignored, and "7E" gives 7.
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                exponent += text[j++];
            number += exponent;
        }
    }
    return std::strtod(number.c_str(), nullptr);
}

int PartitionArray(std::vector<std::string>& array, int first, int last, const SortPump& pump) {
    assert(first >= 0 && last < static_cast<int>(array.size()) && first <= last);
    const double pivot = LeadingNumber(array[first]);
    int i = first;  // where the pivot element stands
    int j = last;
    // The pivot element stands at i at the start of each round, with smaller numbers before i and
    // none smaller after j. From 5 9 1 5 7 2 8 the first round gives 2 5 1 5 7 9 8, the second 2 1
    // 5 5 7 9 8, and the result is 2.
    while (i < j) {
        while (j > i && !Below(LeadingNumber(array[j]), pivot, pump))
            --j;
        if (j == i) break;
        std::swap(array[i], array[j]);  // the pivot element moves to j
        while (i < j && Below(LeadingNumber(array[i]), pivot, pump))
            ++i;
        if (i != j) std::swap(array[i], array[j]);  // and back to i
    }
    return i;
}

void QuickSortRange(std::vector<std::string>& array, int first, int last, const SortPump& pump) {
    if (first >= last) return;
    // Position p is final and left out of both calls, so the ranges shrink and the recursion ends.
    const int p = PartitionArray(array, first, last, pump);
    QuickSortRange(array, first, p - 1, pump);
    QuickSortRange(array, p + 1, last, pump);
}

void SortArray(std::vector<std::string>& array, const SortPump& pump) {
    // An empty array would make last -1 and trip the assertion in PartitionArray.
    if (array.size() < 2) return;
    const int last = static_cast<int>(array.size()) - 1;
    PartitionArray(array, 0, last, pump);
    QuickSortRange(array, 0, last, pump);
}

}  // namespace quorin::frontend
