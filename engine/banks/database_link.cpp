// The link's start and shut-down. Each operation of the link is one call of the data-source
// library with a message buffer, whose lines are shown; a failure clears the command status
// after the operation's " ** <routine> rc = " line.
#include "banks/database_link.h"

#include "banks/open_banks.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"

namespace quorin {

void InitDatabaseLink() {
    DatabaseLink = database_link_type{};
    database_lookup_port port;
    port.locate = dblink::LocateTargetsOfDatabaseBank;
    port.find = FindExternalObject;
    SetDatabaseLookup(std::move(port));
}

void CloseDatabaseLink() {
    DatabaseLink.series_headers.clear();
    DatabaseLink.series_headers.shrink_to_fit();
    DatabaseLink.object_headers.clear();
    DatabaseLink.object_headers.shrink_to_fit();
    DatabaseLink.sql_row.clear();
    for (int slot = 1; slot <= MaxOpenBanks; ++slot) {
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr || !bank->external) continue;
        const std::uint8_t status = CommandStatus;
        DisconnectDatabaseBank(slot);
        CommandStatus = status;
        BankTable.banks[static_cast<std::size_t>(slot)].reset();
    }
}

}  // namespace quorin
