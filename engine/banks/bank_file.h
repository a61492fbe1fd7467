// The bank layer's file seam: finding bank files, opening and creating them, and moving whole
// blocks at given offsets. Owns the open descriptor of each bank file; knows nothing of the
// bank format. Kept thin so that it can later stand on the kernel's file search.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

enum class BankFileStatus {
    Ok,
    NotFound,  // no such file (or a drive letter, which this system refuses)
    Exists,    // Publish: a file of that name is already there
    Busy,      // another session holds the file
    Failed,    // any other refusal of the system
};

// A shared writable mapping of the first bytes of a file, given back when destroyed. A store
// into it reaches the file's cached pages as a write would, without a call into the system; a
// store into a page past the file's end kills the process (SIGBUS), so its owner keeps the
// file long enough first.
class file_mapping {
  public:
    file_mapping() = default;
    // Maps span bytes of the open file fd for reading and writing; empty when the system
    // would not.
    file_mapping(int fd, std::size_t span);
    ~file_mapping();
    file_mapping(file_mapping&& other) noexcept;
    file_mapping& operator=(file_mapping&& other) noexcept;
    file_mapping(const file_mapping&) = delete;
    file_mapping& operator=(const file_mapping&) = delete;

    bool empty() const { return bytes_ == nullptr; }
    std::uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    // Unmaps, leaving the mapping empty.
    void reset();

  private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

// An open bank file. A writable file is held exclusively against every other open of it
// (in this process or another), or with multiple against other writers only; a read-only
// one is shared with readers and with one multiple writer.
class BankFile {
  public:
    BankFile() = default;
    ~BankFile();
    BankFile(BankFile&& other) noexcept;
    BankFile& operator=(BankFile&& other) noexcept;
    BankFile(const BankFile&) = delete;
    BankFile& operator=(const BankFile&) = delete;

    // Opens an existing file; never creates and never truncates.
    static BankFile OpenExisting(const std::string& path, bool writable, BankFileStatus& status,
                                 bool multiple = false);
    // Creates a new file in the folder of path that no other session can find or open: unnamed
    // where the file system allows, otherwise under a hidden name of its own. It takes the
    // name path only through Publish, once it is whole, so that no one ever opens a file half
    // made; closed unpublished, it is gone.
    static BankFile CreatePrivate(const std::string& path, BankFileStatus& status);
    // Pushes the private file's blocks to the disk and gives it the name path. Exists when
    // that name is taken (the file stays private): sessions that create the same name at
    // once are told apart here, and only one of them gets it.
    BankFileStatus Publish(const std::string& path);
    // Gives the private file, written whole, the name path in place of the file that has it:
    // its blocks synced first, then the name, then the folder, so that a power cut leaves path
    // naming the old file or this one whole. Failed (path still the old file's) when the blocks
    // or the name could not be given; Busy when the name was given but the folder could not be
    // synced, so that the name may not outlast a power cut.
    BankFileStatus ReplaceAt(const std::string& path);
    // Closes without pushing anything to the disk: for a file no name reaches any more, whose
    // blocks would be written for no reader.
    void Drop();

    bool IsOpen() const { return fd_ >= 0; }
    bool Writable() const { return writable_; }
    // File size in bytes, -1 on failure.
    std::int64_t Size() const;
    // Whole transfers: false unless every byte moved.
    bool ReadAt(std::int64_t offset, std::span<std::uint8_t> out) const;
    bool WriteAt(std::int64_t offset, std::span<const std::uint8_t> in);
    // Takes whole blocks that may wait for the next Flush, a sync or a write that is not
    // staged, and goes out there together with its neighbours: one vectored write per run of
    // adjacent blocks. Until then a read of them, Size and every other call see them as
    // written. A staged write past the end of the file first has its room set aside, so that
    // a full disk fails it here, at once, as a write would; where room cannot be set aside it
    // is written at once. False when a write made here failed.
    bool StageAt(std::int64_t offset, std::span<const std::uint8_t> in);
    // Sets aside room up to end at least, without moving the end of the file: a later write
    // up to there cannot fail for want of room. False when the file system would not.
    bool ReserveUpTo(std::int64_t end);
    // Whether the file's pages live in memory only (a file system in memory): a store through
    // a mapping of them never waits for a disk to take them.
    bool InMemory() const;
    // Maps the file's first span bytes for WriteMapped; false, with nothing mapped, when the
    // system would not. Closing the file unmaps them. Meant for a file in memory: on a disk,
    // every page the disk takes is guarded again, and the next store into it traps, which
    // costs more than a write of a few hundred bytes.
    bool MapForWrites(std::int64_t span);
    // Whether WriteMapped can still write through a mapping.
    bool Mapped() const { return !mapped_.empty(); }
    // Writes as WriteAt does, but through the mapping when the bytes lie inside it: no call
    // into the system unless the file must grow first. The file is grown ahead of the bytes,
    // by a step of MappedRoomStep at least, with its room taken as it grows (so a full disk or
    // memory fails here, as a write would, and never kills the process at the store) and its
    // pages made writable at once. Bytes past the mapping, or for which room cannot be taken,
    // go by WriteAt.
    bool WriteMapped(std::int64_t offset, std::span<const std::uint8_t> in);
    // Writes what is staged; false when a write failed (what was staged is then given up).
    bool Flush();
    // Pushes written blocks to the disk; false when that failed.
    bool Sync();
    // The same for the blocks and the file's size only, not its other attributes: what a
    // reader after a crash needs.
    bool SyncData();
    // Pushes blocks written since the last sync to the disk and closes; false when either
    // failed.
    bool Close();
    // Whether the file at path is this open file.
    bool IsFileAt(const std::string& path) const;
    // The device and inode of the open file: false when they cannot be had.
    bool Identity(std::uint64_t& device, std::uint64_t& inode) const;
    // Cuts or extends the file to size bytes; false when that failed.
    bool Resize(std::int64_t size);
    // Opens the file at path for reading and writing, creating it when absent. A side file of
    // a bank that the bank's own share already guards: it takes no share of its own, and a
    // path that is a link or not a regular file is refused.
    static BankFile OpenSideFile(const std::string& path, BankFileStatus& status);

  private:
    // Opens path with flags and makes sure it is a regular file; status is set only on failure.
    static BankFile OpenRegular(const std::string& path, int flags, BankFileStatus& status);
    // Writes what is staged: a read of staged bytes comes here first, hence const.
    bool FlushStaged() const;
    // Makes the file reach end at least, for a store through the mapping; false when it
    // cannot grow.
    bool TakeMappedRoom(std::int64_t end);
    // Whether bytes from offset overlap a staged write.
    bool OverlapsStaged(std::int64_t offset, std::size_t size) const;

    // A staged write: size bytes at offset, kept in staged_bytes_ from at.
    struct staged_write {
        std::int64_t offset = 0;
        std::size_t at = 0;
        std::size_t size = 0;
    };

    int fd_ = -1;
    bool writable_ = false;
    bool written_ = false;      // written at all: a file only read is never synced
    bool unsynced_ = false;     // written since its blocks were last synced
    std::string private_path_;  // the hidden name of an unpublished file, when it has one
    // Writes waiting, in the order staged, and the span of the file they cover. A flush swaps
    // them with the spare lists, which keep their room, so that the watch of a write can
    // still read the file as it was.
    mutable std::vector<staged_write> staged_;
    mutable std::vector<std::uint8_t> staged_bytes_;
    mutable std::vector<staged_write> flushing_;
    mutable std::vector<std::uint8_t> flushing_bytes_;
    mutable std::vector<iovec> flushing_pieces_;  // one run's pieces, room kept across flushes
    mutable std::int64_t staged_low_ = 0;
    mutable std::int64_t staged_high_ = 0;
    // Where the room the file system holds for this file ends; -1 when not yet asked.
    std::int64_t reserved_end_ = -1;
    // The mapping WriteMapped stores through, and how far the file reaches at least: no store
    // goes past it.
    file_mapping mapped_;
    std::int64_t mapped_room_ = 0;
};

// What WriteMapped grows a file by at least: one call into the system for a few hundred
// short entries.
inline constexpr std::int64_t MappedRoomStep = 256 * 1024;

// Sees the writes and syncs of every bank file, so that a test can keep what a disk would
// still hold after a power cut. The engine sets none.
class bank_file_watch {
  public:
    virtual ~bank_file_watch() = default;
    virtual void BeforeWrite(const BankFile& file, std::int64_t offset, std::size_t size) = 0;
    virtual void AfterSync(const BankFile& file) = 0;
    // Before the file is cut or extended to size bytes.
    virtual void BeforeResize(const BankFile& /*file*/, std::int64_t /*size*/) {}
};
// The watch (not owned), or nullptr for none.
void SetBankFileWatch(bank_file_watch* watch);

// The folder of path: what comes before its last '/', "." for none, "/" for the root.
std::string FolderOf(const std::string& path);
// Pushes the names in the folder of path to the disk (a file created, renamed or removed
// there); false when that failed.
bool SyncFolderOf(const std::string& path);

// The path of a filename record: folder, name, and "." with the extension when it is not
// blank. Both separators are accepted; the result uses "/".
std::string BankFilePath(const filename& file);
// The same made absolute against the current folder, so that the bank's file stays named
// the same whatever folder the session moves to.
std::string AbsoluteBankPath(const filename& file);

// Looks for an existing file: a name with a folder only there, otherwise in the current
// folder and then along APATH (entries split on ':' and ';'). In each folder the exact name
// wins; failing that, a name that differs only in letter case. On success the record holds
// the folder and the name as found.
bool FindBankFile(filename& file);
// The same for a name without a folder, along APATH only.
bool FindBankFileOnSearchPath(filename& file);
// The same for a name without a folder, in the current folder only.
bool FindBankFileInCurrentFolder(filename& file);

// Deletes the file; false when it could not be deleted.
bool EraseBankFile(const std::string& path);

}  // namespace quorin
