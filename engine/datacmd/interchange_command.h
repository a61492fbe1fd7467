// IMPORT and EXPORT as commands: the group's handler and the flow between a file, the
// format's reader or writer and the stored series. The shared rules are interchange.h.
#pragma once

namespace quorin {

// The handler of IMPORT, EXPORT and DUMP.
void RunInterchangeCommand();
void RunImportCommand();
void RunExportCommand();

}  // namespace quorin
