// The other objects of database banks: the header of any object, structures, documents,
// lists and matrices written and read, and objects and versions deleted and renamed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct target_node;

// Structures and documents are read into at most this many records.
inline constexpr int MaxDatabaseRecords = 32;

// Label and packed date of any object of a database bank.
void ReadExternalObjectHeader(const target_node& target, std::string& label, std::int32_t& date);
// One field of a structure as it crosses.
struct database_field {
    Name16 name = MakeName16("");
    std::string label;
    std::int32_t length = 0;
    char format = ' ';
};
void WriteExternalStructure(target_node& target, std::span<const database_field> fields);
void ReadExternalStructure(const target_node& target, std::vector<database_field>& fields);
void WriteExternalDocument(target_node& target, std::span<const std::string> lines);
void ReadExternalDocument(const target_node& target, std::vector<std::string>& lines);
void WriteExternalList(target_node& target, std::string_view label, std::string_view list);
void ReadExternalList(const target_node& target, std::string& list);
void WriteExternalMatrix(target_node& target, std::string_view label, std::int32_t rows,
                         std::int32_t columns, std::span<const double> cells);
void ReadExternalMatrixSize(const target_node& target, std::int32_t& rows, std::int32_t& columns);
void ReadExternalMatrix(const target_node& target, std::span<double> cells);
void DeleteExternalObject(const target_node& target);
// Renames an object (version: the old name's) or a version in the bank of slot. 1 when
// renamed, 0 when nothing of the name was found (nothing reported), -1 on a failure
// (reported, the command status cleared).
int RenameExternalObject(int slot, const Name16& name, const Name16& version, std::uint8_t type,
                         const Name16& new_name);
int RenameExternalVersion(int slot, const Name16& version, const Name16& new_version);

}  // namespace quorin
