// The MODEL object body and the model lists, read and written field by field through the
// record reader and writer.
#include "model/model_objects.h"

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"

namespace quorin {

namespace {

// Name, version, flag and number; older records put one more name in front.
constexpr int MemberBytes = 16 + 16 + 1 + 2;
// A current member takes 16 + 16 + 1 + 2 = 35 bytes and an older one 51, so the same count needs a
// longer record in the older layout.
constexpr int OldMemberBytes = MemberBytes + 16;
// Model lists name their members by at most this many characters.
constexpr std::size_t ListNameLength = 15;

}  // namespace

model_objects_type ModelObjects;

void InitModelObjects() {
    ModelObjects = model_objects_type{};
}

// The body is emptied first and filled from a local list once every member has been read, so a
// read that fails partway leaves no half-filled body. The caption and date are set by the open and
// may hold values even when the members are refused.
void ReadModelBody(const target_node& target, std::string& caption, std::int32_t& date,
                   model_body_type& body) {
    body = model_body_type{};
    if (CommandStatus == 0) return;
    OpenObjectWithLabel(target, caption, date);
    // Asked after the open because the layout belongs to the record: one bank can hold records of
    // both layouts.
    const bool old_layout = BankIo.current_format_version < 2;
    const bool ordered = ReadRecordByte() != 0;
    const std::int32_t count = ReadRecordShort();
    if (CommandStatus == 0) return;
    if (count > ModelEquationLimit) {
        ReportDamagedBank(BankIo.read_slot);
        return;
    }
    // Checked before the list is sized, so that a damaged count cannot cause a large allocation:
    // 20000 members would need 700000 bytes of record at 35 each.
    if (!CheckStoredCount(count, old_layout ? OldMemberBytes : MemberBytes)) return;
    std::vector<model_member_type> members(static_cast<std::size_t>(count));
    for (model_member_type& m : members) {
        // The extra name is read and dropped to bring the record position to the member's own
        // name.
        if (old_layout) ReadRecordName();
        m.name = ReadRecordName();
        m.version = ReadRecordName();
        m.active = ReadRecordByte() != 0;
        m.number = ReadRecordShort();
        if (CommandStatus == 0) return;
    }
    body.ordered = ordered;
    body.members = std::move(members);
}

// Both refusals come before BeginObjectWrite, so a refused body starts no record. The fields must
// go out in the order ReadModelBody takes them in, without the extra name of the older layout.
void WriteModelBody(target_node& target, std::string_view caption, const model_body_type& body) {
    if (CommandStatus == 0) return;
    if (RefuseIfExternal(target, MakeKey8("EXTMODEL"))) return;
    if (body.members.size() > static_cast<std::size_t>(ModelEquationLimit)) {
        ReportCommandError("MANYEQNS");
        return;
    }
    BeginObjectWrite(target, caption);
    WriteRecordByte(body.ordered ? 1 : 0);
    // The limit of 25000 checked above keeps this cast within 16 bits, whose largest value is
    // 32767.
    WriteRecordShort(static_cast<std::int16_t>(body.members.size()));
    for (const model_member_type& m : body.members) {
        WriteRecordName(m.name);
        WriteRecordName(m.version);
        WriteRecordByte(m.active ? 1 : 0);
        WriteRecordShort(m.number);
    }
    FlushRecordBlock(false);
    BankIo.write_header_fresh = true;
}

namespace {

Name16 ModelVersion(const object_name_type& model) {
    return TargetVersionOrDefault(model.version, TypeModel);
}

}  // namespace

// The outputs are cleared before anything can fail, and object is set last, after the body was
// read without error; a non-null object therefore means that the caption and body are valid.
void ReadModelObject(const object_name_type& model, std::string& caption, model_body_type& body,
                     target_node*& object) {
    object = nullptr;
    body = model_body_type{};
    caption.clear();
    if (CommandStatus == 0) return;
    if (IsBlankTargetName(model.name)) {
        ReportCommandError("NOMODEL");
        return;
    }
    // Without a bank the lookup gets a blank bank name, whereas WriteModelObject puts in the
    // primary bank's name.
    const Name16 bank = model.no_bank != 0 ? MakeName16("") : model.bank;
    target_node* node = nullptr;
    const bool found = LookupObject(bank, model.name, ModelVersion(model), node, TypeModel);
    if (CommandStatus == 0) return;
    if (!found) {
        // A failed lookup may still hand back a node, which lets the message name the entry that
        // was missing.
        if (node != nullptr) {
            ReportTargetError(MakeKey8("CANTFIND"), *node);
        } else {
            ReportCommandError("CANTFIND");
        }
        return;
    }
    std::int32_t date = 0;
    ReadModelBody(*node, caption, date, body);
    if (CommandStatus != 0) object = node;
}

void WriteModelObject(const object_name_type& model, std::string_view caption,
                      const model_body_type& body) {
    if (CommandStatus == 0) return;
    const object_search_port& banks = ObjectSearch();
    const Name16 bank = model.no_bank != 0 ? banks.bank_name(banks.primary_bank()) : model.bank;
    target_node* node = nullptr;
    // The found result is ignored because a model being written for the first time need not exist
    // yet; what the write needs is the node.
    LookupObject(bank, model.name, ModelVersion(model), node, TypeModel);
    if (node == nullptr || CommandStatus == 0) return;
    WriteModelBody(*node, caption, body);
}

std::string ModelListText(std::span<const Name16> names) {
    if (names.empty()) return "null";
    std::string text;
    for (const Name16& name : names) {
        if (!text.empty()) text += ',';
        // Trimming starts at the 15th character, so a 16th is dropped whatever it is. The length
        // test ends the loop on a name that is all blanks.
        std::size_t length = ListNameLength;
        while (length > 0 && name[length - 1] == ' ')
            --length;
        text.append(name.data(), length);
    }
    return text;
}

// The keyword takes the place of the version in the lookup. An empty result also comes back when
// the command has already failed or the list is refused with EXTLIST, so a caller must look at
// CommandStatus to know whether the list was written.
std::string_view WriteModelList(const Name16& model, const Name16& keyword,
                                std::span<const Name16> names) {
    if (CommandStatus == 0) return {};
    const object_search_port& banks = ObjectSearch();
    const Name16 primary = banks.bank_name(banks.primary_bank());
    target_node* node = nullptr;
    LookupObject(primary, model, keyword, node, TypeList);
    if (node == nullptr || CommandStatus == 0) return {};
    if (RefuseIfExternal(*node, MakeKey8("EXTLIST"))) return {};
    return WriteList(*node, "", ModelListText(names));
}

}  // namespace quorin
