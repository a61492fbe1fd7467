// Owner-only folders for a user's scratch files and sockets, and opening files in them without
// following links. A folder is made with mode 0700 when missing and refused when it is a link,
// not a directory, not this user's or open to others: names in the shared temporary folder are
// guessable, so another user must not be able to plant or read them.
#pragma once

#include <string>

namespace quorin::platform {

// The owner-only folder `name` under $XDG_RUNTIME_DIR, else `name`-<uid> under $TMPDIR (else
// /tmp); made when missing. False with the reason when it cannot be made or trusted.
bool OwnerOnlyFolder(const std::string& name, std::string& folder, std::string& error);

// The user's private scratch folder (OwnerOnlyFolder "veltran-tmp").
bool PrivateTempFolder(std::string& folder, std::string& error);

// open(2) of `path` that refuses a symbolic link as the last component; new files are made
// readable by the owner only. The descriptor, or -1 with errno set.
int OpenNoFollow(const std::string& path, int flags);

}  // namespace quorin::platform
