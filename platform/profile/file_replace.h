// Replacing a file whole: the new bytes are written to a temporary file beside it and renamed
// over it only once they are all on disk, so a reader never sees half a file and a failure
// leaves the old file as it was.
#pragma once

#include <string>

namespace quorin::platform {

// A replaced file keeps its modes; a new one gets what any new file would (the umask's).
bool ReplaceFileWhole(const std::string& path, const std::string& bytes);

}  // namespace quorin::platform
