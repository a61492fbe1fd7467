// The link to database banks.
#pragma once

namespace quorin {

void InitDatabaseLink();
void CloseDatabaseLink();

}  // namespace quorin
