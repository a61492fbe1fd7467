// Structures, documents, lists and matrices in the SQL driver, the deletion and renaming of
// single objects of every type, and the pass-through of a user's own statements.
#include "dbdrivers/cvnsql1/sql_driver.h"

#include <cstdlib>

using namespace cvnsql;

namespace cvnsql {

// Gives the header table, the contents table and the contents' key column for an object type, or
// null for a code outside 1 to 5. Callers that take the type from outside must test for null
// first, since the helpers below use the result unchecked.
const ObjectTables* TablesOf(int type) {
    // The rows stand in the order of the type codes and are found by position, so code 3 gives
    // kTables[2], the Documents row. Moving a row, or adding one without widening the range test,
    // sends statements to the wrong tables.
    static const ObjectTables kTables[] = {
        {"Series", "SeriesObs", "SeriesNumber"},
        {"Structures", "StructureFields", "ObjectNumber"},
        {"Documents", "DocumentFields", "ObjectNumber"},
        {"Lists", "ListContents", "ObjectNumber"},
        {"Matrices", "MatrixCells", "ObjectNumber"},
    };
    return type >= 1 && type <= 5 ? &kTables[type - 1] : nullptr;
}

// Finds an object's number by its stored names. An object that isn't there is no failure: the
// result is true with number 0, and false means only that the query itself failed. A null
// type_name leaves the type out of the condition; callers pass one for documents alone, where it
// is part of the identity.
bool LookUpNumber(Slot& slot, int type, const std::string& name, const std::string& version,
                  const std::string* type_name, long long& number) {
    const ObjectTables* t = TablesOf(type);
    std::string sql = std::string("SELECT ") +
                      (type == CVN_SERIES ? "SeriesNumber" : "ObjectNumber") + " FROM " +
                      t->header + " WHERE ObjectName = ? AND VersionName = ?";
    std::vector<db::Param> params{name, version};
    if (type_name) {
        sql += " AND TypeName = ?";
        params.emplace_back(*type_name);
    }
    db::Result r;
    if (!Run(slot, sql, params, &r)) return false;
    number = 0;
    // A null cell leaves the number at 0, so it counts as not found; were several rows to match,
    // the last non-null one would win.
    for (const auto& row : r.rows)
        if (row[0]) number = std::atoll(row[0]->c_str());
    return true;
}

}  // namespace cvnsql

namespace {

// Longest piece of a list item kept in one ListContents row. Writing and reading both depend on
// it, because reading pads short pieces back to this length; with another value, lists already
// stored would be joined wrongly.
constexpr std::size_t kListPiece = 50;
constexpr std::size_t kLineLimit = 255;

// Ends a call that failed after its transaction was begun: undoes the work, then copies the
// collected messages out and returns their result. Refusals made before any transaction go through
// Refuse or a plain CopyOut instead.
int Stop(Slot& slot, char* err, int32_t size) {
    Rollback(slot);
    return slot.messages.CopyOut(err, size);
}

// Deletes the named object's contents and header; false on a failure.
bool DeleteNamed(Slot& slot, int type, const std::string& name, const std::string& version,
                 const std::string* type_name, long long number) {
    const ObjectTables* t = TablesOf(type);
    // Contents rows carry only the number, not the names, so they are deleted by the number looked
    // up beforehand, and the header goes last. Both statements run in the caller's transaction,
    // and the caller must roll back on false or the object could lose its contents and keep its
    // header.
    if (number > 0 &&
        !Run(slot, std::string("DELETE FROM ") + t->contents + " WHERE " + t->key + " = ?",
             {number}))
        return false;
    std::string sql =
        std::string("DELETE FROM ") + t->header + " WHERE ObjectName = ? AND VersionName = ?";
    std::vector<db::Param> params{name, version};
    // Without this condition a document's delete would also take headers of the same name and
    // version under other type names.
    if (type_name) {
        sql += " AND TypeName = ?";
        params.emplace_back(*type_name);
    }
    return Run(slot, sql, params);
}

// The caller's header in the form the statements need. A label that was not given stays in the
// parameter's empty state, which InsertHeader tests to leave the column out.
struct PutHeader {
    std::string name, version, type_name;
    long long release = 0;
    db::Param label;
};

// Starts a Put: begins the transaction and removes the object it replaces. Returns false
// after appending why (the transaction is then rolled back by the caller's Stop).
bool Replace(Slot& slot, int type, const PutHeader& h) {
    if (!Begin(slot)) return false;
    const std::string* type_name = type == CVN_DOCUMENT ? &h.type_name : nullptr;
    long long number = 0;
    if (!LookUpNumber(slot, type, h.name, h.version, type_name, number)) return false;
    // A first Put finds number 0 and has nothing to remove. On a replacement the old rows go
    // within the same transaction as the new ones arrive, so a later failure brings the old object
    // back.
    if (number > 0 && !DeleteNamed(slot, type, h.name, h.version, type_name, number)) return false;
    return true;
}

// Inserts the header row with the given extra columns and gives back its new number.
bool InsertHeader(Slot& slot, int type, const PutHeader& h, const std::vector<std::string>& columns,
                  const std::vector<db::Param>& values, long long& number) {
    // Column names, markers and parameters are built side by side and must grow in the same order,
    // one marker for each parameter. A list, for example, without a label gets ObjectName,
    // VersionName, ReleaseNumber, NItems, NChars with five markers, followed by the timestamp.
    std::string sql =
        std::string("INSERT INTO ") + TablesOf(type)->header + " (ObjectName, VersionName";
    std::vector<db::Param> params{h.name, h.version};
    std::string marks = "?,?";
    if (type == CVN_DOCUMENT) {
        sql += ", TypeName";
        params.emplace_back(h.type_name);
        marks += ",?";
    }
    sql += ", ReleaseNumber";
    params.emplace_back(h.release);
    marks += ",?";
    // With no label the column is not named at all, so the database fills in its own default.
    if (!std::holds_alternative<std::monostate>(h.label)) {
        sql += ", LabelString";
        params.push_back(h.label);
        marks += ",?";
    }
    // Columns and values are matched by index, so the caller must pass as many values as columns.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += ", " + columns[i];
        params.push_back(values[i]);
        marks += ",?";
    }
    // The time is an SQL expression that depends on the dialect, so it goes into the text itself
    // and has no marker or parameter.
    sql += ", UpdateTimestamp) VALUES (" + marks + "," + NowExpression(slot.conn->dialect()) +
           ") RETURNING ObjectNumber";
    db::Result r;
    if (!Run(slot, sql, params, &r)) return false;
    // No row, a null or text that isn't a number all become 0 and are refused below, because the
    // contents rows could not be tied to their header without a valid number.
    number = !r.rows.empty() && r.rows[0][0] ? std::atoll(r.rows[0][0]->c_str()) : 0;
    if (number <= 0) {
        slot.messages.Append("Failure to pick up new object number\n", CVN_NO_NEW_NUMBER);
        return false;
    }
    return true;
}

// Checks and copies the caller's header before any SQL runs. Object and version names are required
// for every type, the type name only for documents. A missing release number becomes 0, and a
// missing label stays unset.
bool ReadHeader(Messages& m, const CvnObjectHeader* header, int type, PutHeader& h) {
    if (!header || !header->objectName || !header->versionName ||
        (type == CVN_DOCUMENT && !header->typeName)) {
        m.Append("Object header without names\n", -1);
        return false;
    }
    // Names go through StoredName here just as they do in delete and rename, so that all of them
    // look for the same spelling.
    h.name = StoredName(header->objectName);
    h.version = StoredName(header->versionName);
    if (type == CVN_DOCUMENT) h.type_name = StoredName(header->typeName);
    h.release = header->ReleaseNumber ? *header->ReleaseNumber : 0;
    if (header->label) h.label = FixedText(header->label, 1u << 20);
    return true;
}

// Turns a missing count into -1, so one test for a negative value catches both an absent count and
// a bad one.
int Count(const int32_t* n) {
    return n ? *n : -1;
}

// The items of a list text: commas separate, except inside a stretch opened by a single or
// double quote and closed by the same character. Items keep quotes and blanks.
std::vector<std::string> ListItems(const std::string& text) {
    // Starting with one item means the result is never empty: an empty text gives one empty item,
    // and a trailing comma gives an empty last one. The text a,'b,c',d gives the three items a,
    // 'b,c' and d.
    std::vector<std::string> items(1);
    char quote = 0;
    for (char c : text) {
        // Inside quotes only the opening character ends the stretch, so the other kind of quote
        // and commas are plain text there. A quote that is never closed keeps the rest of the text
        // in one item.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            items.emplace_back();
            continue;
        }
        items.back() += c;
    }
    return items;
}

// Reads a number cell. Null and non-numeric text give 0, which lies below the 1-based field, row
// and column numbers and so fails the range checks of the callers.
int Field(const db::Cell& v) {
    return v ? std::atoi(v->c_str()) : 0;
}

// The first steps of every Put: the connection checked, its rows dropped, the header read.
// Null after the reason was copied out into rc.
Slot* StartPut(int32_t connection, const CvnObjectHeader* header, int type, PutHeader& h, char* err,
               int32_t size, int& rc) {
    Slot* slot = EnterFresh(connection, err, size, rc);
    if (!slot) return nullptr;
    if (!ReadHeader(slot->messages, header, type, h)) {
        rc = slot->messages.CopyOut(err, size);
        return nullptr;
    }
    return slot;
}

// Turns down bad arguments with code -1. It does no rollback, so it belongs before FinishPut,
// while no transaction is open and the stored object is still untouched.
int Refuse(Slot& slot, const char* why, char* err, int32_t size) {
    slot.messages.Append(why, -1);
    return slot.messages.CopyOut(err, size);
}

// The rest: the old object replaced, the header inserted with the type's counts, the
// contents written by write(number), committed. Any failure rolls all of it back.
template <class Write>
int FinishPut(Slot& slot, int type, const PutHeader& h, const std::vector<std::string>& columns,
              const std::vector<db::Param>& values, Write write, char* err, int32_t size) {
    long long number = 0;
    // The order matters: Replace opens the transaction, InsertHeader supplies the number that
    // write needs for its rows, and Commit comes last. The first step to return false skips the
    // rest, so write must report each failed statement by returning false.
    if (!Replace(slot, type, h) || !InsertHeader(slot, type, h, columns, values, number) ||
        !write(number) || !Commit(slot))
        return Stop(slot, err, size);
    return slot.messages.CopyOut(err, size);
}

}  // namespace

extern "C" {

CVN_EXPORT int32_t CvnPutStructure(int32_t connection, const CvnObjectHeader* header,
                                   const CvnStructureField* fields, char* errBuff,
                                   int32_t errBuffSize) {
    int rc = 0;
    PutHeader h;
    Slot* slot = StartPut(connection, header, CVN_STRUCTURE, h, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    const int n = Count(header->NElements);
    if (n < 0 || (n > 0 && !fields))
        return Refuse(*slot, "Structure without its fields\n", errBuff, errBuffSize);
    // All fields are checked before the transaction starts, so a bad one is reported by its
    // 1-based number without touching the stored structure.
    for (int i = 0; i < n; ++i) {
        if (!fields[i].name || !fields[i].length || !fields[i].format) {
            slot->messages.Appendf(-1, "Field Number %i out of range\n", i + 1);
            return slot->messages.CopyOut(errBuff, errBuffSize);
        }
    }
    // Writes one row per field, numbered from 1 in array order; reading uses that number to find
    // the array slot again. The format is stored as a string of one character.
    auto write = [&](long long number) {
        for (int i = 0; i < n; ++i) {
            const CvnStructureField& f = fields[i];
            const std::string label = f.label ? FixedText(f.label, CVN_FIELD_LABEL_SIZE - 1) : "";
            if (!Run(*slot,
                     "INSERT INTO StructureFields (ObjectNumber, FieldNumber, Name, Label, Length, "
                     "Format) VALUES (?,?,?,?,?,?)",
                     {number, static_cast<long long>(i + 1), StoredName(f.name), label,
                      static_cast<long long>(*f.length), std::string(1, *f.format)}))
                return false;
        }
        return true;
    };
    return FinishPut(*slot, CVN_STRUCTURE, h, {"NElements"}, {static_cast<long long>(n)}, write,
                     errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnGetStructureFields(int32_t connection, int32_t objectNumber, int32_t nFields,
                                         CvnStructureField* fields, char* errBuff,
                                         int32_t errBuffSize) {
    int rc = 0;
    db::Result r;
    Slot* slot =
        ReadRows(connection,
                 "SELECT FieldNumber, Name, Label, Length, Format FROM StructureFields WHERE "
                 "ObjectNumber = ? ORDER BY FieldNumber",
                 {static_cast<long long>(objectNumber)}, r, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    for (const auto& row : r.rows) {
        const int k = Field(row[0]);
        // The stored number, not the row's position, picks the slot, so it must fit the caller's
        // array before it is used. At the first misfit reading stops with a message; the slots
        // filled so far keep their values.
        if (k < 1 || k > nFields || !fields) {
            m.Appendf(-1, "Field Number %i out of range\n", k);
            break;
        }
        CvnStructureField& f = fields[k - 1];
        PutText(f.name, CVN_NAME_SIZE, row[1].value_or(""));
        PutText(f.label, CVN_FIELD_LABEL_SIZE, row[2].value_or(""));
        // Length and format are pointers in the caller's record, and a null one means that value
        // is skipped. An empty or null format is given back as a blank.
        if (f.length) *f.length = Field(row[3]);
        if (f.format) *f.format = row[4] && !row[4]->empty() ? (*row[4])[0] : ' ';
    }
    return m.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnPutDocument(int32_t connection, const CvnObjectHeader* header,
                                  const char* const* lines, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    PutHeader h;
    Slot* slot = StartPut(connection, header, CVN_DOCUMENT, h, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    const int n = Count(header->NElements);
    if (n < 0 || (n > 0 && !lines))
        return Refuse(*slot, "Document without its lines\n", errBuff, errBuffSize);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
        // One character more than the limit is asked for so that an overlong line shows itself: a
        // line of 300 characters comes back as 256, fails the test and is refused instead of being
        // silently cut to 255. A null line is stored as an empty one.
        texts.push_back(lines[i] ? FixedText(lines[i], kLineLimit + 1) : std::string());
        if (texts.back().size() > kLineLimit) {
            slot->messages.Appendf(-1, "Line %i is longer than %i characters\n", i + 1,
                                   static_cast<int>(kLineLimit));
            return slot->messages.CopyOut(errBuff, errBuffSize);
        }
    }
    // The lines were all copied and checked above, so from here on only a database failure can
    // stop the document from being written.
    auto write = [&](long long number) {
        for (int i = 0; i < n; ++i) {
            if (!Run(*slot,
                     "INSERT INTO DocumentFields (ObjectNumber, FieldNumber, Contents) VALUES "
                     "(?,?,?)",
                     {number, static_cast<long long>(i + 1), texts[i]}))
                return false;
        }
        return true;
    };
    return FinishPut(*slot, CVN_DOCUMENT, h, {"NElements"}, {static_cast<long long>(n)}, write,
                     errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnGetDocumentStrings(int32_t connection, int32_t objectNumber, int32_t nLines,
                                         char** lines, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    db::Result r;
    Slot* slot = ReadRows(connection,
                          "SELECT FieldNumber, Contents FROM DocumentFields WHERE ObjectNumber = ? "
                          "ORDER BY FieldNumber",
                          {static_cast<long long>(objectNumber)}, r, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    for (const auto& row : r.rows) {
        const int k = Field(row[0]);
        // Lines are placed by their stored number as well, so a number missing from the table
        // leaves the caller's line at that place unchanged.
        if (k < 1 || k > nLines || !lines) {
            m.Appendf(-1, "Field Number %i out of range\n", k);
            break;
        }
        PutText(lines[k - 1], CVN_DOCUMENT_LINE_SIZE, row[1].value_or(""));
    }
    return m.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnPutList(int32_t connection, const CvnObjectHeader* header,
                              const char* listText, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    PutHeader h;
    Slot* slot = StartPut(connection, header, CVN_LIST, h, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    const std::string text = listText ? listText : "";
    const auto items = ListItems(text);
    // Cuts each item into pieces of 50 characters: an item of 120 gives sequences 1, 2 and 3 with
    // 50, 50 and 20 characters. The item number counts from 1 across the list, the sequence number
    // from 1 within each item.
    auto write = [&](long long number) {
        for (std::size_t k = 0; k < items.size(); ++k) {
            std::size_t j = 0;
            // The test comes after the insert so that an empty item still gets its one row.
            // Without that row the item's comma would be missing when the text is put together
            // again.
            do {
                if (!Run(*slot,
                         "INSERT INTO ListContents (ObjectNumber, ItemNumber, SequenceNumber, "
                         "Contents) VALUES (?,?,?,?)",
                         {number, static_cast<long long>(k + 1),
                          static_cast<long long>(j / kListPiece + 1),
                          items[k].substr(j, kListPiece)}))
                    return false;
                j += kListPiece;
            } while (j < items[k].size());
        }
        return true;
    };
    // NItems counts the items after splitting, while NChars is the length of the whole text,
    // commas included.
    return FinishPut(*slot, CVN_LIST, h, {"NItems", "NChars"},
                     {static_cast<long long>(items.size()), static_cast<long long>(text.size())},
                     write, errBuff, errBuffSize);
}

// Rebuilds the list text from its pieces. This relies on the sort order of the query: items in
// sequence, and the pieces of an item directly after one another.
CVN_EXPORT int32_t CvnGetListContents(int32_t connection, int32_t objectNumber, char* listText,
                                      int32_t size, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    db::Result r;
    Slot* slot = ReadRows(connection,
                          "SELECT ItemNumber, SequenceNumber, Contents FROM ListContents WHERE "
                          "ObjectNumber = ? ORDER BY ItemNumber, SequenceNumber",
                          {static_cast<long long>(objectNumber)}, r, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    std::string text;
    std::size_t piece = 0;  // length of the previous piece
    for (const auto& row : r.rows) {
        const int item = Field(row[0]);
        const int sequence = Field(row[1]);
        // A comma goes before the first piece of every item but the first. Items a, empty and b
        // therefore build up as a, then a, with one comma, then a,,b.
        if (sequence <= 1 && item > 1) text += ',';
        // A piece that has a successor was exactly 50 characters long when written, so if it comes
        // back shorter its trailing blanks were dropped on the way. They are put back before the
        // next piece is added: a piece returned with 47 characters gets 3 blanks.
        if (sequence > 1 && piece < kListPiece) text.append(kListPiece - piece, ' ');
        const std::string contents(row[2].value_or(""));
        text += contents;
        piece = contents.size();
    }
    PutText(listText, size, text);
    return m.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnPutMatrix(int32_t connection, const CvnObjectHeader* header,
                                const double* cells, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    PutHeader h;
    Slot* slot = StartPut(connection, header, CVN_MATRIX, h, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    const int rows = Count(header->NRows);
    const int cols = Count(header->NCols);
    // Widened before multiplying, as the product of two 32-bit counts can exceed an int. Two
    // missing counts give -1 times -1, a total of 1, which is why rows and columns are each tested
    // for being negative as well.
    const long long total = static_cast<long long>(rows) * cols;
    if (rows < 0 || cols < 0 || (total > 0 && !cells))
        return Refuse(*slot, "Matrix without its rows and columns\n", errBuff, errBuffSize);
    // Cells travel a few hundred to a statement.
    auto write = [&](long long number) {
        // Sends 300 cells, or 1200 parameters, per statement to keep round trips few; 700 cells go
        // as 300, 300 and 100. With no rows or no columns the total is 0 and the loop does not
        // run, so the division by cols below never meets a zero.
        for (long long at = 0; at < total; at += 300) {
            const long long n = std::min<long long>(300, total - at);
            std::string sql = "INSERT INTO MatrixCells (ObjectNumber, Row, Col, CellValue) VALUES ";
            std::vector<db::Param> params;
            for (long long k = 0; k < n; ++k) {
                const long long cell = at + k;
                sql += k ? ",(?,?,?,?)" : "(?,?,?,?)";
                // Cells lie row by row in the caller's array, and rows and columns are stored from
                // 1. With 3 columns, cell 4 becomes row 4 / 3 + 1 = 2 and column 4 % 3 + 1 = 2.
                params.insert(params.end(),
                              {number, cell / cols + 1, cell % cols + 1, cells[cell]});
            }
            if (!Run(*slot, sql, params)) return false;
        }
        return true;
    };
    return FinishPut(*slot, CVN_MATRIX, h, {"NRows", "NCols"},
                     {static_cast<long long>(rows), static_cast<long long>(cols)}, write, errBuff,
                     errBuffSize);
}

CVN_EXPORT int32_t CvnGetMatrixCells(int32_t connection, int32_t objectNumber, int32_t nRows,
                                     int32_t nCols, double* cells, char* errBuff,
                                     int32_t errBuffSize) {
    int rc = 0;
    // Tested before anything is written to the array. The connection is still entered first,
    // because the refusal goes through its messages, so a bad connection is reported ahead of the
    // bad arguments.
    if (!cells || nRows < 0 || nCols < 0) {
        Slot* slot = EnterFresh(connection, errBuff, errBuffSize, rc);
        if (!slot) return rc;
        return Refuse(*slot, "Matrix without its rows and columns\n", errBuff, errBuffSize);
    }
    // Cells that have no row in the table must read as missing, so the whole array is filled
    // first. This happens before the query, so the caller's old values are gone even when the read
    // fails.
    for (long long k = 0; k < static_cast<long long>(nRows) * nCols; ++k)
        cells[k] = CVN_MISSING;
    db::Result r;
    // No sort order is needed, since each row says by its own numbers where its value belongs.
    Slot* slot =
        ReadRows(connection, "SELECT Row, Col, CellValue FROM MatrixCells WHERE ObjectNumber = ?",
                 {static_cast<long long>(objectNumber)}, r, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    for (const auto& row : r.rows) {
        const int i = Field(row[0]);
        const int j = Field(row[1]);
        if (i < 1 || i > nRows || j < 1 || j > nCols) {
            // Names the row number if that is the one out of range, otherwise the column number.
            // For a 2 by 3 matrix, row 2 and column 5 reports 5, while row 4 and column 9 reports
            // 4.
            m.Appendf(-1, "Field Number %i out of range\n", i < 1 || i > nRows ? i : j);
            break;
        }
        // The reverse of the numbering used when writing: with 3 columns, row 2 and column 2 give
        // 3 * 1 + 2 - 1 = cell 4. A null value is read as missing.
        cells[static_cast<long long>(nCols) * (i - 1) + j - 1] =
            row[2] ? std::strtod(row[2]->c_str(), nullptr) : CVN_MISSING;
    }
    return m.CopyOut(errBuff, errBuffSize);
}

// Deletes one object of any of the five types, contents and header in one transaction. An object
// that doesn't exist is not an error: the number stays 0, nothing is deleted and the commit goes
// ahead.
CVN_EXPORT int32_t CvnDeleteObject(int32_t connection, const CvnNames* names, int32_t objType,
                                   const char* docType, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = EnterFresh(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    if (!TablesOf(objType) || !names) {
        m.Appendf(-1, "Invalid object type %i\n", objType);
        return m.CopyOut(errBuff, errBuffSize);
    }
    const std::string name = StoredName(names->objectName);
    const std::string version = StoredName(names->versionName);
    const std::string type_name = StoredName(docType);
    // Only documents are told apart by type name; for the other types the pointer stays null and
    // docType has no influence.
    const std::string* tn = objType == CVN_DOCUMENT ? &type_name : nullptr;
    if (!Begin(*slot)) return m.CopyOut(errBuff, errBuffSize);
    long long number = 0;
    if (!LookUpNumber(*slot, objType, name, version, tn, number)) {
        // The added text is given the code that is already pending, so the cause of the failure is
        // kept and not replaced by a new code.
        m.Append("Select ObjectNumber failed (rows)\n", m.pending);
        return Stop(*slot, errBuff, errBuffSize);
    }
    if (number > 0 && !DeleteNamed(*slot, objType, name, version, tn, number)) {
        m.Appendf(m.pending, "Delete failed,rc=%i\n", m.pending);
        return Stop(*slot, errBuff, errBuffSize);
    }
    if (!Commit(*slot)) {
        m.Append("Commit failure on delete\n", m.pending);
        Rollback(*slot);
    }
    return m.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnDeleteSeries(int32_t connection, const CvnNames* names, char* errBuff,
                                   int32_t errBuffSize) {
    return CvnDeleteObject(connection, names, CVN_SERIES, "", errBuff, errBuffSize);
}

// Renames by changing the header alone: contents hang on the object number, which stays the same.
// It is one UPDATE without an explicit transaction. When no object matches, the call adds no
// message and count is 0, so the caller must look at count to tell.
CVN_EXPORT int32_t CvnRenameObject(int32_t connection, const CvnNames* names, int32_t objType,
                                   const char* docType, const char* newName, int32_t* count,
                                   char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = EnterFresh(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    // Cleared before the arguments are checked, so that every failure from here on leaves the
    // caller with 0 and not an old value.
    if (count) *count = 0;
    const ObjectTables* t = TablesOf(objType);
    if (!t || !names) {
        m.Appendf(-1, "Invalid object type %i\n", objType);
        return m.CopyOut(errBuff, errBuffSize);
    }
    std::string sql = std::string("UPDATE ") + t->header +
                      " SET ObjectName = ? WHERE ObjectName = ? AND VersionName = ?";
    std::vector<db::Param> params{StoredName(newName), StoredName(names->objectName),
                                  StoredName(names->versionName)};
    if (objType == CVN_DOCUMENT) {
        sql += " AND TypeName = ?";
        params.emplace_back(StoredName(docType));
    }
    db::Result r;
    if (!Run(*slot, sql, params, &r)) {
        // A missing right gets its own code and a message naming the header table, in place of the
        // messages collected so far; other failures are passed on as they are.
        if (m.pending == db::kPermissionDenied) {
            m.Clear();
            m.Appendf(CVN_DENIED_RENAME, "Permission Denied on Rename %s\n", t->header);
        }
        return m.CopyOut(errBuff, errBuffSize);
    }
    if (count && r.affected > 0) *count = static_cast<int32_t>(r.affected);
    return m.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnRenameSeries(int32_t connection, const CvnNames* names, const char* newName,
                                   int32_t* count, char* errBuff, int32_t errBuffSize) {
    return CvnRenameObject(connection, names, CVN_SERIES, "", newName, count, errBuff, errBuffSize);
}

// Runs the user's text as it stands and keeps the result in the slot, from which CvnSqlGetRow
// hands it out row by row. Rows kept from an earlier call are dropped on entry, even if the new
// statement then fails.
CVN_EXPORT int32_t CvnSqlExec(int32_t connection, const char* statement, char* errBuff,
                              int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = EnterFresh(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    db::Result r;
    if (!slot->conn->ExecuteText(statement ? statement : "", r))
        return m.CopyOut(errBuff, errBuffSize);
    // Text that held no statement at all is an error here, whereas a statement that returned no
    // rows passes and shows up as the end of the rows on the first fetch.
    if (r.statements == 0) {
        m.Append("Failure in retrieving direct SQL results\n", CVN_NO_SQL_RESULT);
        return m.CopyOut(errBuff, errBuffSize);
    }
    // These three fields belong together: the kind tells CvnSqlGetRow that the rows are its own,
    // and the position must return to 0 for each new result.
    slot->kind = RowsKind::passthrough;
    slot->rows = std::move(r);
    slot->next_row = 0;
    return m.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnSqlGetRow(int32_t connection, char* row, int32_t size, char* errBuff,
                                int32_t errBuffSize) {
    int rc = 0;
    // Uses Enter where the other calls use EnterFresh, which would drop the very rows that are to
    // be read.
    Slot* slot = Enter(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    // Rows of another kind, a result without columns and a used-up result all end the same way:
    // the kept rows are released and CVN_NO_MORE_ROWS is returned in place of the messages' own
    // result.
    if (slot->kind != RowsKind::passthrough || slot->rows.columns < 1 ||
        slot->next_row >= slot->rows.rows.size()) {
        slot->DropRows();
        m.CopyOut(errBuff, errBuffSize);
        return CVN_NO_MORE_ROWS;
    }
    // Hands out only the first column and moves on by one row, with null given as an empty text.
    // Further columns of the statement are not returned.
    PutText(row, size, slot->rows.rows[slot->next_row++][0].value_or(""));
    return m.CopyOut(errBuff, errBuffSize);
}

}  // extern "C"
