// Target memory and object directory. The targets of a command are a sorted list of version
// nodes, each holding the sorted list of its object nodes; sorting lets one descent of each
// bank's index trees resolve them all, reading every index node once per bank.
#include "banks/targets.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "banks/index.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

target_memory_type TargetMemory;

namespace {

constexpr int NameLength = BankKeySize - 1;

// The upper-cased name (15 characters) with the type byte of the type code.
BankKey MakeTargetKey(const Name16& name, std::uint8_t type) {
    BankKey key{};
    for (int i = 0; i < NameLength; ++i)
        key[i] = static_cast<std::uint8_t>(UpperCase(name[i]));
    key[NameLength] = TypeToKeyByte[type % TypeToKeyByte.size()];
    return key;
}

Name16 KeyName(const BankKey& key) {
    Name16 name = BlankName16;
    for (int i = 0; i < NameLength; ++i)
        name[i] = static_cast<char>(key[i]);
    return name;
}

// Names are compared and tested on their 15 key characters.
bool IsBlankKeyName(const Name16& name) {
    return std::all_of(name.begin(), name.begin() + NameLength, [](char c) { return c == ' '; });
}

// The version a blank version stands for: the session default of the type, or for a
// document that of the documented type.
Name16 VersionOrDefault(const Name16& version, std::uint8_t type) {
    if (!IsBlankKeyName(version)) return version;
    return DefaultVersion(type % 2 == 1 ? type - 1 : type);
}

// Writing without a bank binds to the primary bank, except in these commands, whose objects
// may come from any bank.
bool WritesAnyBank(std::uint8_t code) {
    return code == CmdCOMPILE || code == CmdSERIES || code == CmdSOLVE || code == CmdTRACE;
}

target_node* AllocTargetNode() {
    void* block = nullptr;
    if (!PoolAlloc(PoolCode, sizeof(target_node), block)) {
        FreeUnusedSeries();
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
    return slot < BankTable.rank.size() ? BankTable.rank[slot] : 0;
}

// An object target bound to a bank and to be written, with this version and key.
target_node* FindBoundWritable(const BankKey& version_key, const BankKey& key) {
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        if (v->key != version_key || v->bank_slot == 0) continue;
        for (target_node* t = v->child; t != nullptr; t = t->next)
            if (t->key == key && t->read_only == 0) return t;
    }
    return nullptr;
}

bool Matches(const target_node& node, int slot, bool listed) {
    return node.bank_slot == slot || (node.bank_slot == 0 && listed);
}

bool Pending(const target_node& node, int slot, bool listed) {
    return Matches(node, slot, listed) && node.found == 0 && node.record != 0;
}

// Database banks answer through the database link, which is not part of this unit; until it
// is there they hold nothing.
void LocateDatabaseTargets(int slot, bool listed) {
    (void)slot;
    (void)listed;
}

bool FindExternalObjectKey(const BankKey& version_key, const BankKey& key, int slot,
                           std::int32_t& index) {
    (void)version_key;
    (void)key;
    (void)slot;
    index = 0;
    return false;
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
            if (type_filter == TypeAny || t->type == type_filter) visit(*t, t->sequence);
    }
}

}  // namespace

void InitTargetMemory() {
    TargetMemory = target_memory_type{};
    InitIndexMaintenance();
}

void ClearTargets() {
    TargetMemory = target_memory_type{};
}

void ClearTargetFlags() {
    std::fill(std::begin(TargetMemory.has_targets), std::end(TargetMemory.has_targets), false);
}

bool InSearchList(int slot) {
    const bank_type* bank = BankAt(slot);
    return bank != nullptr && RankOf(static_cast<std::uint8_t>(slot)) > 0 && bank->AUTO;
}

int FindBankSlot(const Name16& bank) {
    if (IsBlankKeyName(bank)) return 0;
    for (int slot = 1; slot <= MaxOpenBanks; ++slot) {
        const bank_type* open = BankAt(slot);
        if (open == nullptr) continue;
        bool same = true;
        for (int i = 0; i < NameLength && same; ++i)
            same = UpperCase(open->bank_name[i]) == UpperCase(bank[i]);
        if (same) return slot;
    }
    return 0;
}

target_node* InsertTargetNode(const BankKey& key_in, std::uint8_t type, bool must_exist,
                              target_node*& list, std::uint8_t slot, bool read_only) {
    BankKey key = key_in;
    key[NameLength] = TypeToKeyByte[type % TypeToKeyByte.size()];
    const int rank = RankOf(slot);
    target_node** link = &list;
    target_node** place = nullptr;
    for (; *link != nullptr; link = &(*link)->next) {
        target_node& at = **link;
        if (at.key < key) continue;
        if (key < at.key) break;
        if (at.bank_slot == slot) {
            at.must_exist |= must_exist ? 1 : 0;
            at.read_only &= read_only ? 1 : 0;
            return &at;
        }
        if (place == nullptr && RankOf(at.bank_slot) > rank) place = link;
    }
    if (place == nullptr) place = link;
    target_node* node = AllocTargetNode();
    node->key = key;
    node->type = type;
    node->must_exist = must_exist ? 1 : 0;
    node->read_only = read_only ? 1 : 0;
    node->bank_slot = slot;
    node->any_bank = slot == 0 ? 1 : 0;
    if (type != ObjectTypeVersion)
        node->sequence = static_cast<std::uint16_t>(++TargetMemory.sequence);
    node->next = *place;
    *place = node;
    ++TargetMemory.node_count;
    if (slot < std::size(TargetMemory.has_targets)) TargetMemory.has_targets[slot] = true;
    return node;
}

void AddTarget(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
               bool read_only, bool must_exist, std::uint8_t type) {
    node = nullptr;
    if (CommandStatus == 0) return;
    std::uint8_t slot = 0;
    if (!IsBlankKeyName(bank)) {
        slot = static_cast<std::uint8_t>(FindBankSlot(bank));
        if (slot == 0) {
            ReportErrorName(MakeKey8("NOTOPEN"), bank);
            return;
        }
        if (BankAt(slot)->is_protected && !read_only) {
            ReportErrorName(MakeKey8("BADWRITE"), bank);
            return;
        }
    } else if (!read_only && !WritesAnyBank(CommandLoop.current_code)) {
        slot = BankTable.order[1];
    }
    const BankKey version_key = MakeTargetKey(VersionOrDefault(version, type), TypeVersion);
    const BankKey key = MakeTargetKey(name, type);
    if (slot == 0) {
        if (target_node* bound = FindBoundWritable(version_key, key)) {
            if (must_exist) bound->must_exist = 1;
            node = bound;
            return;
        }
    }
    target_node* version_node =
        InsertTargetNode(version_key, TypeVersion, false, TargetMemory.root, slot, true);
    node = InsertTargetNode(key, type, must_exist, version_node->child, slot, read_only);
    node->version = version_node;
}

void AddTargetOfCommand(std::uint8_t type, bool must_exist, bool read_only, target_node*& node) {
    AddTarget(tokenBuffer.bank, tokenBuffer.word, tokenBuffer.version, node, read_only, must_exist,
              type);
}

void LocateAllTargets() {
    if (CommandStatus == 0) return;
    for (int position = 1; position <= BankTable.count; ++position) {
        const int slot = BankTable.order[static_cast<std::size_t>(position)];
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr) continue;
        const bool listed = InSearchList(slot);
        if (!(listed && TargetMemory.has_targets[0]) && !TargetMemory.has_targets[slot]) continue;
        // Each bank gets a fresh pass over the versions; objects found earlier stay found.
        for (target_node* v = TargetMemory.root; v != nullptr; v = v->next)
            v->found = 0;
        if (bank->external) {
            LocateDatabaseTargets(slot, listed);
        } else if (bank->index_root > 0) {
            LocateTargetsInIndex(TargetMemory.root, bank->index_root, slot, listed);
        }
        if (CommandStatus == 0) return;
    }

    bool missing = false;
    // Series are listed with their version, default or not.
    const Name16 series_version = Settings.session.default_versions[TypeSeries];
    Settings.session.default_versions[TypeSeries] = BlankName16;
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        for (target_node* t = v->child; t != nullptr; t = t->next) {
            if (t->found != 0 || t->must_exist == 0) continue;
            t->must_exist = 0;
            missing = true;
            if (BreakFlag.load() != 0) continue;
            ReportMessage(t->type % 2 == 1 ? "NODOC" : "CANTFIND");
            OutputTargetEntry(*t);
            EndOutputLine();
        }
    }
    Settings.session.default_versions[TypeSeries] = series_version;
    if (missing) ReportCommandError(BlankKey8);
}

void LocateTargetsInIndex(target_node* list, std::int32_t root, int slot, bool listed) {
    if (CommandStatus == 0 || root <= 0) return;
    for (target_node* n = list; n != nullptr; n = n->next)
        if (Matches(*n, slot, listed) && n->found == 0) n->record = root;
    // The level at which each node was first met: a node met again at another level shows a
    // cycle in a damaged index.
    std::unordered_map<std::int32_t, int> level_of{{root, 0}};
    for (;;) {
        target_node* first = list;
        while (first != nullptr && !Pending(*first, slot, listed))
            first = first->next;
        if (first == nullptr) return;
        const std::int32_t block = first->record;
        index_node node;
        ReadIndexNode(block, slot, node);
        if (CommandStatus == 0) return;
        const int level = level_of[block];
        int i = 0;
        for (target_node* n = first; n != nullptr; n = n->next) {
            if (!Pending(*n, slot, listed) || n->record != block) continue;
            while (i < node.count - 1 && node.keys[i] < n->key)
                ++i;
            if (n->key == node.keys[i]) {
                n->record = node.data[i];
                // A dead key holds no object.
                if (node.data[i] <= 0) continue;
                n->found = 1;
                if (n->type == ObjectTypeVersion) {
                    LocateTargetsInIndex(n->child, node.data[i], slot, listed);
                    if (CommandStatus == 0) return;
                } else {
                    n->bank_slot = static_cast<std::uint8_t>(slot);
                }
                continue;
            }
            const std::int32_t child =
                n->key < node.keys[i] ? node.child[i] : node.child[node.count];
            if (child > 0) {
                auto [at, fresh] = level_of.emplace(child, level + 1);
                if (!fresh && at->second != level + 1) {
                    ReportDamagedBank(slot);
                    return;
                }
            }
            n->record = child;
        }
    }
}

void LocateTarget(target_node& node) {
    if (CommandStatus == 0) return;
    Name16 bank = BlankName16;
    if (const bank_type* bound = BankAt(node.bank_slot)) bank = bound->bank_name;
    const Name16 version = node.version != nullptr ? KeyName(node.version->key) : BlankName16;
    std::int32_t first = 0;
    std::int32_t version_root = 0;
    int slot = 0;
    if (!FindObjectInBanks(bank, KeyName(node.key), version, first, slot, node.type,
                           &version_root)) {
        node.found = 0;
        node.record = 0;
        return;
    }
    node.bank_slot = static_cast<std::uint8_t>(slot);
    node.found = 1;
    node.record = first;
    const bank_type* found_in = BankAt(slot);
    if (node.version != nullptr && node.version->record == 0 && found_in != nullptr &&
        !found_in->external)
        node.version->record = version_root;
}

void CrossLinkTargets() {
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        if (v->bank_slot != 0) continue;
        for (target_node* w = v->next; w != nullptr && w->key == v->key; w = w->next) {
            if (w->bank_slot == 0 || !InSearchList(w->bank_slot)) continue;
            target_node* a = v->child;
            target_node* b = w->child;
            while (a != nullptr && b != nullptr) {
                if (a->key < b->key) {
                    a = a->next;
                } else if (b->key < a->key) {
                    b = b->next;
                } else {
                    if (a->bank_slot == b->bank_slot) a->child = b;
                    a = a->next;
                    b = b->next;
                }
            }
        }
    }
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

std::int32_t SearchIndexTree(int slot, const BankKey& key, std::int32_t root, index_node& node,
                             index_path& path) {
    path = index_path{};
    if (CommandStatus == 0) return 0;
    std::unordered_set<std::int32_t> seen;
    std::int32_t parent = 0;
    int parent_child = 0;
    for (std::int32_t link = root; link > 0;) {
        if (!seen.insert(link).second) {
            ReportDamagedBank(slot);
            return 0;
        }
        ReadIndexNode(link, slot, node);
        if (CommandStatus == 0) return 0;
        int i = 0;
        while (i < node.count - 1 && node.keys[i] < key)
            ++i;
        path.previous_block = parent;
        path.previous_position = parent_child;
        path.block = link;
        path.position = i + 1;
        if (node.keys[i] == key) {
            path.data = std::max(node.data[i], 0);
            return path.data;
        }
        parent = link;
        parent_child = key < node.keys[i] ? i : node.count;
        link = node.child[parent_child];
    }
    return 0;
}

bool FindObjectInBanks(Name16& bank, const Name16& name, const Name16& version,
                       std::int32_t& first_block, int& slot, std::uint8_t type,
                       std::int32_t* version_root) {
    first_block = 0;
    slot = 0;
    if (version_root != nullptr) *version_root = 0;
    if (CommandStatus == 0) return false;
    const BankKey version_key = MakeTargetKey(VersionOrDefault(version, type), TypeVersion);
    const BankKey key = MakeTargetKey(name, type);
    const int named = FindBankSlot(bank);
    if (named == 0 && !IsBlankKeyName(bank)) return false;
    for (int position = 1; position <= BankTable.count; ++position) {
        const int s = BankTable.order[static_cast<std::size_t>(position)];
        const bank_type* open = BankAt(s);
        if (open == nullptr || (named != 0 ? s != named : !InSearchList(s))) continue;
        std::int32_t data = 0;
        std::int32_t root = 0;
        if (open->external) {
            if (!FindExternalObjectKey(version_key, key, s, data)) continue;
        } else {
            index_node node;
            index_path path;
            root = SearchIndexTree(s, version_key, open->index_root, node, path);
            if (root > 0) data = SearchIndexTree(s, key, root, node, path);
            if (CommandStatus == 0) return false;
            if (data <= 0) continue;
        }
        first_block = data;
        slot = s;
        bank = open->bank_name;
        if (version_root != nullptr) *version_root = root;
        return true;
    }
    return false;
}

bool LookupObject(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
                  std::uint8_t type) {
    node = nullptr;
    if (CommandStatus == 0) return false;
    // A lookup reports nothing: a bank that is not open simply holds nothing.
    if (!IsBlankKeyName(bank) && FindBankSlot(bank) == 0) return false;
    target_save save;
    SaveTargetList(save);
    AddTarget(bank, name, version, node, true, false, type);
    if (node != nullptr) LocateTarget(*node);
    RestoreTargetList(save);
    return node != nullptr && node->found != 0;
}

void OutputTargetEntry(const target_node& node) {
    Name16 bank = BlankName16;
    if (const bank_type* bound = BankAt(node.bank_slot)) bank = bound->bank_name;
    const Name16 version = node.version != nullptr ? KeyName(node.version->key) : BlankName16;
    OutputObjectEntry(node.type, bank, node.bank_slot, KeyName(node.key), version);
}

bool ReadMessageObjectText(const target_node& node, char (&text)[80]) {
    std::fill(std::begin(text), std::end(text), '\0');
    if (CommandStatus == 0 || node.found == 0) return false;
    if (node.type != TypeError && node.type != TypeMsg) return false;
    const bank_type* bank = BankAt(node.bank_slot);
    if (bank == nullptr || bank->external) return false;
    RecordStreamKeeper keep;
    // The text is the object's label; the body holds only the name of further help.
    std::string label;
    OpenObjectLabel(node, label);
    if (CommandStatus == 0) return false;
    std::copy_n(label.begin(), std::min<std::size_t>(label.size(), 80), std::begin(text));
    return true;
}

bool ReadSyntaxObject(std::int32_t block, std::uint8_t slot,
                      std::vector<syntax_option_record>& records) {
    records.clear();
    if (CommandStatus == 0) return false;
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external || block < 1) return false;
    RecordStreamKeeper keep;
    // The caller knows the block, not the key: the record's own key is checked for its type,
    // then the record is opened like any other.
    StartReadChain(block, slot);
    ReadRecordVersion();
    const BankKey key = ReadRecordBankKey();
    if (CommandStatus == 0) return false;
    if (KeyTypeByte(key) != TypeSyntax) {
        ReportDamagedBank(slot);
        return false;
    }
    OpenObjectAt(key, block, slot);
    const int version = BankIo.read_header.format_version;
    const std::int32_t count =
        version > 3 ? static_cast<std::uint16_t>(ReadRecordShort()) : ReadRecordByte();
    for (std::int32_t n = 0; n < count && CommandStatus != 0; ++n) {
        syntax_option_record record;
        record.key = ReadRecordKey();
        record.word = ReadRecordName();
        record.minimum_length = ReadRecordByte();
        record.help = ReadRecordString();
        record.prompt_level = ReadRecordByte();
        if (CommandStatus != 0) records.push_back(std::move(record));
    }
    if (CommandStatus == 0) {
        records.clear();
        return false;
    }
    return true;
}

}  // namespace quorin
