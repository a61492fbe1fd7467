// Opening and closing database banks: OPEN with EXTERNAL checks its requests against the
// open banks, connects each through the data-source library and places it in the search
// order; a bank is disconnected when it closes.
#pragma once

#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "kernel/engine_types.h"

namespace quorin {

struct database_open_request {
    filename file;
    Name16 bank_name = MakeName16("");
};
struct database_open_options {
    bool PRIMARY = false;
    bool PROTECT = false;
    bool AUTO = true;
    std::string login;
    filename driver;
};
// OPEN with EXTERNAL: checks the requests against the open banks and opens each.
void OpenExternalBanks(const std::vector<database_open_request>& requests,
                       const database_open_options& options);
// Disconnects a database bank (its slot stays); reports a failure but goes on.
void DisconnectDatabaseBank(int slot);
// The bank of that name closed and its slot given back; false when none is open by it.
bool RemoveBankByName(const Name16& name);

}  // namespace quorin
