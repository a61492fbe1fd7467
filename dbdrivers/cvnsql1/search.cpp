// Finding objects in the SQL driver: names and name patterns, ranges, document types, the
// since-date and search-control trees become one select whose values are all bound; the
// header routines hand its rows back one by one.
#include "dbdrivers/calendar.h"
#include "dbdrivers/cvnsql1/sql_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace cvnsql;

namespace cvnsql {

// With ESCAPE '\' in the condition, each backslash, underscore and percent sign must match as
// itself: "A_B%" becomes "A\_B\%". A caller that wants containment adds its own outer "%"
// afterwards, since one added before would be escaped too.
std::string EscapeLike(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '_' || c == '%') out += '\\';
        out += c;
    }
    return out;
}

// A name pattern's characters as they are compared: blanks and control characters dropped.
std::string KeptPatternText(const char* pattern) {
    std::string kept;
    // The unsigned type matters: bytes of 128 and above would be negative as plain char on many
    // platforms and would fail the blank test. Blanks inside the pattern go as well as those
    // around it, so "GD P" is compared as "GDP".
    for (unsigned char c : FixedText(pattern, CVN_NAME_SIZE - 1))
        if (c > ' ' && c != 127) kept += static_cast<char>(c);
    return kept;
}

// The engine's name patterns are positional over a blank-padded name: "?" also matches a
// blank, so a trailing run of "?" matches a name that ends anywhere inside the run. Names
// are stored without trailing blanks, so such a run becomes "%" bounded by length.
std::string NameCondition(db::Dialect dialect, const std::string& column, const char* pattern,
                          std::vector<db::Param>& params, bool* wildcard) {
    // Builds one condition for a column and appends its values to params in the order of the
    // question marks in the returned text; callers must keep that order when they join conditions.
    // With no wildcard left in the kept text, the result is a plain equality.
    const std::string kept = KeptPatternText(pattern);
    const bool wild = kept.find_first_of("?*") != std::string::npos;
    if (wildcard) *wildcard = wild;
    if (!wild) {
        params.emplace_back(kept);
        return column + " = ?";
    }
    std::size_t end = kept.size();
    while (end > 0 && kept[end - 1] == '?')
        --end;
    const std::size_t trailing = kept.size() - end;
    std::string like;
    // Only the part before the trailing run is translated here: "?" takes one character, "*" any
    // number, and LIKE's own special characters are escaped. "A_?B" gives "A\__B", where the
    // second underscore is the wildcard.
    for (std::size_t i = 0; i < end; ++i) {
        const char c = kept[i];
        if (c == '?')
            like += '_';
        else if (c == '*')
            like += '%';
        else if (c == '_' || c == '%' || c == '\\')
            like += std::string("\\") + c;
        else
            like += c;
    }
    // Without a trailing run the LIKE text is the whole test: "A?*" becomes "A_%", which needs at
    // least one character after the A.
    if (trailing == 0) {
        params.emplace_back(like);
        return column + " LIKE ? ESCAPE '\\'";
    }
    params.emplace_back(like + "%");
    params.emplace_back(static_cast<long long>(kept.size()));
    // The cast to BLOB makes SQLite count bytes, as kept.size() does; its length() of a text
    // counts characters.
    const std::string length = dialect == db::Dialect::sqlite
                                   ? "length(CAST(" + column + " AS BLOB))"
                                   : "char_length(" + column + ")";
    // An earlier "*" can stretch over any number of characters, so a length bound would wrongly
    // refuse long names. The length just added is taken off again, because the returned condition
    // has one placeholder and the values must match it in number.
    if (kept.find('*') != std::string::npos) {
        params.pop_back();
        return column + " LIKE ? ESCAPE '\\'";
    }
    return "(" + column + " LIKE ? ESCAPE '\\' AND " + length + " <= ?)";
}

}  // namespace cvnsql

namespace {

struct Uses {
    // Records which tables the search tree's conditions refer to. Translate only ever turns flags
    // on, across all leaves; CvnFindObject then uses them to refuse trees that do not fit the
    // requested type and to choose the tables to join.
    bool object = false, series = false, documentation = false;
};

// Bounds the recursion of Translate, so that a very deep or circular tree ends in an error code
// and not in an exhausted stack. The root is at depth 0.
constexpr int kMaxTreeDepth = 200;

// Indexed directly by a node's op, so the order must follow the contract's operator codes.
// Translate checks that op lies in 0 to 5 before it reads an entry.
const char* kOperators[] = {"=", "<>", "<", "<=", ">", ">="};

// The fields every object carries, with the one value type each compares with, and which
// tables a condition on it needs.
struct BuiltIn {
    // Negative codes mark these fields; positive numbers are left for documentation lines, which
    // Translate handles on its own.
    int field;
    const char* column;
    int type;
    bool object, series, documentation;
};
// A row that needs the series table also sets object, because in a document search it is the
// object flag that brings in the table with alias "o". The last row reads only the document's own
// timestamp, so it asks for documentation alone.
constexpr BuiltIn kBuiltIns[] = {
    {-1, "o.LabelString", CVN_TEXT_VALUE, true, false, false},
    {-2, "o.UpdateTimestamp", CVN_TIME_VALUE, true, false, false},
    {-3, "SeriesImageString", CVN_TEXT_VALUE, true, true, false},
    {-4, "FrequencyCode", CVN_INT_VALUE, true, true, false},
    {-5, "FirstObsTimestamp", CVN_TIME_VALUE, true, true, false},
    {-6, "LastObsTimestamp", CVN_TIME_VALUE, true, true, false},
    {-7, "d.UpdateTimestamp", CVN_TIME_VALUE, false, false, true},
};

// A null result is no error yet: Translate takes it to mean a documentation line when the number
// is positive and refuses the field otherwise.
const BuiltIn* FindBuiltIn(int field) {
    for (const auto& f : kBuiltIns)
        if (f.field == field) return &f;
    return nullptr;
}

// Translates a search-control tree into a condition; 0 or the contract's code.
int Translate(Messages& m, db::Dialect dialect, const CvnSearchNode* node, int depth,
              std::string& sql, std::vector<db::Param>& params, Uses& uses) {
    // The tree is walked left to right, adding text to sql and values to params in step, so
    // placeholders and values stay paired. A missing branch of an AND or OR is refused here too.
    // On an error both may hold a half-built condition, so the caller must not use them.
    if (!node || depth > kMaxTreeDepth) return CVN_BAD_NODE_KIND;
    if (node->kind == CVN_AND || node->kind == CVN_OR) {
        // The parentheses keep the tree's own grouping: without them, an OR below an AND would be
        // regrouped by SQL's precedence.
        sql += "(";
        if (int rc = Translate(m, dialect, node->left, depth + 1, sql, params, uses)) return rc;
        sql += node->kind == CVN_AND ? " \nAND " : " \nOR ";
        if (int rc = Translate(m, dialect, node->right, depth + 1, sql, params, uses)) return rc;
        sql += ")";
        return 0;
    }
    if (node->kind != CVN_LEAF) return CVN_BAD_NODE_KIND;
    std::string column;
    std::string field_test;  // the line number a documentation field is on
    // Stays -1 for documentation lines, whose text may be compared as any value type; a built-in
    // field sets the one type it accepts.
    int fixed_type = -1;
    if (const BuiltIn* f = FindBuiltIn(node->field)) {
        column = f->column;
        fixed_type = f->type;
        uses.object = uses.object || f->object;
        uses.series = uses.series || f->series;
        uses.documentation = uses.documentation || f->documentation;
    } else {
        // Zero and negative codes that are not in kBuiltIns end here, with the field and value
        // type put into the message to help find the faulty leaf.
        if (node->field < 1) {
            m.Appendf(0, " ** field=%i sType=%i\n", node->field, node->valueType);
            return CVN_BAD_FIELD;
        }
        uses.documentation = true;
        // The number is written into the text and not bound, which is harmless to the statement
        // because it is an integer already known to be at least 1. The test is joined to the
        // comparison by "and" within the leaf's parentheses, so it also holds under an OR.
        field_test = "(f.FieldNumber = " + std::to_string(node->field) + ") and ";
        // Documentation contents are compared as text unless they are cast. The casts make numeric
        // order apply, so 10 counts as greater than 9. A time value is compared with the uncast
        // text.
        if (node->valueType == CVN_INT_VALUE)
            column = "CAST(f.Contents AS INTEGER)";
        else if (node->valueType == CVN_FLOAT_VALUE)
            column = dialect == db::Dialect::sqlite ? "CAST(f.Contents AS REAL)"
                                                    : "CAST(f.Contents AS DOUBLE PRECISION)";
        else
            column = "f.Contents";
    }
    // Tested before the general range check, so any wrong type on a built-in field, even one out
    // of range, gives the code for a value that does not fit its field.
    if (fixed_type >= 0 && node->valueType != fixed_type) return CVN_BAD_VALUE_FOR_FIELD;
    if (node->valueType < 0 || node->valueType > 3) return CVN_BAD_VALUE_TYPE;
    if (node->op < 0 || node->op > 5) return CVN_BAD_OPERATOR;
    sql += "(" + field_test;
    switch (node->valueType) {
        case CVN_TEXT_VALUE: {
            // A null text pointer is treated as an empty text.
            const std::string v = node->textValue ? FixedText(node->textValue, 1u << 16) : "";
            // Ordered comparisons of texts test containment: less means the column's text lies
            // inside the value, greater that the value lies inside the column's text.
            const std::string held = "('%' || replace(replace(replace(rtrim(" + column +
                                     "), '\\', '\\\\'), '%', '\\%'), '_', '\\_') || '%')";
            switch (node->op) {
                case CVN_LT:
                    // The value is bound twice because it appears twice: once as the text searched
                    // and once to exclude equality, which is what separates "less" from "less or
                    // equal".
                    sql += "(? LIKE " + held + " ESCAPE '\\') AND (" + column + " <> ?)";
                    params.emplace_back(v);
                    params.emplace_back(v);
                    break;
                case CVN_LE:
                    sql += "? LIKE " + held + " ESCAPE '\\'";
                    params.emplace_back(v);
                    break;
                case CVN_GT:
                    sql += "(" + column + " LIKE ? ESCAPE '\\') AND (" + column + " <> ?)";
                    // Here the roles are turned round: the value becomes the pattern, so it is
                    // escaped in C++ and wrapped in "%". "GDP" then finds "REALGDP", and the
                    // second bound value rules out "GDP" itself.
                    params.emplace_back("%" + EscapeLike(v) + "%");
                    params.emplace_back(v);
                    break;
                case CVN_GE:
                    sql += column + " LIKE ? ESCAPE '\\'";
                    // An empty value becomes "%%", which every text that is not NULL matches.
                    params.emplace_back("%" + EscapeLike(v) + "%");
                    break;
                default:
                    sql += column + kOperators[node->op] + "?";
                    params.emplace_back(v);
            }
            break;
        }
        case CVN_TIME_VALUE:
            // Times are compared through the text TimeText makes, so a timestamp that fails the
            // check is refused before any text is made from it.
            if (!ValidTime(node->timeValue)) return CVN_BAD_VALUE_TYPE;
            sql += column + kOperators[node->op] + "?";
            params.emplace_back(TimeText(node->timeValue));
            break;
        case CVN_INT_VALUE:
            sql += column + kOperators[node->op] + "?";
            params.emplace_back(static_cast<long long>(node->intValue));
            break;
        // Only the float type is left here, since the range check above has already refused types
        // outside 0 to 3.
        default:
            sql += column + kOperators[node->op] + "?";
            params.emplace_back(node->floatValue);
    }
    sql += ")";
    return 0;
}

// Series, structures, lists and matrices all share "o", so the "o." columns of kBuiltIns work for
// each of them. The letters must agree with those in Table.
const char* Alias(int type) {
    return type == CVN_DOCUMENT ? "d" : "o";
}

// Gives the top end of a name range: "GD*" becomes "GDZ". Names that match the wildcard but sort
// beyond this end are picked up by the separate pattern test in NameConditions.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c == '?' || c == '*') c = 'Z';
    return s;
}
// Gives the bottom end of a range: "GD?" becomes "GDA". In byte order "GD5" sorts below that, and
// it is the added pattern test that still finds it.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c == '?' || c == '*') c = 'A';
    return s;
}

// A name pattern as its literal head (the text before its first wildcard, as the pattern's
// condition compares it) and what follows: only a run of "?" (then length is the pattern's
// length), one "*" alone, or anything else.
struct PatternHead {
    std::string head;
    // Starts as other, the case in which the full pattern condition must be kept, so a shape that
    // is not recognised loses only the shortcut.
    enum { questions, star, other } rest = other;
    long long length = 0;
};

PatternHead HeadOfPattern(const char* pattern) {
    const std::string kept = KeptPatternText(pattern);
    PatternHead result;
    const std::size_t first = kept.find_first_of("?*");
    result.head = kept.substr(0, first);
    result.length = static_cast<long long>(kept.size());
    if (first == std::string::npos) return result;
    const std::string rest = kept.substr(first);
    if (rest == "*")
        result.rest = PatternHead::star;
    else if (rest.find_first_not_of('?') == std::string::npos)
        result.rest = PatternHead::questions;
    return result;
}

// The first text after every text that starts with head, in byte order; empty when there is
// none (head is all 0xFF bytes).
std::string FirstAfterHead(std::string head) {
    // A last byte of 0xFF cannot be raised, so it is dropped and the byte before it is raised
    // instead: "AB" gives "AC", and "A" followed by 0xFF gives "B".
    while (!head.empty() && static_cast<unsigned char>(head.back()) == 0xFF)
        head.pop_back();
    if (!head.empty()) head.back() = static_cast<char>(static_cast<unsigned char>(head.back()) + 1);
    return head;
}

// The condition on names, versions and document type shared by the count and the select.
std::string NameConditions(db::Dialect dialect, int type, const CvnNames& names,
                           const CvnNames* upper, const std::string& doc_type, bool range,
                           std::vector<db::Param>& params) {
    // Values are appended in the order their placeholders appear: names, then version, then
    // document type. Callers put further conditions after this text and add their values after
    // these.
    const std::string a = Alias(type);
    std::string sql;
    bool name_bounded = range && upper;
    if (range && upper) {
        // Both ends have their wildcards replaced by letters, since the comparison operators would
        // take "?" and "*" as ordinary characters.
        params.emplace_back(Lower(StoredName(names.objectName)));
        params.emplace_back(Upper(StoredName(upper->objectName)));
        sql = "((" + a + ".ObjectName >= ? AND " + a + ".ObjectName <= ?)";
        bool wild = false;
        std::vector<db::Param> p1;
        // Each end's pattern is built with its own list of values, so that nothing is bound when
        // the end has no wildcard and its condition is left out. When used, it is joined by OR and
        // widens the range.
        std::string c1 = NameCondition(dialect, a + ".ObjectName", names.objectName, p1, &wild);
        if (wild) {
            sql += " OR " + c1;
            params.insert(params.end(), p1.begin(), p1.end());
        }
        std::vector<db::Param> p2;
        std::string c2 = NameCondition(dialect, a + ".ObjectName", upper->objectName, p2, &wild);
        if (wild) {
            sql += " OR " + c2;
            params.insert(params.end(), p2.begin(), p2.end());
        }
        sql += ")";
    } else {
        bool wild = false;
        std::vector<db::Param> pattern_params;
        const std::string pattern =
            NameCondition(dialect, a + ".ObjectName", names.objectName, pattern_params, &wild);
        // The pattern's literal head bounds the names, so the name index is searched
        // (SQLite's own prefix search does not take LIKE with ESCAPE); a head followed only by
        // "?"s or one "*" needs nothing more than the bounds and a length. Byte order is
        // SQLite's default text order; a server's collation may not be, so only there.
        const PatternHead parts = wild && dialect == db::Dialect::sqlite
                                      ? HeadOfPattern(names.objectName)
                                      : PatternHead{};
        const std::string& head = parts.head;
        const std::string after = head.empty() ? std::string() : FirstAfterHead(head);
        if (!after.empty() && parts.rest != PatternHead::other) {
            sql = "(" + a + ".ObjectName >= ? AND " + a + ".ObjectName < ?";
            params.emplace_back(head);
            params.emplace_back(after);
            if (parts.rest == PatternHead::questions) {
                sql += " AND length(CAST(" + a + ".ObjectName AS BLOB)) <= ?";
                params.emplace_back(parts.length);
            }
            sql += ")";
            // The LIKE text is not used in this branch, so its values must go too, or the append
            // below would bind more values than there are placeholders.
            pattern_params.clear();
        } else if (!head.empty()) {
            sql = a + ".ObjectName >= ? AND ";
            params.emplace_back(head);
            // A head of nothing but 0xFF bytes has no following text, so only the lower bound is
            // given.
            if (!after.empty()) {
                sql += a + ".ObjectName < ? AND ";
                params.emplace_back(after);
            }
            sql = "(" + sql + pattern + ")";
        } else {
            sql = pattern;
        }
        // Appended after the bounds because the pattern stands after them in the text.
        params.insert(params.end(), pattern_params.begin(), pattern_params.end());
        // Stays false for exact names and on other servers, where no head is taken, and for
        // patterns that start with a wildcard.
        name_bounded = !head.empty();
    }
    // Without statistics SQLite prefers the version index's equality to a name range on the
    // name index, then reads every object of that version and sorts them: a "+" keeps the
    // version test out of the choice of index.
    const std::string version_column =
        (dialect == db::Dialect::sqlite && name_bounded ? "+" : "") + a + ".VersionName";
    sql += " AND " + NameCondition(dialect, version_column, names.versionName, params);
    if (type == CVN_DOCUMENT) {
        sql += " AND d.TypeName = ?";
        params.emplace_back(doc_type);
    }
    return sql;
}

const char* Table(int type) {
    // Indexed by type minus 1, so the type must be 1 to 5; CvnFindObject checks this before its
    // first use.
    static const char* kTables[] = {"Series o", "Structures o", "Documents d", "Lists o",
                                    "Matrices o"};
    return kTables[type - 1];
}

int Finish(Slot& slot, char* err, int32_t size) {
    return slot.messages.CopyOut(err, size);
}

// Header field helpers: texts cut to their buffers, numbers only where a pointer is set.
void PutNumber(int32_t* target, const db::Cell& v) {
    // A NULL cell is reported as 0, so the caller cannot tell it from a stored zero.
    if (target) *target = v ? std::atoi(v->c_str()) : 0;
}

bool PutTime(CvnTimestamp* target, const db::Cell& v) {
    // A field the caller did not ask for counts as success and its cell is not looked at. A NULL
    // or unreadable cell fails and leaves the target unchanged, because the parse goes into a
    // local copy.
    if (!target) return true;
    CvnTimestamp t{};
    if (!v || !ParseTime(*v, t)) return false;
    *target = t;
    return true;
}

// The series a series search found, in its order, with the periods each header spans, for
// the reads of their values that may follow.
void ListSeries(Slot& slot, const db::Result& found) {
    // The fixed positions below follow the series select in CvnFindObject: 12 is the frequency, 13
    // and 14 the first and last observation, 15 the series number. A change to that column list
    // must be made here too.
    slot.DropListed();
    slot.listed.reserve(found.rows.size());
    for (const auto& row : found.rows) {
        if (!row[15]) continue;
        ListedSeries series;
        series.number = std::atoi(row[15]->c_str());
        CvnTimestamp first{}, last{};
        const int code = row[12] ? std::atoi(row[12]->c_str()) : 0;
        // Both ends count, hence the plus one: period numbers 10 to 12 make 3 periods. A last date
        // far before the first would go negative and is held at 0. Without a known frequency and
        // two readable dates, the series is still listed but its periods are not set here.
        if (cvn::IsKnownFrequency(code) && PutTime(&first, row[13]) && PutTime(&last, row[14]))
            series.periods = std::max(cvn::day2per(last, code) - cvn::day2per(first, code) + 1, 0);
        // The index is taken before the push, when the current size is the position the new entry
        // will get.
        slot.listed_at.emplace(series.number, slot.listed.size());
        slot.listed.push_back(series);
    }
}

}  // namespace

extern "C" {

CVN_EXPORT int32_t CvnFindObject(int32_t connection, int32_t objType, const CvnNames* names,
                                 const CvnNames* upperNames, const char* docType, int32_t range,
                                 const CvnSearchNode* root, const CvnTimestamp* since,
                                 int32_t* nTotal, int32_t shouldQuery, int32_t limit, char* errBuff,
                                 int32_t errBuffSize) {
    int rc = 0;
    // A search of other objects leaves the series listed before, whose values may be read yet.
    // A search reads no observation: those held back stay.
    Slot* slot = EnterHolding(connection, errBuff, errBuffSize, rc, objType != CVN_SERIES);
    if (!slot) return rc;
    Messages& m = slot->messages;
    if (objType < 1 || objType > 5 || !names) {
        m.Appendf(-1, "Invalid object type %i\n", objType);
        return Finish(*slot, errBuff, errBuffSize);
    }
    const db::Dialect dialect = slot->conn->dialect();
    const std::string doc_type = StoredName(docType);
    std::string tree;
    std::vector<db::Param> tree_params;
    Uses uses;
    // The tree is translated before any query runs, so a faulty one is reported even if only a
    // count is wanted. Its values go into a list of their own because its text comes later in the
    // statement than the names and the since-date.
    if (root) {
        if (int code = Translate(m, dialect, root, 0, tree, tree_params, uses)) {
            m.Append("Search Control Structure Error \n", code);
            return Finish(*slot, errBuff, errBuffSize);
        }
        // A document search can join only Series or Structures as "o", so object fields are
        // refused for documents of any other type.
        if (objType == CVN_DOCUMENT && uses.object && doc_type != "SERIES" &&
            doc_type != "STRUCTURE") {
            m.Appendf(CVN_SEARCH_DOES_NOT_FIT, "Corvane Search Error, requesting data type %s\n",
                      doc_type.c_str());
            return Finish(*slot, errBuff, errBuffSize);
        }
        if (uses.series && objType == CVN_DOCUMENT && doc_type != "SERIES") {
            m.Appendf(CVN_SEARCH_DOES_NOT_FIT,
                      "Corvane Search Error\nAttempt to retrieve %s documents by searching on "
                      "series fields\n",
                      doc_type.c_str());
            return Finish(*slot, errBuff, errBuffSize);
        }
        if (uses.series && objType != CVN_SERIES && objType != CVN_DOCUMENT) {
            m.Append(
                "Corvane Search Error\nAttempt to retrieve non-series objects by searching on "
                "series fields\n",
                CVN_SEARCH_DOES_NOT_FIT);
            return Finish(*slot, errBuff, errBuffSize);
        }
    }
    // A range asked for without upper names falls back to matching the single pattern.
    const bool by_range = range != 0 && upperNames;
    // The count covers names, versions and document type only; the search tree, the since-date and
    // the limit do not enter into it, so it can exceed the number of headers handed back.
    if (nTotal) {
        std::vector<db::Param> params;
        const std::string cond =
            NameConditions(dialect, objType, *names, upperNames, doc_type, by_range, params);
        db::Result r;
        if (!Run(*slot, std::string("SELECT count(*) FROM ") + Table(objType) + " WHERE " + cond,
                 params, &r))
            return Finish(*slot, errBuff, errBuffSize);
        *nTotal = !r.rows.empty() && r.rows[0][0] ? std::atoi(r.rows[0][0]->c_str()) : 0;
    }
    if (!shouldQuery) return Finish(*slot, errBuff, errBuffSize);

    const std::string a = Alias(objType);
    // The column order is an agreement with ListSeries and the two header routines, which read
    // cells by position. The document type, when present, moves every later column along by one.
    std::string sql = "SELECT " + a + ".ObjectName, " + a + ".VersionName";
    if (objType == CVN_DOCUMENT) sql += ", d.TypeName";
    sql += ", " + a + ".ReleaseNumber, " + a + ".LabelString, " + a + ".UpdateTimestamp";
    switch (objType) {
        case CVN_SERIES:
            sql +=
                ", o.CompactMethodCode, o.InterpolateMethodCode, o.LineupMethodCode, "
                "o.DecimalPlaces, "
                "o.UnitsName, o.SourceName, o.SeriesImageString, o.FrequencyCode, "
                "o.FirstObsTimestamp, o.LastObsTimestamp, o.SeriesNumber";
            break;
        case CVN_STRUCTURE:
        case CVN_DOCUMENT:
            sql += ", " + a + ".NElements, " + a + ".ObjectNumber";
            break;
        case CVN_LIST:
            sql += ", o.NItems, o.NChars, o.ObjectNumber";
            break;
        default:
            sql += ", o.NRows, o.NCols, o.ObjectNumber";
            break;
    }
    sql += std::string(" FROM ") + Table(objType);
    // Set when both "o" and "d" are in the FROM list; they must then be tied by name and version,
    // or every object would be paired with every document.
    bool joined = false;
    if (objType != CVN_DOCUMENT && uses.documentation) {
        sql += ", Documents d";
        joined = true;
    }
    if (objType == CVN_DOCUMENT && uses.object) {
        sql += doc_type == "SERIES" ? ", Series o" : ", Structures o";
        joined = true;
    }
    if (uses.documentation) sql += ", DocumentFields f";
    std::vector<db::Param> params;
    sql += " WHERE " +
           NameConditions(dialect, objType, *names, upperNames, doc_type, by_range, params);
    // From here on the order of text and values must stay the same: names, since-date, tree,
    // document type, limit.
    if (since) {
        if (!ValidTime(*since)) {
            m.Append("Invalid since-date\n", -1);
            return Finish(*slot, errBuff, errBuffSize);
        }
        sql += " AND " + a + ".UpdateTimestamp >= ?";
        params.emplace_back(TimeText(*since));
    }
    if (root) {
        // The parentheses keep an OR in the tree from escaping the name and date conditions before
        // it.
        sql += " AND (" + tree + ")";
        params.insert(params.end(), tree_params.begin(), tree_params.end());
    }
    if (joined) sql += " AND d.ObjectName = o.ObjectName AND d.VersionName = o.VersionName";
    if (uses.documentation) {
        sql += " AND f.ObjectNumber = d.ObjectNumber";
        // Indexed by object type minus 1. The empty entry is the place of documents themselves,
        // which the test below keeps out.
        static const char* kDocTypes[] = {"SERIES", "STRUCTURE", "", "LIST", "MATRIX"};
        if (objType != CVN_DOCUMENT) {
            sql += " AND d.TypeName = ?";
            params.emplace_back(std::string(kDocTypes[objType - 1]));
        }
    }
    // The order is fixed so that a limit keeps the first rows by name and version.
    sql += " ORDER BY " + a + ".ObjectName, " + a + ".VersionName";
    // The row limit belongs to this select alone.
    if (limit > 0) {
        sql += " LIMIT ?";
        params.emplace_back(static_cast<long long>(limit));
    }
    db::Result r;
    if (!Run(*slot, sql, params, &r)) return Finish(*slot, errBuff, errBuffSize);
    // Must come before the rows are moved into the slot, since it reads them from r.
    if (objType == CVN_SERIES && dialect == db::Dialect::postgres) ListSeries(*slot, r);
    // The header routines check kind and type before they read a row, and next_row is their shared
    // cursor. These are set only after the query has succeeded.
    slot->kind = RowsKind::search;
    slot->search_type = objType;
    slot->rows = std::move(r);
    slot->next_row = 0;
    return Finish(*slot, errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnNextSeriesHeader(int32_t connection, CvnNames* names, CvnSeriesText* text,
                                       CvnSeriesInfo* info, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = Enter(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    // A call that does not fit the last search is answered like the end of the rows, and it drops
    // them: asking for a series header after a list search gives up that search's remaining rows.
    if (slot->kind != RowsKind::search || slot->search_type != CVN_SERIES ||
        slot->next_row >= slot->rows.rows.size()) {
        slot->DropRows();
        m.Clear();
        m.Append("", CVN_NO_MORE_HEADERS);
        return Finish(*slot, errBuff, errBuffSize);
    }
    // The cursor moves on before the cells are converted, so a row with a bad date is used up and
    // the next call goes on to the following one.
    const auto& row = slot->rows.rows[slot->next_row++];
    if (names) {
        PutText(names->objectName, CVN_NAME_SIZE, row[0].value_or(""));
        PutText(names->versionName, CVN_NAME_SIZE, row[1].value_or(""));
    }
    if (text) {
        PutText(text->label, text->labelSize, row[3].value_or(""));
        PutNumber(text->CompactMethodCode, row[5]);
        PutNumber(text->InterpolateMethodCode, row[6]);
        PutNumber(text->LineupMethodCode, row[7]);
        PutNumber(text->DecimalPlaces, row[8]);
        PutText(text->units, text->unitsSize, row[9].value_or(""));
        PutText(text->source, text->sourceSize, row[10].value_or(""));
        PutText(text->image, text->imageSize, row[11].value_or(""));
    }
    if (info) {
        PutNumber(info->ReleaseNumber, row[2]);
        PutNumber(info->FrequencyCode, row[12]);
        PutNumber(info->SeriesNumber, row[15]);
        // The checks stop at the first failure, so a bad update time leaves the two observation
        // dates unfilled. A NULL date counts as a failure only if the caller gave a pointer for
        // it.
        if (!PutTime(info->update, row[4]) || !PutTime(info->firstObs, row[13]) ||
            !PutTime(info->lastObs, row[14]))
            m.Append("Failure in update date conversion", -1);
    }
    return Finish(*slot, errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnNextObjectHeader(int32_t connection, int32_t objType, CvnObjectHeader* header,
                                       char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = Enter(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    // Series are shut out even when the types agree, because their rows have another column
    // layout.
    if (slot->kind != RowsKind::search || slot->search_type != objType || objType == CVN_SERIES ||
        slot->next_row >= slot->rows.rows.size()) {
        slot->DropRows();
        m.Clear();
        m.Append("", CVN_NO_MORE_HEADERS);
        return Finish(*slot, errBuff, errBuffSize);
    }
    // Tested before the cursor moves, so a call without a header does not lose a row.
    if (!header) {
        m.Append("Object header missing\n", -1);
        return Finish(*slot, errBuff, errBuffSize);
    }
    const auto& row = slot->rows.rows[slot->next_row++];
    // A running index copes with the extra type column of documents: after the shared cells it
    // stands at 6 for a document and at 5 for the other types.
    std::size_t k = 0;
    PutText(header->objectName, CVN_NAME_SIZE, row[k++].value_or(""));
    PutText(header->versionName, CVN_NAME_SIZE, row[k++].value_or(""));
    if (objType == CVN_DOCUMENT) PutText(header->typeName, CVN_NAME_SIZE, row[k++].value_or(""));
    PutNumber(header->ReleaseNumber, row[k++]);
    PutText(header->label, header->labelSize, row[k++].value_or(""));
    if (!PutTime(header->update, row[k++])) m.Append("Failure in update date conversion", -1);
    switch (objType) {
        case CVN_STRUCTURE:
        case CVN_DOCUMENT:
            PutNumber(header->NElements, row[k]);
            break;
        case CVN_LIST:
            // A list's item count goes into the row field and its character count into the element
            // field.
            PutNumber(header->NRows, row[k]);
            PutNumber(header->NElements, row[k + 1]);
            // Steps over the second size column so that the object number is at k + 1 for all
            // types: 6 for a structure, 7 for a list or matrix.
            ++k;
            break;
        default:
            PutNumber(header->NRows, row[k]);
            PutNumber(header->NCols, row[k + 1]);
            ++k;
    }
    PutNumber(header->ObjectNumber, row[k + 1]);
    return Finish(*slot, errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnGetVersionList(int32_t connection, const char* mask, char* list,
                                     int32_t listSize, int32_t* nVersions, char* errBuff,
                                     int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = EnterFresh(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    if (nVersions) *nVersions = 0;
    // With no room for a list or a message the call ends with 0 before any query, the count
    // already set to 0.
    if (errBuffSize <= 0 || listSize <= 0 || !list) return 0;
    // Makes the list a valid empty text in case the query fails.
    list[0] = '\0';
    std::vector<db::Param> params;
    const std::string cond = NameCondition(slot->conn->dialect(), "VersionName", mask, params);
    db::Result r;
    if (!Run(*slot,
             "SELECT DISTINCT VersionName FROM Series WHERE " + cond + " ORDER BY VersionName",
             params, &r))
        return Finish(*slot, errBuff, errBuffSize);
    std::string text;
    bool fits = true;
    int count = 0;
    for (const auto& row : r.rows) {
        const std::string added = (count ? "," : "") + std::string(row[0].value_or(""));
        ++count;
        // Counted before the size test, so on overflow the number includes the first version that
        // did not fit.
        if (nVersions) *nVersions = count;
        // The extra 1 is for the closing null. With listSize 10, "V1,V2" plus ",V3" needs 9 and
        // fits; ",V4" would need 12, so the list stays "V1,V2,V3" and the count is 4.
        if (text.size() + added.size() + 1 > static_cast<std::size_t>(listSize)) {
            fits = false;
            break;
        }
        text += added;
    }
    // What did fit is handed over even when the call then reports that the list is incomplete.
    PutText(list, listSize, text);
    if (!fits) {
        m.Append("Failure in retrieving version list\n", CVN_VERSION_LIST);
        return Finish(*slot, errBuff, errBuffSize);
    }
    return Finish(*slot, errBuff, errBuffSize);
}

}  // extern "C"
