// Documentation structures apart from their windows: the 33 field records, the engine's dump
// of a STRUCTURE object read back into them, the checks and the STRUCTURE command of the
// structure dialog, and the DOCUMENT assignments and WRITE queries of the document dialog.
// Plain functions over 8-bit texts.
#pragma once

#include <array>
#include <string>

namespace quorin::frontend::dialogs {

inline constexpr int StructureFieldCount = 33;

enum StructureFormat : int { FormatNone = -1, FormatAlpha = 0, FormatInteger = 1, FormatReal = 2 };
inline constexpr std::array<const char*, 3> StructureFormatNames = {"Alphanumeric", "Integer",
                                                                    "Real"};

struct StructureField {
    std::string name, label, length;
    int format = FormatNone;
    // Any text not blank after compaction, or a format chosen.
    bool used() const;
};
using StructureFields = std::array<StructureField, StructureFieldCount>;

// The fields of a STRUCTURE dump (the engine's DUMP text) for a type word; false, leaving the
// fields as they were, when the text holds no STRUCTURE clause. Fields past 33 are dropped.
bool ParseStructureText(const std::string& dump, const std::string& type_word,
                        StructureFields& fields);

// The longest length a format allows and the length a field without one gets.
int StructureLengthLimit(int format);
int StructureDefaultLength(int format);

// What OK of the structure dialog refuses: the field and the message.
struct StructureRefusal {
    int field = -1;
    std::string message;
    // The length box gets the focus (else the name box).
    bool length = false;
    explicit operator bool() const { return field >= 0; }
};
// The field list of STRUCTURE ("" when no field is used), or the first refusal.
StructureRefusal StructureFieldList(const StructureFields& fields, std::string& list);
// "Structure < VERSION=v > Type fields;".
std::string StructureCommand(const std::string& version, const std::string& type_word,
                             const std::string& field_list);

// "NAME=value, ..." of the fields with a value; Alphanumeric values in quotes.
std::string DocumentAssignments(const StructureFields& fields,
                                const std::array<std::string, StructureFieldCount>& values);
// The WRITE that fetches one field's value of one object.
std::string FieldValueQuery(const std::string& type_word, const std::string& object,
                            const std::string& field);

}  // namespace quorin::frontend::dialogs
