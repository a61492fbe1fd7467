// The link to database banks: what a caller of it may use, gathered from its units. Opening
// and closing them over the data-source library (database_link_open), finding their objects
// (database_link_search), reading and writing series (database_link_series) and the other
// objects (database_link_objects), the SQL functions (database_link_sql), the header lists
// (database_link_headers), texts and periods as they cross (database_link_texts), the
// command's one transaction on each bank it writes (database_link_transaction) and the
// library itself (database_link_library). Lines the driver sends go out as error lines
// (" ** ") or as bank notices (four blanks); nothing here prints or reads a token.
#pragma once

#include "banks/database_link_headers.h"
#include "banks/database_link_library.h"
#include "banks/database_link_objects.h"
#include "banks/database_link_open.h"
#include "banks/database_link_search.h"
#include "banks/database_link_series.h"
#include "banks/database_link_sql.h"
#include "banks/database_link_texts.h"
#include "banks/database_link_transaction.h"

namespace quorin {

// A fresh link: no headers kept, and the open banks find their targets in database banks
// through it.
void InitDatabaseLink();
// Shut-down: the header lists and the SQL row dropped, every database bank disconnected.
void CloseDatabaseLink();

}  // namespace quorin
