// STRUCTURE and DOCUMENT, and the options of the document command group.
#include "datacmd/structures.h"

#include <algorithm>
#include <vector>

#include "banks/bank_format.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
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
#include "kernel/texts.h"

namespace quorin {

// Defines the field layouts that govern documents and writes the documents themselves. STRUCTURE
// stores a list of named, typed fields for one object type; DOCUMENT stores one text line per
// field for every object it selects. Both enter their objects as targets, finish reading the
// command, locate the targets and write last, so a syntax error changes no bank. CommandStatus is
// the shared signal between the steps: 1 means go on, anything else makes the routines return.
// DocumentCommands keeps the option values of the group from one command to the next.
document_unit_type DocumentCommands;

namespace {

// For other kinds, such as RequestDefaults, the rule on DATA and DOCUMENT is skipped and the
// values stay as the Setting calls left them.
bool ReadsValues(const settings_request_type& request) {
    return request.kind == RequestSet || request.kind == RequestOptions;
}

// Returns a reference into the session settings, so whoever assigns through it changes the session
// default itself.
Name16& StructureVersion() {
    return Settings.session.default_versions[TypeStructure];
}

// The token's text has to be copied before this call; ReadDocumentValue does so in each branch
// that keeps a text.
void Consume() {
    tokenBuffer.kind = TokNone;
}

// The test for empty is needed because all_of is true for an empty range.
bool IsAllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One DOCUMENT value at the current token: a number (after an optional "-"), a quoted text
// or "=". False after an error.
bool ReadDocumentValue(document_item_type& item) {
    ReadOptionToken(MakeKey8("ITEM"));
    if (CommandStatus != 1) return false;
    bool negative = false;
    if (!ReadValueSign(negative)) return false;
    // The minus is a token of its own, so it is put back in front of the digits: -7 becomes the
    // text "-7".
    const std::string sign = negative ? "-" : "";
    switch (tokenBuffer.kind) {
        case TokInteger:
            // The limit applies to the digits without their sign, which gives a range from -32767
            // to 32767.
            if (tokenBuffer.integer > 32767) {
                ReportBadValue();
                return false;
            }
            item.value_class = 'I';
            // The typed text is kept rather than rebuilt from the number, and its length with the
            // sign is what StoreDocument compares with the field.
            item.text = sign + std::string(TokenTextAsTyped());
            break;
        case TokReal:
            // Digits alone are an integer too large for its range, not a real.
            if (tokenBuffer.real > 1e38 || IsAllDigits(TokenTextAsTyped())) {
                ReportBadValue();
                return false;
            }
            item.value_class = 'R';
            item.text = sign + std::string(TokenTextAsTyped());
            break;
        case TokQuoted:
            item.value_class = 'A';
            item.text = TextToString(tokenBuffer.quoted);
            break;
        case TokEquals:
            // The item still goes into the list, so with LIST it uses up a position: (=, 9) leaves
            // field 1 alone and puts 9 in field 2.
            item.value_class = '=';
            item.text.clear();
            break;
        default:
            ReportCommandError("NOCLASS");
            return false;
    }
    Consume();
    return true;
}

// Reads the list in parentheses without matching it to fields. That has to wait for StoreDocument,
// because the governing structure depends on the bank, and the bank of a document is known after
// LocateAllTargets.
bool ReadDocumentItems(std::vector<document_item_type>& items) {
    const bool by_position = DocumentCommands.document.LIST;
    ReadOptionToken(MakeKey8(by_position ? "ITEM" : "FIELD"));
    if (!ExpectSymbol('(', MakeKey8("LPAREN"))) return false;
    do {
        // Tested before an item is read: 32 items pass and the 33rd gives MAXFIELD. MoreItems gets
        // the much higher 32767, so this is the limit that takes effect.
        if (items.size() >= static_cast<std::size_t>(MaxStructureItems)) {
            ReportCommandError("MAXFIELD");
            return false;
        }
        document_item_type item;
        if (!by_position) {
            ReadName16Option(MakeKey8("FIELD"), item.name, true);
            if (CommandStatus != 1) return false;
            bool equals = false;
            AcceptSymbol('=', equals);
            if (CommandStatus != 1) return false;
            // A scanning error has already set CommandStatus and returned above; a missing "=" has
            // not, so it is reported here.
            if (!equals) {
                ReportCommandError("EQUALS");
                return false;
            }
        }
        if (!ReadDocumentValue(item)) return false;
        items.push_back(std::move(item));
    } while (MoreItems(MakeKey8("ITEMS"), static_cast<int>(items.size()), 32767) == 0);
    if (CommandStatus != 1) return false;
    if (!ExpectSymbol(')', MakeKey8("RPAREN"))) return false;
    return true;
}

void ReportAboutBank(const Key8& key, int slot) {
    const bank_type* bank = BankAt(slot);
    ReportErrorName(key, bank != nullptr ? bank->bank_name : BlankName16);
}

}  // namespace

// The number after the minus is looked at but left as the current token for the caller. Without a
// minus nothing is consumed.
bool ReadValueSign(bool& negative) {
    negative = false;
    if (tokenBuffer.kind != TokMinus) return true;
    Consume();
    EnsureToken();
    if (CommandStatus != 1) return false;
    if (tokenBuffer.kind != TokInteger && tokenBuffer.kind != TokReal) {
        ReportCommandError("NOCLASS");
        return false;
    }
    negative = true;
    return true;
}

void KeepDataAfterRead(const settings_request_type& request, bool data, bool& document) {
    if (ReadsValues(request) && !data) document = true;
}

void KeepDocumentAfterRead(const settings_request_type& request, bool document, bool& data) {
    if (ReadsValues(request) && !document) data = true;
}

void DefineDbreadOptions(settings_request_type& request) {
    dbread_options_type& o = DocumentCommands.dbread;
    SettingBool(request, MakeKey8("DATA"), o.DATA, true);
    // With both on, DATA NO leaves DATA off and DOCUMENT on. A later DOCUMENT NO then turns
    // DOCUMENT off and, in the second Keep call, DATA on again: the setting turned off last stays
    // off.
    KeepDataAfterRead(request, o.DATA, o.DOCUMENT);
    SettingBool(request, MakeKey8("DOCUMENT"), o.DOCUMENT, true);
    KeepDocumentAfterRead(request, o.DOCUMENT, o.DATA);
    SettingName16(request, MakeKey8("MODULE"), o.MODULE, BlankName16);
}

void DefineDbwriteOptions(settings_request_type& request) {
    dbwrite_options_type& o = DocumentCommands.dbwrite;
    SettingBool(request, MakeKey8("DATA"), o.DATA, true);
    KeepDataAfterRead(request, o.DATA, o.DOCUMENT);
    SettingBool(request, MakeKey8("DOCUMENT"), o.DOCUMENT, true);
    KeepDocumentAfterRead(request, o.DOCUMENT, o.DATA);
    SettingName16(request, MakeKey8("MODULE"), o.MODULE, BlankName16);
    SettingBool(request, MakeKey8("RESPECT"), o.RESPECT, true);
}

void DefineDocumentOptions(settings_request_type& request) {
    SettingBool(request, MakeKey8("LIST"), DocumentCommands.document.LIST, false);
}

void DefineStructureOptions(settings_request_type& request) {
    SettingVersion(request, MakeKey8("VERSION"), StructureVersion(), MakeName16("NULL"));
}

// Sends one defaults request through the Define routines, so each default is stated once, beside
// its setting. This also resets the session's default STRUCTURE version, which is kept outside
// DocumentCommands.
void ResetDocumentOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineDbreadOptions(request);
    DefineDbwriteOptions(request);
    DefineDocumentOptions(request);
    DefineStructureOptions(request);
}

// The target is merely entered here; its found mark means something once LocateAllTargets has run.
// RunStructure passes read_only as false because it writes the target.
target_node* AddStructureTarget(const Name16& bank, std::uint8_t document_type, bool read_only) {
    if (CommandStatus != 1) return nullptr;
    // A document type is the object type plus one, and clearing the low bit undoes that: 3 goes
    // back to 2.
    const std::uint8_t documented = static_cast<std::uint8_t>(document_type & ~1u);
    // The min keeps the index from going beyond the TypeAny entry of the table.
    const Name16 name = Keywords.object_type_names[std::min<std::uint8_t>(documented, TypeAny)];
    target_node* node = nullptr;
    AddTarget(bank, name, StructureVersion(), node, read_only, false, TypeStructure);
    return CommandStatus == 1 ? node : nullptr;
}

// Field order settles a name that fits several fields, and no ambiguity is reported. With fields
// NOTES and NOTE in that order, the name NOTE gives 1.
int FindFieldByPrefix(const Name16& name, std::span<const structure_field> fields) {
    const std::string_view prefix = TrimName(name);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view field(fields[i].name.data(), fields[i].name.size());
        if (field.substr(0, prefix.size()) == prefix) return static_cast<int>(i) + 1;
    }
    return 0;
}

void RunStructure() {
    // The VERSION option overwrites the session default in place; this puts the old value back on
    // every return path.
    const scoped_restore<Name16> version(StructureVersion());
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    std::uint8_t type = TypeSeries;
    ReadObjectTypeOption(MakeKey8("TYPE"), type, TypeSeries);
    if (CommandStatus != 1) return;
    // A structure is always entered for the primary bank, the first in the bank order.
    const bank_type* primary = BankAt(BankTable.order[1]);
    target_node* target = AddStructureTarget(primary != nullptr ? primary->bank_name : BlankName16,
                                             static_cast<std::uint8_t>(type + 1), false);
    if (target == nullptr) return;

    static const Key8 classes[] = {MakeKey8("ALPHA"), MakeKey8("INTEGER"), MakeKey8("REAL")};
    std::vector<structure_field> fields;
    do {
        if (fields.size() >= static_cast<std::size_t>(MaxStructureItems)) {
            ReportCommandError("MAXFIELD");
            return;
        }
        structure_field field;
        ReadName16Option(MakeKey8("NAME"), field.name, true);
        text_type prompt = nullptr;
        ReadTextOption(MakeKey8("PROMPT"), prompt);
        std::uint32_t length = 20;
        ReadCardinalOption(MakeKey8("LENGTH"), length, 20, 1, 250);
        int choice = 1;
        // choice is 1-based and counts through classes, with ALPHA as the default.
        ReadChoiceOption(MakeKey8("CLASS"), classes, 3, 1, choice);
        if (CommandStatus != 1) return;
        // Without a prompt the label is the blank-padded name cut to 15 characters.
        field.label = prompt != nullptr ? TextToString(prompt) : std::string(field.name.data(), 15);
        field.length = static_cast<std::int32_t>(length);
        // The letters must stay in the order of classes: 1 is A, 2 is I, 3 is R. StoreDocument
        // compares them directly with an item's value_class.
        field.format = "AIR"[choice - 1];
        fields.push_back(std::move(field));
    } while (MoreItems(MakeKey8("FIELDS"), static_cast<int>(fields.size()), 32767) == 0);
    if (CommandStatus != 1) return;
    // Nothing has been written up to here, so an error in a late field leaves an existing
    // structure as it was.
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    LocateAllTargets();
    WriteStructure(*target, fields);
}

// All checks come before WriteDocument, so a refused document keeps its stored lines. The error
// also stops the loops of RunDocument, but documents written before it stay written.
void StoreDocument(int slot, target_node& document, std::vector<document_item_type>& items,
                   std::span<const structure_field> fields, bool& resolved, int& written) {
    if (CommandStatus != 1) return;
    // RunDocument passes no fields when the bank has no structure for this type.
    if (fields.empty()) {
        ReportAboutBank(MakeKey8("NOSTRUCT"), slot);
        return;
    }
    // Compares counts, so "=" items and repeated names count too. It also keeps the positions
    // given by LIST within the fields.
    if (items.size() > fields.size()) {
        ReportAboutBank(MakeKey8("MANYITEM"), slot);
        return;
    }
    std::vector<std::string> lines;
    if (document.found != 0) {
        ReadDocument(document, lines);
        if (CommandStatus != 1) return;
        // The resize below would cut off the surplus lines: three stored lines against two fields
        // end here with BADDOC.
        if (lines.size() > fields.size()) {
            ReportTargetError(MakeKey8("BADDOC"), document);
            return;
        }
    }
    // Gives one line per field. A new document starts with empty lines, and a shorter stored one
    // is filled up at its end.
    lines.resize(fields.size());

    // Field numbers and checks depend on the bank's structure and not on the document, so the
    // bank's first document settles them for the rest.
    if (!resolved) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            document_item_type& item = items[i];
            if (item.value_class == '=') continue;
            item.field = DocumentCommands.document.LIST ? static_cast<int>(i) + 1
                                                        : FindFieldByPrefix(item.name, fields);
            if (item.field == 0) {
                ReportErrorName(MakeKey8("NOMATCH"), item.name);
                return;
            }
            const structure_field& field = fields[static_cast<std::size_t>(item.field - 1)];
            // Classes must be equal, with no conversion: 1.0 is refused for an integer field, and
            // 1 for a text field.
            if (item.value_class != field.format) {
                ReportErrorName(MakeKey8("BADCLASS"), field.name);
                return;
            }
            if (item.text.size() > static_cast<std::size_t>(field.length)) {
                ReportErrorName(MakeKey8("BADLEN"), field.name);
                return;
            }
        }
        resolved = true;
    }
    // Items are applied in the order typed, so a field given twice ends up with the later value.
    for (const document_item_type& item : items)
        if (item.value_class != '=') lines[static_cast<std::size_t>(item.field - 1)] = item.text;
    WriteDocument(document, lines);
    if (CommandStatus == 1) ++written;
}

void RunDocument() {
    const scoped_restore<document_options_type> options(DocumentCommands.document);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    int count = 0;
    std::uint8_t type = TypeSeries;
    // The names select objects; each object found (or named plainly) gets its document as a
    // target, in the object's bank.
    WalkObjectIndex(MakeKey8("OBJECT"), MakeKey8("OBJECTS"), MakeKey8("TYPE"), true, false, true,
                    count, false, type);
    if (CommandStatus != 1) return;
    const std::uint8_t document_type = static_cast<std::uint8_t>(type + 1);
    // The objects are gathered first because AddTarget puts new entries into the lists walked
    // here.
    std::vector<target_node*> objects;
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next)
        for (target_node* t = v->child; t != nullptr; t = t->next)
            if (t->type == type) objects.push_back(t);
    for (const target_node* object : objects) {
        const bank_type* bank = object->found != 0 ? BankAt(object->bank_slot) : nullptr;
        const Name16 version =
            object->version != nullptr ? TargetKeyName(object->version->key) : BlankName16;
        target_node* document = nullptr;
        AddTarget(bank != nullptr ? bank->bank_name : BlankName16, TargetKeyName(object->key),
                  version, document, true, false, document_type);
        if (CommandStatus != 1) return;
    }
    std::vector<document_item_type> items;
    if (!ReadDocumentItems(items)) return;

    // Indexed by slot, so entry 0 is unused. Slots without a bank and protected banks keep
    // nullptr.
    std::vector<target_node*> structures(static_cast<std::size_t>(BankTable.count) + 1, nullptr);
    for (int slot = 1; slot <= BankTable.count && CommandStatus == 1; ++slot) {
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr || bank->is_protected) continue;
        structures[static_cast<std::size_t>(slot)] =
            AddStructureTarget(bank->bank_name, document_type);
    }
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    LocateAllTargets();
    if (CommandStatus != 1) return;

    // The document targets in the order they are kept: versions, then names.
    std::vector<target_node*> documents;
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next)
        for (target_node* t = v->child; t != nullptr; t = t->next)
            if (t->type == document_type) documents.push_back(t);

    const int primary = BankTable.order[1];
    int written = 0;
    for (int slot = 1; slot <= BankTable.count && CommandStatus == 1; ++slot) {
        // Tested between banks, so a bank already begun is not cut short by it; the count below
        // still reports what was written.
        if (BreakFlag.load() != 0) break;
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr) continue;
        // A stored document is rewritten in its own bank, and a new one goes to the primary bank.
        auto belongs = [&](const target_node* t) {
            return t->found != 0 ? t->bank_slot == slot : slot == primary;
        };
        // Protection is no command error here: each document concerned gets a message, and the
        // other banks are still handled.
        if (bank->is_protected) {
            for (const target_node* t : documents) {
                if (!belongs(t)) continue;
                ReportMessage("CANNOT");
                OutputTargetEntry(*t);
                EndOutputLine();
            }
            continue;
        }
        std::vector<structure_field> fields;
        const target_node* structure = structures[static_cast<std::size_t>(slot)];
        if (structure != nullptr && structure->found != 0) ReadStructure(*structure, fields);
        // Must start afresh for each bank, because the same name can be field 1 in one structure
        // and field 2 in another.
        bool resolved = false;
        for (target_node* t : documents) {
            if (CommandStatus != 1) break;
            if (belongs(t)) StoreDocument(slot, *t, items, fields, resolved, written);
        }
    }
    if (CommandStatus != 1) return;
    ReportCountMessage("PUTDOC", written);
}

}  // namespace quorin
