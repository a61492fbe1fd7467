// The object list of a command. The targets are a sorted list of version nodes, each holding
// the sorted list of its object nodes; sorting lets the storage floor resolve them all in one
// descent of each bank's index trees.
#include "kernel/object_lists.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/session.h"

namespace quorin {

target_memory_type TargetMemory;

namespace {

constexpr int NameLength = 15;
constexpr std::uint8_t AnyObjectType = 30;

int NoBankSlot(const Name16&) {
    return 0;
}
bool NoBankProtected(int) {
    return false;
}
std::uint8_t NoPrimaryBank() {
    return 0;
}
int NoSearchRank(std::uint8_t) {
    return 0;
}
Name16 NoBankName(int) {
    return BlankName16;
}
bool NoObject(const Name16&, const Name16&, const Name16&, target_node*& node, std::uint8_t) {
    node = nullptr;
    return false;
}
void NoTargetsLocated() {}

object_search_port& SearchPort() {
    static object_search_port port{NoBankSlot, NoBankProtected, NoPrimaryBank,   NoSearchRank,
                                   NoBankName, NoObject,        NoTargetsLocated};
    return port;
}

// Writing without a bank binds to the primary bank, except in these commands, whose objects
// may come from any bank.
bool WritesAnyBank(std::uint8_t code) {
    return code == CmdCOMPILE || code == CmdSERIES || code == CmdSOLVE || code == CmdTRACE;
}

target_node* AllocTargetNode() {
    void* block = nullptr;
    if (!PoolAlloc(PoolCode, sizeof(target_node), block)) {
        FreeUnusedHeapRecords();
        if (!PoolAlloc(PoolCode, sizeof(target_node), block)) {
            OutputLineAlways(" ** Target memory exhausted.");
            CommandStatus = 0;
            // The command fails, but its caller still gets a node to finish with.
            if (!PoolAlloc(PoolRecords, sizeof(target_node), block))
                FatalError(" ** Target memory exhausted.");
        }
    }
    return new (block) target_node{};
}

int RankOf(std::uint8_t slot) {
    return SearchPort().search_rank(slot);
}

// Three-way order of two keys, the array's < order: every node of every list walk asks it, so
// it compares two words rather than calling memcmp twice as < and == would.
int CompareTargetKeys(const target_key& a, const target_key& b) {
    static_assert(sizeof(target_key) == 16);
    for (std::size_t at = 0; at < sizeof(target_key); at += 8) {
        const std::uint64_t x = OrderedWord(a.data() + at);
        const std::uint64_t y = OrderedWord(b.data() + at);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// An object target bound to a bank and to be written, with this version and key. Both lists
// are kept in key order (InsertTargetNode), so each walk stops at the first key past the one
// sought.
target_node* FindBoundWritable(const target_key& version_key, const target_key& key) {
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        const int version_order = CompareTargetKeys(v->key, version_key);
        if (version_order > 0) break;
        if (version_order < 0 || v->bank_slot == 0) continue;
        for (target_node* t = v->child; t != nullptr; t = t->next) {
            const int order = CompareTargetKeys(t->key, key);
            if (order > 0) break;
            if (order == 0 && t->read_only == 0) return t;
        }
    }
    return nullptr;
}

// Calls visit(node, number) for each target PageTargets numbers: version nodes by their
// place in the list, or objects of the filtered type by their sequence number.
template <typename Visit>
void VisitNumbered(target_node* root, std::uint8_t type_filter, Visit visit) {
    std::int64_t place = 0;
    for (target_node* v = root; v != nullptr; v = v->next) {
        if (type_filter == 0) {
            visit(*v, ++place);
            continue;
        }
        for (target_node* t = v->child; t != nullptr; t = t->next)
            if (type_filter == AnyObjectType || t->type == type_filter) visit(*t, t->sequence);
    }
}

}  // namespace

void SetObjectSearch(const object_search_port& port) {
    object_search_port& to = SearchPort();
    if (port.find_bank_slot != nullptr) to.find_bank_slot = port.find_bank_slot;
    if (port.bank_protected != nullptr) to.bank_protected = port.bank_protected;
    if (port.primary_bank != nullptr) to.primary_bank = port.primary_bank;
    if (port.search_rank != nullptr) to.search_rank = port.search_rank;
    if (port.bank_name != nullptr) to.bank_name = port.bank_name;
    if (port.lookup_object != nullptr) to.lookup_object = port.lookup_object;
    if (port.locate_all_targets != nullptr) to.locate_all_targets = port.locate_all_targets;
}

const object_search_port& ObjectSearch() {
    return SearchPort();
}

namespace {

// UpperCase of eight bytes at once; UpperCase folds 'a'..'z' alone. Every name a command
// names is keyed here, most twice, and a byte at a time cost more than the list walk.
std::uint64_t UpperCaseWord(std::uint64_t word) {
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t High = Ones * 0x80;
    // Each byte's low seven bits plus a bias sets its high bit exactly when the bits reach
    // 'a' (or pass 'z'); no sum carries into the next byte.
    const std::uint64_t low = word & ~High;
    const std::uint64_t from_a = (low + Ones * (0x80 - 'a')) & High;
    const std::uint64_t past_z = (low + Ones * (0x80 - 'z' - 1)) & High;
    const std::uint64_t letters = from_a & ~past_z & ~word;  // bytes above 0x7F fold not
    return word - (letters >> 2);                            // 0x20 off each letter
}

}  // namespace

target_key MakeTargetKey(const Name16& name, std::uint8_t type) {
    static_assert(NameLength == 15 && sizeof(target_key) == 16);
    // The 15 name bytes as two words that overlap by one, as IsBlankTargetName reads them.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, name.data(), sizeof low);
    std::memcpy(&high, name.data() + NameLength - sizeof high, sizeof high);
    low = UpperCaseWord(low);
    high = UpperCaseWord(high);
    target_key key{};
    std::memcpy(key.data(), &low, sizeof low);
    std::memcpy(key.data() + NameLength - sizeof high, &high, sizeof high);
    key[NameLength] = TypeToKeyByte[type % TypeToKeyByte.size()];
    return key;
}

Name16 TargetKeyName(const target_key& key) {
    Name16 name = BlankName16;
    std::memcpy(name.data(), key.data(), NameLength);
    return name;
}

bool IsBlankTargetName(const Name16& name) {
    // The 15 characters as two words that overlap by one: every command asks this of its
    // names several times.
    static_assert(NameLength == 15);
    constexpr std::uint64_t Blanks = 0x2020202020202020ULL;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, name.data(), sizeof low);
    std::memcpy(&high, name.data() + NameLength - sizeof high, sizeof high);
    return low == Blanks && high == Blanks;
}

Name16 TargetVersionOrDefault(const Name16& version, std::uint8_t type) {
    if (!IsBlankTargetName(version)) return version;
    return DefaultVersion(type % 2 == 1 ? type - 1 : type);
}

void ClearTargets() {
    TargetMemory = target_memory_type{};
}

namespace {

struct kept_mark_type {
    bool kept = false;
    void* code_mark = nullptr;
    std::uint32_t node_count = 0;
};
kept_mark_type KeptMark;

}  // namespace

void KeepCommandMark() {
    KeptMark.kept = true;
    KeptMark.code_mark = CodeMark();
    KeptMark.node_count = TargetMemory.node_count;
}

void DropCommandMark() {
    KeptMark = kept_mark_type{};
}

bool CommandMarkKept() {
    return KeptMark.kept;
}

void EndCommandTargets() {
    ClearTargets();
    if (!KeptMark.kept) {
        ResetCodeMemory();
        return;
    }
    // An empty pool's mark is null, and releasing to null empties the pool as well.
    CodeRelease(KeptMark.code_mark);
    TargetMemory.node_count = KeptMark.node_count;
}

void ClearTargetFlags() {
    std::fill(std::begin(TargetMemory.has_targets), std::end(TargetMemory.has_targets), false);
}

namespace {

// The fields of a node just entered, on a node as made.
void StartTargetNode(target_node& node, const target_key& key, std::uint8_t type, bool must_exist,
                     bool read_only, std::uint8_t slot) {
    node.key = key;
    node.type = type;
    node.must_exist = must_exist ? 1 : 0;
    node.read_only = read_only ? 1 : 0;
    node.bank_slot = slot;
    node.any_bank = slot == 0 ? 1 : 0;
    if (type != ObjectTypeVersion)
        node.sequence = static_cast<std::uint16_t>(++TargetMemory.sequence);
}

}  // namespace

namespace {

// InsertTargetNode for a key whose last byte already codes type (MakeTargetKey's).
target_node* InsertTypedNode(const target_key& key, std::uint8_t type, bool must_exist,
                             target_node*& list, std::uint8_t slot, bool read_only,
                             target_node** last = nullptr) {
    const int rank = RankOf(slot);
    target_node** link = &list;
    // Names come in key order more often than not (patterns, lists, index walks): a key above
    // the last one is appended without a walk over the list.
    if (last != nullptr && *last != nullptr && CompareTargetKeys((*last)->key, key) < 0)
        link = &(*last)->next;
    target_node** place = nullptr;
    for (; *link != nullptr; link = &(*link)->next) {
        target_node& at = **link;
        const int order = CompareTargetKeys(at.key, key);
        if (order < 0) continue;
        if (order > 0) break;
        if (at.bank_slot == slot) {
            at.must_exist |= must_exist ? 1 : 0;
            at.read_only &= read_only ? 1 : 0;
            return &at;
        }
        if (place == nullptr && RankOf(at.bank_slot) > rank) place = link;
    }
    if (place == nullptr) place = link;
    target_node* node = AllocTargetNode();
    StartTargetNode(*node, key, type, must_exist, read_only, slot);
    node->next = *place;
    *place = node;
    if (last != nullptr && node->next == nullptr) *last = node;
    ++TargetMemory.node_count;
    if (slot < std::size(TargetMemory.has_targets)) TargetMemory.has_targets[slot] = true;
    return node;
}

}  // namespace

target_node* InsertTargetNode(const target_key& key_in, std::uint8_t type, bool must_exist,
                              target_node*& list, std::uint8_t slot, bool read_only,
                              target_node** last) {
    target_key key = key_in;
    key[NameLength] = TypeToKeyByte[type % TypeToKeyByte.size()];
    return InsertTypedNode(key, type, must_exist, list, slot, read_only, last);
}

void AddTarget(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
               bool read_only, bool must_exist, std::uint8_t type) {
    node = nullptr;
    if (CommandStatus == 0) return;
    std::uint8_t slot = 0;
    if (!IsBlankTargetName(bank)) {
        slot = static_cast<std::uint8_t>(SearchPort().find_bank_slot(bank));
        if (slot == 0) {
            ReportErrorName(MakeKey8("NOTOPEN"), bank);
            return;
        }
        if (SearchPort().bank_protected(slot) && !read_only) {
            ReportErrorName(MakeKey8("BADWRITE"), bank);
            return;
        }
    } else if (!read_only && !WritesAnyBank(CommandLoop.current_code)) {
        slot = SearchPort().primary_bank();
    }
    const target_key version_key =
        MakeTargetKey(TargetVersionOrDefault(version, type), ObjectTypeVersion);
    const target_key key = MakeTargetKey(name, type);
    if (slot == 0) {
        if (target_node* bound = FindBoundWritable(version_key, key)) {
            if (must_exist) bound->must_exist = 1;
            node = bound;
            return;
        }
    }
    // Both keys come from MakeTargetKey, their type bytes set.
    target_node* version_node =
        InsertTypedNode(version_key, ObjectTypeVersion, false, TargetMemory.root, slot, true);
    node = InsertTypedNode(key, type, must_exist, version_node->child, slot, read_only,
                           &version_node->last_child);
    node->version = version_node;
}

void DropTarget(target_node& node) {
    target_node* version = node.version;
    if (version == nullptr) return;
    target_node* before = nullptr;
    for (target_node* t = version->child; t != nullptr && t != &node; t = t->next)
        before = t;
    (before != nullptr ? before->next : version->child) = node.next;
    if (version->last_child == &node) version->last_child = before;
    node.next = nullptr;
    node.version = nullptr;
    if (version->child != nullptr) return;
    target_node** link = &TargetMemory.root;
    while (*link != nullptr && *link != version)
        link = &(*link)->next;
    if (*link == version) *link = version->next;
    version->next = nullptr;
    // The flag of the dropped node's bank stays only while another version of it is listed.
    const std::uint8_t slot = version->bank_slot;
    if (slot >= std::size(TargetMemory.has_targets)) return;
    bool listed = false;
    for (const target_node* v = TargetMemory.root; v != nullptr && !listed; v = v->next)
        listed = v->bank_slot == slot;
    TargetMemory.has_targets[slot] = listed;
}

namespace {

// Whether node and its version node can become their bound twins where they are: node is
// alone under an unbound version that no version node of the same key sits beside (the
// list is in key order), and no request but the one that entered it shares it (every other
// asks for it to exist). A bound twin made afresh would then take the same places.
bool MovesInPlace(const target_node& node, std::uint8_t type) {
    const target_node* version = node.version;
    if (version == nullptr || version->bank_slot != 0 || version->child != &node ||
        node.next != nullptr || node.bank_slot != 0 || node.must_exist != 0 || node.type != type ||
        IsBlankTargetName(TargetKeyName(version->key)))
        return false;
    const target_node* before = nullptr;
    const target_node* v = TargetMemory.root;
    for (; v != nullptr && v != version; v = v->next)
        before = v;
    if (v == nullptr) return false;
    const bool twin_before = before != nullptr && before->key == version->key;
    const bool twin_after = version->next != nullptr && version->next->key == version->key;
    return !twin_before && !twin_after;
}

}  // namespace

void BindTarget(const Name16& bank, target_node*& node, std::uint8_t type) {
    const int slot =
        CommandStatus == 1 && !IsBlankTargetName(bank) ? SearchPort().find_bank_slot(bank) : 0;
    if (slot <= 0 || slot >= static_cast<int>(std::size(TargetMemory.has_targets)) ||
        SearchPort().bank_protected(slot) || !MovesInPlace(*node, type)) {
        target_node* bound = nullptr;
        const Name16 version =
            node->version != nullptr ? TargetKeyName(node->version->key) : BlankName16;
        AddTarget(bank, TargetKeyName(node->key), version, bound, false, false, type);
        if (bound == nullptr || bound == node) return;
        DropTarget(*node);
        node = bound;
        return;
    }
    // The version node keeps its place in the list and the node its place under it; both
    // start again as AddTarget would make them for the bank.
    const auto bank_slot = static_cast<std::uint8_t>(slot);
    target_node& version = *node->version;
    const target_key version_key = version.key;
    target_node* const after = version.next;
    version = target_node{};
    StartTargetNode(version, version_key, ObjectTypeVersion, false, true, bank_slot);
    version.next = after;
    version.child = node;
    version.last_child = node;
    const target_key key = node->key;
    *node = target_node{};
    StartTargetNode(*node, key, type, false, false, bank_slot);
    node->version = &version;
    TargetMemory.node_count += 2;
    TargetMemory.has_targets[bank_slot] = true;
    // As DropTarget leaves it: the unbound flag stays while another unbound version is listed.
    bool unbound = false;
    for (const target_node* v = TargetMemory.root; v != nullptr && !unbound; v = v->next)
        unbound = v->bank_slot == 0;
    TargetMemory.has_targets[0] = unbound;
}

void AddTargetOfCommand(std::uint8_t type, bool must_exist, bool read_only, target_node*& node) {
    AddTarget(tokenBuffer.bank, tokenBuffer.word, tokenBuffer.version, node, read_only, must_exist,
              type);
}

void PageTargets(target_node* root, std::uint8_t type_filter, std::int32_t& position,
                 bool select_found, bool select_not_found, target_page& page, int& count) {
    count = 0;
    for (;;) {
        page.fill(nullptr);
        const std::int64_t low = position;
        const std::int64_t high = low + TargetPageSize;
        bool beyond = false;
        VisitNumbered(root, type_filter, [&](target_node& node, std::int64_t number) {
            if (!(node.found != 0 ? select_found : select_not_found)) return;
            if (number > low && number <= high) {
                page[static_cast<std::size_t>(number - low - 1)] = &node;
            } else if (number > high) {
                beyond = true;
            }
        });
        auto end = std::remove(page.begin(), page.end(), nullptr);
        std::fill(end, page.end(), nullptr);
        count = static_cast<int>(end - page.begin());
        position = static_cast<std::int32_t>(std::min<std::int64_t>(high, INT32_MAX));
        if (count > 0 || !beyond || high >= INT32_MAX) return;
    }
}

std::vector<target_node*> TargetsInOrder(std::uint8_t type_filter, bool select_found,
                                         bool select_not_found) {
    // What the pages give, taken in one visit: every selected target numbered above 0, by its
    // number, and of targets that share a number the last one met (it overwrote the others'
    // place in its page). Version nodes are numbered by their place, in list order already.
    std::vector<target_node*> targets;
    // One allocation for a command's few targets; the count of nodes made bounds them.
    targets.reserve(std::min<std::size_t>(TargetMemory.node_count, 256));
    VisitNumbered(TargetMemory.root, type_filter, [&](target_node& node, std::int64_t number) {
        if ((node.found != 0 ? select_found : select_not_found) && number > 0)
            targets.push_back(&node);
    });
    if (type_filter == 0) return targets;
    const auto before = [](const target_node* a, const target_node* b) {
        return a->sequence < b->sequence;
    };
    // Object lists are in key order, mostly near entry order and short: a stable insertion
    // sort takes them without the buffer stable_sort allocates.
    constexpr std::size_t InsertionSortLimit = 32;
    if (targets.size() <= InsertionSortLimit) {
        for (std::size_t i = 1; i < targets.size(); ++i) {
            target_node* node = targets[i];
            std::size_t j = i;
            for (; j > 0 && before(node, targets[j - 1]); --j)
                targets[j] = targets[j - 1];
            targets[j] = node;
        }
    } else if (!std::is_sorted(targets.begin(), targets.end(), before)) {
        std::stable_sort(targets.begin(), targets.end(), before);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i + 1 < targets.size() && targets[i + 1]->sequence == targets[i]->sequence) continue;
        targets[kept++] = targets[i];
    }
    targets.resize(kept);
    return targets;
}

void SaveTargetList(target_save& save) {
    save.sequence = TargetMemory.sequence;
    std::copy(std::begin(TargetMemory.has_targets), std::end(TargetMemory.has_targets),
              std::begin(save.has_targets));
    save.root = TargetMemory.root;
    TargetMemory.root = nullptr;
    std::fill(std::begin(TargetMemory.has_targets), std::end(TargetMemory.has_targets), false);
}

void RestoreTargetList(const target_save& save) {
    TargetMemory.sequence = save.sequence;
    std::copy(std::begin(save.has_targets), std::end(save.has_targets),
              std::begin(TargetMemory.has_targets));
    TargetMemory.root = save.root;
}

void SaveTargets(target_save& save) {
    SaveTargetList(save);
    save.code_mark = CodeMark();
    save.node_count = TargetMemory.node_count;
    save.symbol_counter = 0;
}

void RestoreTargets(const target_save& save) {
    CodeRelease(save.code_mark);
    RestoreTargetList(save);
    TargetMemory.node_count = save.node_count;
}

void OutputTargetEntry(const target_node& node) {
    const Name16 bank = SearchPort().bank_name(node.bank_slot);
    const Name16 version = node.version != nullptr ? TargetKeyName(node.version->key) : BlankName16;
    OutputObjectEntry(node.type, bank, node.bank_slot, TargetKeyName(node.key), version);
}

void ReportTargetError(const Key8& key, const target_node& node) {
    ReportCommandError(key);
    OutputTargetEntry(node);
    EndOutputLine();
}

bool ReportMissingTargets() {
    bool missing = false;
    // Series are listed with their version, default or not.
    const Name16 series_version = Settings.session.default_versions[ObjectTypeSeries];
    Settings.session.default_versions[ObjectTypeSeries] = BlankName16;
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        for (target_node* t = v->child; t != nullptr; t = t->next) {
            if (t->found != 0 || t->must_exist == 0) continue;
            t->must_exist = 0;
            missing = true;
            if (BreakFlag.load() != 0) continue;
            ReportMessage(t->type % 2 == 1 ? "NODOC" : "CANTFIND");
            OutputTargetEntry(*t);
            EndOutputLine();
            // 1E3 reads as a name; whoever typed it most likely meant a number.
            const std::string name(reinterpret_cast<const char*>(t->key.data()), 15);
            if (const std::string number = SignedExponentText(
                    name.substr(0, name.find_first_of(std::string_view(" \0", 2))));
                !number.empty()) {
                ReportMessage("MEANTNUM");
                OutputString(number);
                EndOutputLine();
            }
        }
    }
    Settings.session.default_versions[ObjectTypeSeries] = series_version;
    return missing;
}

}  // namespace quorin
