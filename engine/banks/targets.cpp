// Target memory: the objects the current command names, sorted by version node and then by
// object key, and their resolution against the open banks. No bank can be searched yet, so
// every target stays not found.
#include "banks/targets.h"

#include <cstring>
#include <new>

#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "kernel/startup.h"

namespace quorin {

target_memory_type TargetMemory;

namespace {

std::array<std::uint8_t, 16> MakeTargetKey(const Name16& name, std::uint8_t type) {
    std::array<std::uint8_t, 16> key{};
    for (int i = 0; i < 15; ++i)
        key[i] = static_cast<std::uint8_t>(UpperCase(name[i]));
    key[15] = TypeToKeyByte[type % 31];
    return key;
}

Name16 KeyName(const std::array<std::uint8_t, 16>& key) {
    Name16 name = BlankName16;
    for (int i = 0; i < 15; ++i)
        name[i] = static_cast<char>(key[i]);
    return name;
}

target_node* AllocTargetNode() {
    void* block = nullptr;
    if (!PoolAlloc(PoolCode, sizeof(target_node), block)) {
        OutputLineAlways(" ** Target memory exhausted.");
        CommandStatus = 0;
        if (!PoolAlloc(PoolRecords, sizeof(target_node), block))
            FatalError(" ** Target memory exhausted.");
    }
    return new (block) target_node{};
}

// Finds or enters the node with this key and slot in a sorted list.
target_node* InsertTargetNode(const std::array<std::uint8_t, 16>& key, std::uint8_t type,
                              bool must_exist, target_node*& list, std::uint8_t slot,
                              bool read_only) {
    target_node** link = &list;
    while (*link != nullptr) {
        int order = std::memcmp((*link)->key.data(), key.data(), key.size());
        if (order == 0 && (*link)->bank_slot == slot) {
            (*link)->must_exist |= must_exist ? 1 : 0;
            (*link)->read_only &= read_only ? 1 : 0;
            return *link;
        }
        if (order > 0 || (order == 0 && (*link)->bank_slot > slot)) break;
        link = &(*link)->next;
    }
    target_node* node = AllocTargetNode();
    node->key = key;
    node->type = type;
    node->must_exist = must_exist ? 1 : 0;
    node->read_only = read_only ? 1 : 0;
    node->bank_slot = slot;
    node->any_bank = slot == 0 ? 1 : 0;
    if (type != ObjectTypeVersion) {
        node->sequence = static_cast<std::uint16_t>(++TargetMemory.sequence);
    }
    node->next = *link;
    *link = node;
    ++TargetMemory.node_count;
    TargetMemory.has_targets[slot] = true;
    return node;
}

}  // namespace

void InitTargetMemory() {
    TargetMemory = target_memory_type{};
}

void ClearTargets() {
    TargetMemory = target_memory_type{};
}

void ClearTargetFlags() {}

void AddTarget(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
               bool read_only, bool must_exist, std::uint8_t type) {
    node = nullptr;
    if (!IsBlankName(bank)) {
        // No bank is open yet: every named bank is unknown.
        ReportErrorName(MakeKey8("NOTOPEN"), bank);
        return;
    }
    Name16 v = IsBlankName(version) ? DefaultVersion(type % 2 == 1 ? type - 1 : type) : version;
    target_node* version_node = InsertTargetNode(
        MakeTargetKey(v, ObjectTypeVersion), ObjectTypeVersion, false, TargetMemory.root, 0, true);
    node = InsertTargetNode(MakeTargetKey(name, type), type, must_exist, version_node->child, 0,
                            read_only);
    node->version = version_node;
}

void AddTargetOfCommand(std::uint8_t type, bool must_exist, bool read_only, target_node*& node) {
    AddTarget(tokenBuffer.bank, tokenBuffer.word, tokenBuffer.version, node, read_only, must_exist,
              type);
}

void LocateAllTargets() {
    if (CommandStatus == 0) return;
    bool missing = false;
    Name16 series_version = Settings.session.default_versions[2];
    Settings.session.default_versions[2] = BlankName16;
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        for (target_node* t = v->child; t != nullptr; t = t->next) {
            if (t->found || !t->must_exist) continue;
            t->must_exist = 0;
            missing = true;
            if (BreakFlag.load() != 0) continue;
            ReportMessage(t->type % 2 == 1 ? "NODOC" : "CANTFIND");
            OutputObjectEntry(t->type, BlankName16, 0, KeyName(t->key), KeyName(v->key));
            EndOutputLine();
        }
    }
    Settings.session.default_versions[2] = series_version;
    if (missing) ReportCommandError(BlankKey8);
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
}

void RestoreTargets(const target_save& save) {
    CodeRelease(save.code_mark);
    RestoreTargetList(save);
    TargetMemory.node_count = save.node_count;
}

bool LookupObject(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
                  std::uint8_t type) {
    (void)bank;
    (void)name;
    (void)version;
    (void)type;
    node = nullptr;
    return false;
}

bool ReadMessageObjectText(const target_node& node, char (&text)[80]) {
    (void)node;
    std::memset(text, 0, sizeof text);
    return false;
}

void AutoCompressBanks(bool stopping) {
    (void)stopping;
}

}  // namespace quorin
