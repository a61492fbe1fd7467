// Share modes of bank files between sessions. A bank file is held in one of three ways, and
// an open that the holders' modes do not admit is refused at once, never waited for. Owns
// only the lock bytes; the bank layer decides which mode an open asks for.
#pragma once

namespace quorin {

enum class BankShare {
    Exclusive,    // read and write; no other open of the file at all
    DenyWriters,  // read and write (MULTIPLE); other sessions may only read
    ShareAll,     // read only; shared with readers and with one MULTIPLE writer
};

// Takes the share mode on an open descriptor (read-write for the first two modes). The locks
// belong to the open file description: another open of the same file conflicts with them
// even in this process, and they go when the descriptor is closed. False with errno set
// (EAGAIN or EACCES when another holder stands in the way).
bool TakeBankShare(int fd, BankShare share);

}  // namespace quorin
