// Share modes of bank files emulated with open file description locks on two bytes far past
// any block a bank can have (offsets beyond the end of a file may be locked). Every holder
// locks the presence byte, shared when it lets others in and exclusively when it does not;
// a writer that lets readers in locks the writer byte exclusively, so it stays the only
// writer. A reader leaves the writer byte alone, so a MULTIPLE writer can join it.
#include "banks/bank_locks.h"

#include <fcntl.h>

#include <cerrno>

namespace quorin {

namespace {

// Past the largest bank (2147483647 blocks of 256 bytes).
constexpr off_t PresenceByte = off_t{1} << 60;
constexpr off_t WriterByte = PresenceByte + 1;

bool LockByte(int fd, off_t at, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    lock.l_pid = 0;  // required of open file description locks
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

bool TakeBankShare(int fd, BankShare share) {
    switch (share) {
        case BankShare::Exclusive:
            return LockByte(fd, PresenceByte, F_WRLCK);
        case BankShare::DenyWriters:
            // A refused open closes its descriptor, which drops whatever it took.
            return LockByte(fd, WriterByte, F_WRLCK) && LockByte(fd, PresenceByte, F_RDLCK);
        case BankShare::ShareAll:
            return LockByte(fd, PresenceByte, F_RDLCK);
    }
    errno = EINVAL;
    return false;
}

}  // namespace quorin
