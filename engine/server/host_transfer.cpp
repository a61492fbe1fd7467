// SEND and RECEIVE: objects and files between the open banks and the connected host.
#include "server/host_transfer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <vector>

#include "banks/bank_format.h"
#include "banks/equation_bodies.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/object_commands.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "datacmd/dump_command.h"
#include "datacmd/series_command.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/procedures.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "kernel/word_tables.h"
#include "platform/profile/file_replace.h"
#include "server/host_communicate.h"
#include "server/host_datagrams.h"
#include "server/host_fields.h"
#include "server/host_link.h"
#include "server/host_objects.h"

namespace quorin {

namespace {

// Marks an escape in a text file on the wire. The code of the next character less 32 says what it
// means: 0 ends the file, 1 ends a line, 2 is a grave itself, and 3 up to MaxRun repeats the
// character that follows.
constexpr char Grave = '`';
// The longest run one escape can carry: 94 + 32 is 126, the last printable ASCII character.
constexpr std::int32_t MaxRun = 94;
// A multiple of 4, so a file's bytes fill whole words in each block but the last.
constexpr std::int32_t BinaryBlock = 256;
constexpr int MaxForGroups = 5;
constexpr int MaxReceiveNames = 100;
// Send results of the bank adapters.
constexpr int SendLosses = 1;
// Results from here up mean the object does not travel, which takes in the 32 of a failed read;
// lower ones are loss bits.
constexpr int NothingToSend = 16;

// The Get calls return a plain value even when the link has dropped, so callers ask this after a
// read and before they act on the value.
bool LinkOk() {
    return HostCodec.link_active;
}

std::int32_t Level(char letter, std::int32_t cap) {
    return HostRequestLevel(letter, cap);
}

bool ExpectReply(char letter) {
    return ExpectHostReply(letter);
}

// A reply opens with the request's own letter and a status, where 0 means accepted. An error that
// already stands is kept rather than covered by BADRCV.
bool ExpectReplyStatus(char letter) {
    if (!ExpectReply(letter)) return false;
    if (GetSmall() == 0 && LinkOk()) return true;
    if (CommandStatus == 1) ReportCommandError("BADRCV");
    return false;
}

// What is left of the host's reply, read and dropped: the current message and those that
// follow it while they come full.
void DrainHostReply() {
    while (LinkOk()) {
        // A message as long as the block size has another one after it. With replies of 100, 100
        // and 40 characters and a block size of 100, the loop drops two full messages and returns
        // at the third.
        const bool full =
            static_cast<std::int32_t>(HostCodec.incoming.size()) >= HostCodec.block_size;
        // Moving the position to the end drops the rest of this message; the GetHostChar below
        // then has to fetch the next one.
        HostCodec.read_position = HostCodec.incoming.size();
        if (!full) return;
        char c = ' ';
        GetHostChar(c);
    }
}

// A count after its message, left-justified in five places.
void EndWithCount(std::int64_t count) {
    OutputInteger(count, -5);
    EndOutputLine();
}

// A name of the engine's own tables as a received one reads: padded with blanks.
Name16 PaddedName(const Name16& name) {
    Name16 out = name;
    std::replace(out.begin(), out.end(), '\0', ' ');
    return out;
}

// Names compare on the 15 characters a key holds.
bool SameName(const Name16& a, const Name16& b) {
    const auto key = [](const Name16& n) {
        std::string_view v(n.data(), 15);
        // The length 2 is needed: built from the literal alone, the view would stop at the zero
        // and trim blanks only. With it, a name padded with zeros equals the same name padded with
        // blanks.
        const std::size_t last = v.find_last_not_of(std::string_view(" \0", 2));
        return last == std::string_view::npos ? std::string_view() : v.substr(0, last + 1);
    };
    return key(a) == key(b);
}

// An object type is even and its document is the odd number just above, so type & ~1U leads from
// either to the object type: 3 and 2 both give 2.
bool IsDocument(std::uint8_t type) {
    return type % 2 == 1;
}

// Period numbers mean something only within a frequency, so the object's own is set before the
// periods are printed and the session's is put back afterwards. The count takes in both ends:
// periods 3 to 10 are 8.
void ReportTransferLine(std::int32_t frequency, std::int32_t first, std::int32_t last) {
    frequency_state_type saved;
    SaveFrequency(saved);
    SetFrequency(frequency);
    // Held to 9 so that the index stays within the frequency names used here.
    const std::uint8_t kind = std::min<std::uint8_t>(Settings.session.frequency_kind, 9);
    ReportMessage("XFERING");
    OutputName(TableWord(WordTables.frequency_names, kind));
    ReportMessage("XFERING");
    OutputInteger(static_cast<std::int64_t>(last) - first + 1, 4);
    ReportMessage("XFERING");
    OutputPeriod(first, true);
    ReportMessage("XFERING");
    OutputPeriod(last, false);
    EndOutputLine();
    RestoreFrequency(saved);
}

// The session's frequency and PERIOD, and the change date, as they were before a command
// that moves them object by object.
class session_keeper {
  public:
    // Taken before the first object is handled; the destructor undoes the changes on each way out
    // of the block, early breaks included.
    session_keeper() : session_(Settings.session), today_(Today.packed) { SaveFrequency(state_); }
    ~session_keeper() {
        // The whole-session copy is assigned after this call, so it has the last word on the
        // fields both of them touch, PERIOD among them.
        RestoreFrequency(state_);
        Settings.session = session_;
        Today.packed = today_;
    }
    // A copy would restore the session a second time, at a moment nobody chose.
    session_keeper(const session_keeper&) = delete;
    session_keeper& operator=(const session_keeper&) = delete;

  private:
    session_type session_;
    std::uint16_t today_;
    frequency_state_type state_;
};

// ---- Reading objects for sending ---------------------------------------------------------

// An object on its way, in either direction.
struct transfer_object {
    // Filled by GetObjectHeader on receipt. Its caption is a separately held text that
    // ReceiveObjects copies into the string below and then frees.
    host_object_header header;  // as received
    std::string caption;
    std::int32_t date = 0;
    int version = 3;
    host_series_body series;
    host_matrix_body matrix;
    host_equation_body equation;
    std::string list;
    host_procedure_body procedure;
    host_structure_body structure;
    host_document_body document;
};

// Reads the header, cuts the range to PERIOD, then copies the values out of the pool. It leaves
// the session in the series' frequency, which the session_keeper in SendObjects undoes.
int ReadSeriesForSend(target_node& target, transfer_object& out) {
    std::string unused;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    ReadObjectHeader(target, unused, out.series.text, true, false, false, frequency, first, last);
    if (CommandStatus != 1) return 32;
    // The PERIOD in the series' own frequency bounds what travels.
    SetFrequency(frequency);
    SetSessionPeriod();
    if (CommandStatus != 1) return 32;
    first = std::max(first, Settings.session.first_period);
    last = std::min(last, Settings.session.last_period);
    // A series over 1 to 40 with PERIOD 21 to 60 sends 21 to 40. With PERIOD 50 to 60 the range
    // would be 50 to 40, which is empty, so the object is refused.
    if (last < first) return NothingToSend;
    ReserveSeriesRange(target, first, last);
    // Held until the function returns, which covers both the read into the pool slot and the copy
    // out of it.
    const target_slot_lease lease(target);
    if (CommandStatus != 1) return 32;
    ReadSeriesValues(target, first, last);
    const series_type* record = SeriesRecord(target.pool_slot);
    if (CommandStatus != 1 || record == nullptr) return 32;
    out.series.frequency = frequency;
    out.series.first = first;
    out.series.last = last;
    out.series.values.resize(static_cast<std::size_t>(last - first + 1));
    // offset turns a period number into a 1-based place in the pool record: with offset -20,
    // period 21 is at index 0. The outgoing vector starts at first, whatever the record holds
    // before it.
    for (std::int32_t t = first; t <= last; ++t)
        out.series.values[static_cast<std::size_t>(t - first)] =
            record->values()[t + record->offset - 1];
    return 0;
}

// The size comes before the cells in the record and both are read from the same chain, so the
// order of the reads cannot change.
int ReadMatrixForSend(target_node& target, transfer_object& out) {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    ReadMatrixSize(target, rows, columns);
    if (CommandStatus != 1) return 32;
    // Multiplied in 64 bits, so a product too large for 32 bits, such as 100000 by 100000, is
    // compared as it is and not wrapped round to a small number.
    const std::int64_t cells = std::int64_t{rows} * columns;
    if (cells > MaxSeriesValues) return NothingToSend;
    out.matrix.rows = rows;
    out.matrix.columns = columns;
    out.matrix.values.resize(static_cast<std::size_t>(cells));
    for (double& v : out.matrix.values) {
        v = ReadRecordReal();
        // Tested after each cell, so a failed read stops the loop at once instead of filling the
        // matrix with whatever the reader returns.
        if (CommandStatus != 1) return 32;
    }
    return 0;
}

// stored is the version of the record in the bank and host the one to convert to. The conversion
// reports losses as its result and gives back the version the body ends up in, which must be the
// one announced in the object's header.
int ReadEquationForSend(transfer_object& out, int stored, int host) {
    host_equation_body& e = out.equation;
    ReadEquationHead(true, e.head);
    ReadEquationBody(true, e.head, e.body);
    if (CommandStatus != 1) return 32;
    // Records before the fit range carry their fit code in the old field.
    if (stored < 5) e.head.fit_status = e.body.old_status;
    int transfer = stored;
    const int losses = ConvertEquationForHost(e, stored, host, transfer);
    out.version = transfer;
    return losses;
}

// out.version must already hold the stored version, as ReadObjectForSend sets it. Below 4 the text
// goes out as it was read; from 4 on it is sent without its closing 0 and only if its escapes can
// travel.
int ReadProcedureForSend(transfer_object& out) {
    out.procedure.arguments = ReadProcedureArguments();  // the system flag stays home
    out.procedure.text = ReadRecordString();
    if (CommandStatus != 1) return 32;
    if (out.version >= 4) {
        // The stored text ends with its 0; the wire carries the lines without it.
        if (!out.procedure.text.empty() && out.procedure.text.back() == '\0')
            out.procedure.text.pop_back();
        if (!EscapedTextTravels(out.procedure.text)) return NothingToSend;
    }
    return 0;
}

// Reads one object completely into memory before anything of it goes to the host. The record is a
// chain read front to back: version, label, then the body by type. The result is 0, a loss bit, or
// NothingToSend and above for an object that stays behind.
int ReadObjectForSend(target_node& target, std::uint8_t type, transfer_object& out) {
    out.date = 0;
    StartReadChain(target.record, target.bank_slot);
    const int stored = ReadRecordVersion();
    if (CommandStatus != 1) return 32;
    out.version = stored;
    OpenObjectWithLabel(target, out.caption, out.date);
    if (CommandStatus != 1) return 32;
    // Versions are kept by object type, so a document looks up the type it documents.
    const int host = HostConversation.host.record_versions[type & ~1U];
    if (IsDocument(type)) {
        ReadDocument(target, out.document);
        return CommandStatus == 1 ? 0 : 32;
    }
    switch (type) {
        case TypeSeries:
            return ReadSeriesForSend(target, out);
        case TypeMatrix:
            return ReadMatrixForSend(target, out);
        case TypeEquation:
            // A host that gave no positive version for equations gets the stored one, so no
            // conversion to version 0 is asked for.
            return ReadEquationForSend(out, stored, host > 0 ? host : stored);
        case TypeList: {
            text_type text = nullptr;
            ReadList(target, text, false);
            out.list = text != nullptr ? TextToString(text) : std::string();
            // The text is copied to a string first, so the transfer object owns no engine text.
            FreeText(text);
            return CommandStatus == 1 ? 0 : 32;
        }
        case TypeProcedure:
            return ReadProcedureForSend(out);
        case TypeStructure:
            ReadStructure(target, out.structure);
            return CommandStatus == 1 ? 0 : 32;
        default:
            return NothingToSend;
    }
}

// The body by type, written or read as the codec's direction says. Received series are
// the web link's doubles when the link is one.
bool FieldBody(std::uint8_t type, transfer_object& o) {
    // Tested ahead of the switch, because the odd document types have no case there. False means
    // the body did not come through whole, and an unknown type counts as that.
    if (IsDocument(type)) return FieldDocument(o.document);
    switch (type) {
        case TypeSeries:
            return FieldSeries(o.series, CommSettings.driver == DriverWeblink);
        case TypeMatrix:
            return FieldMatrix(o.matrix);
        case TypeEquation:
            return FieldEquation(o.equation);
        case TypeList:
            return FieldList(o.list);
        case TypeProcedure:
            return FieldProcedure(o.procedure);
        case TypeStructure:
            return FieldStructure(o.structure);
        default:
            return false;
    }
}

// ---- SEND of objects ---------------------------------------------------------------------

struct send_names {
    // Says that AS was given. A quoted AS text is handed to the host as it stands, in text with
    // as_text set; otherwise pattern is applied here, object by object, in SendOneObject.
    bool as = false;
    bool as_text = false;
    std::string text;
    rename_pattern pattern;
};

// Sends one object's header and body and returns true if they went out over a live link. False
// covers an object that cannot travel; SendObjects then goes on with the next one and makes good
// the announced count at the end.
bool SendOneObject(target_node& target, const send_names& names) {
    const std::uint8_t type = target.type;
    if (IsDocument(type)) ReportMessage("DOC");
    OutputTargetEntry(target);
    EndOutputLine();
    const bank_type* bank = BankAt(target.bank_slot);
    // The bank goes out blank unless an AS pattern needs it. A default version goes out blank too,
    // since the request's head has already told the host which version is the default.
    object_name_type name;
    name.bank = BlankName16;
    name.name = TargetKeyName(target.key);
    name.version = VersionOf(target);
    if (names.as && !names.as_text) {
        name.bank = bank != nullptr ? bank->bank_name : BlankName16;
        name = ApplyRenamePattern(names.pattern, name);
    }
    // A document's default version is that of the type it documents.
    if (SameName(name.version, DefaultVersion(type & ~1U))) name.version = BlankName16;
    transfer_object out;
    // Done before the header is put, so an object that cannot be read or converted leaves no
    // half-written entry in the message.
    const int result = ReadObjectForSend(target, type, out);
    if (CommandStatus != 1) return false;
    if (result >= NothingToSend) {
        ReportMessage("CANTSND1");
        OutputTargetEntry(target);
        EndOutputLine();
        return false;
    }
    // Losses are only reported; the converted object still goes.
    if ((result & SendLosses) != 0) {
        ReportMessage("MANOTRAN");
        OutputTargetEntry(target);
        EndOutputLine();
    }
    // The series' own text is dropped along with the caption, since it too describes the object
    // rather than carrying its data.
    if (!HostConversation.send.caption) {
        out.caption.clear();
        out.series.text.clear();
    }
    // Set before the header is put, because PutObjectHeader takes no version argument.
    // ReceiveObjects finds the version in the same field after it has read a header.
    HostFields.transfer_record_version = static_cast<std::uint8_t>(std::clamp(out.version, 1, 94));
    text_type caption = out.caption.empty() ? nullptr : StringToText(out.caption);
    PutObjectHeader(name, type, caption, static_cast<std::uint16_t>(out.date));
    FreeText(caption);
    if (type == TypeSeries)
        ReportTransferLine(out.series.frequency, out.series.first, out.series.last);
    FieldBody(type, out);
    return LinkOk();
}

void SendObjects(const std::vector<target_node*>& targets, std::uint8_t type,
                 const send_names& names) {
    // The order is request head, object count, the objects, then the host's reply with its own
    // count. The head's fields depend on the level agreed with the host, so a field moved across a
    // level test would put the two sides out of step.
    const cc_send_type& o = HostConversation.send;
    const std::int32_t level = Level('R', 2);
    // Refused before anything is written, so the link is left as it was.
    if (o.document && level < 2) {
        ReportCommandError("NOSRVSUP");
        return;
    }
    const write_modes_type& modes = Settings.write_modes;
    SetCodecDirection(true);
    PutHostChar('R');
    PutSmall(level);
    PutTypeCode(type);
    if (level >= 1) {
        // The write modes travel as one number: OVERWRIT with UPDATE gives 4 + 1 = 5.
        PutSmall((modes.OVERWRIT ? 4 : 0) | (modes.CREATE ? 2 : 0) | (modes.UPDATE ? 1 : 0));
        if (type == TypeSeries) PutSmall(modes.MODIFY);
    }
    PutName(DefaultVersion(type));
    if (level >= 2) {
        PutBool(names.as_text);
        if (names.as_text) PutString(names.text);
    }
    const auto announced = static_cast<std::int32_t>(targets.size());
    // The count goes out before the objects are read, so it cannot be corrected if some turn out
    // not to travel.
    PutNumber(announced, 3);
    std::int32_t sent = 0;
    {
        // The inner block ends the keeper's life before the closing messages, so they are printed
        // in the user's own frequency and PERIOD.
        session_keeper keep;
        for (target_node* target : targets) {
            if (CommandStatus != 1 || !LinkOk()) break;
            if (SendOneObject(*target, names)) ++sent;
        }
    }
    if (CommandStatus != 1) return;
    // The host still waits for the objects announced but not sent. A header of type 0 ends the
    // list early, just as ReceiveObjects stops at one. With 5 announced and 3 sent, one such
    // header stands for the missing two.
    if (sent < announced) {
        HostFields.transfer_record_version = 1;
        PutObjectHeader(object_name_type{}, 0, nullptr, 0);
    }
    FlushHostMessage();
    if (!ExpectReply('R')) return;
    // This is the number the host says it stored, which can be less than the number sent.
    const std::int32_t stored = GetNumber(3);
    if (!LinkOk()) return;
    ReportMessage("NSEND");
    EndWithCount(stored);
}

// ---- Storing received objects ------------------------------------------------------------

int ResolveReceiveTarget(const object_name_type& name, std::uint8_t type, target_node*& node) {
    // Finds or makes the target entry for a received name and tests it against the write modes.
    // The result is ReceiveReady or the reason for refusal. A refusal can come with node already
    // set, so callers go by the result as well.
    node = nullptr;
    const int slot = FindBankSlot(name.bank);
    const bank_type* bank = BankAt(slot);
    if (slot == 0 || bank == nullptr || bank->is_protected) return ReceiveCannotMake;
    AddTarget(name.bank, name.name, name.version, node, false, false, type);
    if (CommandStatus != 1 || node == nullptr) {
        // The status goes back to 1 so that the caller can refuse the object by name with its own
        // message.
        CommandStatus = 1;
        return ReceiveCannotMake;
    }
    LocateTarget(*node);
    if (CommandStatus != 1) return ReceiveCannotMake;
    const bool exists = node->found != 0;
    const write_modes_type& modes = Settings.write_modes;
    // UPDATE wants an object that exists and CREATE one that does not; with neither in the way, an
    // existing object still needs OVERWRIT. CREATE is tested before OVERWRIT, so an existing
    // object under CREATE gives the create-only reason.
    if (!exists && modes.UPDATE) return ReceiveUpdateOnly;
    if (exists && modes.CREATE) return ReceiveCreateOnly;
    if (exists && !modes.OVERWRIT) return ReceiveNoOverwrite;
    // A target that was located keeps the slot it was found in; one without a slot gets the slot
    // of the named bank.
    if (node->bank_slot == 0) node->bank_slot = static_cast<std::uint8_t>(slot);
    return ReceiveReady;
}

// The values go from the decoded body straight to the bank: a received series is no series of
// the command, so no pool copy of it is made, and any copy an earlier command left is stale.
int StoreReceivedSeries(target_node& node, const transfer_object& in) {
    const host_series_body& s = in.series;
    // Period numbers count in the series' frequency, so it is made current before any are used.
    // The session_keeper in ReceiveObjects puts the old one back.
    ChangeFrequency(s.frequency);
    if (CommandStatus != 1) return 32;
    ForgetObjectSeries(node);
    // The version is entered in the session's table as for any series a command reads; a
    // full table refuses the object.
    Name16 version = DefaultVersion(TypeSeries);
    if (node.version != nullptr) version = TargetKeyName(node.version->key);
    std::int32_t version_index = 0;
    VersionIndex(version, version_index);
    if (CommandStatus != 1) return 32;
    series_write series;
    series.first = s.first;
    series.last = s.last;
    // The values start at the first period itself, so element 0 belongs to s.first.
    series.held_first = s.first;
    // The decoder gives one value a period; no more than those are the series'.
    const std::int64_t periods = s.last >= s.first ? std::int64_t{s.last} - s.first + 1 : 0;
    // The span takes the smaller of the two counts, so it cannot reach past the vector: periods 10
    // to 14 use 5 of 8 decoded values. It borrows from in, which must outlive the put_series call.
    series.values = std::span<const double>(s.values).first(static_cast<std::size_t>(
        std::min<std::int64_t>(periods, static_cast<std::int64_t>(s.values.size()))));
    series.frequency = s.frequency;
    series.bank_slot = node.bank_slot;
    // 0 stands for an object with no record yet; otherwise the existing record's block is passed
    // so that it is the one replaced.
    series.record_block = node.found != 0 ? node.record : 0;
    series.source = s.text;
    series.label = in.caption;
    const put_series_result result = put_series(node, series, Settings.write_modes);
    if (!result.written) {
        if (!result.failure.empty()) OutputLine(result.failure);
        // 6 says the object was refused while the command still stands, 32 that the command itself
        // has failed.
        return CommandStatus == 1 ? 6 : 32;
    }
    return 0;
}

int StoreReceivedMatrix(target_node& node, transfer_object& in) {
    if (RefuseIfExternal(node, MakeKey8("EXTWTMAT"))) return 32;
    WriteMatrixValues(node, in.caption, in.matrix.rows, false, in.matrix.values, in.matrix.columns);
    return CommandStatus == 1 ? 0 : 32;
}

int StoreReceivedEquation(target_node& node, transfer_object& in) {
    if (RefuseIfExternal(node, MakeKey8("EXTWTEQ"))) return 32;
    BeginObjectWrite(node, in.caption);
    WriteEquationBody(in.equation.head, in.equation.body);
    // These two steps close a record built piece by piece and come after its last part;
    // StoreReceivedProcedure ends its record in the same way.
    FlushRecordBlock(false);
    BankIo.write_header_fresh = true;
    return CommandStatus == 1 ? 0 : 32;
}

int StoreReceivedList(target_node& node, transfer_object& in) {
    // WriteList answers with the text of its refusal, and an empty answer means the list was
    // accepted.
    const std::string_view refused = WriteList(node, in.caption, in.list);
    if (!refused.empty()) OutputLine(refused);
    return CommandStatus == 1 && refused.empty() ? 0 : 6;
}

int StoreReceivedProcedure(target_node& node, transfer_object& in) {
    if (RefuseIfExternal(node, MakeKey8("EXTWPROC"))) return 32;
    // Only a text whose marks are sound is kept to be run later; an old plain text would
    // need compiling, which a received object does not get.
    std::string bytes = in.procedure.text;
    // The closing 0 does not travel from version 4 on, so it is put back before the text is
    // checked and stored.
    bytes.push_back('\0');
    // Checked before BeginObjectWrite, so a refused text does not start a record.
    if (in.version < 4 || !ProcedureTextIsSound(bytes)) return 6;
    BeginObjectWrite(node, in.caption);
    WriteRecordByte(0);
    // The order and widths from here on are the record's layout, which ReadProcedureForSend reads
    // back: the argument count, the arguments field by field, then the text. A field moved or
    // widened would make stored procedures unreadable.
    WriteRecordByte(static_cast<std::uint8_t>(in.procedure.arguments.size()));
    for (const procedure_argument_type& a : in.procedure.arguments) {
        WriteRecordByte(a.kind);
        WriteRecordShort(static_cast<std::int16_t>(a.list_length));
        WriteRecordKey(a.key);
        WriteRecordName(a.user_name);
        WriteRecordByte(static_cast<std::uint8_t>(a.length));
        WriteRecordString(a.prompt);
        WriteRecordByte(static_cast<std::uint8_t>(a.level));
        WriteRecordString(a.default_text);
    }
    WriteRecordString(bytes);
    FlushRecordBlock(false);
    BankIo.write_header_fresh = true;
    return CommandStatus == 1 ? 0 : 32;
}

int StoreReceivedStructure(target_node& node, transfer_object& in) {
    WriteStructure(node, in.structure);
    return CommandStatus == 1 ? 0 : 32;
}

int StoreReceivedDocument(target_node& node, transfer_object& in) {
    WriteDocument(node, in.document);
    return CommandStatus == 1 ? 0 : 32;
}

// Stores the decoded body by type. 0 means stored; the caller treats any other result as a
// refusal, so the difference between 6 and 32 does not reach the user.
int StoreReceived(target_node& node, std::uint8_t type, transfer_object& in) {
    if (IsDocument(type)) return StoreReceivedDocument(node, in);
    switch (type) {
        case TypeSeries:
            return StoreReceivedSeries(node, in);
        case TypeMatrix:
            return StoreReceivedMatrix(node, in);
        case TypeEquation:
            return StoreReceivedEquation(node, in);
        case TypeList:
            return StoreReceivedList(node, in);
        case TypeProcedure:
            return StoreReceivedProcedure(node, in);
        case TypeStructure:
            return StoreReceivedStructure(node, in);
        default:
            return 6;
    }
}

// Asked before a body is read, so that a type this engine does not take gets its own error.
// FieldBody would merely return false for it, which is reported as a damaged object.
bool TypeTravels(std::uint8_t type) {
    if (IsDocument(type))
        return type == 3 || type == 5 || type == 9 || type == 13 || type == 15 || type == 29;
    return type == TypeSeries || type == TypeMatrix || type == TypeEquation || type == TypeList ||
           type == TypeProcedure || type == TypeStructure;
}

// The name a line shows for a received object: each long part (1 bank, 2 name, 4 version)
// as its received beginning followed by "...".
object_name_type ShortenedName(const object_name_type& name, const object_name_type& received,
                               std::uint8_t long_parts) {
    object_name_type shown = name;
    const auto shorten = [](Name16& part, const Name16& from) {
        // A line shows a name's first 15 characters: 12 of them and the dots.
        constexpr std::size_t kept = MaxNameLength - 3;
        // A long part is built from what was received and not from the upper-cased or renamed
        // form: ABCDEFGHIJKLMNOP shows as ABCDEFGHIJKL... with a blank in the sixteenth place.
        std::copy_n(from.begin(), kept, part.begin());
        std::fill(part.begin() + kept, part.begin() + MaxNameLength, '.');
        std::fill(part.begin() + MaxNameLength, part.end(), ' ');
    };
    if (long_parts & 1U) shorten(shown.bank, received.bank);
    if (long_parts & 2U) shorten(shown.name, received.name);
    if (long_parts & 4U) shorten(shown.version, received.version);
    return shown;
}

// The message line says which object was refused; the error that follows ends the command. Callers
// come here with CommandStatus at 1, so that an earlier error is not covered.
void RefuseReceived(const object_name_type& name, std::uint8_t type) {
    ReportMessage("CANTRCV");
    OutputObjectName(name, type);
    EndOutputLine();
    ReportCommandError("CANTRCV2");
}

struct receive_request {
    std::uint8_t type = TypeSeries;
    // A quoted selection text, the alternative to typed names. ReceiveObjects sends it only when
    // names is empty and the level is at least 2.
    text_type selection = nullptr;
    std::vector<object_name_type> names;
    // One list of names for each FOR on the command line.
    std::vector<std::vector<object_name_type>> groups;
    // FROM takes either a quoted text or a bank name; this says which of the next two fields
    // counts.
    bool from_text = false;
    std::string from_text_value;
    Name16 from_bank = BlankName16;
    bool as = false;
    rename_pattern pattern;
};

// A name typed without a bank travels with a blank one, so whatever its bank field holds does not
// reach the host.
void PutObjectNameFields(const object_name_type& name) {
    PutName(name.no_bank != 0 ? BlankName16 : name.bank);
    PutName(name.name);
    PutName(name.version);
}

void PutCalendar(std::int32_t level) {
    const calendar_settings_type& c = Dates.calendar;
    // The order of these fields is the wire's. Only the state code depends on the level, and it
    // comes last, so a host of level 7 reads the same fields up to there.
    for (std::uint8_t day : c.LIVEDAYS)
        PutBool(day != 0);
    PutSmall(c.WEEKEND);
    PutSmall(c.MONTHEND);
    const period_date_type& m = c.MOONDATE;
    // The six numbers go out in the order of the braces, which is not a calendar date's order.
    for (std::int16_t field : {m.notation_year, m.period, m.offset, m.year, m.month, m.day})
        PutNumber(field, 3);
    PutSmall(m.weekday);
    PutSmall(m.kind);
    PutSmall(c.COLLAPSE);
    PutSmall(c.INTERPOL);
    if (level >= 8) PutNumber(Dates.state_code, 3);
}

void ReceiveObjects(receive_request& r) {
    // Writes the request, then reads a status, a count and the objects, storing each before the
    // next is read. The first object that cannot be kept ends the run: the rest of the reply is
    // drained, so that the next command does not read leftovers as its answer, and the objects
    // stored before it stay.
    const cc_receive_type& o = HostConversation.receive;
    const std::int32_t level = Level('S', 8);
    // The data and document flags go out from level 5 on, so a lower host could not be told that
    // documents are wanted.
    if (o.document && level < 5) {
        ReportCommandError("NOSRVSUP");
        return;
    }
    const session_type& s = Settings.session;
    SetCodecDirection(true);
    PutHostChar('S');
    PutSmall(level);
    PutTypeCode(r.type);
    if (level >= 5) {
        PutBool(o.data);
        PutBool(o.document);
    }
    if (level >= 1) {
        PutSmall(o.caption ? 1 : 0);
        if (r.type == TypeSeries) {
            PutNumber(s.frequency_code, 3);
            PutNumber(s.first_period, 3);
            PutNumber(s.last_period, 3);
            // From level 7 the host is told whether to convert and, if so, gets the whole
            // calendar. Levels 4 to 6 get COLLAPSE and INTERPOL alone, and lower ones neither.
            if (level >= 7) {
                PutBool(o.convert);
                if (o.convert) PutCalendar(level);
            } else if (level >= 4) {
                PutSmall(Dates.calendar.COLLAPSE);
                PutSmall(Dates.calendar.INTERPOL);
            }
        }
    }
    // From level 6 a flag says whether a text or a bank name follows. Levels 2 to 5 know just the
    // name, so the flag must not be sent to them.
    if (level >= 6) {
        PutBool(r.from_text);
        if (r.from_text) {
            PutString(r.from_text_value);
        } else {
            PutName(r.from_bank);
        }
    } else if (level >= 2) {
        PutName(r.from_bank);
    }
    PutName(DefaultVersion(r.type));
    const auto count = static_cast<std::int32_t>(r.names.size());
    // Level 0 takes the count as a single small number, later levels as a three-place one.
    if (level >= 1) {
        PutNumber(count, 3);
    } else {
        PutSmall(count);
    }
    for (const object_name_type& name : r.names)
        PutObjectNameFields(name);
    if (level >= 3) {
        PutSmall(static_cast<std::int32_t>(r.groups.size()));
        for (const auto& group : r.groups) {
            PutNumber(static_cast<std::int32_t>(group.size()), 3);
            for (const object_name_type& name : group)
                PutObjectNameFields(name);
        }
    }
    if (r.names.empty() && r.selection != nullptr && level >= 2) PutText(r.selection);
    FlushHostMessage();

    // The codec turns to reading once the request has been flushed.
    SetCodecDirection(false);
    if (!ExpectReplyStatus('S')) return;
    std::int32_t left = GetNumber(3);
    if (!LinkOk()) return;
    if (left < 32767) ReportMessage("INDEX");
    EndWithCount(left);
    if (r.type == TypeSeries) ClearSeriesPool();
    std::int64_t received = 0;
    // The first bank in the search order receives the objects unless AS names another.
    const Name16 primary =
        BankAt(BankTable.order[1]) != nullptr ? BankAt(BankTable.order[1])->bank_name : BlankName16;
    {
        // Storing changes the frequency and the change date object by object; both are back before
        // the closing count is printed.
        session_keeper keep;
        // The room for a series' values passes from object to object, and from command to
        // command: grown afresh, it is a large block each time, and each large block sends
        // the heap through every small block freed since the one before.
        static std::vector<double> values;
        for (; left > 0 && CommandStatus == 1 && LinkOk(); --left) {
            transfer_object in;
            // The room is lent to this object and handed back at the loop's end. A break leaves it
            // with the object that was dropped, and the next command then grows it afresh.
            in.series.values = std::move(values);
            GetObjectHeader(in.header);
            if (!LinkOk()) break;
            const std::uint8_t type = in.header.type;
            if (type == 0) break;
            // Valid only after GetObjectHeader, and overwritten by the next header, so it is
            // copied at once.
            const int version = HostFields.transfer_record_version;
            in.version = version;
            in.caption = in.header.caption != nullptr ? TextToString(in.header.caption) : "";
            FreeText(in.header.caption);
            // The host's date stands in for today's while the object is stored, so the record
            // keeps its own change date; session_keeper puts the real one back.
            if (in.header.date != 0) Today.packed = in.header.date;
            object_name_type name = in.header.name;
            name.no_bank = 0;
            // A blank version stands for the default of the requested type, the counterpart of
            // what SendOneObject sends.
            if (IsBlankName(name.version)) name.version = PaddedName(DefaultVersion(r.type));
            if (r.as) {
                name = ApplyRenamePattern(r.pattern, name);
            } else {
                // Without AS the host's bank name is dropped, since it names a bank on the other
                // side.
                name.bank = primary;
            }
            if (IsBlankName(name.bank)) name.bank = primary;
            // Taken as a typed name would be: upper case, and nothing no command could name.
            const bool named = MakeReceivedName(name.bank) && MakeReceivedName(name.name) &&
                               MakeReceivedName(name.version) && !IsBlankName(name.name);
            // A part longer than a name may be is kept only by its beginning, where two
            // objects could meet: such an object is refused, shown by that beginning. The
            // bank part counts only where AS takes it.
            const auto long_parts =
                static_cast<std::uint8_t>(in.header.long_parts & (r.as ? 7U : 6U));
            // Without long parts this is the name the object will be stored under.
            const object_name_type shown = ShortenedName(name, in.header.name, long_parts);
            if (IsDocument(type)) ReportMessage("DOC");
            OutputObjectName(shown, type);
            EndOutputLine();
            if (long_parts != 0) {
                // The body is still unread at this point, so it is dropped together with the
                // objects after it. The same holds for the two refusals below.
                DrainHostReply();
                ReportMessage("CANTRCV");
                OutputObjectName(shown, type);
                EndOutputLine();
                ReportCommandError("LONGNAME");
                break;
            }
            // A record version newer than this engine writes has a layout it cannot know, so the
            // body is not decoded at all.
            if (version > RecordFormatVersion[type & ~1U]) {
                DrainHostReply();
                ReportCommandError("CANTRCV0");
                break;
            }
            if (!TypeTravels(type)) {
                DrainHostReply();
                ReportCommandError("CANTRCV1");
                break;
            }
            // FieldBody reads or writes by this direction, so it is set again before each body.
            SetCodecDirection(false);
            const bool whole = FieldBody(type, in);
            if (whole && type == TypeSeries)
                ReportTransferLine(in.series.frequency, in.series.first, in.series.last);
            if (!whole) {
                // Damaged, cut short or beyond the engine's limits: nothing of it is kept.
                DrainHostReply();
                // An error already raised while decoding is left to stand, and a lost link is not
                // blamed on the object.
                if (CommandStatus == 1 && LinkOk()) RefuseReceived(name, type);
                break;
            }
            target_node* node = nullptr;
            // An unsound name skips the lookup, so no target entry is made for it.
            const int where = named ? ResolveReceiveTarget(name, type, node)
                                    : static_cast<int>(ReceiveCannotMake);
            if (where != ReceiveReady || node == nullptr) {
                DrainHostReply();
                RefuseReceived(name, type);
                break;
            }
            const int stored = StoreReceived(*node, type, in);
            if (stored != 0) {
                DrainHostReply();
                // The status is put back so that the refusal, which names the object, can be
                // reported in place of the bare failure.
                if (CommandStatus != 1) CommandStatus = 1;
                RefuseReceived(name, type);
                break;
            }
            ++received;
            values = std::move(in.series.values);
        }
    }
    // The count is reported after an error too: if the third of five objects is refused, the line
    // says 2. The status is set aside so that the message prints as in a good command, then put
    // back so that the command still ends as failed.
    const std::uint8_t status = CommandStatus;
    CommandStatus = 1;
    ReportMessage("NRECEIVE");
    EndWithCount(received);
    CommandStatus = status;
}

// ---- Files ---------------------------------------------------------------------------------

// The second file name of a transfer: "*" in its name or extension takes the first's;
// without AS the first's name and extension in the current folder.
filename SecondFileName(const filename& first, bool as, const filename& typed) {
    // With first DATA.TXT and AS *.BAK the result is DATA.BAK. An empty name counts as "*", but an
    // empty extension is kept, so the second file can be one without an extension.
    filename second = as ? typed : first;
    if (!as) {
        second.drive = ' ';
        second.directory.clear();
        return second;
    }
    if (second.name == "*" || second.name.empty()) second.name = first.name;
    const std::string_view ext = TrimRightName(second.extension);
    if (ext == "*") second.extension = first.extension;
    return second;
}

// The request shared by both directions. The binary flag is sent from level 1 and the directory
// from level 2; below that the host gets just drive, name and extension.
void PutFarFile(char letter, std::int32_t level, bool binary, const filename& far) {
    SetCodecDirection(true);
    PutHostChar(letter);
    PutSmall(level);
    if (level >= 1) PutBool(binary);
    PutHostChar(far.drive);
    if (level >= 2) PutString(far.directory);
    PutFileNamePart(far.name);
    PutFileNamePart(TrimRightName(far.extension));
    FlushHostMessage();
}

// The size goes first, because the last word is filled up with zero bytes and the receiver must
// know how many to drop. Six bytes travel as two words, the second holding two of them.
void PutBinaryBytes(const std::string& bytes) {
    PutNumber(static_cast<std::int32_t>(bytes.size()), 5);
    for (std::size_t at = 0; at < bytes.size(); at += BinaryBlock) {
        const std::size_t n = std::min<std::size_t>(BinaryBlock, bytes.size() - at);
        for (std::size_t w = 0; w < n; w += 4) {
            std::uint32_t word = 0;
            // The first byte goes lowest: 01 02 03 04 becomes 0x04030201. ReceiveBinaryBytes takes
            // words apart in the same order, so the result does not depend on the machine's own
            // byte order.
            for (std::size_t b = 0; b < 4 && w + b < n; ++b)
                word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + w + b]))
                        << (8 * b);
            PutNumber(static_cast<std::int32_t>(word), 5);
        }
    }
}

// The near file is read whole into memory before the host is asked, so a file that cannot be read
// is reported without leaving the host waiting for data.
void SendFile(bool binary, filename near, bool as, const filename& typed_far) {
    if (!FindReadableFile(near, false)) {
        ReportErrorFile(MakeKey8("NOFILE"), near);
        return;
    }
    const filename far = SecondFileName(near, as, typed_far);
    const std::int32_t level = Level('U', 3);
    if (binary && level < 3) {
        ReportCommandError("NOSRVSUP");
        return;
    }
    std::ifstream in(FilenameToPath(near), std::ios::binary);
    if (!in) {
        ReportCommandError("READBIN");
        return;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        ReportCommandError("READBIN");
        return;
    }
    PutFarFile('U', level, binary, far);
    SetCodecDirection(false);
    if (!ExpectReplyStatus('U')) return;
    // True here means refusal, the opposite sense of the flag ReceiveFile reads at the same place.
    const bool cannot_write = GetBool();
    if (!LinkOk()) return;
    if (cannot_write) {
        ReportCommandError("BADDUMP");
        return;
    }
    ReportMessage("BEGXFER");
    if (binary) {
        PutBinaryBytes(bytes);
    } else {
        for (char c : EncodeTransferText(bytes))
            PutHostChar(c);
    }
    FlushHostMessage();
    if (!LinkOk()) return;
    ReportMessage("ENDXFER");
}

// A file written beside its place and put there only once it is whole and on disk: a broken
// link or a power cut leaves the old file as it was.
class staged_file {
  public:
    explicit staged_file(const std::string& path) : replacement_(path) {}

    bool ok() const { return replacement_.IsOpen() && !failed_; }
    void Write(std::string_view bytes) {
        // The first failure sticks: later writes are skipped and Commit returns false. Callers can
        // therefore write block after block and test just once at the end.
        if (ok() && !replacement_.WriteAll(bytes)) failed_ = true;
    }
    bool Commit() { return ok() && replacement_.Commit(); }

  private:
    platform::FileReplacement replacement_;
    bool failed_ = false;
};

bool ReceiveBinaryBytes(staged_file& file) {
    const std::int32_t size = GetNumber(5);
    // The link is tested before the size is used, and a negative size is taken as damage.
    if (!LinkOk() || size < 0) return false;
    std::string block;
    for (std::int32_t at = 0; at < size && LinkOk(); at += BinaryBlock) {
        // The last block may be short: 300 bytes come as 256 and then 44.
        const std::int32_t n = std::min(BinaryBlock, size - at);
        block.clear();
        for (std::int32_t w = 0; w < n && LinkOk(); w += 4) {
            const auto word = static_cast<std::uint32_t>(GetNumber(5));
            // The second test drops the filling of the last word: with a size of 6, the second
            // word gives two bytes.
            for (std::int32_t b = 0; b < 4 && w + b < n; ++b)
                block.push_back(static_cast<char>((word >> (8 * b)) & 0xFF));
        }
        file.Write(block);
    }
    // Blocks beyond the size the host announced are damage as much as missing ones.
    return LinkOk() && HostCodec.read_position == HostCodec.incoming.size();
}

// Decodes as the characters arrive what EncodeTransferText writes, so a long file need not be held
// in memory. It returns true when the end mark came over a live link; failed writes show up at
// Commit.
bool ReceiveTextBytes(staged_file& file) {
    std::string line;
    while (LinkOk()) {
        char c = ' ';
        GetHostChar(c);
        if (!LinkOk()) return false;
        if (c != Grave) {
            line.push_back(c);
        } else {
            // A run comes as a grave, its length and the character: grave, % and * give five
            // asterisks, since % is 37 and 37 - 32 is 5.
            const std::int32_t code = GetSmall();
            if (code == 0) break;
            if (code == 1) {
                line.push_back('\n');
            } else if (code == 2) {
                line.push_back(Grave);
            } else {
                char repeated = ' ';
                GetHostChar(repeated);
                line.append(static_cast<std::size_t>(code), repeated);
            }
        }
        // Written out in pieces so that the buffer stays small; what is left after the last piece
        // is written below the loop.
        if (line.size() >= 4096) {
            file.Write(line);
            line.clear();
        }
    }
    file.Write(line);
    return LinkOk();
}

void ReceiveFile(bool binary, const filename& far, bool as, const filename& typed_near) {
    filename near = SecondFileName(far, as, typed_near);
    bool failed = false;
    bool found = false;
    // Tested before the host is asked, so a place that cannot be written costs no transfer.
    CheckWritable(near, false, failed, found);
    if (failed) {
        CommandStatus = 1;
        ReportCommandError("BADDUMP");
        return;
    }
    const std::int32_t level = Level('D', 3);
    if (binary && level < 3) {
        ReportCommandError("NOSRVSUP");
        return;
    }
    PutFarFile('D', level, binary, far);
    SetCodecDirection(false);
    if (!ExpectReplyStatus('D')) return;
    const bool exists = GetBool();
    if (!LinkOk()) return;
    if (!exists) {
        ReportErrorFile(MakeKey8("NOFILE"), far);
        DrainHostReply();
        return;
    }
    // Opened once the host has said that the far file exists, so a missing file causes no staging
    // at all.
    staged_file file(FilenameToPath(near));
    if (!file.ok()) {
        DrainHostReply();
        ReportCommandError("WRITEBIN");
        return;
    }
    ReportMessage("BEGXFER");
    const bool whole = binary ? ReceiveBinaryBytes(file) : ReceiveTextBytes(file);
    // Leaving without Commit keeps the old file in place, whatever has been staged by then.
    if (!whole) {
        DrainHostReply();
        if (CommandStatus == 1) ReportCommandError("WRITEBIN");
        return;
    }
    if (!file.Commit()) {
        ReportCommandError("WRITEBIN");
        return;
    }
    ReportMessage("ENDXFER");
}

// ---- Command lines -------------------------------------------------------------------------

void ReadAsWord(bool& found) {
    found = false;
    // The option before this one may have used up its token; without a fresh one the search for AS
    // would look at nothing.
    if (tokenBuffer.kind == TokNone) NextToken();
    if (CommandStatus != 1) return;
    SeekOption(MakeKey8("AS"), 0, found);
}

// Both options are read ahead of the object syntax, because either one turns the command into a
// file transfer: BINARY alone is enough. False means the command has already failed.
bool ReadFileOptions(bool& binary, bool& file) {
    ReadYesNoOption(MakeKey8("BINARY"), binary, false);
    if (CommandStatus == 1) ReadYesNoOption(MakeKey8("FILE"), file, false);
    return CommandStatus == 1;
}

void RunFileTransfer(bool sending, bool binary) {
    // first is where the bytes come from and second where they go, so near and far change places
    // with the direction.
    filename first;
    filename second;
    ReadFilenameOption(MakeKey8(sending ? "NEARFILE" : "FARFILE"), first, MakeKey8("CMD"), true);
    bool as = false;
    if (CommandStatus == 1) ReadAsWord(as);
    if (CommandStatus == 1 && as)
        ReadFilenameOption(MakeKey8(sending ? "FARFILE" : "NEARFILE"), second, MakeKey8("CMD"),
                           true);
    if (CommandStatus == 1) ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    // Refused after the whole line has been read, so a mistyped command gets its syntax error
    // first.
    if (!sending && CommSettings.driver == DriverWeblink) {
        ReportCommandError("SORRY");
        return;
    }
    if (sending) {
        SendFile(binary, first, as, second);
    } else {
        ReceiveFile(binary, first, as, second);
    }
}

bool ReadPatternOption(rename_pattern& pattern) {
    object_name_type typed;
    ReadObjectNameOption(MakeKey8("OBJECT2"), typed, true);
    if (CommandStatus != 1) return false;
    // A missing bank becomes blank here, and ReadRenamePattern turns a blank part into "*".
    if (typed.no_bank != 0) typed.bank = BlankName16;
    return ReadRenamePattern(typed, pattern);
}

void SendCommand() {
    cc_send_type& o = HostConversation.send;
    bool binary = false;
    bool file = false;
    if (!ReadFileOptions(binary, file)) return;
    if (binary || file) {
        RunFileTransfer(true, binary);
        return;
    }
    // With both options off there would be nothing to send for any name.
    if (!o.data && !o.document) {
        ReportCommandError("NODDSPEC");
        return;
    }
    std::uint8_t type = TypeSeries;
    int count = 0;
    WalkObjectIndex(MakeKey8("OBJECT1"), MakeKey8("LIST1"), MakeKey8("TYPE"), o.data, o.document,
                    true, count, false, type);
    if (CommandStatus != 1) return;
    send_names names;
    ReadAsWord(names.as);
    if (CommandStatus == 1 && names.as) {
        // The kind of the token decides: a quoted AS is the host's to interpret, an unquoted one
        // is a rename pattern applied on this side.
        if (tokenBuffer.kind == TokQuoted) {
            text_type text = nullptr;
            ReadTextOption(MakeKey8("OBJECT2"), text);
            names.as_text = true;
            names.text = text != nullptr ? TextToString(text) : std::string();
            FreeText(text);
        } else {
            ReadPatternOption(names.pattern);
        }
    }
    if (CommandStatus == 1) ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    // Taken after the end of the command has been checked, so an error on the line prevents any
    // traffic.
    const std::vector<target_node*> targets = FoundTargets();
    ReportMessage("INDEX");
    EndWithCount(static_cast<std::int64_t>(targets.size()));
    // The count of 0 has been shown, and the host is not asked at all.
    if (targets.empty()) return;
    SendObjects(targets, type, names);
}

// Names of OBJECT1 and its list (key_more), or of a FOR group.
bool ReadNameList(const Key8& key, const Key8& key_more, std::vector<object_name_type>& names) {
    // The first name is read under key and the rest under key_more. A blank name ends the list,
    // and an empty list is no error. MoreItems is given the count so far and the limit of 100.
    do {
        object_name_type name;
        ReadObjectNameOption(names.empty() ? key : key_more, name, names.empty());
        if (CommandStatus != 1) return false;
        if (IsBlankName(name.name)) break;
        names.push_back(name);
    } while (MoreItems(key_more, static_cast<int>(names.size()), MaxReceiveNames) == 0);
    return CommandStatus == 1;
}

void ReceiveCommand() {
    const cc_receive_type& o = HostConversation.receive;
    bool binary = false;
    bool file = false;
    if (!ReadFileOptions(binary, file)) return;
    if (binary || file) {
        RunFileTransfer(false, binary);
        return;
    }
    if (!o.data && !o.document) {
        ReportCommandError("NODDSPEC");
        return;
    }
    // The name list keeps its room from command to command, as the values do.
    static std::vector<object_name_type> room;
    receive_request r;
    r.names.swap(room);
    // Clearing keeps the memory, which is what the swap is for.
    r.names.clear();
    // Declared after r and so destroyed before it: r.names still exists when its memory is swapped
    // back, also on the early returns below.
    const struct room_keeper {
        std::vector<object_name_type>& names;
        ~room_keeper() { names.swap(room); }
    } keep_room{r.names};
    ReadObjectTypeOption(MakeKey8("TYPE"), r.type, TypeSeries);
    if (CommandStatus != 1) return;
    // The request carries a single type, so "any" is narrowed to series.
    if (r.type == TypeAny) r.type = TypeSeries;
    if (tokenBuffer.kind == TokNone) NextToken();
    if (tokenBuffer.kind == TokQuoted) {
        ReadTextOption(MakeKey8("OBJECT1"), r.selection);
    } else if (!ReadNameList(MakeKey8("OBJECT1"), MakeKey8("OBJECTS"), r.names)) {
        return;
    }
    while (CommandStatus == 1) {
        bool found = false;
        SeekOption(MakeKey8("FOR"), 0, found);
        if (!found) break;
        // Tested before the group is read: five FOR groups pass and the sixth gives the error.
        if (r.groups.size() == MaxForGroups) {
            ReportCommandError("MANYQUAL");
            return;
        }
        std::vector<object_name_type> group;
        if (!ReadNameList(MakeKey8("QUALIFY"), MakeKey8("QUALIFYS"), group)) return;
        r.groups.push_back(std::move(group));
    }
    bool from = false;
    // The optional parts are looked for in a fixed order, FOR, then FROM, then AS, so a FROM typed
    // after AS is not found here and is left to the end-of-command check.
    if (CommandStatus == 1) SeekOption(MakeKey8("FROM"), 0, from);
    if (CommandStatus == 1 && from) {
        if (tokenBuffer.kind == TokNone) NextToken();
        if (tokenBuffer.kind == TokQuoted) {
            text_type text = nullptr;
            ReadTextOption(MakeKey8("FROMBANK"), text);
            r.from_text = true;
            r.from_text_value = text != nullptr ? TextToString(text) : std::string();
            FreeText(text);
        } else {
            ReadName16Option(MakeKey8("FROMBANK"), r.from_bank, true);
        }
    }
    if (CommandStatus == 1) ReadAsWord(r.as);
    if (CommandStatus == 1 && r.as) ReadPatternOption(r.pattern);
    if (CommandStatus == 1) ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    ReceiveObjects(r);
}

// Reading and checking of a received name part: its characters as a typed name is taken.
// A table, made once: every character of every received name passes this test.
constexpr std::array<bool, 256> SoundNameChars = [] {
    constexpr std::string_view refused = "*?:.,;()<>=\"'/\\|&!@#$%^[]{}+~`";
    std::array<bool, 256> sound{};
    // Control characters stay refused because the loop starts at 0x20, and 0x7F is left out by
    // hand. Codes from 0x80 up are accepted. The blank counts as sound here; MakeReceivedName
    // refuses it inside a name by a test of its own.
    for (std::size_t b = 0x20; b < sound.size(); ++b)
        sound[b] = b != 0x7F && refused.find(static_cast<char>(b)) == std::string_view::npos;
    return sound;
}();

bool NameCharIsSound(char c) {
    // The cast is needed where char is signed: a code such as 0xE9 would otherwise index the table
    // at -23.
    return SoundNameChars[static_cast<unsigned char>(c)];
}

}  // namespace

// The lower of what the host announced for this letter and what this code can write: a host at 5
// with a cap of 8 gives 5.
std::int32_t HostRequestLevel(char letter, std::int32_t cap) {
    return std::min(HostConversation.host.levels[CapabilityIndex(letter)], cap);
}

bool ExpectHostReply(char letter) {
    char got = ' ';
    GetHostChar(got);
    // The link is tested with the letter, so a match read as the link went down does not count.
    if (got == letter && HostCodec.link_active) return true;
    if (CommandStatus == 1) ReportCommandError("BADRCV");
    return false;
}

bool ReadRenamePattern(const object_name_type& typed, rename_pattern& pattern) {
    const auto part = [](const Name16& given, name_part_pattern& out) {
        const std::string_view text = TrimRightName(given);
        // "?" is refused because a rename has to give one definite name. A blank part becomes "*",
        // and the first part that fails stops the others, so a single error is raised.
        if (text.find('?') != std::string_view::npos) return false;
        return ParseNamePattern(text.empty() ? MakeName16("*") : given, out);
    };
    if (part(typed.bank, pattern.bank) && part(typed.name, pattern.name) &&
        part(typed.version, pattern.version))
        return true;
    ReportCommandError("TOWILD");
    return false;
}

object_name_type ApplyRenamePattern(const rename_pattern& pattern, const object_name_type& name) {
    object_name_type out = name;
    // The bank has just been filled from the pattern, so the name no longer counts as one typed
    // without it.
    out.no_bank = 0;
    out.bank = ApplyNamePattern(pattern.bank, name.bank);
    out.name = ApplyNamePattern(pattern.name, name.name);
    out.version = ApplyNamePattern(pattern.version, name.version);
    return out;
}

bool MakeReceivedName(Name16& name) {
    // Trailing blanks are padding and are trimmed, but a blank inside, as in "AB CD", refuses the
    // name. An entirely blank name passes, so callers test for that where a name is required.
    const std::string_view text = TrimRightName(name);
    for (char c : text)
        if (c == ' ' || !NameCharIsSound(c)) return false;
    // Reached after the whole name has passed, so a refused name keeps the form it was received in
    // and can be shown that way.
    std::transform(name.begin(), name.end(), name.begin(), UpperCase);
    return true;
}

// Turns a text file into wire characters: "aaaab" becomes a grave, $, a, b, since 4 + 32 is the
// code of $. Carriage returns at line ends and trailing blanks are not sent, so the far copy can
// differ from the original in these.
std::string EncodeTransferText(std::string_view file) {
    std::string out;
    std::size_t at = 0;
    while (at < file.size()) {
        std::size_t end = file.find('\n', at);
        const bool last = end == std::string_view::npos;
        if (last) end = file.size();
        std::string_view line = file.substr(at, end - at);
        // The carriage return goes first; otherwise it would hide the blanks before it from the
        // loop below.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && line.back() == ' ')
            line.remove_suffix(1);
        for (std::size_t i = 0; i < line.size();) {
            std::size_t run = 1;
            // A longer run is split: 100 equal characters become one escape of 94 and another of
            // 6.
            while (i + run < line.size() && line[i + run] == line[i] && run < MaxRun)
                ++run;
            // An escape takes three characters, so a shorter run would grow. Three graves or more
            // go this way too; one or two are escaped singly below.
            if (run >= 3) {
                out.push_back(Grave);
                out.push_back(static_cast<char>(run + 32));
                out.push_back(line[i]);
                i += run;
                continue;
            }
            if (line[i] == Grave) {
                out += "`\"";
            } else {
                out.push_back(line[i]);
            }
            ++i;
        }
        // A last line without a line end gets one here. A file that does end in one leaves at
        // equal to the size, so no empty line is added after it.
        out += "`!";
        at = end + 1;
        if (last) break;
    }
    // The end mark goes out for an empty file too, so the reader can tell an empty file from one
    // cut short.
    out += "` ";
    return out;
}

// The counterpart of EncodeTransferText for a text held in one piece. True comes back only at the
// end mark, and what follows the mark is ignored. On false, file holds what was decoded up to that
// point.
bool DecodeTransferText(std::string_view wire, std::string& file) {
    file.clear();
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] != Grave) {
            file.push_back(wire[i]);
            continue;
        }
        if (++i >= wire.size()) return false;
        // Read as unsigned so that codes above 127 stay positive; they then fail the MaxRun test,
        // and control characters give a negative code that matches no case.
        const int code = static_cast<unsigned char>(wire[i]) - 32;
        if (code == 0) return true;
        if (code == 1) {
            file.push_back('\n');
        } else if (code == 2) {
            file.push_back(Grave);
        } else if (code >= 3 && code <= MaxRun && i + 1 < wire.size()) {
            file.append(static_cast<std::size_t>(code), wire[++i]);
        } else {
            return false;
        }
    }
    return false;
}

void RunSendCommand() {
    RunAfterOptionBlock(HostConversation.send, SendCommand);
}

void RunReceiveCommand() {
    RunAfterOptionBlock(HostConversation.receive, ReceiveCommand);
}

}  // namespace quorin
