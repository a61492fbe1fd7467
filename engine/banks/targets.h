// Target memory and object directory: the objects a command names, sorted by version and
// name, resolved against the open banks in one pass per bank. Nodes live in code memory and
// die with the command.
#pragma once

#include <cstdint>

#include "kernel/engine_types.h"

namespace quorin {

struct target_node {
    std::array<std::uint8_t, 16> key{};  // 15-character name and the type byte
    std::uint8_t found = 0;
    std::uint8_t must_exist = 0;
    std::uint8_t read_only = 1;
    std::uint8_t any_bank = 0;
    target_node* next = nullptr;
    target_node* child = nullptr;
    target_node* version = nullptr;
    std::int32_t record = 0;
    std::uint8_t bank_slot = 0;
    std::int16_t pool_slot = 0;
    std::uint16_t sequence = 0;
    std::uint8_t type = 0;
    std::int16_t lag_low = 8000;
    std::int16_t lag_high = -8000;
};

struct target_memory_type {
    target_node* root = nullptr;
    bool has_targets[26] = {};
    std::uint32_t sequence = 0;
    std::uint32_t node_count = 0;
};
extern target_memory_type TargetMemory;

struct target_save {
    std::uint32_t sequence = 0;
    bool has_targets[26] = {};
    target_node* root = nullptr;
    void* code_mark = nullptr;
    std::uint32_t node_count = 0;
    std::int32_t symbol_counter = 0;
};

inline constexpr std::uint8_t ObjectTypeProcedure = 14;
inline constexpr std::uint8_t ObjectTypeSyntax = 20;
inline constexpr std::uint8_t ObjectTypeVersion = 0;

void InitTargetMemory();
void ClearTargets();
// Three flag bytes of the target memory cleared at start-up.
void ClearTargetFlags();
void AddTarget(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
               bool read_only, bool must_exist, std::uint8_t type);
void AddTargetOfCommand(std::uint8_t type, bool must_exist, bool read_only, target_node*& node);
void LocateAllTargets();
void SaveTargetList(target_save& save);
void RestoreTargetList(const target_save& save);
void SaveTargets(target_save& save);
void RestoreTargets(const target_save& save);
bool LookupObject(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
                  std::uint8_t type);

// Reads the 80-character text of an ERROR or MSG object found by LookupObject.
bool ReadMessageObjectText(const target_node& node, char (&text)[80]);

// Bank upkeep after every fifth handler return and at the end of the session.
void AutoCompressBanks(bool stopping);

}  // namespace quorin
