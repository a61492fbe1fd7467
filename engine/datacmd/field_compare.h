// Field-compare conditions of SEARCH and WRITE: up to five comparisons of an object attribute
// or a document field with a constant, joined left to right by AND and OR. Parsed once per
// command; resolved against each native bank's structure and evaluated on each object and
// document visited there; or turned into the search-control tree a database evaluates.
// Which objects are visited is object_walk's.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/object_bodies.h"
#include "kernel/engine_types.h"

namespace quorin {

inline constexpr int MaxCompareTerms = 5;

// Relations, as the scanner's token kinds.
enum CompareRelation : std::uint8_t {
    RelEqual = 18,
    RelLess = 33,
    RelGreater = 34,
    RelLessEqual = 35,
    RelGreaterEqual = 36,
    RelNotEqual = 37,
    RelSame = 38,  // "=="
};

struct compare_term_type {
    Name16 name = MakeName16("");
    std::uint8_t relation = RelEqual;
    bool and_next = true;  // the connector written after this term: AND, else OR
    std::int32_t text_length = 0;
    std::int32_t field_number = 0;  // 0: an attribute word
    char value_class = 'A';         // 'I' integer, 'R' real or packed date, 'A' word or text
    std::int32_t integer = 0;
    double real = 0.0;
    std::string text;  // the constant's characters as written
};

// What one visit offers the condition: the object (label, date stamp and, for a series, its
// source, frequency and stored range) and the document (date stamp and lines).
struct compare_item_type {
    bool object = false;
    bool document = false;
    bool series = false;  // the searched type is SERIES
    std::string label;
    std::string source;
    std::int32_t date1 = 0;
    std::int32_t date2 = 0;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::span<const std::string> lines;
};

// Reads the EXPRESS option of the current command into 0 to 5 terms.
void ParseCompareExpression(std::vector<compare_term_type>& terms);
// Sets each term's field number for a native bank's structure and checks the class and
// length of the constant against the field (BADCLASS, BADLEN with the field name).
void ResolveCompareTerms(std::vector<compare_term_type>& terms,
                         std::span<const structure_field> fields);
// The truth of the condition for one visit; true without terms. NOMATCH or NOCLASS (with the
// name) fail the command.
bool EvaluateCompareExpression(std::span<const compare_term_type> terms,
                               const compare_item_type& item, bool respect_case);
// 0 when text and pattern are equal; 1 when the pattern occurs in the text and differs from
// it; 2 otherwise (an empty pattern occurs nowhere but in an empty text). Without
// respect_case both are compared upper-cased.
int MatchText(bool respect_case, std::string_view text, std::string_view pattern);

// The packed date of a constant date: a calendar date, or a period of a frequency that is not
// counted in days as (year - 1980) x 512 + (period - 1) x 32.
std::int32_t PackedConstantDate(const period_date_type& date);

// ---- the search-control tree of a database bank ------------------------------------------
// The engine's own tree; the search call turns it into the data-source library's records.

struct search_timestamp {
    std::int16_t year = 0;
    std::int16_t month = 0;
    std::int16_t day = 0;
    std::int16_t hour = 0;
    std::int16_t minute = 0;
    std::int16_t second = 0;
    bool operator==(const search_timestamp&) const = default;
};

enum SearchNodeKind : std::uint8_t { SearchLeaf = 0, SearchAnd = 1, SearchOr = 2 };
enum SearchValueType : std::uint8_t {
    SearchString = 0,
    SearchDate = 1,
    SearchLong = 2,
    SearchDouble = 3
};

// One node; the tree owns its children and texts.
struct search_node {
    std::uint8_t kind = SearchLeaf;
    std::unique_ptr<search_node> left;
    std::unique_ptr<search_node> right;
    std::int32_t attribute = 0;  // negative: a built-in attribute; positive: a field number
    std::uint8_t relation = 0;   // 0 =, 1 <>, 2 <, 3 <=, 4 >, 5 >=
    std::uint8_t value_type = SearchString;
    std::string string_value;
    std::int32_t long_value = 0;
    double double_value = 0.0;
    search_timestamp date_value;
};
using search_tree = std::unique_ptr<search_node>;

// The tree of the terms for the bank's structure, none without terms. A term the database
// cannot evaluate writes its line and fails the command (none then).
search_tree BuildSearchTree(std::span<const compare_term_type> terms,
                            std::span<const structure_field> fields, const Name16& bank);
void FreeSearchTree(search_tree& tree);

}  // namespace quorin
