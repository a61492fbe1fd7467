// Bank maintenance commands: BACKUP copies a selection of objects into a new bank file,
// COMPRESS rebuilds a bank in place or into a new file, COUNT counts (and checks) what a
// selection matches. The rebuild machinery is rebuild.h's, the name patterns
// name_patterns.h's; the group handler is declared in group_handlers.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "banks/bank_format.h"
#include "banks/name_patterns.h"
#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

// The slot a new target bank is made in: the spare last one of the table.
inline constexpr int TargetBankSlot = 25;

struct backup_options_type {
    bool DATA = true;
    bool DOCUMENT = true;
    bool OVER = false;
};
struct compress_options_type {
    bool OVER = false;
};
struct count_options_type {
    bool CHECK = false;
};

struct bank_maintenance_type {
    backup_options_type backup;
    compress_options_type compress;
    count_options_type count;
};
extern bank_maintenance_type BankMaintenance;

// The handler the command table names for the bank maintenance commands.
void RunBankMaintenanceCommand();

void DefineBackupOptions(settings_request_type& request);
void DefineCompressOptions(settings_request_type& request);
void DefineCountOptions(settings_request_type& request);
void ResetBankMaintenanceOptions();

// What one object operand selects, with the counts of what it matched.
struct object_selection {
    Name16 bank = MakeName16("");
    name_pattern names;
    name_pattern versions;
    std::uint8_t type = TypeAny;
    bool data = true;
    bool document = true;
    bool check = false;
    std::array<std::int64_t, 31> counts{};  // by type code; 0 counts versions
    std::int64_t object_sum = 0;
    std::int64_t document_sum = 0;
    bool go_on = true;
    bool deep_unreported = true;
    bool corrupt_unreported = true;
    int source = 0;
    BankKey previous{};
    bool has_previous = false;
};

// Reads the object operand ("MASK", an optional "-" and last name) into selection.
// required: a missing operand is an error; default_to_primary: no bank means the primary.
void ReadObjectSelection(object_selection& selection, bool required, bool default_to_primary);

// The target file of BACKUP and COMPRESS ("AS"). A new bank is made on a temporary file
// beside it in TargetBankSlot; the file itself is replaced only when the new bank is
// complete and on disk. in_place: no AS file was given.
struct target_bank_type {
    bool in_place = false;
    bool created = false;
    bool existed = false;
    bool copying = false;  // the command got as far as copying: a failure is then reported
    filename file;
    std::string path;       // where the result goes
    std::string temp_path;  // where it is built
};
void OpenTargetBank(target_bank_type& target, bool over);
// Closes the target bank and puts the result in place when complete is set and nothing
// failed; otherwise the temporary file goes and whatever was at the target stays, which a
// message says. An empty result (at most one block) leaves no file.
void FinishTargetBank(target_bank_type& target, bool complete);

void RunBackup();
void RunCompress();
void RunCount();

}  // namespace quorin
