// SEND and RECEIVE on the host link: objects of the open banks go to the connected host and
// come back into them under rename patterns and the DATABANK write options, and whole files
// travel both ways as text or binary. The object layouts are host_objects'; the commands
// run inside the host-link group while connected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "banks/name_patterns.h"
#include "kernel/engine_types.h"

namespace quorin {

// Where a received object may go, by the write options: 0 ready; 3 it does not exist and
// UPDATE is on; 4 it exists and CREATE is on; 5 it exists and OVERWRIT is off; 6 the target
// cannot be made (the bank is not open or protected, or the name is no name a command
// could give).
enum ReceiveTarget : int {
    ReceiveReady = 0,
    ReceiveUpdateOnly = 3,
    ReceiveCreateOnly = 4,
    ReceiveNoOverwrite = 5,
    ReceiveCannotMake = 6
};

// The level of a request: the host's capability for its letter, at most cap.
std::int32_t HostRequestLevel(char letter, std::int32_t cap);
// Reads the reply letter; false, with BADRCV (unless a failure was reported already), for
// any other or a failed link.
bool ExpectHostReply(char letter);

// A rename pattern of bank, name and version; a blank part counts as "*".
struct rename_pattern {
    name_part_pattern bank;
    name_part_pattern name;
    name_part_pattern version;
};
// False (TOWILD reported) for a part with more than one "*" or any "?".
bool ReadRenamePattern(const object_name_type& typed, rename_pattern& pattern);
object_name_type ApplyRenamePattern(const rename_pattern& pattern, const object_name_type& name);

// A received name part made a key as a typed name would be: upper case. False for one that
// no command could name: a blank inside, a wildcard, a separator or a control byte.
bool MakeReceivedName(Name16& name);

// The text-file coding of the transfers: runs of three or more equal characters, grave
// accents and line ends coded after a grave accent, trailing blanks dropped, every line
// ended. Decoding stops at the end mark; false when the text ends without it or holds a
// code that means nothing.
std::string EncodeTransferText(std::string_view file);
bool DecodeTransferText(std::string_view wire, std::string& file);

void RunSendCommand();
void RunReceiveCommand();

}  // namespace quorin
