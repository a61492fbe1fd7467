// The request services' shared routines: reply texts, names and lists, the service scope and
// the object locator.
#include "server/service_support.h"

#include <algorithm>

#include "banks/open_banks.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// Reply text is built in memory through PutChar, which alone enforces the room, and counted texts
// cross the channel as a length word followed by the characters. Names and list fields are cut and
// upper-cased, so that lookups compare them in one form. ServiceScope copies the session's globals
// when it is built and writes them back when it is destroyed. LocateObject works only while
// CommandStatus is 1 and adds nodes to the target memory, so it belongs inside a living scope that
// keeps targets.
constexpr std::size_t MaxReplyRoom = 64000;

}  // namespace

// Size 0 is singled out because 0 - 1u wraps to a huge unsigned value, which the cap would turn
// into a room of 64,000.
ReplyText::ReplyText(std::uint16_t size)
    : room_(std::min<std::size_t>(size == 0 ? 0 : size - 1u, MaxReplyRoom)) {}

void ReplyText::PutChar(char c) {
    if (text_.size() < room_) text_.push_back(c);
}

void ReplyText::PutLineEnd() {
    PutChar('\r');
    PutChar('\n');
}

void ReplyText::PutName(const Name16& name) {
    // Inner blanks are skipped as well as the padding, so "A B" comes out as "AB".
    for (std::size_t i = 0; i < 15; ++i) {
        if (name[i] != ' ') PutChar(name[i]);
    }
}

void ReplyText::PutString(std::string_view s) {
    for (char c : s)
        PutChar(c);
}

void ReplyText::PutEngineText(text_type text, std::int32_t n) {
    const std::string s = TextToString(text);
    // Zero has to be caught before the minimum, which would otherwise take nothing. A negative n
    // also means the whole text.
    const std::size_t take = n <= 0 ? s.size() : std::min<std::size_t>(s.size(), n);
    PutString(std::string_view(s).substr(0, take));
}

void ReplyText::PutDigit(std::int32_t value) {
    // The remainder keeps the sign of the value, so 10 is added before the second remainder: -3
    // gives -3, then 7, and the digit stays within 0 to 9.
    const std::int32_t digit = ((value % 10) + 10) % 10;
    PutChar(static_cast<char>('0' + digit));
}

void ReplyText::PutDate(const period_date_type& date) {
    PutString(DateText(date).view());
}

void ReplyText::PutPeriod(std::int32_t period, bool first_day) {
    PutString(PeriodText(period, first_day).view());
}

std::string StampMonth(std::uint32_t month) {
    // The check keeps the table index inside the month words, and three blanks keep the stamp's
    // width unchanged.
    if (month < 1 || month > 12) return "   ";
    const Name16& word = Keywords.keyword_table[KwMonths + static_cast<int>(month) - 1];
    return std::string(word.data(), 3);
}

void ReplyText::PutStamp(std::uint32_t stamp) {
    // Stamp 20673 shows the split: 20673 & 31 is day 1, (20673 >> 5) & 15 is month 6, and 20673 >>
    // 9 is 40, so the year is (80 + 40) % 100 = 20 and the text reads "01 JUN 20".
    const std::uint32_t day = stamp & 31u;
    const std::uint32_t month = (stamp >> 5) & 15u;
    const std::uint32_t year = (80u + (stamp >> 9)) % 100u;
    PutDigit(static_cast<std::int32_t>(day / 10));
    PutDigit(static_cast<std::int32_t>(day));
    PutChar(' ');
    PutString(StampMonth(month));
    PutChar(' ');
    PutDigit(static_cast<std::int32_t>(year / 10));
    PutDigit(static_cast<std::int32_t>(year));
}

void SendCountedText(RpcHandle* channel, std::string_view text) {
    // The length travels in a 16-bit word. Without the cut, a text of 65,536 characters would
    // announce a length of 0 and the reader would lose its place.
    const std::size_t n = std::min<std::size_t>(text.size(), 0xFFFF);
    RpcSWord(channel, static_cast<std::uint16_t>(n));
    if (n > 0) RpcSStr(channel, text.data(), static_cast<std::uint32_t>(n));
}

std::string ReceiveCountedText(RpcHandle* channel) {
    std::uint16_t n = 0;
    RpcRWord(channel, &n);
    // A length of 0 ends the read here, because SendCountedText sends no characters after it.
    if (ServiceChannelStatus(channel) != RpcOk || n == 0) return {};
    std::string text(n, '\0');
    RpcRStr(channel, text.data(), n);
    // A text that broke off halfway is dropped whole, so the caller does not get a partly filled
    // buffer.
    if (ServiceChannelStatus(channel) != RpcOk) return {};
    return text;
}

std::uint8_t ServiceChannelStatus(RpcHandle* channel) {
    RpcQueryInfo info{};
    std::uint8_t status = 0;
    RpcQuery(channel, &info, &status);
    return info.status;
}

bool EndOfRequest(RpcHandle* channel) {
    // Starting from a value other than RpcOk makes the request count as failed unless the flush
    // itself reports success.
    std::uint8_t status = 0xFF;
    RpcRFlush(channel, &status);
    return status == RpcOk;
}

std::string UpperText(std::string_view text) {
    std::string out(text);
    // The cast to an unsigned byte matters where char is signed: a character above 127 would
    // otherwise index before the table.
    for (char& c : out)
        c = static_cast<char>(CharTables.upper[static_cast<std::uint8_t>(c)]);
    return out;
}

namespace {

Name16 NameOf(std::string_view part) {
    return MakeName16(UpperText(part.substr(0, std::min<std::size_t>(part.size(), 15))));
}

}  // namespace

parsed_object_name ParseObjectName(std::string_view text) {
    parsed_object_name out;
    std::string_view rest = text;
    // The bank is split off before the version is looked for, so a dot in the bank part does not
    // count: "A.B:C" gives bank "A.B", name "C" and a blank version.
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) {
        out.bank = NameOf(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    const std::size_t dot = rest.rfind('.');
    if (dot != std::string_view::npos) {
        out.version = NameOf(rest.substr(dot + 1));
        rest = rest.substr(0, dot);
    }
    out.name = NameOf(rest);
    return out;
}

int CountCommaFields(std::string_view text) {
    if (text.empty()) return 0;
    return static_cast<int>(std::count(text.begin(), text.end(), ',')) + 1;
}

std::string CommaField(std::string_view text, int index, std::size_t limit) {
    std::size_t start = 0;
    // Each pass moves start just past one comma. An index beyond the last field gives the same
    // empty result as an empty field; CountCommaFields tells the two apart.
    for (int i = 0; i < index; ++i) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
    // After a trailing comma start equals the text's length, which substr still accepts: field 1
    // of "a," is empty.
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view field = text.substr(start, end - start);
    return UpperText(field.substr(0, std::min(field.size(), limit)));
}

// Everything a service could disturb of the session, as it stood when the service started.
struct ServiceScope::saved_state {
    settings_unit_type settings;
    dates_unit_type dates;
    cg_output_type output_settings;
    cg_output_type output_saved;
    bool argfail = true;
    Name16 language = BlankName16;
    std::int32_t prompt = 0;
    std::int32_t g_max = 0;
    std::uint8_t current_code = 0;
};

ServiceScope::ServiceScope(bool keep_targets)
    : keep_targets_(keep_targets), saved_(std::make_unique<saved_state>()) {
    // The earlier break flag and command status are not kept; a break or error pending before the
    // service is gone after it.
    BreakFlag.store(0);
    CommandStatus = 1;
    SaveFrequency(frequency_);
    saved_->settings = Settings;
    saved_->dates = Dates;
    saved_->output_settings = Output.settings;
    saved_->output_saved = Output.saved;
    saved_->argfail = Scanner.argfail;
    saved_->language = Keywords.LANGUAGE;
    saved_->prompt = Keywords.PROMPT;
    saved_->g_max = Expressions.G_MAX;
    saved_->current_code = CommandLoop.current_code;
    // With keep_targets false the target memory is neither saved nor restored here, so the scope
    // does not undo nodes added while it lives.
    if (keep_targets_) SaveTargets(targets_);
}

ServiceScope::~ServiceScope() {
    if (keep_targets_) RestoreTargets(targets_);
    Settings = saved_->settings;
    Dates = saved_->dates;
    Output.settings = saved_->output_settings;
    Output.saved = saved_->output_saved;
    Scanner.argfail = saved_->argfail;
    Keywords.LANGUAGE = saved_->language;
    Keywords.PROMPT = saved_->prompt;
    Expressions.G_MAX = saved_->g_max;
    RestoreFrequency(frequency_);
    // The command class is switched back only if the service left another one in force.
    if (CommandLoop.current_code != saved_->current_code) {
        std::uint8_t previous = 0;
        SwitchCommandClass(saved_->current_code, previous);
    }
    // This comes last, so that neither the service's errors nor the restoring calls above leave a
    // bad status behind.
    CommandStatus = 1;
}

namespace {

// Kind 30: the bank by name (or each bank of the search list in order), and in it the first
// entry of the name among the object kinds; that entry's kind becomes the kind.
target_node* LocateAnyKind(const parsed_object_name& name, std::uint8_t& kind) {
    // Slot 0 stands for no named bank. FindBankSlot also gives 0 for a bank that is not open, so
    // that case must return before the loop, which would otherwise go through the search list.
    int named = 0;
    if (!IsBlankName(name.bank)) {
        named = FindBankSlot(name.bank);
        if (named == 0) {
            ReportErrorName(MakeKey8("NOTOPEN"), name.bank);
            return nullptr;
        }
    }
    const int count = std::clamp(BankTable.count, 0, MaxOpenBanks);
    for (int position = 1; position <= count && CommandStatus == 1; ++position) {
        const int slot = BankTable.order[static_cast<std::size_t>(position)];
        const bank_type* bank = BankAt(slot);
        // A named bank is matched by its slot alone and need not be in the search list.
        if (bank == nullptr || (named != 0 ? slot != named : !InSearchList(slot))) continue;
        // Bank order outranks kind order: a kind 28 entry in an earlier bank wins over a kind 2
        // entry in a later one. Within a bank the lowest code wins.
        for (std::uint8_t type = 2; type < AnyObjectKind && CommandStatus == 1; type += 2) {
            Name16 bank_name = bank->bank_name;
            std::int32_t block = 0;
            int found_slot = 0;
            if (!FindObjectInBanks(bank_name, name.name, name.version, block, found_slot, type))
                continue;
            target_node* node = nullptr;
            AddTarget(bank->bank_name, name.name, name.version, node, true, false, type);
            if (node == nullptr || CommandStatus != 1) return nullptr;
            LocateTarget(*node);
            // A node that cannot be resolved ends the search instead of moving on to the next kind
            // or bank. The caller's kind is overwritten only on success, so it still holds 30
            // after a null return.
            if (node->found == 0) return nullptr;
            kind = type;
            return node;
        }
    }
    return nullptr;
}

}  // namespace

target_node* LocateObject(const parsed_object_name& name, std::uint8_t& kind) {
    if (CommandStatus != 1) return nullptr;
    if (kind == AnyObjectKind) return LocateAnyKind(name, kind);
    if (kind > AnyObjectKind) return nullptr;
    target_node* node = nullptr;
    AddTarget(name.bank, name.name, name.version, node, true, false, kind);
    // The node must be tested before LocateTarget dereferences it, and an error raised while
    // adding the target also ends the call.
    if (node == nullptr || CommandStatus != 1) return nullptr;
    LocateTarget(*node);
    if (node->found == 0) return nullptr;
    return node;
}

}  // namespace quorin
