// Bank rebuild and index building. The old index is only ever read until the new one is
// complete: new nodes go to fresh blocks, a version's old object index is given up only
// after its key points at the new one, and the header's root changes last, so a bank
// interrupted at any point still opens with a valid index.
#include "banks/rebuild.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "banks/bank_file.h"
#include "banks/bank_notices.h"
#include "banks/key_order.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"

namespace quorin {

namespace {

constexpr int NameLength = BankKeySize - 1;
constexpr std::size_t RunBufferEntries = 512;

// ---- Names in report lines ---------------------------------------------------------------

Name16 KeyName(const BankKey& key) {
    Name16 name = BlankName16;
    for (int i = 0; i < NameLength; ++i)
        name[i] = static_cast<char>(key[i]);
    return name;
}

// The characters of a name other than blanks.
template <std::size_t N>
std::string Unblanked(const std::array<char, N>& name) {
    std::string text;
    for (char c : name)
        if (c != ' ') text += c;
    return text;
}

std::string TypeWord(std::uint8_t type) {
    const std::uint8_t code = type == DeadVersionKeyByte ? TypeAny : type;
    if (code >= Keywords.object_type_names.size()) return {};
    return std::string(TrimRightName(Keywords.object_type_names[code]));
}

std::string BankNameOf(int slot) {
    const bank_type* bank = BankAt(slot);
    return bank == nullptr ? std::string() : Unblanked(bank->bank_name);
}

// The 15 characters of the head key and the count of its index.
void CountLine(const BankKey& head, std::int64_t count) {
    const Name16 name = KeyName(head);
    TellBankNotice(&bank_notice_port::counted, std::string_view(name.data(), NameLength), count);
}

// " ** Index is corrupt BANK", at version level followed by ":*." and the version.
void IndexLine(std::string_view what, int slot, const BankKey* version) {
    if (version == nullptr) {
        ReportErrorLine({" ** Index is ", what, " ", BankNameOf(slot)});
    } else {
        ReportErrorLine(
            {" ** Index is ", what, " ", BankNameOf(slot), ":*.", Unblanked(KeyName(*version))});
    }
}

// " ** Data is corrupt SERIES BANK:NAME.VERSION" and its Duplicate form.
void EntryLine(std::string_view what, int slot, const BankKey& key, const BankKey& head) {
    ReportErrorLine({" ** ", what, " ", TypeWord(KeyTypeByte(key)), " ", BankNameOf(slot), ":",
                     Unblanked(KeyName(key)), ".", Unblanked(KeyName(head))});
}

BankKey HeadKey(const Name16& name, std::uint8_t type) {
    BankKey key{};
    for (int i = 0; i < NameLength; ++i)
        key[i] = static_cast<std::uint8_t>(name[i]);
    key[NameLength] = type;
    return key;
}

bool IsBlankKey(const BankKey& key) {
    return std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == ' '; });
}

// ---- Quiet block reads -------------------------------------------------------------------
// The rebuild looks at damaged blocks on purpose: a block that fails its checks is a fact to
// report, not the end of the command, so these reads leave the command status as it was.

bool QuietReadData(int slot, std::int32_t block, data_block& buffer) {
    const std::uint8_t status = CommandStatus;
    bool error = false;
    ReadDataBlock(slot, block, buffer, false, error);
    CommandStatus = status;
    return !error;
}

// The checks of a node read for a walk, keeping what can be kept: links that leave the bank
// and keys of unknown types lose their links (as the reader's own checks do), and only a
// node whose frame or key order is broken is given up. False for such a node.
bool SalvageIndexNode(index_node& node, std::int32_t block_count) {
    if (node.lead[0] != 0 || node.lead[1] != 0) return false;
    if (node.count < 1 || node.count > IndexNodeKeys) return false;
    for (int i = 0; i <= node.count; ++i)
        if (node.child[i] < 0 || node.child[i] > block_count) node.child[i] = 0;
    const BankKey* previous = nullptr;
    for (int i = 0; i < node.count; ++i) {
        std::uint8_t& type = node.keys[i][NameLength];
        if (type == DeadVersionKeyByte) type = TypeAny;
        if (type > TypeAny || node.data[i] < 0 || node.data[i] > block_count) node.data[i] = 0;
        if (node.data[i] <= 0) continue;
        if (previous != nullptr && !(*previous < node.keys[i])) return false;
        previous = &node.keys[i];
    }
    return true;
}

// Reads an index node for a walk. False when the node failed its checks; node then holds
// what could be salvaged (an empty node when nothing could).
bool ReadNodeForWalk(int slot, std::int32_t block, index_node& node) {
    const std::uint8_t status = CommandStatus;
    bool error = false;
    ReadIndexBlock(slot, block, node, false, error);
    CommandStatus = status;
    if (!error) return true;
    node = EmptyIndexNode();
    const bank_type* bank = BankAt(slot);
    data_block raw;
    if (bank == nullptr || block < 2 || !QuietReadData(slot, block, raw)) return false;
    BlockBytes bytes{};
    EncodeDataBlock(raw, bytes);
    index_node read = DecodeIndexNode(bytes);
    if (SalvageIndexNode(read, bank->block_count)) node = read;
    return false;
}

// The key a record carries: after its format mark, or from the first byte without one.
BankKey RecordKey(const data_block& block) {
    BankKey key{};
    const std::size_t from = block.data[1] == FormatMarkByte ? 2 : 0;
    std::copy_n(block.data.begin() + static_cast<std::ptrdiff_t>(from), BankKeySize, key.begin());
    return key;
}

// The record the key leads to in the index under root, or 0; read quietly, as the walks are.
std::int32_t QuietIndexLookup(int slot, std::int32_t root, const BankKey& key) {
    std::unordered_set<std::int32_t> seen;
    index_node node;
    for (std::int32_t link = root; link > 0 && seen.insert(link).second;) {
        if (!ReadNodeForWalk(slot, link, node) || node.count < 1) return 0;
        int i = 0;
        while (i < node.count - 1 && node.keys[i] < key)
            ++i;
        if (node.keys[i] == key) return std::max(node.data[i], 0);
        link = node.child[key < node.keys[i] ? i : node.count];
    }
    return 0;
}

// Follows a chain, checking what every reader checks, and hands each block to visit (which
// may stop the walk by returning false). False when the chain is broken.
template <typename Visit>
bool FollowChain(const BankKey& key, std::int32_t first, int slot, Visit visit) {
    data_block block;
    if (!QuietReadData(slot, first, block) || block.stamp <= 0) return false;
    if (!IsBlankKey(key) && RecordKey(block) != key) return false;
    const std::int32_t stamp = block.stamp;
    std::unordered_set<std::int32_t> seen{first};
    for (int blocks = 1;; ++blocks) {
        const std::int32_t next = block.link;
        if (next > 0 && (blocks >= MaxChainBlocks || !seen.insert(next).second)) return false;
        if (!visit(block, next > 0)) return false;
        if (next == 0) return true;
        if (!QuietReadData(slot, next, block) || block.stamp != stamp) return false;
    }
}

// ---- Key lists ---------------------------------------------------------------------------

key_entry* NewEntry() {
    void* memory = nullptr;
    if (!PoolAlloc(PoolCode, sizeof(key_entry), memory)) FatalError(" ** code memory exhausted");
    return new (memory) key_entry{};
}

void ClearMemoryEntries(key_list& list) {
    list.first = nullptr;
    list.last = nullptr;
    list.cursor = nullptr;
    list.added = 0;
}

// Moves the entries in memory to the end of the run. The walks deliver keys in ascending
// order, so memory always continues the run; when it does not the index was damaged.
void SpillKeyList(key_list& list) {
    if (CommandStatus == 0 || list.added == 0 || list.first == nullptr) return;
    const bool continues = list.runs > 0 && list.run_key < list.first->key;
    if (!continues) {
        if (list.runs > 0) {
            ReportCommandError("BACKSIZE");
            return;
        }
        if (!list.run.Create(list.folder)) {
            ReportWriteError(list.slot);
            return;
        }
        list.runs = 1;
    }
    for (const key_entry* e = list.first; e != nullptr; e = e->next) {
        if (!list.run.Append(e->key, e->value)) {
            ReportWriteError(list.slot);
            return;
        }
        list.run_key = e->key;
        list.run_value = e->value;
    }
    if (!list.run.Flush()) {
        ReportWriteError(list.slot);
        return;
    }
    ClearMemoryEntries(list);
}

}  // namespace

bool ReadIndexNodeForWalk(int slot, std::int32_t block, index_node& node) {
    return ReadNodeForWalk(slot, block, node);
}

void ReportEntryLine(std::string_view what, int slot, const BankKey& key, const BankKey& head) {
    EntryLine(what, slot, key, head);
}

std::string TypeWordOf(std::uint8_t type) {
    return TypeWord(type);
}

bool SyncBankFile(int slot) {
    if (CommandStatus == 0) return false;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || !bank->handle.SyncData()) {
        ReportWriteError(slot);
        return false;
    }
    return true;
}

// ---- Run file ----------------------------------------------------------------------------

RunFile::~RunFile() {
    Close();
}

bool RunFile::Create(const std::string& folder) {
    Close();
    std::string pattern = folder + "/tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) return false;
    ::unlink(name.data());
    buffer_.clear();
    at_ = 0;
    return true;
}

bool RunFile::Append(const BankKey& key, std::int32_t value) {
    if (fd_ < 0) return false;
    const std::size_t at = buffer_.size();
    buffer_.resize(at + RunEntrySize);
    std::span<std::uint8_t> entry(buffer_.data() + at, RunEntrySize);
    std::copy(key.begin(), key.end(), entry.begin());
    StoreInt32(entry, BankKeySize, value);
    return buffer_.size() < RunBufferEntries * RunEntrySize || Flush();
}

bool RunFile::Flush() {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
}

bool RunFile::Rewind() {
    if (fd_ < 0 || !Flush()) return false;
    buffer_.clear();
    at_ = 0;
    return ::lseek(fd_, 0, SEEK_SET) == 0;
}

bool RunFile::Next(BankKey& key, std::int32_t& value, bool& failed) {
    failed = false;
    if (fd_ < 0) {
        failed = true;
        return false;
    }
    if (buffer_.size() - at_ < RunEntrySize) {
        // Keep the partial entry, if any, and read on behind it.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ = 0;
        const std::size_t kept = buffer_.size();
        buffer_.resize(RunBufferEntries * RunEntrySize);
        std::size_t filled = kept;
        while (filled < buffer_.size()) {
            const ssize_t n = ::read(fd_, buffer_.data() + filled, buffer_.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed = true;
                buffer_.clear();
                return false;
            }
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        buffer_.resize(filled);
        if (filled == 0) return false;
        if (filled < RunEntrySize) {
            failed = true;
            return false;
        }
    }
    std::span<const std::uint8_t> entry(buffer_.data() + at_, RunEntrySize);
    std::copy_n(entry.begin(), BankKeySize, key.begin());
    value = LoadInt32(entry, BankKeySize);
    at_ += RunEntrySize;
    return true;
}

void RunFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    at_ = 0;
}

// ---- Key lists ---------------------------------------------------------------------------

key_list::~key_list() {
    EndKeyList(*this);
}

void StartKeyList(key_list& list, const BankKey& head, const std::string& folder, int slot) {
    EndKeyList(list);
    list.head = head;
    ClearMemoryEntries(list);
    list.count = 0;
    list.runs = 0;
    list.old_blocks.clear();
    list.spilled = false;
    list.code_mark = CodeMark();
    list.started = true;
    list.slot = slot;
    list.folder = folder;
    list.run_key = BankKey{};
    list.run_value = 0;
    list.reading = false;
    list.read_at = nullptr;
}

void EndKeyList(key_list& list) {
    if (!list.started) return;
    CodeRelease(list.code_mark);
    list.started = false;
    list.run.Close();
    ClearMemoryEntries(list);
    list.reading = false;
    list.read_at = nullptr;
}

void AddToKeyList(const BankKey& key, std::int32_t value, bool update, key_list& list) {
    if (CommandStatus == 0 || !list.started || list.reading) return;
    if (!update && !CodeSpaceFor(sizeof(key_entry)) && list.added > 0) {
        SpillKeyList(list);
        if (CommandStatus == 0) return;
        CodeRelease(list.code_mark);
        ClearMemoryEntries(list);
        list.spilled = true;
    }

    // Find the place: after the last entry, at it, or scanning from the cursor (ascending
    // inserts) or from the front.
    key_entry* match = nullptr;
    key_entry* before = nullptr;  // the new entry goes after this one (nullptr: in front)
    if (list.first == nullptr) {
        before = nullptr;
    } else if (const int last = CompareKeys(list.last->key, key); last < 0) {
        before = list.last;
    } else if (last == 0) {
        match = list.last;
    } else {
        key_entry* at = list.first;
        if (list.cursor != nullptr && KeyBefore(list.cursor->key, key)) {
            before = list.cursor;
            at = list.cursor->next;
        }
        while (at != nullptr && KeyBefore(at->key, key)) {
            before = at;
            at = at->next;
        }
        if (at != nullptr && SameKey(at->key, key)) match = at;
    }

    const bool live = match != nullptr && match->value > 0;
    if (update) {
        // Only an entry that is there can be updated; nothing new is made in update mode.
        if (!live) {
            ReportErrorName(MakeKey8("BACKFAIL"), KeyName(key));
            return;
        }
        match->value = value;
        list.cursor = match;
        return;
    }
    if (match == nullptr) {
        match = NewEntry();
        match->key = key;
        if (before == nullptr) {
            match->next = list.first;
            list.first = match;
        } else {
            match->next = before->next;
            before->next = match;
        }
        if (match->next == nullptr) list.last = match;
        ++list.count;
        ++list.added;
    }
    match->value = value;
    list.cursor = match;
    if (live) {
        ReportErrorLine(
            {" ** Duplicate ", TypeWord(KeyTypeByte(key)), " ", Unblanked(KeyName(key))});
    }
}

void TakeFromKeyList(key_list& list, BankKey& key, std::int32_t& value) {
    key = EndListKey;
    value = 0;
    if (CommandStatus == 0 || !list.started) return;
    if (!list.reading) {
        list.reading = true;
        list.read_at = list.first;
        if (list.spilled) {
            SpillKeyList(list);
            if (CommandStatus == 0) return;
            if (!list.run.Rewind()) {
                ReportWriteError(list.slot);
                return;
            }
        }
    }
    if (!list.spilled) {
        if (list.read_at == nullptr) return;
        key = list.read_at->key;
        value = list.read_at->value;
        list.read_at = list.read_at->next;
        return;
    }
    bool failed = false;
    if (list.run.Next(key, value, failed)) {
        list.run_key = key;
        list.run_value = value;
        return;
    }
    key = EndListKey;
    value = 0;
    if (failed) ReportWriteError(list.slot);
}

// ---- Walking and building ----------------------------------------------------------------

void WalkIndexInOrder(std::int32_t root, int source, int destination, key_list& list,
                      index_walk_state& walk, const index_entry_handler& handler) {
    walk.corrupt = false;
    walk.too_deep = false;
    walk.nodes = 0;
    walk.entries = 0;
    walk.deepest = 0;
    walk.frames.clear();
    walk.frames.reserve(MaxIndexLevels);
    if (root <= 0 || CommandStatus == 0) return;
    const bool in_place = source == destination;

    // Pushes the node at block; false when that would go past the deepest level.
    auto enter = [&](std::int32_t block) {
        if (walk.frames.size() >= static_cast<std::size_t>(MaxIndexLevels)) {
            walk.too_deep = true;
            return false;
        }
        bool added = false;
        walk.visited.emplace(block, added);
        if (!added) {
            // Reached twice: the tree is not a tree. The second way in is not taken.
            walk.corrupt = true;
            return true;
        }
        if (walk.entered != nullptr) walk.entered->push_back(block);
        // Read straight into its place on the stack, which has room for every level.
        index_walk_state::frame& frame = walk.frames.emplace_back();
        if (!ReadNodeForWalk(source, block, frame.node)) walk.corrupt = true;
        if (in_place && list.old_blocks.size() < static_cast<std::size_t>(MaxRecordedIndexBlocks))
            list.old_blocks.push_back(block);
        ++walk.nodes;
        walk.deepest = std::max(walk.deepest, static_cast<int>(walk.frames.size()));
        return true;
    };

    if (!enter(root)) return;
    while (!walk.frames.empty() && CommandStatus != 0) {
        index_walk_state::frame& top = walk.frames.back();
        if (!top.descended) {
            top.descended = true;
            const std::int32_t child = top.node.child[top.position];
            if (child > 0 && !enter(child)) return;
            continue;
        }
        if (top.position >= top.node.count) {
            walk.frames.pop_back();
            continue;
        }
        const BankKey key = top.node.keys[top.position];
        const std::int32_t link = top.node.data[top.position];
        ++top.position;
        top.descended = false;
        ++walk.entries;
        if (link > 0) handler(key, link);
    }
}

namespace {

// The number of levels a tree of 10-key nodes needs for count keys: the smallest L with
// 10 + 100 + ... + 10^L >= count.
int LevelsFor(std::int64_t count) {
    int levels = 1;
    std::int64_t power = IndexNodeKeys;
    std::int64_t room = power;
    while (room < count && levels <= MaxIndexLevels) {
        ++levels;
        power *= IndexNodeKeys;
        room += power;
    }
    return levels;
}

index_node BuilderNode() {
    index_node node;
    node.count = 0;
    node.child[0] = 0;
    return node;
}

// What the builder's walk asks of its key source at each place.
enum class build_take { key, list_ended, failed };

// The builder's walk over the levels of a tree depth levels deep (1 the root, depth the
// leaves), filling nodes in key order: take(level) puts the next key into the node at that
// level (after it a new node starts below, unless level is the leaves), and close(level) ends
// a node that holds keys. Once the list ends, every level stops at what it holds. The build
// and the count of what it builds both follow this one walk, so they cannot drift apart.
template <typename Take, typename Close>
void WalkBuildLevels(int depth, Take take, Close close) {
    std::vector<int> keys(static_cast<std::size_t>(depth) + 1, 0);
    std::vector<int> limits(static_cast<std::size_t>(depth) + 1, IndexNodeKeys);
    int level = depth;
    while (level != 0) {
        const auto at = static_cast<std::size_t>(level);
        if (keys[at] < limits[at]) {
            const build_take taken = take(level);
            if (taken == build_take::failed) return;
            if (taken == build_take::key) {
                ++keys[at];
                if (level < depth) keys[static_cast<std::size_t>(++level)] = 0;
            } else {
                limits = keys;
            }
            continue;
        }
        if (keys[at] > 0 && !close(level)) return;
        --level;
    }
}

// How many nodes BuildIndexFromList writes for count keys.
std::int64_t NodesBuiltFor(std::int64_t count) {
    const int depth = LevelsFor(count);
    if (depth > MaxIndexLevels) return 0;
    std::int64_t taken = 0;
    std::int64_t nodes = 0;
    WalkBuildLevels(
        depth,
        [&](int) {
            if (taken == count) return build_take::list_ended;
            ++taken;
            return build_take::key;
        },
        [&](int) {
            ++nodes;
            return true;
        });
    return nodes;
}

// Puts the block I/O slots back however the rebuild or a write of held nodes ends.
class SlotKeeper {
  public:
    SlotKeeper() : read_(BankIo.read_slot), write_(BankIo.write_slot) {}
    ~SlotKeeper() {
        BankIo.read_slot = read_;
        BankIo.write_slot = write_;
    }
    SlotKeeper(const SlotKeeper&) = delete;
    SlotKeeper& operator=(const SlotKeeper&) = delete;

  private:
    std::uint8_t read_;
    std::uint8_t write_;
};

// Writes the nodes a build holds, in runs of adjacent blocks. Nothing on disk leads to them
// until the build is over, so holding them back changes no order a reader relies on.
bool WriteHeldNodes(std::vector<std::pair<std::int32_t, index_node>>& held, int destination) {
    if (held.empty()) return CommandStatus != 0;
    SlotKeeper slots;
    BankIo.write_slot = static_cast<std::uint8_t>(destination);
    WriteIndexNodes(held);
    return CommandStatus != 0;
}

// Blank keys and zero links after the node's last key.
void BlankUnusedEntries(index_node& node) {
    BankKey blank;
    blank.fill(' ');
    for (int e = node.count; e < IndexNodeKeys; ++e) {
        node.keys[e] = blank;
        node.data[e] = 0;
        node.child[e + 1] = 0;
    }
}

}  // namespace

std::int32_t BuildIndexFromList(key_list& list, int destination, bool& built,
                                std::size_t run_nodes) {
    built = false;
    if (CommandStatus == 0) return 0;
    if (BankAt(destination) == nullptr) {
        ReportWriteError(destination);
        return 0;
    }
    const int depth = LevelsFor(list.count);
    if (depth > MaxIndexLevels) {
        ReportErrorLine({" ** Index is too deep ", BankNameOf(destination)});
        return 0;
    }

    // Each level's node being filled; a closed node's place starts again empty.
    std::vector<index_node> levels(static_cast<std::size_t>(depth) + 1, BuilderNode());
    std::int32_t root = 0;
    bool ended = false;
    std::vector<std::pair<std::int32_t, index_node>> held;
    held.reserve(std::max<std::size_t>(run_nodes, 1));
    WalkBuildLevels(
        depth,
        [&](int level) {
            BankKey key;
            std::int32_t value = 0;
            TakeFromKeyList(list, key, value);
            if (CommandStatus == 0) return build_take::failed;
            if (SameKey(key, EndListKey)) {
                ended = true;
                return build_take::list_ended;
            }
            index_node& node = levels[static_cast<std::size_t>(level)];
            const int c = node.count;
            node.keys[c] = key;
            node.data[c] = value;
            node.child[c + 1] = 0;
            node.count = c + 1;
            return build_take::key;
        },
        [&](int level) {
            index_node& node = levels[static_cast<std::size_t>(level)];
            const std::int32_t block = TakeFreeBlock(destination);
            if (CommandStatus == 0) return false;
            BlankUnusedEntries(node);
            held.emplace_back(block, node);
            node = BuilderNode();
            if (held.size() >= run_nodes && !WriteHeldNodes(held, destination)) return false;
            root = block;
            if (level > 1) {
                index_node& parent = levels[static_cast<std::size_t>(level) - 1];
                parent.child[parent.count] = block;
            }
            return true;
        });
    if (CommandStatus == 0 || !WriteHeldNodes(held, destination)) return 0;
    if (!ended) {
        // The tree is full: the list must be exhausted too, or entries would be left out.
        BankKey key;
        std::int32_t value = 0;
        TakeFromKeyList(list, key, value);
        if (CommandStatus == 0) return 0;
        if (key != EndListKey) {
            ReportErrorName(MakeKey8("BACKFAIL"), KeyName(list.head));
            return 0;
        }
    }
    built = true;
    return root;
}

// ---- Records and blocks ------------------------------------------------------------------

std::int32_t CopyObjectRecord(const BankKey& key, std::int32_t first, int source, int destination,
                              bool& error) {
    error = true;
    if (CommandStatus == 0) return 0;
    std::int32_t start = 0;
    std::int32_t at = 0;
    const bool whole = FollowChain(key, first, source, [&](const data_block& block, bool more) {
        if (at == 0) {
            at = TakeFreeBlock(destination);
            start = at;
        }
        std::int32_t next = 0;
        if (more) next = TakeFreeBlock(destination);
        if (CommandStatus == 0) return false;
        data_block out = block;
        out.link = next;
        // The block may have been an index node that is still cached.
        DropCachedIndexNode(destination, at);
        bool write_error = false;
        WriteDataBlock(destination, at, out, true, write_error);
        if (write_error) return false;
        at = next;
        return true;
    });
    if (!whole || CommandStatus == 0) return 0;
    error = false;
    return start;
}

void CheckObjectRecord(const BankKey& key, std::int32_t first, int slot, bool& error) {
    error = true;
    if (CommandStatus == 0) return;
    error = !FollowChain(key, first, slot, [](const data_block&, bool) { return true; });
}

std::int32_t TakeFreeBlock(int slot) {
    if (CommandStatus == 0) return 0;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external) {
        ReportWriteError(slot);
        return 0;
    }
    if (bank->free_top > 0) return bank->free_stack[static_cast<std::size_t>(--bank->free_top)];
    if (bank->block_count >= MaxBlockNumber) {
        ReportCommandError("TOOBIG");
        return 0;
    }
    return ++bank->block_count;
}

void SetVersionLink(const BankKey& version, std::int32_t root, int slot) {
    if (CommandStatus == 0) return;
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr) {
        ReportWriteError(slot);
        return;
    }
    std::unordered_set<std::int32_t> seen;
    index_node node;
    for (std::int32_t link = bank->index_root; link > 0 && seen.insert(link).second;) {
        ReadIndexNode(link, slot, node);
        if (CommandStatus == 0) return;
        int i = 0;
        while (i < node.count - 1 && node.keys[i] < version)
            ++i;
        if (node.keys[i] == version) {
            node.data[i] = root;
            bool error = false;
            WriteIndexBlock(slot, link, node, true, error);
            return;
        }
        link = version < node.keys[i] ? node.child[i] : node.child[i + 1];
    }
    ReportErrorName(MakeKey8("BACKFAIL"), KeyName(version));
}

void FreeOldIndexBlocks(int slot, const key_list& list) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr) return;
    for (std::int32_t block : list.old_blocks) {
        if (bank->free_top >= FreeStackSize) return;
        if (block <= bank->lock_limit || block < 2 || block > bank->block_count) continue;
        auto used = bank->free_stack.begin() + bank->free_top;
        if (std::find(bank->free_stack.begin(), used, block) != used) continue;
        DropCachedIndexNode(slot, block);
        bank->free_stack[static_cast<std::size_t>(bank->free_top++)] = block;
    }
}

void CopyBankLabel(int source, int destination) {
    if (CommandStatus == 0) return;
    const bank_type* from = BankAt(source);
    bank_type* to = BankAt(destination);
    if (from == nullptr || to == nullptr) return;
    if (source != destination && from->label_block > 0) {
        BankKey blank;
        blank.fill(' ');
        bool error = false;
        const std::int32_t copy =
            CopyObjectRecord(blank, from->label_block, source, destination, error);
        // A label that cannot be read is left behind; the bank is whole without it.
        if (!error) to->label_block = copy;
    }
    WriteBankHeader(destination);
}

// ---- The rebuild -------------------------------------------------------------------------

namespace {

// What the entry handler of one walk needs.
struct rebuild_walk {
    int source = 0;
    int destination = 0;
    bool check_or_copy = false;
    bool records = false;  // walking an object index (records are copied or checked)
    key_list* list = nullptr;
    BankKey previous{};
    bool has_previous = false;
    std::int32_t object_root = 0;  // the object index being walked
};

// RENAME enters the new key at the record, writes the new key into the record and then takes
// the old key out: an engine stopped in between leaves the old key at a record that names
// the new one, which the new key also leads to. The old key is then dropped without a word:
// the rename is complete.
bool InterruptedRename(const rebuild_walk& walk, const BankKey& key, std::int32_t link) {
    if (link <= 0 || walk.object_root <= 0) return false;
    data_block block;
    if (!QuietReadData(walk.source, link, block) || block.stamp <= 0) return false;
    const BankKey named = RecordKey(block);
    if (named == key || KeyTypeByte(named) != KeyTypeByte(key)) return false;
    return QuietIndexLookup(walk.source, walk.object_root, named) == link;
}

void HandleEntry(rebuild_walk& walk, const BankKey& key, std::int32_t link) {
    std::int32_t value = link;
    bool failed = false;
    if (walk.records) {
        if (walk.source != walk.destination) {
            value = CopyObjectRecord(key, link, walk.source, walk.destination, failed);
        } else if (walk.check_or_copy) {
            CheckObjectRecord(key, link, walk.source, failed);
        }
    }
    if (failed && CommandStatus != 0 && walk.records && InterruptedRename(walk, key, link)) return;
    if (failed || CommandStatus == 0) {
        EntryLine("Data is corrupt", walk.source, key, walk.list->head);
        return;
    }
    if (walk.has_previous && SameKey(key, walk.previous)) {
        EntryLine("Duplicate", walk.source, key, walk.list->head);
        return;
    }
    AddToKeyList(key, value, false, *walk.list);
    walk.previous = key;
    walk.has_previous = true;
}

void RemoveFromKeyList(key_list& list, key_entry* entry) {
    key_entry* before = nullptr;
    for (key_entry* at = list.first; at != nullptr && at != entry; at = at->next)
        before = at;
    if (before == nullptr && list.first != entry) return;
    (before == nullptr ? list.first : before->next) = entry->next;
    if (list.last == entry) list.last = before;
    if (list.cursor == entry) list.cursor = before;
    --list.count;
}

}  // namespace

namespace {

// The first object index of a bank as the check for compactness at the end of a session walked
// it, kept when that walk found it sound, for the rebuild that follows: the rebuild takes the
// same keys and links from here instead of reading every node again. Nothing but the
// checkpoint comes in between, and a checkpoint changes no node a sound walk reads.
struct walked_tree {
    BankKey version{};
    std::int32_t root = 0;
    std::vector<std::pair<BankKey, std::int32_t>> entries;  // the links above 0, in walk order
    std::vector<std::int32_t> blocks;                       // every node entered
    std::vector<std::int32_t> old_blocks;                   // as a walk in place records them
    bool kept = false;
};

void RebuildBankWalked(int source, int destination, bool check_or_copy, bool print,
                       const walked_tree* walked);

}  // namespace

void RebuildBank(int source, int destination, bool check_or_copy, bool print) {
    RebuildBankWalked(source, destination, check_or_copy, print, nullptr);
}

namespace {

void RebuildBankWalked(int source, int destination, bool check_or_copy, bool print,
                       const walked_tree* walked) {
    if (CommandStatus == 0) return;
    bank_type* from = BankAt(source);
    bank_type* to = BankAt(destination);
    if (from == nullptr || to == nullptr) {
        ReportWriteError(from == nullptr ? source : destination);
        return;
    }
    if (from->external || to->external) {
        ReportExternalBank(from->external ? source : destination);
        return;
    }
    // Read and written wholesale, with syncs of its own: in place, from a checkpoint.
    JournalPause source_in_place(source);
    JournalPause destination_in_place(destination);
    if (CommandStatus == 0) return;
    // The walks judge the files as they are, not the copies kept of what was read or written.
    ForgetBlocksKeptOf(source);
    ForgetBlocksKeptOf(destination);
    ResetHeap();
    SlotKeeper slots;
    BankIo.read_slot = static_cast<std::uint8_t>(source);
    BankIo.write_slot = static_cast<std::uint8_t>(destination);
    const bool in_place = source == destination;
    const std::string folder = FolderOf(to->path);
    const std::int32_t old_root = from->index_root;
    // The old index is only changed (version links set, blocks reused) where a rebuild in
    // place may, and only while the walks found it sound.
    const bool reuse_old = in_place && old_root > from->lock_limit;

    index_walk_state walk;
    rebuild_walk context;
    context.source = source;
    context.destination = destination;
    context.check_or_copy = check_or_copy;
    const index_entry_handler handler = [&context](const BankKey& key, std::int32_t link) {
        HandleEntry(context, key, link);
    };

    key_list versions;
    StartKeyList(versions, HeadKey(from->bank_name, TypeVersion), folder, destination);
    context.list = &versions;
    WalkIndexInOrder(old_root, source, destination, versions, walk, handler);
    const bool versions_sound = !walk.corrupt;
    const bool bank_failed = walk.too_deep || versions.spilled;
    if (print) {
        TellBankNotice(&bank_notice_port::counting);
        CountLine(versions.head, versions.count);
    }
    if (walk.corrupt) IndexLine("corrupt", source, nullptr);
    if (bank_failed) IndexLine("too deep", source, nullptr);
    if (versions.count == 0) return;

    std::int64_t objects_total = 0;
    key_entry* next_version = nullptr;
    for (key_entry* version = versions.first;
         version != nullptr && CommandStatus != 0 && !bank_failed; version = next_version) {
        next_version = version->next;
        const BankKey version_key = version->key;
        key_list objects;
        StartKeyList(objects, version_key, folder, destination);
        context.records = true;
        context.object_root = version->value;
        context.list = &objects;
        context.has_previous = false;
        if (walked != nullptr && walked->kept && in_place && !check_or_copy &&
            version == versions.first && walked->root == version->value &&
            SameKey(walked->version, version_key)) {
            // The same entries the walk would hand over, and its blocks as met.
            walk.corrupt = false;
            walk.too_deep = false;
            bool added = false;
            for (const std::int32_t block : walked->blocks)
                walk.visited.emplace(block, added);
            objects.old_blocks = walked->old_blocks;
            for (const auto& [key, link] : walked->entries) {
                if (CommandStatus == 0) break;
                HandleEntry(context, key, link);
            }
        } else {
            WalkIndexInOrder(version->value, source, destination, objects, walk, handler);
        }
        const bool objects_sound = !walk.corrupt;
        const bool version_failed = walk.too_deep;
        if (print) CountLine(objects.head, objects.count);
        if (walk.corrupt) IndexLine("corrupt", source, &version_key);
        if (version_failed) IndexLine("too deep", source, &version_key);
        objects_total += objects.count;
        if (version_failed) {
            // In place the version keeps its old index; a copy must not point into the
            // source bank, so the version is left out of it.
            if (!in_place) RemoveFromKeyList(versions, version);
            continue;
        }
        if (objects.count == 0) AddToKeyList(EmptyVersionKey, 0, false, objects);
        bool built = false;
        const std::int32_t root = BuildIndexFromList(objects, destination, built);
        if (!built) continue;
        AddToKeyList(version_key, root, true, versions);
        if (reuse_old && versions_sound) {
            // The new object index is on disk before the old version index points at it,
            // and that link is on disk before the old nodes can be written over.
            if (!SyncBankFile(source)) break;
            SetVersionLink(version_key, root, source);
            if (objects_sound && SyncBankFile(source)) FreeOldIndexBlocks(source, objects);
        }
    }

    if (print && objects_total > 0) TellBankNotice(&bank_notice_port::totalled, objects_total);

    if (!bank_failed && CommandStatus != 0) {
        bool built = false;
        const std::int32_t root = BuildIndexFromList(versions, destination, built);
        // In place the header is the switch: the whole new index reaches the disk first.
        if (built && (!in_place || SyncBankFile(destination))) {
            to->index_root = root;
            CopyBankLabel(source, destination);
            // Given up only once the header on disk points at the new index.
            if (reuse_old && versions_sound && in_place && SyncBankFile(destination))
                FreeOldIndexBlocks(source, versions);
        }
    }
    to->needs_check = false;
    to->rewrite_counter = 0;
    if (in_place && CommandStatus == 0) {
        // Whatever stopped the rebuild, the header still names a whole index.
        TellBankNotice(&bank_notice_port::kept, std::string_view(BankNameOf(source)));
    }
}

// Walks the tree under root of the bank in slot and tells whether a build of the keys it keeps
// would take no fewer nodes and levels; the keys and links it keeps go to entries when given.
// With walked the walk also keeps what the rebuild's walk of the tree in place would record.
// A version without objects, which the build gives one blank key, is left to the rebuild.
bool TreeAlreadyCompact(std::int32_t root, int slot, index_walk_state& walk,
                        std::vector<std::pair<BankKey, std::int32_t>>* entries,
                        walked_tree* walked) {
    key_list recorded;  // its blocks, when the walk is taken as one in place
    std::int64_t kept = 0;
    bool ascending = true;
    BankKey previous{};
    walk.entered = walked != nullptr ? &walked->blocks : nullptr;
    WalkIndexInOrder(root, slot, walked != nullptr ? slot : 0, recorded, walk,
                     [&](const BankKey& key, std::int32_t link) {
                         if (kept > 0 && !KeyBefore(previous, key)) ascending = false;
                         previous = key;
                         ++kept;
                         if (entries != nullptr) entries->emplace_back(key, link);
                     });
    walk.entered = nullptr;
    if (walked != nullptr) walked->old_blocks = std::move(recorded.old_blocks);
    return CommandStatus != 0 && !walk.corrupt && !walk.too_deep && ascending && kept > 0 &&
           walk.entries == kept && walk.nodes == NodesBuiltFor(kept) &&
           walk.deepest <= LevelsFor(kept);
}

// IndexAlreadyCompact. When the first object index is the one found not compact and its walk
// was sound, what that walk met is kept in walked for the rebuild.
bool IndexCompactOrWalked(int slot, walked_tree* walked) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external || CommandStatus == 0) return false;
    index_walk_state walk;
    std::vector<std::pair<BankKey, std::int32_t>> versions;
    if (!TreeAlreadyCompact(bank->index_root, slot, walk, &versions, nullptr)) return false;
    for (std::size_t v = 0; v < versions.size(); ++v) {
        walked_tree* keep = v == 0 ? walked : nullptr;
        if (keep != nullptr) {
            keep->version = versions[v].first;
            keep->root = versions[v].second;
        }
        const std::int32_t root = versions[v].second;
        if (!TreeAlreadyCompact(root, slot, walk, keep != nullptr ? &keep->entries : nullptr,
                                keep)) {
            if (keep != nullptr) keep->kept = CommandStatus != 0 && !walk.corrupt && !walk.too_deep;
            return false;
        }
        if (keep != nullptr) *keep = walked_tree{};
    }
    return true;
}

}  // namespace

bool IndexAlreadyCompact(int slot) {
    return IndexCompactOrWalked(slot, nullptr);
}

void AutoCompressBanks(bool stopping) {
    const std::int32_t limit = stopping ? 50 : 150;
    for (int slot = 1; slot <= BankTable.count && CommandStatus != 0; ++slot) {
        bank_type* bank = BankAt(slot);
        if (bank == nullptr || bank->external || bank->is_protected || bank->multiple) continue;
        if (bank->block_count >= 2 && (bank->needs_check || bank->rewrite_counter > limit)) {
            // A bank marked for checking may not have been closed: keys of the command that
            // was cut short can point at records that were never written. Checking every
            // chain leaves those out instead of keeping them as damage.
            const bool unclosed = bank->needs_check;
            walked_tree walked;
            if (stopping && !unclosed && IndexCompactOrWalked(slot, &walked)) {
                // At the end of the session a rebuild would only move the same nodes, and pay
                // a checkpoint and the ordered syncs of the switch for it. Between commands
                // the upkeep stays as it was, with what a rebuild also empties on the way.
                bank->rewrite_counter = 0;
                if (bank->changed) WriteBankHeader(slot);
            } else {
                RebuildBankWalked(slot, slot, unclosed, false, &walked);
                // A rebuild that finds no versions writes nothing; the header must still
                // record the bank's real size, or every later opening would find it unclosed.
                if (unclosed) WriteBankHeader(slot);
            }
        } else if (bank->changed) {
            WriteBankHeader(slot);
        }
        bank->needs_check = false;
    }
}

}  // namespace quorin
