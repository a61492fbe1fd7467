// The link to database banks.
#include "banks/database_link.h"

namespace quorin {

void InitDatabaseLink() {}
void CloseDatabaseLink() {}

}  // namespace quorin
