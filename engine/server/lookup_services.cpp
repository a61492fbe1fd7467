// The lookup and description services: open banks, the objects of a bank version, list and
// model members, an object's description and label, text variables and list sources, names of
// frequencies and periods, a bank's write state, a class's option settings and time stamps.
// Each reads its request, runs inside a ServiceScope and answers with a status word; engine
// errors raised on the way never reach the client.
#include "server/lookup_services.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "banks/bank_format.h"
#include "banks/database_link.h"
#include "banks/equation_bodies.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/macros.h"
#include "kernel/number_text.h"
#include "kernel/options.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "model/model_objects.h"
#include "server/service_support.h"

namespace quorin {

namespace {

constexpr std::uint16_t StatusGood = 0;
constexpr std::uint16_t StatusFailed = 1;

// Index trees deeper than this are taken as damaged and their walk ends there.
constexpr int MaxWalkDepth = 150;

std::uint16_t FinalStatus(bool ok) {
    return ok && CommandStatus == 1 ? StatusGood : StatusFailed;
}

// A request text as a C string: whatever follows a 0 byte is not part of it.
std::string RequestText(RpcHandle* channel) {
    std::string text = ReceiveCountedText(channel);
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

bool ChannelHealthy(RpcHandle* channel) {
    return ServiceChannelStatus(channel) == RpcOk;
}

// A request of one text and a reply size, then the end of the message; false (nothing is to
// be replied) when the exchange failed.
bool ReadTextAndSize(RpcHandle* channel, std::string& text, std::uint16_t& size) {
    text = RequestText(channel);
    RpcRWord(channel, &size);
    return ChannelHealthy(channel) && EndOfRequest(channel);
}

void Flush(RpcHandle* channel) {
    std::uint8_t status = 0;
    RpcSFlush(channel, &status);
}

void ReplyTextCountStatus(RpcHandle* channel, const ReplyText& out, int count,
                          std::uint16_t status) {
    SendCountedText(channel, out.Text());
    RpcSWord(channel, static_cast<std::uint16_t>(std::clamp(count, 0, 0xFFFF)));
    RpcSWord(channel, status);
    Flush(channel);
}

void ReplyTextStatus(RpcHandle* channel, const ReplyText& out, std::uint16_t status) {
    SendCountedText(channel, out.Text());
    RpcSWord(channel, status);
    Flush(channel);
}

// Answers a request whose reply is a text and a status: `answer` runs inside a service scope,
// puts the text into the reply (which holds at most `size` characters) and returns the
// status; the reply goes out once the scope has closed.
template <typename Answer>
void AnswerWithText(RpcHandle* channel, std::uint16_t size, Answer answer) {
    ReplyText out(size);
    std::uint16_t status = StatusFailed;
    {
        ServiceScope scope;
        status = answer(out);
    }
    ReplyTextStatus(channel, out, status);
}

// Request kind indexes are the object type codes themselves (0 the versions, 30 any kind).
bool TypeOfKindIndex(std::uint32_t index, std::uint8_t& type) {
    if (index > AnyObjectKind) return false;
    type = static_cast<std::uint8_t>(index);
    return true;
}

// The frequency codes the calendar knows: periodic 1..99, annual, quarterly, monthly, weekly
// and daily by their day masks, semiannual, both bimonthly phases, ten-day and lunar phases.
bool KnownFrequencyCode(std::int32_t code) {
    if (code >= 1 && code <= 99) return true;
    if (code >= 401 && code <= 527) return true;
    if (code >= 900 && code <= 927) return true;
    return code == 100 || code == 200 || code == 300 || code == 600 || code == 700 || code == 701 ||
           code == 800;
}

Name16 UpperName(std::string_view text) {
    const std::string trimmed = TrimmedCopy(text);
    const std::string upper = UpperText(std::string_view(trimmed).substr(0, 15));
    return MakeName16(upper);
}

BankKey KeyOfName(const Name16& name, std::uint8_t type) {
    BankKey key{};
    for (int i = 0; i < BankKeySize - 1; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name[i]);
    key[BankKeySize - 1] = type;
    return key;
}

void PutKeyName(ReplyText& out, const BankKey& key) {
    for (int i = 0; i < BankKeySize - 1; ++i) {
        const char c = static_cast<char>(key[static_cast<std::size_t>(i)]);
        if (c != ' ' && c != '\0') out.PutChar(c);
    }
}

// ---- 2 -----------------------------------------------------------------------------------

void ListOpenBanks(RpcHandle* channel) {
    std::uint8_t kind = 0;
    std::uint16_t size = 0;
    RpcRByte(channel, &kind);
    RpcRWord(channel, &size);
    if (!ChannelHealthy(channel) || !EndOfRequest(channel)) return;
    ReplyText out(size);
    int count = 0;
    std::uint16_t first_is_user = 0;
    std::uint16_t status = StatusFailed;
    {
        ServiceScope scope;
        if (kind <= 2) {
            const int banks = std::clamp(BankTable.count, 0, MaxOpenBanks);
            for (int position = 1; position <= banks; ++position) {
                const int slot = BankTable.order[static_cast<std::size_t>(position)];
                const bank_type* bank = BankAt(slot);
                if (bank == nullptr) continue;
                const bool wanted = kind == 0   ? slot != 2
                                    : kind == 1 ? !bank->is_protected
                                                : slot != 1 && slot != 2;
                if (!wanted) continue;
                if (count > 0) out.PutChar(',');
                out.PutName(bank->bank_name);
                ++count;
            }
            if (kind == 2) {
                const int first = banks > 0 ? BankTable.order[1] : 0;
                first_is_user = first != 0 && first != 1 && first != 2 ? 1 : 0;
            } else {
                first_is_user = 1;
            }
            status = FinalStatus(true);
        }
    }
    SendCountedText(channel, out.Text());
    RpcSWord(channel, static_cast<std::uint16_t>(count));
    RpcSWord(channel, first_is_user);
    RpcSWord(channel, status);
    Flush(channel);
}

// ---- 3 -----------------------------------------------------------------------------------

struct index_walk {
    int slot = 0;
    std::uint8_t type = 0;
    ReplyText* out = nullptr;
    int count = 0;
    std::set<std::int32_t> seen;
};

bool TypeMatches(std::uint8_t stored, std::uint8_t wanted) {
    if (wanted == TypeVersion) return stored == TypeVersion;
    if (stored == TypeVersion || stored >= AnyObjectKind) return false;
    if (stored % 2 != 0) return stored == wanted;
    return stored == wanted || wanted == AnyObjectKind;
}

// Visits the tree in key order, depth first. A node is read once at most, so a damaged tree
// whose links loop ends the walk; so do the break flag, the depth limit and a failed read.
void WalkNames(index_walk& walk, std::int32_t block, int depth) {
    const bank_type* bank = BankAt(walk.slot);
    if (bank == nullptr || block <= 0 || block > bank->block_count || depth >= MaxWalkDepth ||
        CommandStatus != 1 || BreakFlag.load() != 0)
        return;
    if (!walk.seen.insert(block).second) return;
    bool error = false;
    index_node node;
    ReadIndexBlock(walk.slot, block, node, true, error);
    if (error || CommandStatus != 1) return;
    const int count = std::clamp(node.count, 0, IndexNodeKeys);
    for (int i = 0; i <= count && CommandStatus == 1 && BreakFlag.load() == 0; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        if (node.child[at] > 0) WalkNames(walk, node.child[at], depth + 1);
        if (i == count || node.data[at] <= 0) continue;
        if (!TypeMatches(KeyTypeByte(node.keys[at]), walk.type)) continue;
        if (walk.count > 0) walk.out->PutChar(',');
        PutKeyName(*walk.out, node.keys[at]);
        ++walk.count;
    }
}

void ListBankObjects(RpcHandle* channel) {
    std::uint8_t kind = 0;
    std::uint16_t size = 0;
    RpcRByte(channel, &kind);
    const std::string bank_text = RequestText(channel);
    const std::string version_text = RequestText(channel);
    RpcRWord(channel, &size);
    if (!ChannelHealthy(channel) || !EndOfRequest(channel)) return;
    ReplyText out(size);
    int count = 0;
    std::uint16_t status = StatusFailed;
    {
        ServiceScope scope;
        std::uint8_t type = 0;
        const int slot = FindBankSlot(UpperName(bank_text));
        const bank_type* bank = BankAt(slot);
        if (TypeOfKindIndex(kind, type) && bank != nullptr && bank->external) {
            // A database bank lists what its driver finds.
            std::string names;
            std::int32_t found = 0;
            if (type == TypeVersion) {
                DatabaseVersionList(slot, "*", names, found);
            } else {
                Name16 version = UpperName(version_text);
                if (IsBlankName(version)) version = DefaultVersion(type);
                FindDatabaseObject(slot, version, type, found, names, 0);
            }
            if (CommandStatus == 1) {
                out.PutString(names);
                count = found;
                status = FinalStatus(true);
            }
        } else if (TypeOfKindIndex(kind, type) && slot != 0 && bank != nullptr) {
            index_walk walk;
            walk.slot = slot;
            walk.type = type;
            walk.out = &out;
            std::int32_t root = bank->index_root;
            if (type != TypeVersion) {
                Name16 version = UpperName(version_text);
                if (IsBlankName(version)) version = DefaultVersion(type);
                index_node node;
                index_path path;
                root = SearchIndexTree(slot, KeyOfName(version, TypeVersion), bank->index_root,
                                       node, path);
            }
            if (root > 0 && CommandStatus == 1) {
                WalkNames(walk, root, 0);
                count = walk.count;
                status = FinalStatus(true);
            }
        }
    }
    ReplyTextCountStatus(channel, out, count, status);
}

// ---- 4 -----------------------------------------------------------------------------------

// The lines of a list file joined by commas; false when there is no such file.
bool ReadListFile(std::string_view name, std::string& text) {
    filename file;
    ParseFilename(name, MakeKey8("LST"), file);
    if (CommandStatus != 1) return false;
    text_file stream;
    OpenTextRead(stream, file);
    if (FileSearch.FileResult != 0 || !stream.stream) return false;
    std::string line;
    bool first = true;
    while (ReadTextLine(stream, line)) {
        if (!first) text += ',';
        first = false;
        text += line;
        if (text.size() > static_cast<std::size_t>(MaxTextLength)) break;
    }
    CloseTextFile(stream);
    return true;
}

void ListListMembers(RpcHandle* channel) {
    std::string name_text;
    std::uint16_t size = 0;
    if (!ReadTextAndSize(channel, name_text, size)) return;
    ReplyText out(size);
    int count = 0;
    std::uint16_t status = StatusFailed;
    {
        ServiceScope scope;
        std::uint8_t kind = TypeList;
        std::string members;
        bool have = false;
        if (const target_node* node = LocateObject(ParseObjectName(TrimmedCopy(name_text)), kind)) {
            text_type text = nullptr;
            ReadList(*node, text, false);
            if (CommandStatus == 1) {
                members = TextToString(text);
                have = true;
            }
        }
        if (!have) {
            // A failed lookup is no reason to refuse the file of that name.
            CommandStatus = 1;
            have = ReadListFile(TrimmedCopy(name_text), members);
        }
        if (have) {
            out.PutString(members);
            count = CountCommaFields(members);
            status = FinalStatus(count > 0);
        }
    }
    ReplyTextCountStatus(channel, out, count, status);
}

// ---- 6 -----------------------------------------------------------------------------------

// "KIND name": the kind word of an even type code before the first blank gives the kind.
void SplitKindPrefix(std::string_view text, std::uint8_t& kind, std::string& name) {
    kind = AnyObjectKind;
    name = TrimmedCopy(text);
    const std::size_t blank = name.find(' ');
    if (blank == std::string::npos) return;
    const std::string word = UpperText(std::string_view(name).substr(0, blank));
    if (word.size() > 16) return;
    const Name16 padded = MakeName16(word);
    for (std::uint8_t code = 0; code < AnyObjectKind; code += 2) {
        if (Keywords.object_type_names[code] != padded) continue;
        kind = code;
        name = TrimmedCopy(std::string_view(name).substr(blank + 1));
        return;
    }
}

void PutFrequencyLine(ReplyText& out, std::int32_t frequency, bool range, std::int32_t first,
                      std::int32_t last) {
    if (!KnownFrequencyCode(frequency)) return;
    SetFrequency(frequency);
    out.PutName(Keywords.frequency_names[std::min<int>(Settings.session.frequency_kind,
                                                       FrequencyCount - 1)]);
    if (!range) return;
    out.PutString(" data from ");
    out.PutPeriod(first, true);
    out.PutString(" to ");
    out.PutPeriod(last, false);
}

std::string_view EquationTypeWord(std::int32_t type) {
    switch (type) {
        case 0:
            return "Not fit";
        case 1:
            return "Identity";
        case 3:
            return "Imposed";
        default:
            return "Stochastic";
    }
}

void Describe(const target_node& node, std::uint8_t kind, ReplyText& out) {
    const bank_type* bank = BankAt(node.bank_slot);
    if (bank == nullptr) return;
    out.PutName(Keywords.object_type_names[kind]);
    out.PutChar(' ');
    out.PutName(bank->bank_name);
    out.PutChar(':');
    PutKeyName(out, node.key);
    out.PutChar('.');
    if (node.version != nullptr) PutKeyName(out, node.version->key);
    out.PutLineEnd();

    std::string label;
    std::int32_t stamp = 0;
    OpenObjectRecord(node, label, stamp);
    if (CommandStatus != 1) return;
    out.PutString("Last updated ");
    out.PutStamp(static_cast<std::uint32_t>(stamp));
    out.PutLineEnd();
    if (!label.empty()) {
        out.PutString(std::string_view(label).substr(0, 512));
        out.PutLineEnd();
    }
    if (kind == TypeSeries) {
        std::string unused;
        std::string source;
        std::int32_t frequency = 0;
        std::int32_t first = 0;
        std::int32_t last = 0;
        ReadObjectHeader(node, unused, source, true, false, false, frequency, first, last);
        if (CommandStatus != 1) return;
        if (!source.empty()) {
            out.PutString(std::string_view(source).substr(0, 256));
            out.PutLineEnd();
        }
        PutFrequencyLine(out, frequency, true, first, last);
    } else if (kind == TypeEquation) {
        equation_head_type equation;
        ReadEquationHeadFields(true, equation);
        if (CommandStatus != 1) return;
        out.PutString(EquationTypeWord(equation.fit_status));
        out.PutLineEnd();
        // Records that carry no fit range hold 0 there.
        PutFrequencyLine(out, equation.frequency, equation.fit_first != 0, equation.fit_first,
                         equation.fit_last);
    }
}

void DescribeObject(RpcHandle* channel) {
    std::string text;
    std::uint16_t size = 0;
    if (!ReadTextAndSize(channel, text, size)) return;
    AnswerWithText(channel, size, [&](ReplyText& out) {
        std::uint16_t status = StatusFailed;
        std::uint8_t kind = AnyObjectKind;
        std::string name;
        SplitKindPrefix(text, kind, name);
        if (const target_node* node = LocateObject(ParseObjectName(name), kind)) {
            ReplyText described(size);
            Describe(*node, kind, described);
            if (CommandStatus == 1) {
                out = described;
                status = StatusGood;
            }
        }
        return status;
    });
}

// ---- 9 -----------------------------------------------------------------------------------

variable_type* FindTextVariable(std::string_view name) {
    scope_type* scope = nullptr;
    variable_type* variable = nullptr;
    FindVariable(UpperName(name), true, scope, variable);
    return variable;
}

// The text read as the source of a list value, with the scanner and the input put back as
// they were. The text ends in ";" so that the scanner never reads past it into the source
// below.
bool ReadListValue(std::string_view text, std::string& value) {
    const token_type saved_token = tokenBuffer;
    const scanner_state_type saved_scanner = Scanner;
    std::uint8_t previous_code = CommandLoop.current_code;
    SwitchCommandClass(CmdASSIGN, previous_code);
    text_type source = StringToText(std::string(text) + " ; ");
    DetachText(source);
    bool ok = false;
    if (PushInputSource(SourceMacro)) {
        state_type* pushed = InputState.top;
        pushed->text = source;
        InputState.cursor = text_cursor{source, 0};
        tokenBuffer.kind = TokNone;
        Scanner.token_length = 0;
        NextChar();
        text_type result = nullptr;
        bool list_file = false;
        if (CommandStatus == 1) ReadListSource(result, ListContextServer, list_file);
        if (CommandStatus == 1 && !list_file) {
            value = result == nullptr ? std::string() : TextToString(result);
            ok = true;
        }
        // Pop only what this read pushed (a macro expanded inside it goes too), and nothing
        // when the read already left it.
        bool still_pushed = false;
        for (const state_type* s = InputState.top; s != nullptr; s = s->link)
            still_pushed = still_pushed || s == pushed;
        while (still_pushed && InputState.top != nullptr && InputState.top != pushed)
            PopInputSource();
        if (still_pushed && InputState.top == pushed) PopInputSource();
    }
    // A scanned text is not released by its source.
    ReleaseText(source);
    tokenBuffer = saved_token;
    Scanner = saved_scanner;
    std::uint8_t unused = 0;
    SwitchCommandClass(previous_code, unused);
    return ok;
}

void AssignOrQuery(RpcHandle* channel) {
    std::string text;
    std::uint16_t size = 0;
    if (!ReadTextAndSize(channel, text, size)) return;
    AnswerWithText(channel, size, [&](ReplyText& out) {
        std::uint16_t status = StatusFailed;
        if (!text.empty() && text[0] == '#') {
            const std::string_view body = std::string_view(text).substr(1);
            const std::size_t equals = body.rfind('=');
            if (equals == std::string_view::npos) {
                if (variable_type* variable = FindTextVariable(body)) {
                    out.PutEngineText(variable->value, 0);
                    status = FinalStatus(true);
                }
            } else {
                const std::size_t first_equals = body.find('=');
                if (variable_type* variable = FindTextVariable(body.substr(0, equals))) {
                    text_type value = StringToText(body.substr(first_equals + 1));
                    DetachText(value);
                    ReleaseText(variable->value);
                    variable->value = value;
                    status = FinalStatus(true);
                }
            }
        } else if (!text.empty()) {
            std::string value;
            if (ReadListValue(text, value)) {
                out.PutString(value);
                status = FinalStatus(true);
            }
        }
        return status;
    });
}

// ---- 10 ----------------------------------------------------------------------------------

void ObjectLabel(RpcHandle* channel) {
    std::uint16_t kind_index = 0;
    RpcRWord(channel, &kind_index);
    std::string name;
    std::uint16_t size = 0;
    if (!ReadTextAndSize(channel, name, size)) return;
    AnswerWithText(channel, size, [&](ReplyText& out) {
        std::uint16_t status = StatusFailed;
        std::uint8_t kind = 0;
        if (TypeOfKindIndex(kind_index, kind)) {
            if (const target_node* node = LocateObject(ParseObjectName(TrimmedCopy(name)), kind)) {
                std::string label;
                std::int32_t stamp = 0;
                OpenObjectRecord(*node, label, stamp);
                if (CommandStatus == 1) {
                    out.PutString(label);
                    status = StatusGood;
                }
            }
        }
        return status;
    });
}

// ---- 11 ----------------------------------------------------------------------------------

// The members of a model by their active flag: selection 1 the active ones, 2 the others,
// 6 all, anything else none. A version is given only when it is not the session's default
// EQUATION version.
void ListModelMembers(RpcHandle* channel) {
    const std::string name_text = RequestText(channel);
    std::uint8_t selection = 0;
    std::uint16_t size = 0;
    RpcRByte(channel, &selection);
    RpcRWord(channel, &size);
    if (!ChannelHealthy(channel) || !EndOfRequest(channel)) return;
    ReplyText out(size);
    int count = 0;
    std::uint16_t status = StatusFailed;
    {
        ServiceScope scope;
        parsed_object_name name = ParseObjectName(TrimmedCopy(name_text));
        if (IsBlankName(name.name)) {
            name.bank = ModelObjects.current.bank;
            name.name = ModelObjects.current.name;
            name.version = ModelObjects.current.version;
        }
        std::uint8_t kind = TypeModel;
        const target_node* node = IsBlankName(name.name) ? nullptr : LocateObject(name, kind);
        if (node != nullptr) {
            std::string caption;
            std::int32_t date = 0;
            model_body_type body;
            ReadModelBody(*node, caption, date, body);
            const Name16 usual = Settings.session.default_versions[TypeEquation];
            std::string members;
            for (const model_member_type& m : body.members) {
                if (CommandStatus != 1) break;
                const bool taken =
                    selection == 6 || (selection == 1 && m.active) || (selection == 2 && !m.active);
                if (!taken) continue;
                if (count > 0) members += ',';
                members += TrimRightName(m.name);
                if (!SameName15(m.version, usual)) {
                    members += '.';
                    members += TrimRightName(m.version);
                }
                ++count;
            }
            if (CommandStatus == 1) {
                out.PutString(members);
                status = FinalStatus(true);
            } else {
                count = 0;
            }
        }
    }
    ReplyTextCountStatus(channel, out, count, status);
}

// ---- 12, 13 ------------------------------------------------------------------------------

void FrequencyName(RpcHandle* channel) {
    std::int32_t code = 0;
    std::uint16_t size = 0;
    RpcRLInt(channel, &code);
    RpcRWord(channel, &size);
    if (!ChannelHealthy(channel) || !EndOfRequest(channel)) return;
    AnswerWithText(channel, size, [&](ReplyText& out) {
        std::uint16_t status = StatusFailed;
        if (KnownFrequencyCode(code)) {
            SetFrequency(code);
            out.PutName(Keywords.frequency_names[std::min<int>(Settings.session.frequency_kind,
                                                               FrequencyCount - 1)]);
            status = FinalStatus(true);
        }
        return status;
    });
}

void PeriodText(RpcHandle* channel) {
    std::int32_t code = 0;
    std::int32_t period = 0;
    std::uint8_t first_day = 0;
    std::uint16_t size = 0;
    RpcRLInt(channel, &code);
    RpcRLInt(channel, &period);
    RpcRBoolean(channel, &first_day);
    RpcRWord(channel, &size);
    if (!ChannelHealthy(channel) || !EndOfRequest(channel)) return;
    AnswerWithText(channel, size, [&](ReplyText& out) {
        std::uint16_t status = StatusFailed;
        if (KnownFrequencyCode(code)) {
            SetFrequency(code);
            out.PutPeriod(period, first_day != 0);
            status = FinalStatus(true);
        }
        return status;
    });
}

// ---- 14 ----------------------------------------------------------------------------------

void BankState(RpcHandle* channel) {
    const std::string name = RequestText(channel);
    if (!ChannelHealthy(channel) || !EndOfRequest(channel)) return;
    std::int16_t state = -1;
    {
        ServiceScope scope;
        const Name16 bank_name = UpperName(name);
        int slot = 0;
        if (IsBlankName(bank_name)) {
            slot = BankTable.count > 0 ? BankTable.order[1] : 0;
        } else {
            slot = FindBankSlot(bank_name);
        }
        if (const bank_type* bank = BankAt(slot)) state = bank->is_protected ? 0 : 1;
    }
    RpcSWord(channel, static_cast<std::uint16_t>(state));
    Flush(channel);
}

// ---- 15 ----------------------------------------------------------------------------------

// The front end's settings dialog names the expression settings by a word of its own, which
// the command table does not hold.
struct client_class_word {
    std::string_view word;
    std::uint8_t code;
};
constexpr client_class_word ClientClassWords[] = {{"CALCULATION", ClassCALCULATE}};

// The class a word names: one of the client's own words, else a command or class word
// (abbreviated as a command may be).
bool FindSettingsClass(const std::string& word, std::uint8_t& code) {
    for (const client_class_word& alias : ClientClassWords) {
        if (word == alias.word) {
            code = alias.code;
            return true;
        }
    }
    if (word.empty() || word.size() > Name16{}.size()) return false;
    bool found = false;
    LookupCommandWord(MakeName16(word), static_cast<int>(word.size()), code, found);
    return found;
}

// The key of the setting a word names among the options of the current class: the word
// abbreviates the option's word with at least its minimum length. Options filled only by
// position cannot be named. A blank key when none matches.
Key8 FindSettingKey(const std::string& word) {
    const int typed = static_cast<int>(word.size());
    if (typed < 1 || typed > static_cast<int>(Name16{}.size())) return MakeKey8("");
    const Name16 typed_word = MakeName16(word);
    const abbreviation_mask mask = TypedWordMask(typed);
    for (std::uint8_t i = Keywords.current_first; i != 0; i = Keywords.option_slots[i].next) {
        const option_slot_type& slot = Keywords.option_slots[i];
        if (slot.minimum_length > 0 && slot.minimum_length <= typed &&
            MatchMasked(typed_word, slot.word, mask)) {
            return slot.key;
        }
    }
    return MakeKey8("");
}

// The words of a settings query: blanks and ";" separate them.
std::vector<std::string> QueryWords(std::string_view query) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : query) {
        if (c == ' ' || c == '\t' || c == ';') {
            if (!word.empty()) words.push_back(UpperText(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(UpperText(word));
    return words;
}

// A class word alone asks for every value of the class, each followed by ";"; a class word
// and a setting word ask for that one value. A setting the class does not have is a failure.
void OptionValue(RpcHandle* channel) {
    std::string query;
    std::uint16_t size = 0;
    if (!ReadTextAndSize(channel, query, size)) return;
    AnswerWithText(channel, size, [&](ReplyText& out) {
        std::uint16_t status = StatusFailed;
        const std::vector<std::string> words = QueryWords(query);
        std::uint8_t code = CmdEXEC;
        if (!words.empty() && words.size() <= 2 && FindSettingsClass(words[0], code)) {
            settings_request_type request;
            if (words.size() == 1) {
                request.kind = RequestClient;
                CommandSettings(code, request);
            } else {
                // The class's options are loaded to find the key; the scope makes the
                // class that was current so again.
                std::uint8_t previous = CmdEXEC;
                SwitchCommandClass(code, previous);
                request.kind = RequestValue;
                request.wanted = FindSettingKey(words[1]);
                if (!IsBlankName(request.wanted)) CommandSettings(code, request);
            }
            if (CommandStatus == 1 && (request.kind == RequestClient || request.found)) {
                out.PutString(request.text);
                status = StatusGood;
            }
        }
        return status;
    });
}

// ---- 17 ----------------------------------------------------------------------------------

void StampText(RpcHandle* channel) {
    std::int32_t stamp = 0;
    std::uint16_t size = 0;
    RpcRLInt(channel, &stamp);
    RpcRWord(channel, &size);
    if (!ChannelHealthy(channel) || !EndOfRequest(channel)) return;
    AnswerWithText(channel, size, [&](ReplyText& out) {
        const std::uint32_t bits = static_cast<std::uint32_t>(stamp);
        const std::uint32_t year = (80u + (bits >> 9)) % 100u;
        const std::uint32_t month = (bits >> 5) & 15u;
        const std::uint32_t day = bits & 31u;
        const std::uint32_t parts[3] = {year, month, day};
        for (int i = 0; i < 3; ++i) {
            if (i > 0) out.PutChar(':');
            out.PutDigit(static_cast<std::int32_t>(parts[i] / 10));
            out.PutDigit(static_cast<std::int32_t>(parts[i]));
        }
        return StatusGood;
    });
}

}  // namespace

bool RunLookupService(std::uint8_t code, RpcHandle* channel) {
    switch (static_cast<RequestCode>(code)) {
        case RequestCode::EnumItem:
            ListOpenBanks(channel);
            return true;
        case RequestCode::EnumBank:
            ListBankObjects(channel);
            return true;
        case RequestCode::EnumList:
            ListListMembers(channel);
            return true;
        case RequestCode::Index:
            DescribeObject(channel);
            return true;
        case RequestCode::Assign:
            AssignOrQuery(channel);
            return true;
        case RequestCode::Label:
            ObjectLabel(channel);
            return true;
        case RequestCode::Model:
            ListModelMembers(channel);
            return true;
        case RequestCode::Frequency:
            FrequencyName(channel);
            return true;
        case RequestCode::Period:
            PeriodText(channel);
            return true;
        case RequestCode::Bank:
            BankState(channel);
            return true;
        case RequestCode::Options:
            OptionValue(channel);
            return true;
        case RequestCode::Stamp:
            StampText(channel);
            return true;
        default:
            return false;
    }
}

}  // namespace quorin
