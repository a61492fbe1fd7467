// Engine queries through the client stub, and the execute loop with its logs.
#include "invoke/engine_queries.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "client/srvlink.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_session.h"
#include "frontend/session/text_routines.h"
#include "invoke/shared_routines.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"
#include "platform/profile/private_folder.h"
#include "platform/ui/input_box.h"

namespace quorin::invoke {

namespace {

// Turns the client's token into the address of its handle variable. Token 0 means no session and
// gives null, which the callers test before they call the stub.
SrvHandle** Session(std::int32_t hsrv) {
    return hsrv == 0 ? nullptr : com::ResolveHandle<SrvHandle*>(hsrv);
}

// Logs open in this process. A nested invocation must not delete the logs an outer execute
// loop is still writing: their lines would go on into files no one can read.
int open_logs = 0;

// One log of the execute loop, open for appending for one exchange; never through a link,
// since the scratch folder's names are known to anyone.
class LogFile {
  public:
    explicit LogFile(const std::string& path)
        : fd_(platform::OpenNoFollow(path, O_WRONLY | O_CREAT | O_APPEND)) {
        // Counted even when the open failed, so that the decrement in the destructor matches in
        // both cases.
        ++open_logs;
    }
    ~LogFile() {
        --open_logs;
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor twice and upset the count of open logs.
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    // Repeats until the whole text is out, since write may accept just a part. A log that did not
    // open or a write that fails drops the text quietly, so that logging cannot stop the command
    // itself.
    void Write(const std::string& text) {
        std::size_t done = 0;
        while (fd_ >= 0 && done < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

  private:
    int fd_;
};

// SrvCompute of `expression` with room for `capacity` values: the values, the result's
// frequency code and the range's periods.
struct computed {
    // Stays false until both the call and the engine's status have reported success. The other
    // fields mean nothing before that.
    bool ok = false;
    std::vector<double> values;
    std::int32_t frequency = 0, first = 0, last = 0;
};

// A null handle or a capacity below 1 gives a result with ok false, so callers may pass Session's
// answer straight in.
computed Compute(SrvHandle** handle, const std::string& expression, std::int32_t capacity) {
    computed c;
    if (!handle || capacity < 1) return c;
    // The stub writes into this storage, so it must have its full size before the call. Places the
    // stub leaves untouched read as missing values.
    c.values.assign(static_cast<std::size_t>(capacity), kMissingValue);
    std::int16_t first_index = 0, last_index = 0, count = 0, status = 0;
    const SrvResultCode result =
        SrvCompute(handle, expression.c_str(), capacity, c.values.data(), 0, 0, 0, &c.frequency,
                   &c.first, &c.last, &first_index, &last_index, &count, &status);
    // Two separate outcomes: result is what the call returned, status is what the engine reported
    // through its last argument. Both must be zero here and in the other queries.
    if (result != 0 || status != 0) return c;
    // The reported count is held between 0 and the capacity before the vector is cut to it. With
    // room for 120 and a count of 100, 100 values remain; a negative count leaves none.
    c.values.resize(static_cast<std::size_t>(std::clamp<std::int32_t>(count, 0, capacity)));
    c.ok = true;
    return c;
}

}  // namespace

bool IsSessionSet(std::int32_t hsrv) {
    return hsrv != 0;
}

std::string QueryAssign(std::int32_t hsrv, const std::string& query) {
    SrvHandle** handle = Session(hsrv);
    if (!handle) return "";
    // One character more than the stub is told about, so a NUL still follows an answer that fills
    // the room: 512 offered, 513 held. TextBeforeNul then cuts off the unused rest.
    std::string answer(kAssignRoom + 1u, '\0');
    std::int16_t status = 0;
    if (SrvAssign(handle, query.c_str(), kAssignRoom, answer.data(), &status) != 0 || status != 0)
        return "";
    return TextBeforeNul(answer);
}

std::string QueryListContents(std::int32_t hsrv, const std::string& list) {
    SrvHandle** handle = Session(hsrv);
    if (!handle) return "";
    std::string answer(kListRoom + 1u, '\0');
    std::int16_t count = 0, status = 0;
    // A null reply is treated like a failure, so callers see an empty text for a list without
    // contents as well as for one that could not be read.
    if (SrvEnumList(handle, list.c_str(), kListRoom, answer.data(), &count, &status) != 0 ||
        status != 0 || IsNullReply(answer))
        return "";
    return TextBeforeNul(answer);
}

std::int32_t QueryPeriodCount(std::int32_t hsrv) {
    // The constant "0" is computed for its side results: it needs room for one value, yet the call
    // also reports the first and last period of the range.
    const computed c = Compute(Session(hsrv), "0", 1);
    // Both ends belong to the range, hence the 1 added: periods 5 to 16 are 12.
    return c.ok ? c.last - c.first + 1 : 0;
}

bool QueryComputeValues(std::int32_t hsrv, const std::string& expression, std::int32_t capacity,
                        std::vector<double>& values) {
    SrvHandle** handle = Session(hsrv);
    // Computing the constant first tells the current frequency, which the real expression is
    // compared with below. It also stops early when there is no usable session.
    const computed current = Compute(handle, "0", 1);
    if (!current.ok) return false;
    computed c = Compute(handle, expression, capacity);
    // Values of another frequency would land on the wrong periods.
    if (!c.ok || c.frequency != current.frequency) return false;
    // The caller's vector is replaced only here, after the checks, so a failure leaves its old
    // contents alone.
    values = std::move(c.values);
    return true;
}

bool StoreSeriesValues(std::int32_t hsrv, const std::string& name, const std::string& label,
                       const std::string& source, const std::vector<double>& values) {
    SrvHandle** handle = Session(hsrv);
    if (!handle) return false;
    std::int16_t status = 0;
    return SrvPutSeries(handle, name.c_str(), label.c_str(), source.c_str(), 0, 0, 0,
                        static_cast<std::int32_t>(values.size()), values.data(), 0, &status) == 0 &&
           status == 0;
}

std::string CurrentFrequencyLetter(std::int32_t hsrv) {
    const std::string answer = QueryAssign(hsrv, "Current Frequency");
    // Keeps the first letter in upper case, so an answer of "monthly" gives "M".
    return answer.empty() ? "" : frontend::UpperCase(answer.substr(0, 1));
}

std::int16_t CurrentReportDecimals(std::int32_t hsrv) {
    const std::string answer = QueryAssign(hsrv, "Current Report Decimals");
    return answer.empty() ? 2 : TextToInteger(answer);
}

// The codes match the mode that SetDatabankModify takes, so a setting read here can be passed back
// there. Other words, and a failed query, give 2.
std::int16_t CurrentDatabankModify(std::int32_t hsrv) {
    const std::string answer = frontend::UpperCase(QueryAssign(hsrv, "Current Databank Modify"));
    if (answer == "UPDATE") return 0;
    if (answer == "EXTEND") return 1;
    return 2;
}

std::string SeriesLabel(std::int32_t hsrv, const std::string& series) {
    const std::string answer = QueryAssign(hsrv, "FROM SERIES " + series + " LABEL");
    return IsNullReply(answer) ? "" : answer;
}

std::string ExpandListItem(std::int32_t hsrv, const std::string& item) {
    const std::string trimmed = frontend::Trim(item);
    // The "#" marks a list and is not part of its name: "#MAIN" asks the engine for list MAIN. An
    // unknown list comes back empty, which ExpandSeriesList takes as a failure.
    if (!trimmed.empty() && trimmed[0] == '#') return QueryListContents(hsrv, trimmed.substr(1));
    return trimmed;
}

std::string ExpandSeriesList(std::int32_t hsrv, const std::string& list, bool& ok) {
    std::string joined;
    const int count = ListItemCount(list);
    // Items are numbered from 1. If list L holds "B,C", the items A and #L join to "A,B,C".
    for (int i = 1; i <= count; ++i) {
        const std::string item = ListItemAt(i, list);
        const std::string expanded = ExpandListItem(hsrv, item);
        if (expanded.empty()) {
            ok = false;
            // Gives back the item as written, not the text joined so far, so that the caller can
            // name it in a message.
            return item;
        }
        if (!joined.empty()) joined += ",";
        joined += expanded;
    }
    // A list without items ends here with ok false and an empty text.
    ok = !joined.empty();
    return joined;
}

void SetDatabankModify(std::int32_t hsrv, int mode) {
    const char* word = mode == 0 ? "Update" : mode == 1 ? "Extend" : "Replace";
    // Runs without a log or an error box, and its outcome is not reported to the caller.
    ExecuteWithReplies(hsrv, std::string("Set Databank Modify ") + word + ";", false, false);
}

// Each turn sends one text and gets an output, a reply and a mode; the mode decides what is sent
// next. The loop ends on mode 0 with success, and on mode 2, an unknown mode or a failed call with
// false.
bool ExecuteWithReplies(std::int32_t hsrv, const std::string& command, bool log, bool message) {
    SrvHandle** handle = Session(hsrv);
    if (!handle) return false;
    std::unique_ptr<LogFile> commands, outputs;
    if (log) {
        // The scratch folder is looked up once for both: it reads the profile and checks the
        // folder.
        const std::string folder = frontend::TempDirectory();
        commands = std::make_unique<LogFile>(folder + kCommandLog);
        outputs = std::make_unique<LogFile>(folder + kOutputLog);
    }
    // Holds the command on the first turn and after that the answer to the engine's last request.
    std::string send = command;
    // Set when a prompt is answered and used one turn later, because an answer is logged only
    // after it has been sent. For "Enter password:" the next turn sends the typed text, then
    // clears it before the log is written.
    bool hide_next = false;
    for (;;) {
        std::string output(kOutputRoom + 1u, '\0');
        std::string reply(kReplyRoom + 1u, '\0');
        std::int16_t mode = 0;
        // Brackets just the engine call. The input box, graph and nested request below run outside
        // the wait, and the end is reached before the result is tested.
        frontend::BeginBlockingWait();
        const SrvResultCode result = SrvExecute(handle, send.c_str(), kOutputRoom, output.data(),
                                                kReplyRoom, reply.data(), &mode);
        frontend::EndBlockingWait();
        if (result != 0) return false;
        output = TextBeforeNul(output);
        send = TextBeforeNul(send);
        const std::string request = ExpandLineBreaks(reply);
        // The text has already gone to the engine, so clearing it here affects the log alone.
        if (hide_next) send.clear();
        // Turns that end in a graph request, a nested request or one of the modes 100 to 106 write
        // nothing to either log.
        if (log && (mode == 0 || mode == 1 || mode == 2 || mode == 6)) {
            if (!send.empty()) commands->Write(" " + send + "\n");
            if (!output.empty()) outputs->Write(output);
        }
        switch (mode) {
            case 0:
                return true;
            case 1: {
                bool cancelled = false;
                send = ui::InputBox({request, "QUORIN Windows", ""}, cancelled);
                hide_next = !IsPlainPrompt(request);
                break;
            }
            case 2:
                if (message) ShowInfo(output);
                return false;
            case 4:
            case 257:
                // The single NUL that stands for a failed drawing becomes an empty text here, so
                // the engine still gets an answer and the command goes on.
                send = TextBeforeNul(DrawBatchGraph(hsrv, TextBeforeNul(reply), mode));
                hide_next = false;
                break;
            case 6:
                // The engine wants no answer in this mode, so the next turn sends an empty text to
                // carry on. Leaving the old text in place would send it a second time.
                send.clear();
                hide_next = false;
                break;
            case 255:
                // The nested request may start an execute loop of its own in this process. The
                // count of open logs then keeps DeleteCommandFiles from removing the files of this
                // loop.
                send = TextBeforeNul(InvokeNested(hsrv, TextBeforeNul(reply)));
                hide_next = false;
                break;
            default:
                if (mode >= 100 && mode <= 106) {
                    send.clear();
                    hide_next = false;
                    break;
                }
                return false;
        }
    }
}

std::string DrawBatchGraph(std::int32_t hsrv, const std::string& request, int mode) {
    const std::string nothing(1, '\0');
    // Creation, type and object are tested before use, since the drawing object may not be
    // available. Failures end as the one-NUL answer and not as an error for the running command.
    com::CallResult created = com::CreateObject("QuorinGraph.QuorinBatchGraph");
    if (!created.ok() || created.value.type() != com::VarType::Object || !created.value.object())
        return nothing;
    const com::CallResult drawn = created.value.object()->Call(
        "Draw",
        {com::Variant::Str(request), com::Variant::Bool(mode == 257), com::Variant::I4(hsrv)});
    if (!drawn.ok() || drawn.value.type() != com::VarType::Str) return nothing;
    return TextBeforeNul(drawn.value.text());
}

std::string InvokeNested(std::int32_t hsrv, const std::string& request) {
    const std::string nothing(1, '\0');
    com::CallResult created = com::CreateObject("QuorinClient.Invoke");
    if (!created.ok() || created.value.type() != com::VarType::Object || !created.value.object())
        return nothing;
    const com::DispatchPtr invoker = created.value.object();
    // The session token has to be set before the request is handed over, so that the nested
    // command works on the same engine session. If it is refused, nothing is run.
    if (!invoker->Put("Hsrv", com::Variant::I4(hsrv)).ok()) return nothing;
    const com::CallResult answered = invoker->Call("InvokeObject", {com::Variant::Str(request)});
    if (!answered.ok() || answered.value.type() != com::VarType::Str) return nothing;
    return answered.value.text();
}

bool IsPlainPrompt(const std::string& prompt) {
    // Compared in upper case and anywhere in the text, so "Enter Password:" is found as well.
    const std::string upper = frontend::UpperCase(prompt);
    for (const char* secret : {"ABORT, SUSPEND, CONTINUE", "PASSWORD", "USERID"})
        if (upper.find(secret) != std::string::npos) return false;
    return true;
}

void DeleteCommandFiles() {
    // Does nothing while an execute loop has its logs open, including an outer loop waiting for a
    // nested request.
    if (open_logs > 0) return;
    // One look for the scratch folder serves both names: it reads the profile and checks the
    // folder each time.
    const std::string folder = frontend::TempDirectory();
    DeleteFileQuietly(folder + kCommandLog);
    DeleteFileQuietly(folder + kOutputLog);
}

std::string HelpFilePath() {
    const std::string found = SearchFile(kHelpFile);
    // When the search fails the bare name is returned, so the result is not empty.
    return found.empty() ? kHelpFile : found;
}

}  // namespace quorin::invoke
