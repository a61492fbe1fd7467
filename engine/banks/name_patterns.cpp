// Name patterns, range walks and object collection.
#include "banks/name_patterns.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "banks/database_link.h"
#include "banks/key_order.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"

namespace quorin {

namespace {
// The characters of a name a rename pattern fills.
constexpr std::size_t RenamePositions = 15;
}  // namespace

namespace {

constexpr int NamePositions = 15;
constexpr std::uint8_t AnyTypeByte = '?';
constexpr int DeepestCollectionWalk = 50;

// Whether one of the eight bytes of word is byte.
bool WordHolds(std::uint64_t word, std::uint8_t byte) {
    constexpr std::uint64_t EveryByte = 0x0101010101010101ULL;
    const std::uint64_t x = word ^ (EveryByte * byte);
    return ((x - EveryByte) & ~x & (EveryByte << 7)) != 0;
}

// Whether 16 bytes of a name hold a wildcard: "?" anywhere (in the first 15 alone unless
// type_question) or "*" in the first 15, the sixteenth being the type byte. Read as two words:
// every operand of a collection asks this of its name and version.
bool HoldsWildcard(const void* name, bool type_question) {
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), name, bytes.size());
    const bool typed_question = type_question && bytes[15] == '?';
    bytes[15] = ' ';
    std::uint64_t words[2];
    std::memcpy(words, bytes.data(), sizeof words);
    return typed_question || WordHolds(words[0], '?') || WordHolds(words[1], '?') ||
           WordHolds(words[0], '*') || WordHolds(words[1], '*');
}

}  // namespace

void SplitNamePattern(const BankKey& name, BankKey& low, BankKey& mask, std::uint8_t& mode,
                      BankKey& high) {
    // A name without wildcards, the usual operand, bounds itself.
    static_assert(BankKeySize == 16);
    if (!HoldsWildcard(name.data(), true)) {
        low = name;
        high = name;
        mask.fill(255);
        mode = PatternExact;
        return;
    }
    low = name;
    mask = name;
    high = name;
    mode = PatternExact;
    for (int i = 0; i < BankKeySize; ++i) {
        const std::uint8_t c = name[static_cast<std::size_t>(i)];
        const auto at = static_cast<std::size_t>(i);
        if (c == '?') {
            mode = std::max<std::uint8_t>(mode, PatternPositional);
            low[at] = 0;
            mask[at] = 0;
            high[at] = 255;
        } else if (c == '*' && i < NamePositions) {
            const bool trailing = i + 1 >= NamePositions || name[at + 1] == ' ';
            if (trailing) {
                mode = std::max<std::uint8_t>(mode, PatternPositional);
                for (int j = i; j < NamePositions; ++j) {
                    low[static_cast<std::size_t>(j)] = 0;
                    mask[static_cast<std::size_t>(j)] = 0;
                    high[static_cast<std::size_t>(j)] = 255;
                }
                i = NamePositions - 1;
            } else {
                mode = PatternGeneral;
                low[at] = 0;
                high[at] = 255;
            }
        } else {
            mask[at] = 255;
        }
    }
    if (mode == PatternGeneral) mask = name;
}

bool MatchNamePattern(const BankKey& low, const BankKey& key, const BankKey& pattern) {
    const std::uint8_t low_type = low[BankKeySize - 1];
    if (low_type != 0 && low_type != key[BankKeySize - 1]) return false;
    // Blanks end both names; the pattern's wildcards stand where the low key has 0 bytes.
    BankKey p = low;
    for (std::size_t i = 0; i < NamePositions; ++i) {
        if (low[i] == 0) p[i] = pattern[i];
    }
    p[BankKeySize - 1] = ' ';
    BankKey k = key;
    k[BankKeySize - 1] = ' ';
    // Iterative glob match with one backtrack point for the last "*" seen.
    std::size_t pi = 0;
    std::size_t ki = 0;
    std::size_t star = BankKeySize;
    std::size_t star_key = 0;
    for (;;) {
        const std::uint8_t pc = pi < BankKeySize ? p[pi] : ' ';
        const std::uint8_t kc = ki < BankKeySize ? k[ki] : ' ';
        if (pc == '*') {
            const std::uint8_t next = pi + 1 < BankKeySize ? p[pi + 1] : ' ';
            if (next == ' ') return true;
            star = pi++;
            star_key = ki;
            continue;
        }
        if (pc == ' ' && kc == ' ') return true;
        if (kc != ' ' && (pc == kc || pc == '?')) {
            ++pi;
            ++ki;
            continue;
        }
        if (star == BankKeySize || k[star_key] == ' ' || star_key + 1 >= BankKeySize) return false;
        pi = star + 1;
        ki = ++star_key;
    }
}

bool MatchNameRange(const BankKey& key, const BankKey& range_low, const BankKey& range_high) {
    const std::uint8_t type = key[BankKeySize - 1];
    const std::uint8_t wanted = range_low[BankKeySize - 1];
    if (wanted != AnyTypeByte && wanted != type) return false;
    BankKey lo = range_low;
    BankKey hi = range_high;
    lo[BankKeySize - 1] = type;
    hi[BankKeySize - 1] = type;
    return lo <= key && key <= hi;
}

name_pattern MakeNamePattern(const BankKey& name) {
    name_pattern p;
    p.name = name;
    SplitNamePattern(name, p.low, p.mask, p.mode, p.high);
    return p;
}

name_pattern MakeNameRange(const BankKey& first, const BankKey& last) {
    name_pattern p;
    p.name = first;
    p.range_high = last;
    p.mode = PatternRange;
    p.low = first;
    p.high = last;
    p.mask.fill(255);
    // The bounds of a range over any type take every type byte in.
    if (first[BankKeySize - 1] == AnyTypeByte) {
        p.low[BankKeySize - 1] = 0;
        p.high[BankKeySize - 1] = 255;
    }
    return p;
}

bool KeyMatches(const name_pattern& pattern, const BankKey& key) {
    switch (pattern.mode) {
        case PatternExact:
            return key == pattern.name;
        case PatternPositional:
            for (std::size_t i = 0; i < BankKeySize; ++i) {
                if (pattern.mask[i] == 255 && key[i] != pattern.low[i]) return false;
            }
            return true;
        case PatternGeneral:
            return MatchNamePattern(pattern.low, key, pattern.mask);
        default:
            return MatchNameRange(key, pattern.name, pattern.range_high);
    }
}

bool PassesTypeFilter(const walk_type_filter& filter, std::uint8_t type_byte) {
    const std::uint8_t type = type_byte == DeadVersionKeyByte ? TypeAny : type_byte;
    if (filter.type == TypeVersion) return type == TypeVersion;
    if (type == TypeVersion || type >= TypeAny) return false;
    if (filter.type == TypeAny) return type % 2 == 0 ? filter.data : filter.document;
    if (type == filter.type) return filter.data;
    if (type == filter.type + 1) return filter.document;
    return false;
}

namespace {

template <typename Action>
struct walk_state {
    int slot = 0;
    const name_pattern* pattern = nullptr;
    const walk_type_filter* filter = nullptr;
    Action* action = nullptr;
    int depth = 0;
    bool stopped = false;
};

void ReportTooDeep(int slot) {
    const bank_type* bank = BankAt(slot);
    ReportErrorName(MakeKey8("TREEDEEP"), bank != nullptr ? bank->bank_name : BlankName16);
}

// Goes one level down to block and reads its node. False, with the walk stopped, past the
// deepest level a walk allows or when the node cannot be read.
template <typename Action>
bool EnterNode(walk_state<Action>& walk, std::int32_t block, index_node& node) {
    if (++walk.depth > DeepestCollectionWalk) {
        ReportTooDeep(walk.slot);
        walk.stopped = true;
        return false;
    }
    bool error = false;
    ReadIndexBlock(walk.slot, block, node, true, error);
    if (error || CommandStatus == 0) {
        walk.stopped = true;
        return false;
    }
    return true;
}

template <typename Action>
void WalkNode(walk_state<Action>& walk, std::int32_t block) {
    if (block <= 0 || walk.stopped || CommandStatus == 0) return;
    index_node node;
    if (!EnterNode(walk, block, node)) return;
    const int count = std::clamp(node.count, 1, IndexNodeKeys);
    const name_pattern& p = *walk.pattern;
    int c = count - 1;
    for (int i = 0; i < count; ++i) {
        if (node.keys[static_cast<std::size_t>(i)] >= p.low) {
            c = i;
            break;
        }
    }
    const BankKey& key_c = node.keys[static_cast<std::size_t>(c)];
    if (p.low < key_c) WalkNode(walk, node.child[static_cast<std::size_t>(c)]);
    int b = c - 1;
    for (int i = count - 1; i >= c; --i) {
        if (!(p.high < node.keys[static_cast<std::size_t>(i)])) {
            b = i;
            break;
        }
    }
    for (int i = c; i <= b && !walk.stopped && CommandStatus != 0; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const BankKey& key = node.keys[at];
        const std::int32_t data = node.data[at];
        if (data > 0 && PassesTypeFilter(*walk.filter, KeyTypeByte(key)) && KeyMatches(p, key)) {
            if (!(*walk.action)(key, data)) {
                walk.stopped = true;
                break;
            }
        }
        WalkNode(walk, node.child[at + 1]);
    }
    --walk.depth;
}

// WalkNode for a pattern of one name, whose bounds are that name: the walk takes a single
// path from the root down, as a lookup does, and is run as a loop. At each node it goes left
// of the first key not below the name when that key is above it; otherwise it meets that key
// (the name itself, or the last key, below it) and goes on right of it.
template <typename Action>
void WalkExactPath(walk_state<Action>& walk, std::int32_t block) {
    const BankKey& name = walk.pattern->name;
    const key_halves halves = HalvesOf(name);
    while (block > 0 && CommandStatus != 0) {
        index_node node;
        if (!EnterNode(walk, block, node)) return;
        const int count = std::clamp(node.count, 1, IndexNodeKeys);
        int c = count - 1;
        int order = 0;
        for (int i = 0; i < count; ++i) {
            order = CompareKeys(halves, node.keys[static_cast<std::size_t>(i)]);
            if (order <= 0) {
                c = i;
                break;
            }
        }
        const auto at = static_cast<std::size_t>(c);
        const BankKey& key = node.keys[at];
        if (order < 0) {
            block = node.child[at];
            continue;
        }
        const std::int32_t data = node.data[at];
        if (order == 0 && data > 0 && PassesTypeFilter(*walk.filter, KeyTypeByte(key)) &&
            !(*walk.action)(key, data)) {
            walk.stopped = true;
            return;
        }
        block = node.child[at + 1];
    }
}

// Whether a walk of the pattern takes the single path of one name.
bool TakesExactPath(const name_pattern& pattern) {
    const key_halves name = HalvesOf(pattern.name);
    return pattern.mode == PatternExact && CompareKeys(name, pattern.low) == 0 &&
           CompareKeys(name, pattern.high) == 0;
}

// WalkSelectedObjects for any action that takes a key and its data link.
template <typename Action>
bool WalkPattern(int slot, const name_pattern& pattern, const walk_type_filter& filter,
                 std::int32_t root, Action& action) {
    if (CommandStatus == 0) return false;
    walk_state<Action> walk;
    walk.slot = slot;
    walk.pattern = &pattern;
    walk.filter = &filter;
    walk.action = &action;
    if (TakesExactPath(pattern)) {
        WalkExactPath(walk, root);
    } else {
        WalkNode(walk, root);
    }
    return !walk.stopped && CommandStatus != 0;
}

}  // namespace

bool WalkSelectedObjects(int slot, const name_pattern& pattern, const walk_type_filter& filter,
                         std::int32_t root, const pattern_walk_action& action) {
    return WalkPattern(slot, pattern, filter, root, action);
}

// ---- Collections -------------------------------------------------------------------------

void DefineDatabankLimitOption(settings_request_type& request) {
    SettingInteger(request, MakeKey8("LIMIT"), Settings.LIMIT, 500, 1, 25000);
}

void ResetDatabankLimitOption() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineDatabankLimitOption(request);
}

namespace {

BankKey KeyOfName(const Name16& name, std::uint8_t type_byte) {
    static_assert(sizeof(Name16) == 16 && NamePositions == 15);
    Name16 bytes = name;
    bytes[NamePositions] = ' ';
    std::uint64_t words[2];
    std::memcpy(words, bytes.data(), sizeof words);
    // MakeTargetKey folds the 15 name bytes as UpperCase does, a word at a time; a zero byte,
    // read as a blank, is left to the byte loop.
    if (!WordHolds(words[0], 0) && !WordHolds(words[1], 0)) {
        BankKey key = MakeTargetKey(name, TypeVersion);
        key[BankKeySize - 1] = type_byte;
        return key;
    }
    BankKey key;
    key.fill(' ');
    for (std::size_t i = 0; i < NamePositions; ++i)
        key[i] = static_cast<std::uint8_t>(UpperCase(name[i] == '\0' ? ' ' : name[i]));
    key[BankKeySize - 1] = type_byte;
    return key;
}

bool HasWildcard(const Name16& name) {
    static_assert(sizeof(Name16) == 16);
    return HoldsWildcard(name.data(), false);
}

// MakeNamePattern of a key that holds no wildcard.
name_pattern ExactNamePattern(const BankKey& key) {
    name_pattern p;
    p.name = key;
    p.low = key;
    p.high = key;
    p.mask.fill(255);
    p.mode = PatternExact;
    return p;
}

// Sixteen blanks, read as two words: a collection asks it of each operand's parts.
bool IsBlank(const Name16& name) {
    constexpr std::uint64_t Blanks = 0x2020202020202020ULL;
    std::uint64_t words[2];
    std::memcpy(words, name.data(), sizeof words);
    return words[0] == Blanks && words[1] == Blanks;
}

Name16 PrimaryBankName() {
    const bank_type* bank = BankAt(BankTable.order[1]);
    return bank != nullptr ? bank->bank_name : BlankName16;
}

void OutputTrimmed(const Name16& name) {
    OutputString(TrimRightName(name));
}

// A set of version and key pairs, inserted one by one and asked at each insert. A command
// names a few objects, met mostly in key order: a sorted vector holds them in one block, and
// past SortedSeenLimit entries (a wildcard over a large bank) a tree keeps each insert cheap.
class seen_keys {
  public:
    using entry = std::pair<BankKey, BankKey>;

    // The pairs' order (version, then key), each key read as two words rather than by memcmp.
    struct before {
        bool operator()(const entry& a, const entry& b) const {
            const int version = CompareKeys(a.first, b.first);
            return version != 0 ? version < 0 : KeyBefore(a.second, b.second);
        }
    };

    // False when the pair was there already.
    bool Insert(const entry& pair) {
        if (!tree_.empty()) return tree_.insert(pair).second;
        if (sorted_.empty() || before{}(sorted_.back(), pair)) {
            if (sorted_.empty()) sorted_.reserve(16);
            sorted_.push_back(pair);
        } else {
            const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), pair, before{});
            if (at != sorted_.end() && !before{}(pair, *at)) return false;
            sorted_.insert(at, pair);
        }
        if (sorted_.size() > SortedSeenLimit) {
            tree_.insert(sorted_.begin(), sorted_.end());
            sorted_ = {};
        }
        return true;
    }

  private:
    static constexpr std::size_t SortedSeenLimit = 256;
    std::vector<entry> sorted_;
    std::set<entry, before> tree_;
};

// What the lookup of one version name without wildcards met in a bank: each key and its
// object-index root, in the order met (one, unless the index holds the key twice). Nothing a
// collection does between its operands writes to a bank, so its next operands of the same
// version take this instead of looking the version up again.
struct version_lookup {
    static constexpr std::size_t MostKept = 4;
    bool kept = false;
    int slot = 0;
    std::int32_t index_root = 0;
    BankKey version{};
    std::size_t count = 0;
    std::array<std::pair<BankKey, std::int32_t>, MostKept> met{};
};

struct collection_control {
    bool name_required = false;
    bool write_check = false;
    bool report_empty = true;
    bool allow_version = false;
    bool fail_on_partial = false;
    std::int32_t limit = 500;
    std::uint8_t type = TypeAny;
    bool data = true;
    bool document = true;
    int targets = 0;
    int objects = 0;
    int documents = 0;
    bool limit_reached = false;
    // The walk is over: LIMIT was reached and the first object it leaves out was seen (or,
    // for versions, LIMIT alone).
    bool stopped = false;
    collection_left_out left_out;
    // Objects collected for operands that name no bank, by version and key: the same name
    // in a later bank of the search order is hidden by the first, as in every other search.
    seen_keys unbound_seen;
    version_lookup last_version;
    // Told of each target a collection adds, for callers that keep their own lists.
    std::function<void(target_node*)> added;
};

struct operand_type {
    object_name_type name;
    bool ranged = false;
    Name16 range_last = BlankName16;
    bool found_any = false;
    int bank_slot = 0;  // set once an exact operand was found
};

void OutputOperand(const operand_type& operand) {
    if (operand.name.no_bank == 0 && !IsBlank(operand.name.bank)) {
        OutputTrimmed(operand.name.bank);
        OutputChar(':');
    }
    OutputTrimmed(operand.name.name);
    if (operand.ranged) {
        OutputString(" - ");
        OutputTrimmed(operand.range_last);
    }
    if (!IsBlank(operand.name.version)) {
        OutputChar('.');
        OutputTrimmed(operand.name.version);
    }
}

void ReportOutOfOrder(std::string_view key, std::uint8_t type, const Name16& bank,
                      const BankKey& object, const Name16& version) {
    ReportMessage(key);
    OutputTrimmed(Keywords.object_type_names[std::min<std::uint8_t>(type, TypeAny)]);
    OutputChar(' ');
    OutputTrimmed(bank);
    OutputString(": ");
    OutputTrimmed(TargetKeyName(object));
    OutputString(" . ");
    OutputTrimmed(version);
    OutputChar(' ');
    EndOutputLine();
}

// Whether an earlier operand collected this object of the slot already.
bool AlreadyCollected(int slot, const BankKey& version_key, const BankKey& key) {
    const target_key version = MakeTargetKey(TargetKeyName(version_key), ObjectTypeVersion);
    const target_key object = MakeTargetKey(TargetKeyName(key), KeyTypeByte(key));
    for (const target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        if (v->key != version) continue;
        for (const target_node* t = v->child; t != nullptr; t = t->next)
            if (t->key == object && t->found != 0 && t->bank_slot == slot) return true;
    }
    return false;
}

// Enters one object found by a walk as a located target. Once LIMIT is reached nothing more
// is entered: the first new object met after it is kept as left out, and the walk ends.
bool CollectObject(collection_control& control, operand_type& operand, int slot,
                   const Name16& target_bank, const BankKey& version_key, const BankKey& key,
                   std::int32_t record) {
    operand.found_any = true;
    if (operand.name.no_bank != 0 && !control.unbound_seen.Insert({version_key, key})) return true;
    if (control.limit_reached) {
        // Past the limit nothing is entered: the walk goes on only to name the first object
        // the limit leaves out.
        if (AlreadyCollected(slot, version_key, key)) return true;
        control.left_out = {true,
                            KeyTypeByte(key),
                            static_cast<std::uint8_t>(slot),
                            BankAt(slot)->bank_name,
                            TargetKeyName(key),
                            TargetKeyName(version_key)};
        control.stopped = true;
        return false;
    }
    target_node* node = nullptr;
    AddTarget(target_bank, TargetKeyName(key), TargetKeyName(version_key), node, true,
              control.fail_on_partial, KeyTypeByte(key));
    if (node == nullptr || CommandStatus == 0) return false;
    if (node->found != 0) return true;
    node->found = 1;
    node->record = record;
    node->bank_slot = static_cast<std::uint8_t>(slot);
    if (KeyTypeByte(key) == TypeSeries) {
        node->lag_low = 0;
        node->lag_high = 0;
    }
    if (control.added) control.added(node);
    ++control.targets;
    if (KeyTypeByte(key) % 2 == 1) {
        ++control.documents;
    } else {
        ++control.objects;
    }
    if (control.targets >= control.limit) control.limit_reached = true;
    return true;
}

// Enters one version found by a walk as a located version target (a root node of the target
// memory without objects); false once LIMIT is reached.
bool CollectVersion(collection_control& control, operand_type& operand, int slot,
                    const BankKey& version_key, std::int32_t object_root) {
    operand.found_any = true;
    const bool unbound = operand.name.no_bank != 0 || IsBlank(operand.name.bank);
    if (unbound && !control.unbound_seen.Insert({version_key, BankKey{}})) return true;
    target_node* node =
        InsertTargetNode(MakeTargetKey(TargetKeyName(version_key), TypeVersion), TypeVersion, false,
                         TargetMemory.root, static_cast<std::uint8_t>(unbound ? 0 : slot), true);
    if (node == nullptr || CommandStatus == 0) return false;
    if (node->found != 0) return true;
    node->found = 1;
    node->record = object_root;
    node->bank_slot = static_cast<std::uint8_t>(slot);
    if (control.added) control.added(node);
    ++control.targets;
    ++control.objects;
    if (control.targets >= control.limit) {
        control.limit_reached = true;
        control.stopped = true;
        return false;
    }
    return true;
}

// Collects from one native bank: every matching version, then its matching objects in key
// order (under TYPE VERSION the versions themselves). A key out of order is reported and
// passed over; the command goes on.
void CollectBankObjects(collection_control& control, operand_type& operand, int slot,
                        const name_pattern& names, const name_pattern& versions) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->index_root <= 0) return;
    const Name16 target_bank = operand.name.no_bank != 0 ? BlankName16 : bank->bank_name;
    walk_type_filter version_filter;
    version_filter.type = TypeVersion;
    if (control.type == TypeVersion) {
        auto collect = [&](const BankKey& version_key, std::int32_t object_root) {
            return CollectVersion(control, operand, slot, version_key, object_root) &&
                   CommandStatus != 0;
        };
        WalkPattern(slot, versions, version_filter, bank->index_root, collect);
        return;
    }
    walk_type_filter object_filter;
    object_filter.type = control.type;
    object_filter.data = control.data;
    object_filter.document = control.document;

    auto collect_version = [&](const BankKey& version_key, std::int32_t object_root) {
        BankKey previous{};
        bool have_previous = false;
        auto collect_key = [&](const BankKey& key, std::int32_t record) {
            if (have_previous && !(previous < key)) {
                ReportOutOfOrder(key < previous ? "TREELESS" : "TREEDUPL", KeyTypeByte(key),
                                 bank->bank_name, key, TargetKeyName(version_key));
                return true;
            }
            previous = key;
            have_previous = true;
            return CollectObject(control, operand, slot, target_bank, version_key, key, record);
        };
        WalkPattern(slot, names, object_filter, object_root, collect_key);
        return !control.stopped && CommandStatus != 0;
    };
    if (!TakesExactPath(versions)) {
        WalkPattern(slot, versions, version_filter, bank->index_root, collect_version);
        return;
    }
    version_lookup& last = control.last_version;
    if (last.kept && last.slot == slot && last.index_root == bank->index_root &&
        CompareKeys(HalvesOf(last.version), versions.name) == 0) {
        for (std::size_t i = 0; i < last.count; ++i)
            if (!collect_version(last.met[i].first, last.met[i].second)) return;
        return;
    }
    last.kept = false;
    last.count = 0;
    bool all_kept = true;
    auto note_version = [&](const BankKey& version_key, std::int32_t object_root) {
        if (last.count < version_lookup::MostKept)
            last.met[last.count++] = {version_key, object_root};
        else
            all_kept = false;
        return collect_version(version_key, object_root);
    };
    if (WalkPattern(slot, versions, version_filter, bank->index_root, note_version) && all_kept) {
        last.kept = true;
        last.slot = slot;
        last.index_root = bank->index_root;
        last.version = versions.name;
    }
}

// Collects from one database bank: a search for each type the operand takes, whose rows
// are matched again as a native bank would match their keys.
void CollectDatabaseObjects(collection_control& control, operand_type& operand, int slot,
                            const name_pattern& names, const name_pattern& versions) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr || control.type == TypeVersion) return;
    const Name16 target_bank = operand.name.no_bank != 0 ? BlankName16 : bank->bank_name;
    const database_search_names search =
        MapExternalObjectNames(names.name, names.low, names.mask, versions.name, versions.low,
                               versions.mask, names.range_high, names.mode, versions.mode);
    std::vector<std::uint8_t> codes;
    if (search.type != TypeAny) {
        codes.push_back(search.type);
    } else {
        for (std::uint8_t code = 1; code < TypeAny; ++code) {
            if (DatabaseTypeCode(code) == 0) continue;
            const bool document = code % 2 == 1;
            if (document ? !control.document : !control.data) continue;
            const std::uint8_t base = document ? static_cast<std::uint8_t>(code - 1) : code;
            if (control.type != TypeAny && base != control.type) continue;
            codes.push_back(code);
        }
    }
    for (std::uint8_t code : codes) {
        SearchDatabaseObjects(
            slot, code, search, 0, nullptr,
            [&](const Name16& name, const Name16& version, std::uint8_t type, std::int32_t index) {
                const BankKey key = KeyOfName(name, type);
                const BankKey version_key = KeyOfName(version, TypeVersion);
                if (!KeyMatches(names, key) || !KeyMatches(versions, version_key)) return true;
                return CollectObject(control, operand, slot, target_bank, version_key, key, index);
            });
        if (control.stopped || CommandStatus != 1) return;
    }
}

// Reads one operand: bank:name.version and an optional "-" and last name of a range.
bool ReadObjectOperand(const collection_control& control, const Key8& object_key,
                       operand_type& operand) {
    ReadObjectNameOption(object_key, operand.name, control.name_required);
    if (CommandStatus != 1) return false;
    bool dash = false;
    AcceptSymbol('-', dash);
    if (dash) {
        object_name_type last;
        ReadObjectNameOption(object_key, last, true);
        if (CommandStatus != 1) return false;
        operand.ranged = true;
        operand.range_last = last.name;
    }
    return true;
}

void CollectOperand(collection_control& control, operand_type& operand) {
    object_name_type& n = operand.name;
    if (IsBlank(n.name)) {
        n.name = MakeName16("*");
        if (n.no_bank != 0 || IsBlank(n.bank)) {
            n.bank = PrimaryBankName();
            n.no_bank = 0;
        }
    }
    if (control.write_check && (n.no_bank != 0 || IsBlank(n.bank))) {
        n.bank = PrimaryBankName();
        n.no_bank = 0;
    }
    std::uint8_t type_byte = AnyTypeByte;
    if (control.type != TypeAny && control.data != control.document)
        type_byte = control.data ? control.type : static_cast<std::uint8_t>(control.type + 1);
    const bool of_versions = control.type == TypeVersion;
    Name16 version = n.version;
    if (IsBlank(version)) {
        version = control.type != TypeAny ? DefaultVersion(control.type) : MakeName16("*");
        if (IsBlank(version)) version = MakeName16("*");
    }
    // Under TYPE VERSION the operand's name is the pattern of the versions themselves.
    if (of_versions) version = n.name;
    // Keying keeps every "?" and "*" of a name where it was: a name without one, and with a
    // type byte other than "?", bounds itself as SplitNamePattern would find.
    const bool name_wild = HasWildcard(n.name);
    const bool version_wild = HasWildcard(version);
    const auto pattern_of = [](const BankKey& key, bool wild) {
        return wild ? MakeNamePattern(key) : ExactNamePattern(key);
    };
    const name_pattern names =
        operand.ranged
            ? MakeNameRange(KeyOfName(n.name, type_byte), KeyOfName(operand.range_last, type_byte))
            : pattern_of(KeyOfName(n.name, type_byte), name_wild || type_byte == AnyTypeByte);
    const name_pattern versions = of_versions && operand.ranged
                                      ? MakeNameRange(KeyOfName(n.name, TypeVersion),
                                                      KeyOfName(operand.range_last, TypeVersion))
                                      : pattern_of(KeyOfName(version, TypeVersion), version_wild);
    const bool exact =
        !operand.ranged && !name_wild && !version_wild && (type_byte != AnyTypeByte || of_versions);
    const bool named_bank = n.no_bank == 0 && !IsBlank(n.bank);
    const int named_slot = named_bank ? FindBankSlot(n.bank) : 0;

    for (int position = 1; position <= BankTable.count && CommandStatus == 1; ++position) {
        if (BreakFlag.load() != 0) break;
        const int slot = BankTable.order[static_cast<std::size_t>(position)];
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr) continue;
        const bool qualifies = named_bank ? slot == named_slot : (InSearchList(slot) && slot != 2);
        if (!qualifies) continue;
        if (bank->is_protected && control.write_check) {
            ReportCommandError("PROTECT");
            return;
        }
        if (bank->external) {
            CollectDatabaseObjects(control, operand, slot, names, versions);
        } else {
            CollectBankObjects(control, operand, slot, names, versions);
        }
        if (control.stopped) return;
        if (exact && operand.found_any) break;
    }
    if (CommandStatus != 1 || operand.found_any) return;

    if (named_bank && named_slot == 0) {
        ReportErrorName(MakeKey8("NOTOPEN"), n.bank);
        return;
    }
    if (!operand.ranged && !HasWildcard(n.name) && of_versions) {
        InsertTargetNode(MakeTargetKey(n.name, TypeVersion), TypeVersion, false, TargetMemory.root,
                         static_cast<std::uint8_t>(named_slot), true);
    } else if (!operand.ranged && !HasWildcard(n.name)) {
        const Name16 bank_name = named_bank ? n.bank : BlankName16;
        const Name16 target_version = HasWildcard(n.version) ? BlankName16 : n.version;
        const std::uint8_t object_type = control.type == TypeAny ? TypeSeries : control.type;
        target_node* node = nullptr;
        if (control.data)
            AddTarget(bank_name, n.name, target_version, node, true, false, object_type);
        if (control.document && CommandStatus == 1)
            AddTarget(bank_name, n.name, target_version, node, true, false,
                      static_cast<std::uint8_t>(object_type + 1));
        if (CommandStatus != 1) return;
    }
    if (control.report_empty) {
        ReportMessage("CANTFIND");
        OutputTrimmed(Keywords.object_type_names[control.type]);
        OutputChar(' ');
        OutputOperand(operand);
        EndOutputLine();
    }
}

}  // namespace

void WalkObjectIndex(const Key8& object_key, const Key8& list_key, const Key8& type_key, bool data,
                     bool document, bool read_type, int& count, bool fail_on_partial,
                     std::uint8_t& type, collection_left_out* left_out) {
    count = 0;
    if (left_out != nullptr) *left_out = collection_left_out{};
    if (CommandStatus != 1) return;
    const std::uint8_t code = CommandLoop.current_code;
    collection_control control;
    control.write_check = code == CmdDELETE;
    control.name_required = code == CmdDELETE || code == CmdDOCUMENT;
    control.report_empty = code != CmdDOCUMENT;
    control.allow_version = code == CmdINDEX;
    control.fail_on_partial = fail_on_partial;
    control.limit = Settings.LIMIT;
    control.data = data;
    control.document = document;

    bool any_empty = false;
    int operands = 0;
    do {
        if (operands == 0 && read_type) {
            ReadObjectTypeOption(type_key, type, type);
            if (CommandStatus != 1) return;
        }
        if (type % 2 == 1) --type;
        if (type == TypeVersion && !control.allow_version) {
            ReportCommandError("FLTYPEV");
            return;
        }
        control.type = type;
        if (type == TypeVersion) {
            control.data = false;
            control.document = false;
        }
        operand_type operand;
        if (!ReadObjectOperand(control, object_key, operand)) return;
        if (type == TypeVersion && !IsBlank(operand.name.version)) {
            ReportCommandError("FLNAMEV");
            return;
        }
        ++operands;
        CollectOperand(control, operand);
        if (CommandStatus != 1) return;
        if (!operand.found_any) any_empty = true;
        if (control.stopped) break;
    } while (MoreItems(list_key, operands, 32767) == 0);
    if (CommandStatus != 1) return;

    count = control.targets;
    if (left_out != nullptr) *left_out = control.left_out;
    if (control.limit_reached) {
        ReportMessage("LIMIT");
    }
    if (fail_on_partial && count > 0 && any_empty) {
        ReportCommandError(BlankKey8);
        return;
    }
    if (count == 0 && !any_empty && code != CmdDELETE) ReportCommandError(BlankKey8);
}

void CollectPatternTargets(const object_name_type& name,
                           const std::function<void(target_node*)>& added) {
    if (CommandStatus != 1) return;
    collection_control control;
    control.limit = Settings.LIMIT;
    control.report_empty = false;  // the caller says what it could not find
    control.added = added;
    operand_type operand;
    operand.name = name;
    CollectOperand(control, operand);
    if (CommandStatus == 1 && control.limit_reached) ReportMessage("LIMIT");
}

void WalkObjectsOfType(const Key8& object_key, const Key8& list_key, std::uint8_t type,
                       bool document, int& count, bool fail_on_partial) {
    WalkObjectIndex(object_key, list_key, MakeKey8("TYPE"), true, document, type == TypeAny, count,
                    fail_on_partial, type);
}

bool ParseNamePattern(const Name16& part, name_part_pattern& pattern) {
    pattern = name_part_pattern{};
    pattern.plain = part;
    const std::string text(TrimRightName(part));
    const std::size_t at = text.find_first_of("*?");
    if (at == std::string::npos) return true;
    if (text.find_first_of("*?", at + 1) != std::string::npos) return false;
    pattern.wild = true;
    pattern.prefix = text.substr(0, at);
    pattern.suffix = text.substr(at + 1);
    return true;
}

// The prefix, the source part up to its first blank, the suffix, cut at 15 characters.
Name16 ApplyNamePattern(const name_part_pattern& pattern, const Name16& source) {
    if (!pattern.wild) return pattern.plain;
    std::string text = pattern.prefix;
    for (std::size_t i = 0; i < RenamePositions && source[i] != ' ' && source[i] != '\0'; ++i)
        text += source[i];
    text += pattern.suffix;
    if (text.size() > RenamePositions) text.resize(RenamePositions);
    return MakeName16(text);
}

}  // namespace quorin
