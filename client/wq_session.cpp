// The exported calls of the session wrapper: sessions with their result blocks, and the
// export, matrix and compute calls that turn the stub's reals into text.
#include "client/wq_session.h"

#include <cstring>
#include <string>
#include <string_view>

#include "client/wq_blocks.h"
#include "client/wq_text.h"
#include "platform/ui/message_box.h"

namespace quorin::client {

namespace {

using platform::ShowMessageBox;

// Title of the communication and export boxes; the no-memory box carries "QUORIN" instead.
constexpr const char* WrapperTitle = "WQUORIN";

// A null status is skipped, so callers may leave it out. The value is narrowed to 16 bits.
void SetStatus(std::int16_t* status, int value) {
    if (status != nullptr) *status = static_cast<std::int16_t>(value);
}

// T is deduced from both arguments, so the pointer and the reply variable must have exactly the
// same type.
template <typename T>
void SetOut(T* out, T value) {
    if (out != nullptr) *out = value;
}

// Lets the data calls accept null for a name list, expression or missing text by treating it as
// "".
const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

void ShowNoMemory() {
    ShowMessageBox("No more memory available", "QUORIN",
                   platform::BoxSystemModal | platform::BoxIconError);
}

void ShowCommunicationError() {
    ShowMessageBox("Communication error.", WrapperTitle, platform::BoxOk);
}

// Makes the session's block, runs the stub's connect or attach, and keeps the block only when
// the stub succeeded.
template <typename Call>
void OpenSession(ResultBlock* block, std::int16_t* status, Call call) {
    ResultBlock made;
    // The block comes first: without one the stub is not called at all, so no session is opened
    // that has no room for its text.
    if (block == nullptr || !MakeResultBlock(made)) {
        if (block != nullptr) *block = ResultBlock{};
        SetStatus(status, -1);
        return;
    }
    SrvResultCode result = call();
    // Releasing also clears both words of made, so the caller receives either a live block or an
    // empty one.
    if (result != 0) ReleaseResultBlock(made);
    *block = made;
    SetStatus(status, result);
}

// What a data call works in: a temporary block for the engine's values and the session's own
// block for the text. Not ready (the status stays -1) when either is missing; a failed
// allocation shows the no-memory box.
struct data_call_blocks {
    std::unique_ptr<double[]> values;
    char* session_block = nullptr;
    bool ready() const { return values && session_block != nullptr; }
};

data_call_blocks TakeDataBlocks(ResultBlock* block, std::int16_t* status) {
    // Written before anything can fail; the calls replace it only when they know their outcome.
    SetStatus(status, -1);
    data_call_blocks blocks;
    // The scratch room is tried before the session block is checked, so short memory shows its box
    // even for a block that is not live. A block that is not live gives -1 without a box.
    blocks.values = MakeValueBlock();
    if (!blocks.values) {
        ShowNoMemory();
        return blocks;
    }
    blocks.session_block = LiveResultBlock(block);
    return blocks;
}

// The session block holds the built text; the caller gets a copy.
void DeliverText(const ResultText& built, char* session_block, char* text) {
    const std::string& bytes = built.Text();
    std::memcpy(session_block, bytes.data(), bytes.size());
    session_block[bytes.size()] = '\0';
    if (text != nullptr) std::memcpy(text, session_block, bytes.size() + 1);
}

// After a data request: a failed exchange is shown and its code becomes the status, a failed
// service gives its own status. True when both went well.
bool DataCallSucceeded(SrvResultCode result, std::int16_t service, std::int16_t* status) {
    if (result != 0) {
        ShowCommunicationError();
        SetStatus(status, result);
        return false;
    }
    if (service != 0) {
        SetStatus(status, service);
        return false;
    }
    return true;
}

// True when a reply's shape fits the reals the call asked for.
bool ShapeFits(int rows, int columns) {
    return rows >= 0 && columns >= 0 &&
           static_cast<long long>(rows) * columns <= static_cast<long long>(ValueCapacity);
}

}  // namespace

}  // namespace quorin::client

using namespace quorin::client;

extern "C" {

void WQConnect(const char* host, const char* user, const char* password, const char* service,
               const char* folder, const char* environment, const char* spool, const char* program,
               SrvHandle** handle, ResultBlock* block, std::int16_t* status) {
    // The stub wants service right after host, unlike this call's own parameter order. Capturing
    // by reference works because the lambda runs before OpenSession returns.
    OpenSession(block, status, [&] {
        return SrvConnect(host, service, user, password, folder, environment, spool, program,
                          handle);
    });
}

void WQConnectEx(std::int16_t protocol, const char* host, const char* user, const char* password,
                 const char* service, const char* folder, const char* environment,
                 const char* spool, const char* program, SrvHandle** handle, ResultBlock* block,
                 std::int16_t* status) {
    // The same reordering as in WQConnect, with the protocol in front.
    OpenSession(block, status, [&] {
        return SrvConnectEx(protocol, host, service, user, password, folder, environment, spool,
                            program, handle);
    });
}

void WQAttach(const char* host, const char* location, const char* key, SrvHandle** handle,
              ResultBlock* block, std::int16_t* status) {
    OpenSession(block, status, [&] { return SrvAttach(host, location, key, handle); });
}

void WQAttachEx(std::int16_t protocol, const char* host, const char* location, const char* key,
                SrvHandle** handle, ResultBlock* block, std::int16_t* status) {
    OpenSession(block, status, [&] { return SrvAttachEx(protocol, host, location, key, handle); });
}

void WQDisconn(SrvHandle** handle, ResultBlock* block, std::int16_t* status) {
    SrvResultCode result = SrvDisconn(handle);
    // Results 112 to 119 leave the block and the caller's words as they are, so the session's
    // block stays usable. With any other result, failures included, the block is released.
    bool refused = result >= 112 && result <= 119;
    if (!refused && block != nullptr) ReleaseResultBlock(*block);
    SetStatus(status, result);
}

void WQShare(char* location, char* key, SrvHandle** handle, std::int16_t* status) {
    SetStatus(status, SrvShare(handle, location, key));
}

void WQExportEx(SrvHandle** handle, ResultBlock* block, const char* series, const char* missing,
                std::int16_t decimals, std::int16_t flags, std::int32_t frequency,
                std::int32_t first, std::int32_t last, std::int32_t* out_frequency,
                std::int32_t* out_first, std::int32_t* out_last, std::int16_t* status, char* text) {
    data_call_blocks blocks = TakeDataBlocks(block, status);
    if (!blocks.ready()) return;
    std::unique_ptr<double[]>& values = blocks.values;
    char* session_block = blocks.session_block;

    // Dates are on unless the flag turns them off. They arrive as an extra row in front of the
    // series and use up part of ValueCapacity.
    bool dates = (flags & WQNoDateRow) == 0;
    std::int32_t reply_frequency = 0, reply_first = 0, reply_last = 0;
    std::int16_t series_count = 0, periods = 0, service = 0;
    // WQNotAllFound and WQDropMissing are passed inverted: setting them sends 0, leaving them out
    // sends 1. WQCurrentRange goes through as it is.
    SrvResultCode result = SrvExport(
        handle, TextOrEmpty(series), (flags & WQCurrentRange) != 0 ? 1 : 0,
        (flags & WQNotAllFound) != 0 ? 0 : 1, dates ? 1 : 0, (flags & WQDropMissing) != 0 ? 0 : 1,
        ValueCapacity, values.get(), frequency, first, last, &reply_frequency, &reply_first,
        &reply_last, &series_count, &periods, &service);
    // Handed out before the result is looked at, so after a failure the caller sees whatever the
    // reply left, starting from 0.
    SetOut(out_frequency, reply_frequency);
    SetOut(out_first, reply_first);
    SetOut(out_last, reply_last);
    if (result != 0) {
        // The scratch room is given back before the box is shown.
        values.reset();
        ShowCommunicationError();
        SetStatus(status, result);
        return;
    }
    if (service != 0) {
        values.reset();
        ShowMessageBox("Export failed.", WrapperTitle, quorin::platform::BoxOk);
        SetStatus(status, service);
        return;
    }
    // Checked before any value is read. Two series with dates over 3 periods need (2 + 1) * 3 = 9
    // reals. The count has its own test because -1 plus the date row would be 0 and pass. A
    // refused shape leaves the status at -1.
    if (series_count < 0 || !ShapeFits(series_count + (dates ? 1 : 0), periods)) return;

    ResultText built;
    bool whole =
        BuildExportText(built, values.get(), series_count, periods, dates,
                        ListFields(TextOrEmpty(series)), TextOrEmpty(missing), decimals, flags);
    // A text cut at the limit is still delivered below, but its status stays -1; only a whole one
    // gets 0.
    if (!whole) {
        ShowMessageBox("Export is too big.", WrapperTitle, quorin::platform::BoxOk);
    } else {
        SetStatus(status, 0);
    }
    values.reset();
    DeliverText(built, session_block, text);
}

void WQMatrixEx(SrvHandle** handle, ResultBlock* block, const char* name, const char* missing,
                std::int16_t decimals, std::int16_t* rows, std::int16_t* columns,
                std::int16_t* status, char* text) {
    data_call_blocks blocks = TakeDataBlocks(block, status);
    if (!blocks.ready()) return;
    std::unique_ptr<double[]>& values = blocks.values;
    char* session_block = blocks.session_block;

    std::int16_t row_count = 0, column_count = 0, service = 0;
    SrvResultCode result = SrvMatrix(handle, TextOrEmpty(name), ValueCapacity, values.get(),
                                     &row_count, &column_count, &service);
    // The reply's shape is handed out even when the call fails or the shape is refused below.
    SetOut(rows, row_count);
    SetOut(columns, column_count);
    if (!DataCallSucceeded(result, service, status)) return;
    if (!ShapeFits(row_count, column_count)) return;

    ResultText built;
    BuildMatrixText(built, values.get(), row_count, column_count, TextOrEmpty(missing), decimals);
    // Unlike the export, a matrix gets 0 here even if some items were left out at the limit.
    SetStatus(status, 0);
    DeliverText(built, session_block, text);
}

void WQComputeEx(SrvHandle** handle, ResultBlock* block, const char* expression,
                 const char* missing, std::int16_t decimals, std::int32_t frequency,
                 std::int32_t first, std::int32_t last, std::int32_t* out_frequency,
                 std::int32_t* session_first, std::int32_t* session_last, std::int16_t* first_index,
                 std::int16_t* last_index, std::int16_t* count, std::int16_t* status, char* text) {
    data_call_blocks blocks = TakeDataBlocks(block, status);
    if (!blocks.ready()) return;
    std::unique_ptr<double[]>& values = blocks.values;
    char* session_block = blocks.session_block;

    std::int32_t reply_frequency = 0, reply_first = 0, reply_last = 0;
    std::int16_t first_at = 0, last_at = 0, value_count = 0, service = 0;
    SrvResultCode result = SrvCompute(handle, TextOrEmpty(expression), ValueCapacity, values.get(),
                                      frequency, first, last, &reply_frequency, &reply_first,
                                      &reply_last, &first_at, &last_at, &value_count, &service);
    SetOut(out_frequency, reply_frequency);
    SetOut(session_first, reply_first);
    SetOut(session_last, reply_last);
    SetOut(first_index, first_at);
    SetOut(last_index, last_at);
    SetOut(count, value_count);
    if (!DataCallSucceeded(result, service, status)) return;
    // The values count as a single row, so a negative count or one above ValueCapacity ends the
    // call with -1. Zero passes and gives a text of just a line end.
    if (!ShapeFits(1, value_count)) return;

    ResultText built;
    BuildComputeText(built, values.get(), value_count, TextOrEmpty(missing), decimals);
    SetStatus(status, 0);
    DeliverText(built, session_block, text);
}

}  // extern "C"
