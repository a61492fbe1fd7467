// The client stub's request routines: one exported routine a request, each sending its items,
// waiting for the reply and reading its items into the caller's variables and buffers, which
// nothing from the engine can overrun. The service's own status comes back through an out
// argument; the result is the exchange's.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "client/srv_internal.h"

using namespace quorin::srvlink;

namespace {

// A text that a counted text cannot carry whole: it is refused, never cut.
constexpr SrvResultCode ResultTextTooLong = 128;

// A null text passes because SendText sends it as the empty one. 65535 bytes still fit, 65536 do
// not. Callers test this before TakeHandle, so a refusal leaves the handle free and the channel
// untouched.
bool Fits(const char* text) {
    return text == nullptr || std::strlen(text) <= 0xFFFF;
}

// The item is read into a local first, so a null out still takes it off the stream. Skipping the
// read would hand this item to the next read and shift the rest of the reply.
void Word(RpcHandle* c, std::int16_t* out) {
    std::int16_t value = 0;
    RpcRSInt(c, &value);
    if (out != nullptr) *out = value;
}

// The caller's variable is signed but the count travels unsigned: 40000 is stored as -25536, yet
// returned as 40000. Code that sizes a read must therefore use the returned value, which is also
// there when out is null.
std::uint16_t Count(RpcHandle* c, std::int16_t* out) {
    std::uint16_t value = 0;
    RpcRWord(c, &value);
    if (out != nullptr) *out = static_cast<std::int16_t>(value);
    return value;
}

// Returns the value as well, so that SrvGetSeries can use the number of reals even when its caller
// passes no variable for it.
std::int32_t Long(RpcHandle* c, std::int32_t* out) {
    std::int32_t value = 0;
    RpcRLInt(c, &value);
    if (out != nullptr) *out = value;
    return value;
}

void Boolean(RpcHandle* c, std::uint8_t* out) {
    std::uint8_t value = 0;
    RpcRBoolean(c, &value);
    if (out != nullptr) *out = value;
}

// The number of items depends on the type: type 8 sends four, with the day last, and other types
// send three. A null group is sent as a value-initialised one. ReceiveGroup reads the same layout,
// so the two must change together.
void SendGroup(RpcHandle* c, const SrvPeriodGroup* group) {
    const SrvPeriodGroup g = group != nullptr ? *group : SrvPeriodGroup{};
    RpcSSInt(c, g.type);
    RpcSSInt(c, g.year);
    // Type 0 sends 0 here, whatever the caller left in sub_period.
    RpcSSInt(c, g.type == 0 ? 0 : g.sub_period);
    if (g.type == 8) RpcSSInt(c, g.day);
}

void ReceiveGroup(RpcHandle* c, SrvPeriodGroup* group) {
    SrvPeriodGroup g;
    Word(c, &g.type);
    Word(c, &g.year);
    Word(c, &g.sub_period);
    // The type just read decides whether a day follows. Reading one for another type would swallow
    // the period code that comes after the group. The channel is checked first because a type from
    // a failed read says nothing about the stream.
    if (g.type == 8 && ChannelStatus(c) == RpcOk) Word(c, &g.day);
    if (group != nullptr) *group = g;
}

// The channel of a handle that TakeHandle has accepted.
RpcHandle* ChannelOf(SrvHandle** handle) {
    return (*handle)->channel;
}

// Starts a request on the channel of a handle that TakeHandle has accepted: sends its code.
RpcHandle* StartRequest(SrvHandle** handle, RequestCode code) {
    RpcHandle* c = ChannelOf(handle);
    RpcSByte(c, CodeByte(code));
    return c;
}

// Waits for a reply that holds one text, cut to the caller's size, and the service's status.
SrvResultCode ReplyTextAndStatus(SrvHandle** handle, RpcHandle* c, char* text, std::uint16_t size,
                                 std::int16_t* status) {
    // Exchange runs the lambda before it returns, so capturing the arguments by reference is
    // sound. Text comes before status, and the reads must keep that order.
    return Exchange(*handle, [&] {
        ReceiveText(c, text, size);
        Word(c, status);
    });
}

// A request of one text and the caller's size whose reply is one text and the service's
// status; a text too long to send is refused before anything is sent.
SrvResultCode TextForText(SrvHandle** handle, RequestCode code, const char* text,
                          std::uint16_t size, char* out, std::int16_t* status) {
    // The order matters: once the handle is taken, a plain return would leave it busy, so the
    // refusal comes first. From then on Exchange clears busy, on success as well as on failure.
    if (!Fits(text)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, code);
    SendText(c, text);
    // The engine is told the caller's size, and the same number bounds ReceiveText, so a longer
    // answer is cut here too.
    RpcSWord(c, size);
    return ReplyTextAndStatus(handle, c, out, size, status);
}

}  // namespace

extern "C" {

SrvResultCode SrvExecute(SrvHandle** handle, const char* command, std::uint16_t size1, char* output,
                         std::uint16_t size2, char* request, std::int16_t* mode) {
    // The pattern of the single requests: test the texts, take the handle, send the code and the
    // items, then let Exchange flush, wait, read and release. The items have no names on the
    // channel, so their order and kinds are the contract with the engine.
    if (!Fits(command)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Execute);
    SendText(c, command);
    RpcSWord(c, size1);
    RpcSWord(c, size2);
    return Exchange(*handle, [&] {
        // Each text is bounded by its own size: output must hold size1 bytes and request size2
        // bytes.
        ReceiveText(c, output, size1);
        ReceiveText(c, request, size2);
        Word(c, mode);
    });
}

SrvResultCode SrvEnumItem(SrvHandle** handle, std::uint8_t kind, std::uint16_t size, char* text,
                          std::int16_t* count, std::int16_t* first_is_user, std::int16_t* status) {
    // No text is sent, so there is nothing for Fits to test and the routine starts with the
    // handle.
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::EnumItem);
    RpcSByte(c, kind);
    RpcSWord(c, size);
    return Exchange(*handle, [&] {
        ReceiveText(c, text, size);
        Word(c, count);
        Word(c, first_is_user);
        Word(c, status);
    });
}

SrvResultCode SrvEnumBank(SrvHandle** handle, std::uint8_t kind, const char* bank,
                          const char* version, std::uint16_t size, char* text, std::int16_t* count,
                          std::int16_t* status) {
    // Both texts are tested before the first byte is sent; a refusal between them would leave half
    // a request on the channel.
    if (!Fits(bank) || !Fits(version)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::EnumBank);
    RpcSByte(c, kind);
    SendText(c, bank);
    SendText(c, version);
    RpcSWord(c, size);
    return Exchange(*handle, [&] {
        ReceiveText(c, text, size);
        // Word is enough here, as this count is passed on to the caller and sizes no read.
        Word(c, count);
        Word(c, status);
    });
}

SrvResultCode SrvEnumList(SrvHandle** handle, const char* list, std::uint16_t size, char* text,
                          std::int16_t* count, std::int16_t* status) {
    if (!Fits(list)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::EnumList);
    SendText(c, list);
    RpcSWord(c, size);
    return Exchange(*handle, [&] {
        ReceiveText(c, text, size);
        Word(c, count);
        Word(c, status);
    });
}

SrvResultCode SrvExport(SrvHandle** handle, const char* series, std::int16_t current_range,
                        std::int16_t all_found, std::int16_t date_row, std::int16_t keep_missing,
                        std::int32_t capacity, double* values, std::int32_t frequency,
                        std::int32_t first, std::int32_t last, std::int32_t* out_frequency,
                        std::int32_t* out_first, std::int32_t* out_last, std::int16_t* series_count,
                        std::int16_t* periods, std::int16_t* status) {
    if (!Fits(series)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Export);
    SendText(c, series);
    // The four flags are reduced to true or false before they travel, so 5 and 1 send the same
    // thing.
    RpcSBoolean(c, current_range != 0);
    RpcSBoolean(c, all_found != 0);
    RpcSBoolean(c, date_row != 0);
    RpcSBoolean(c, keep_missing != 0);
    RpcSLInt(c, capacity);
    RpcSLInt(c, frequency);
    RpcSLInt(c, first);
    RpcSLInt(c, last);
    return Exchange(*handle, [&] {
        Long(c, out_frequency);
        Long(c, out_first);
        Long(c, out_last);
        // A date row adds one row that series_count does not include: 3 series with dates over 12
        // periods make 4 * 12 = 48 reals. Rows and columns are 64-bit because the largest counts,
        // 65536 * 65535, exceed a 32-bit product.
        const std::int64_t rows = Count(c, series_count) + (date_row != 0 ? 1 : 0);
        const std::int64_t columns = Count(c, periods);
        // The full product is read even when it exceeds capacity: of 48 reals with capacity 40, 40
        // are stored and 8 dropped. Stopping at 40 would make the status read hit a real.
        ReceiveReals(c, values, capacity, rows * columns);
        Word(c, status);
    });
}

SrvResultCode SrvIndex(SrvHandle** handle, const char* name, std::uint16_t size, char* text,
                       std::int16_t* status) {
    return TextForText(handle, RequestCode::Index, name, size, text, status);
}

SrvResultCode SrvMatrix(SrvHandle** handle, const char* name, std::int32_t capacity, double* values,
                        std::int16_t* rows, std::int16_t* columns, std::int16_t* status) {
    if (!Fits(name)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Matrix);
    SendText(c, name);
    RpcSLInt(c, capacity);
    return Exchange(*handle, [&] {
        // The counts are read in two statements because C++ does not fix the order in which the
        // operands of a product are evaluated; in one expression the columns could be read first.
        // The 64-bit type holds products such as 50000 * 50000.
        const std::int64_t r = Count(c, rows);
        const std::int64_t k = Count(c, columns);
        ReceiveReals(c, values, capacity, r * k);
        Word(c, status);
    });
}

SrvResultCode SrvCompute(SrvHandle** handle, const char* expression, std::int32_t capacity,
                         double* values, std::int32_t frequency, std::int32_t first,
                         std::int32_t last, std::int32_t* out_frequency,
                         std::int32_t* session_first, std::int32_t* session_last,
                         std::int16_t* first_index, std::int16_t* last_index, std::int16_t* count,
                         std::int16_t* status) {
    if (!Fits(expression)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Compute);
    SendText(c, expression);
    RpcSLInt(c, capacity);
    RpcSLInt(c, frequency);
    RpcSLInt(c, first);
    RpcSLInt(c, last);
    return Exchange(*handle, [&] {
        Long(c, out_frequency);
        Long(c, session_first);
        Long(c, session_last);
        Word(c, first_index);
        Word(c, last_index);
        // The count given to the caller is the engine's, not the number stored. With count 10 and
        // capacity 6, six values are stored and *count is 10, so a caller must limit its own loop
        // to the smaller of the two.
        const std::int64_t n = Count(c, count);
        ReceiveReals(c, values, capacity, n);
        Word(c, status);
    });
}

SrvResultCode SrvAssign(SrvHandle** handle, const char* text, std::uint16_t size, char* result,
                        std::int16_t* status) {
    return TextForText(handle, RequestCode::Assign, text, size, result, status);
}

SrvResultCode SrvLabel(SrvHandle** handle, std::int16_t kind, const char* name, std::uint16_t size,
                       char* text, std::int16_t* status) {
    if (!Fits(name)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Label);
    // The kind goes ahead of the name, which is why TextForText, where the text comes first, does
    // not serve here; the reply has the common form.
    RpcSSInt(c, kind);
    SendText(c, name);
    RpcSWord(c, size);
    return ReplyTextAndStatus(handle, c, text, size, status);
}

SrvResultCode SrvModel(SrvHandle** handle, const char* name, std::uint8_t selection,
                       std::uint16_t size, char* text, std::int16_t* count, std::int16_t* status) {
    if (!Fits(name)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Model);
    SendText(c, name);
    // The selection byte goes between the name and the size, and the reply has a count before its
    // status, so neither shared helper fits.
    RpcSByte(c, selection);
    RpcSWord(c, size);
    return Exchange(*handle, [&] {
        ReceiveText(c, text, size);
        Word(c, count);
        Word(c, status);
    });
}

SrvResultCode SrvFrequency(SrvHandle** handle, std::int32_t frequency, std::uint16_t size,
                           char* text, std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Frequency);
    RpcSLInt(c, frequency);
    RpcSWord(c, size);
    // The request holds numbers alone, but its reply is the usual text and status, so the shared
    // reader applies.
    return ReplyTextAndStatus(handle, c, text, size, status);
}

SrvResultCode SrvPeriod(SrvHandle** handle, std::int32_t frequency, std::int32_t period,
                        std::int16_t first_day, std::uint16_t size, char* text,
                        std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Period);
    RpcSLInt(c, frequency);
    RpcSLInt(c, period);
    // first_day is sent as true for a value other than 0, between the period and the size.
    RpcSBoolean(c, first_day != 0);
    RpcSWord(c, size);
    return ReplyTextAndStatus(handle, c, text, size, status);
}

SrvResultCode SrvBank(SrvHandle** handle, const char* bank, std::int16_t* state) {
    if (!Fits(bank)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Bank);
    SendText(c, bank);
    // The reply is a single word, and it goes to state; this routine has no separate status
    // argument.
    return Exchange(*handle, [&] { Word(c, state); });
}

SrvResultCode SrvOptions(SrvHandle** handle, const char* query, std::uint16_t size, char* text,
                         std::int16_t* status) {
    return TextForText(handle, RequestCode::Options, query, size, text, status);
}

SrvResultCode SrvStamp(SrvHandle** handle, std::int32_t stamp, std::uint16_t size, char* text,
                       std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Stamp);
    RpcSLInt(c, stamp);
    RpcSWord(c, size);
    return ReplyTextAndStatus(handle, c, text, size, status);
}

SrvResultCode SrvHeader(SrvHandle** handle, const char* name, std::uint16_t size, char* label,
                        char* source, std::int32_t frequency, std::int32_t* stamp,
                        std::int32_t* out_frequency, std::int32_t* first, std::int32_t* last,
                        std::int16_t* status) {
    if (!Fits(name)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Header);
    SendText(c, name);
    RpcSWord(c, size);
    RpcSLInt(c, frequency);
    return Exchange(*handle, [&] {
        // The four longs come before the texts in this reply, unlike in the other text replies.
        Long(c, stamp);
        Long(c, out_frequency);
        Long(c, first);
        Long(c, last);
        // One size bounds both texts, so label and source must each hold size bytes when they are
        // given.
        ReceiveText(c, label, size);
        ReceiveText(c, source, size);
        Word(c, status);
    });
}

SrvResultCode SrvPutSeries(SrvHandle** handle, const char* name, const char* label,
                           const char* source, std::int32_t frequency, std::int32_t first,
                           std::int32_t last, std::int32_t n, const double* values,
                           std::int16_t write_mode, std::int16_t* status) {
    if (!Fits(name) || !Fits(label) || !Fits(source)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    // Settled before the count is sent, since the count must match the reals that follow. With
    // null values and n = 5, a count of 5 would leave the engine waiting for reals that never
    // come; here 0 is sent and the loop sends none.
    if (values == nullptr || n < 0) n = 0;
    RpcHandle* c = StartRequest(handle, RequestCode::PutSeries);
    SendText(c, name);
    SendText(c, label);
    SendText(c, source);
    RpcSLInt(c, frequency);
    RpcSLInt(c, first);
    RpcSLInt(c, last);
    RpcSLInt(c, n);
    for (std::int32_t i = 0; i < n; ++i)
        RpcSLReal(c, values[i]);
    // The write mode follows the last real, so the engine must have taken exactly n of them to
    // find it.
    RpcSSInt(c, write_mode);
    return Exchange(*handle, [&] { Word(c, status); });
}

SrvResultCode SrvEqnHeader(SrvHandle** handle, const char* name, std::uint16_t size, char* text,
                           std::int32_t* long1, std::int32_t* long2, std::int32_t* long3,
                           std::int16_t* words, std::int16_t* status) {
    if (!Fits(name)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::EqnHeader);
    SendText(c, name);
    RpcSWord(c, size);
    return Exchange(*handle, [&] {
        ReceiveText(c, text, size);
        Long(c, long1);
        Long(c, long2);
        Long(c, long3);
        // The nine words are read even when the caller wants none, to reach the status behind
        // them. When words is given it needs room for nine. The test is made for each word so that
        // no offset is added to a null pointer.
        for (int i = 0; i < 9; ++i)
            Word(c, words != nullptr ? words + i : nullptr);
        Word(c, status);
    });
}

SrvResultCode SrvDownload(SrvHandle** handle, const char* file, std::uint16_t size, char* text,
                          std::int16_t* status) {
    return TextForText(handle, RequestCode::Download, file, size, text, status);
}

SrvResultCode SrvUpload(SrvHandle** handle, const char* file, const char* contents,
                        std::int16_t* status) {
    // The contents travel as one counted text too, so a file of more than 65535 bytes is refused
    // here, and contents end at their first zero byte.
    if (!Fits(file) || !Fits(contents)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Upload);
    SendText(c, file);
    SendText(c, contents);
    return Exchange(*handle, [&] { Word(c, status); });
}

SrvResultCode SrvSystemID(SrvHandle** handle, std::int16_t* system_type, std::int16_t* status) {
    // The code byte is the whole request; Exchange flushes it at once.
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::SystemID);
    return Exchange(*handle, [&] {
        Word(c, system_type);
        Word(c, status);
    });
}

SrvResultCode SrvFileCheck(SrvHandle** handle, const char* path, std::int16_t search_mode,
                           std::uint16_t size, char* text, std::uint8_t* found,
                           std::uint8_t* not_writable, std::int16_t* status) {
    if (!Fits(path)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::FileCheck);
    SendText(c, path);
    RpcSBoolean(c, search_mode != 0);
    RpcSWord(c, size);
    return Exchange(*handle, [&] {
        ReceiveText(c, text, size);
        // The two flags are booleans on the channel and must be read as such, between the text and
        // the status word.
        Boolean(c, found);
        Boolean(c, not_writable);
        Word(c, status);
    });
}

SrvResultCode SrvFileErase(SrvHandle** handle, const char* path, std::int16_t* status) {
    if (!Fits(path)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::FileErase);
    SendText(c, path);
    return Exchange(*handle, [&] { Word(c, status); });
}

SrvResultCode SrvFileOpen(SrvHandle** handle, const char* path, std::uint8_t for_writing,
                          std::int32_t* file_id, std::int16_t* status) {
    if (!Fits(path)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::FileOpen);
    SendText(c, path);
    RpcSBoolean(c, for_writing != 0);
    return Exchange(*handle, [&] {
        // The id is in the reply whatever the status says, so it is read unconditionally and the
        // caller has to look at the status before using it.
        Long(c, file_id);
        Word(c, status);
    });
}

SrvResultCode SrvFileClose(SrvHandle** handle, std::int32_t file_id, std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::FileClose);
    RpcSLInt(c, file_id);
    return Exchange(*handle, [&] { Word(c, status); });
}

SrvResultCode SrvFileRead(SrvHandle** handle, std::int32_t file_id, std::int16_t maximum,
                          void* bytes, std::int16_t* count, std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    // Without this, the unsigned cast below would turn -1 into a request for 65535 bytes.
    if (maximum < 0) maximum = 0;
    RpcHandle* c = StartRequest(handle, RequestCode::FileRead);
    RpcSLInt(c, file_id);
    RpcSWord(c, static_cast<std::uint16_t>(maximum));
    return Exchange(*handle, [&] {
        const std::uint16_t n = Count(c, count);
        auto* out = static_cast<std::uint8_t*>(bytes);
        // Bytes beyond maximum are read and dropped: with maximum 4 and n = 6, out[0] to out[3]
        // are filled, two bytes are discarded and *count is 6. The channel is tested on each turn
        // so that a broken connection ends the loop early.
        for (std::uint16_t i = 0; i < n && ChannelStatus(c) == RpcOk; ++i) {
            std::uint8_t byte = 0;
            RpcRByte(c, &byte);
            if (out != nullptr && i < maximum) out[i] = byte;
        }
        Word(c, status);
    });
}

SrvResultCode SrvFileWrite(SrvHandle** handle, std::int32_t file_id, std::int16_t n,
                           const void* bytes, std::int16_t* written, std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    // Keeps the count that is sent equal to the bytes that follow. It also means that a null bytes
    // pointer is never indexed below.
    if (bytes == nullptr || n < 0) n = 0;
    RpcHandle* c = StartRequest(handle, RequestCode::FileWrite);
    RpcSLInt(c, file_id);
    RpcSWord(c, static_cast<std::uint16_t>(n));
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // n is at most 32767, so i can reach it without overflowing.
    for (std::int16_t i = 0; i < n; ++i)
        RpcSByte(c, in[i]);
    return Exchange(*handle, [&] {
        Word(c, written);
        Word(c, status);
    });
}

SrvResultCode SrvSetFreqPeriod(SrvHandle** handle, std::int16_t flags, std::int32_t frequency,
                               const SrvPeriodGroup* first, std::int32_t* first_code,
                               const SrvPeriodGroup* last, std::int32_t* last_code) {
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::SetFreqPeriod);
    // The flags tell the engine which items follow: bit 1 the frequency, bit 2 both period groups.
    // Flags 3 sends the frequency and then the groups; flags 1 sends the frequency alone.
    RpcSSInt(c, flags);
    if ((flags & 1) != 0) RpcSLInt(c, frequency);
    if ((flags & 2) != 0) {
        SendGroup(c, first);
        SendGroup(c, last);
    }
    return Exchange(*handle, [&] {
        // Without bit 2 the reply holds no items, so the code variables stay as they were. The
        // return leaves just the lambda; Exchange still checks the end of the message and frees
        // the handle.
        if ((flags & 2) == 0) return;
        Long(c, first_code);
        Long(c, last_code);
    });
}

SrvResultCode SrvQueryFreqPeriod(SrvHandle** handle, std::int32_t* frequency, SrvPeriodGroup* first,
                                 std::int32_t* first_code, SrvPeriodGroup* last,
                                 std::int32_t* last_code) {
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::QueryFreqPeriod);
    // Each group is followed by its code, and no status word ends this reply. As a group's length
    // depends on its type, an error in ReceiveGroup would misplace each item after it.
    return Exchange(*handle, [&] {
        Long(c, frequency);
        ReceiveGroup(c, first);
        Long(c, first_code);
        ReceiveGroup(c, last);
        Long(c, last_code);
    });
}

SrvResultCode SrvConfig(SrvHandle** handle, std::int16_t seconds) {
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Config);
    RpcSWord(c, 1);  // one setting:
    RpcSWord(c, 1);  // the idle limit,
    RpcSWord(c, 2);  // a word value,
    RpcSWord(c, 1);  // one of them
    RpcSSInt(c, seconds);
    std::uint16_t answer = 0;
    const SrvResultCode result = Exchange(*handle, [&] { RpcRWord(c, &answer); });
    // The answer means something just when the exchange succeeded, so a failed exchange gives its
    // own code first.
    if (result != 0) return result;
    // The engine's answer is negated before it becomes the result: 0 stays 0 and 3 becomes -3.
    return static_cast<SrvResultCode>(-answer);
}

// ---- the batch: one request message and one reply message shared by its routines

namespace {

// Asks the channel for its status and leaves SrvFailCall's last argument at its default, so the
// transport's code is looked up there. SrvFailCall also clears busy, so callers return its result
// directly.
std::uint32_t BatchFailure(SrvHandle** handle, int phase) {
    SrvHandle* h = *handle;
    return SrvFailCall(h, ChannelStatus(h->channel), phase);
}

// Ends a routine that adds to the batch's request: a channel that failed fails the call;
// else the status is cleared and the handle is free for the next routine.
std::uint32_t BatchItemSent(SrvHandle** handle, std::int16_t* status) {
    // Nothing is flushed or waited for here. The status of 0 is set locally and says that the
    // items were accepted for sending, not that the engine has handled them; its own answer
    // arrives in SrvGetSatisfy.
    if (ChannelStatus((*handle)->channel) != RpcOk) return BatchFailure(handle, PhaseSend);
    if (status != nullptr) *status = 0;
    (*handle)->busy = 0;
    return 0;
}

// Ends a routine that reads from the batch's reply: a channel that failed fails the call;
// else the handle is free for the next routine.
std::uint32_t BatchReplyRead(SrvHandle** handle) {
    // The end of the message is not checked, because more of the same reply may still be unread;
    // SrvGetEnd does that.
    if (ChannelStatus((*handle)->channel) != RpcOk) return BatchFailure(handle, PhaseReceive);
    (*handle)->busy = 0;
    return 0;
}

}  // namespace

// Opens a batch. The order is SrvGetBegin, SrvGetCompute for each item, SrvGetSatisfy to send the
// request and start the reply, then SrvGetResult and SrvGetSeries to read it, and SrvGetEnd. Busy
// is cleared between these calls, so the handle looks free while a message is half done: the
// caller must not put another request in between, as its bytes would land inside the batch.
std::uint32_t SrvGetBegin(SrvHandle** handle, std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    StartRequest(handle, RequestCode::GetBatch);
    return BatchItemSent(handle, status);
}

std::uint32_t SrvGetCompute(SrvHandle** handle, std::int16_t item_id, const char* name,
                            const char* expression, const char* third, std::int16_t* status) {
    if (!Fits(name) || !Fits(expression) || !Fits(third)) return ResultTextTooLong;
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = ChannelOf(handle);
    // The message is already open, so the item starts with a BatchRequest code instead of a
    // RequestCode, and StartRequest is not used.
    RpcSByte(c, CodeByte(BatchRequest::Compute));
    RpcSSInt(c, item_id);
    SendText(c, name);
    SendText(c, expression);
    SendText(c, third);
    return BatchItemSent(handle, status);
}

std::uint32_t SrvGetSatisfy(SrvHandle** handle, std::int16_t text_size, std::int32_t capacity,
                            std::int16_t flags, std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    SrvHandle* h = *handle;
    RpcHandle* c = h->channel;
    // Kept in the handle because SrvGetResult and SrvGetSeries take no sizes of their own. The
    // buffers passed to them later must be as large as what is given here; a negative text size is
    // kept as 0.
    h->batch_text_size = static_cast<std::uint16_t>(std::max<std::int16_t>(text_size, 0));
    h->batch_capacity = capacity;
    RpcSByte(c, CodeByte(BatchRequest::Satisfy));
    RpcSWord(c, static_cast<std::uint16_t>(text_size));
    RpcSLInt(c, capacity);
    RpcSSInt(c, flags);
    std::uint8_t sent = RpcOk;
    // Exchange cannot be used: it would check for the end of the message after the first status,
    // while the results are still to be read. Its flush and wait are therefore repeated here, with
    // the same phases on failure.
    RpcSFlush(c, &sent);
    if (sent != RpcOk) return SrvFailCall(h, sent, PhaseSend);
    std::uint8_t code = 0;
    if (!SrvWaitReply(h, &code)) return SrvFailCall(h, RpcSocketError, PhaseReceive, code);
    Word(c, status);
    return BatchReplyRead(handle);
}

std::uint32_t SrvGetResult(SrvHandle** handle, std::int16_t* item_id, std::int16_t* item_kind,
                           char* text, std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    SrvHandle* h = *handle;
    RpcHandle* c = h->channel;
    std::int16_t item_status = 0;
    // The status comes first and decides what follows: with 0 or more, the id, kind and text are
    // there; with -1 the word stands alone and those arguments stay unchanged. It is read into a
    // local so the decision works when status is null.
    Word(c, &item_status);
    if (status != nullptr) *status = item_status;
    if (item_status >= 0 && ChannelStatus(c) == RpcOk) {
        Word(c, item_id);
        Word(c, item_kind);
        // The bound is the size given to SrvGetSatisfy, so text needs that many bytes.
        ReceiveText(c, text, h->batch_text_size);
    }
    return BatchReplyRead(handle);
}

std::uint32_t SrvGetSeries(SrvHandle** handle, std::int32_t* frequency, std::int32_t* first,
                           std::int32_t* last, std::int32_t* n, double* values,
                           std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    SrvHandle* h = *handle;
    RpcHandle* c = h->channel;
    std::int16_t series_status = 0;
    Word(c, &series_status);
    if (status != nullptr) *status = series_status;
    // The rule differs from SrvGetResult: here a positive status also means that nothing follows,
    // and just 0 brings the dates, the count and the reals.
    if (series_status == 0 && ChannelStatus(c) == RpcOk) {
        Long(c, frequency);
        Long(c, first);
        Long(c, last);
        const std::int32_t count = Long(c, n);
        // A negative count cannot be read: the stream is out of step.
        if (count < 0) return SrvFailCall(h, RpcKindMismatch, PhaseReceive);
        // Stores at most the capacity given to SrvGetSatisfy and drops the rest, so the next item
        // starts in the right place; *n still holds the full count.
        ReceiveReals(c, values, h->batch_capacity, count);
    }
    return BatchReplyRead(handle);
}

std::uint32_t SrvGetEnd(SrvHandle** handle, std::int16_t* status) {
    if (!TakeHandle(handle)) return ResultBusy;
    SrvHandle* h = *handle;
    RpcHandle* c = h->channel;
    // The closing status is the last item of the batch's reply, so results and series must have
    // been read before this call.
    Word(c, status);
    std::uint8_t ended = ChannelStatus(c);
    // Now the end of the message is checked, the step BatchReplyRead leaves out. If reading the
    // status failed, that first error is kept and reported.
    if (ended == RpcOk) RpcRFlush(c, &ended);
    if (ended != RpcOk) return SrvFailCall(h, ended, PhaseReceive);
    h->busy = 0;
    return 0;
}

SrvResultCode SrvInvalid(SrvHandle** handle) {
    if (!TakeHandle(handle)) return ResultBusy;
    RpcHandle* c = StartRequest(handle, RequestCode::Invalid);
    RpcSWord(c, 12345);
    RpcSStr(c, "garbage", 7);
    // The reader is empty, so success requires a reply that holds no items.
    return Exchange(*handle, [] {});
}

}  // extern "C"
