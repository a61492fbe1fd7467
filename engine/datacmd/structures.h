// Structures and structured documents: the STRUCTURE and DOCUMENT commands, the options of
// the document command group (DBREAD, DBWRITE, DOCUMENT, STRUCTURE) with the rule that keeps
// DATA and DOCUMENT from being both off, and the two lookups SEARCH and WRITE share (the
// governing structure of a bank, a field found by the prefix of its name). The stored forms
// of structures and documents are banks/object_bodies'.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "banks/object_bodies.h"
#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;
struct target_node;

inline constexpr int MaxStructureItems = 32;

struct dbread_options_type {
    bool DATA = true;
    bool DOCUMENT = true;
    Name16 MODULE = MakeName16("");
};

struct dbwrite_options_type {
    bool DATA = true;
    bool DOCUMENT = true;
    Name16 MODULE = MakeName16("");
    bool RESPECT = true;
};

struct document_options_type {
    bool LIST = false;  // values by position instead of by field name
};

struct document_unit_type {
    dbread_options_type dbread;
    dbwrite_options_type dbwrite;
    document_options_type document;
};
extern document_unit_type DocumentCommands;

// One value given to DOCUMENT: the field named (blank with LIST), the class of the value
// ('I', 'R', 'A', or '=' to keep the stored line), its text, and once resolved against a
// bank's structure the 1-based field number.
struct document_item_type {
    Name16 name = MakeName16("");
    char value_class = '=';
    std::string text;
    int field = 0;
};

void DefineDbreadOptions(settings_request_type& request);
void DefineDbwriteOptions(settings_request_type& request);
void DefineDocumentOptions(settings_request_type& request);
void DefineStructureOptions(settings_request_type& request);
void ResetDocumentOptions();

// The rule of every class that has both DATA and DOCUMENT: after DATA is read, DATA NO turns
// DOCUMENT on; after DOCUMENT is read, DOCUMENT NO turns DATA on. Called by a settings routine
// right after it served the two settings (data first).
void KeepDataAfterRead(const settings_request_type& request, bool data, bool& document);
void KeepDocumentAfterRead(const settings_request_type& request, bool document, bool& data);

void RunStructure();
void RunDocument();

// At the current token of a document value or a compared constant: a "-" is consumed and
// must stand before a number (NOCLASS if not); negative tells whether there was one. False
// after an error.
bool ReadValueSign(bool& negative);

// Writes one document of the bank in slot with the items (resolved against fields on the
// bank's first document, which resolved records). Counts it in written.
void StoreDocument(int slot, target_node& document, std::vector<document_item_type>& items,
                   std::span<const structure_field> fields, bool& resolved, int& written);

// Enters the governing structure of documents of document_type in the bank as a STRUCTURE
// target: named by the type word of the documented type, under the session's default
// STRUCTURE version. nullptr after an error.
target_node* AddStructureTarget(const Name16& bank, std::uint8_t document_type,
                                bool read_only = true);
// The 1-based number of the first field whose name begins with name (up to its first
// blank), 0 when none does.
int FindFieldByPrefix(const Name16& name, std::span<const structure_field> fields);

}  // namespace quorin
