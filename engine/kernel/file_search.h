// File search paths and file access.
#pragma once

namespace quorin {

void InitDriveTable();

}  // namespace quorin
