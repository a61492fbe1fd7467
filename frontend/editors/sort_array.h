// The numeric sort of texts the series editor's chart uses to order the series of an area
// chart: texts are ordered by the number at their start (0 when there is none).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quorin::frontend {

// The number a text starts with, after leading blanks: a sign, digits, a decimal point and
// an exponent (E or D); 0 when the text does not start with a number.
double LeadingNumber(const std::string& text);

// Runs once per comparison, so that the windows stay responsive during a long sort.
using SortPump = std::function<void()>;

// Sorts the whole array in ascending order of the texts' numbers (equal numbers keep no
// particular order).
void SortArray(std::vector<std::string>& array, const SortPump& pump = {});
// Sorts the elements first..last (0-based, inclusive); nothing when first >= last.
void QuickSortRange(std::vector<std::string>& array, int first, int last,
                    const SortPump& pump = {});
// Partitions first..last around the value of the element at first: the position where that
// element ends, with every element before it below its value and none after it below.
int PartitionArray(std::vector<std::string>& array, int first, int last, const SortPump& pump = {});

}  // namespace quorin::frontend
