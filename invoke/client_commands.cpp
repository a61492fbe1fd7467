// The client command object: its automation members, the word table and the result rules.
#include "invoke/client_commands.h"

#include <array>
#include <exception>

#include "frontend/session/text_routines.h"
#include "invoke/client_command_words.h"
#include "invoke/engine_queries.h"
#include "invoke/shared_routines.h"
#include "platform/com/registry.h"
#include "platform/ui/text_codec.h"
#include "portlib/quoted_text.h"

namespace quorin::invoke {

namespace {

// Carries out the session calls of the handlers by passing each on with the stored server number.
// It holds nothing else, so making one for each request is cheap, and handlers depend on the
// CommandSession interface alone.
class HsrvSession : public CommandSession {
  public:
    explicit HsrvSession(std::int32_t hsrv) : hsrv_(hsrv) {}
    bool Execute(const std::string& command) override {
        return ExecuteWithReplies(hsrv_, command, false, false);
    }
    std::int32_t PeriodCount() override { return QueryPeriodCount(hsrv_); }
    bool ComputeValues(const std::string& expression, std::int32_t capacity,
                       std::vector<double>& values) override {
        return QueryComputeValues(hsrv_, expression, capacity, values);
    }
    bool StoreSeries(const std::string& name, const std::string& label, const std::string& source,
                     const std::vector<double>& values) override {
        return StoreSeriesValues(hsrv_, name, label, source, values);
    }
    std::string FrequencyLetter() override { return CurrentFrequencyLetter(hsrv_); }

  private:
    std::int32_t hsrv_;
};

// The objects of the object commands: a new object of the ProgID gets Hsrv and the whole
// request, and its answer is the command's; `failure` when it cannot be had.
void RunObject(ClientCommand& command, const char* prog_id, const char* failure) {
    com::CallResult created = com::CreateObject(prog_id);
    // Success alone is not enough: the value must also be an object and not null, since it is
    // called through below.
    if (!created.ok() || created.value.type() != com::VarType::Object || !created.value.object()) {
        command.answer = ResumeErrorText(failure);
        return;
    }
    com::DispatchPtr object = created.value.object();
    // Set before the call, since the object has to know its server by then; the class below, for
    // one, refuses requests while its Hsrv is 0.
    object->Put("Hsrv", com::Variant::I4(command.hsrv));
    // Held in a local because it is passed by reference and must outlive the call.
    com::Variant request = com::Variant::Str(command.request);
    const com::CallResult answered = object->Call("DoObject", {com::Variant::Ref(request)});
    // An answer that is not a string counts as a failure, so the caller gets either the object's
    // text or a Resume Error statement.
    command.answer = answered.ok() && answered.value.type() == com::VarType::Str
                         ? answered.value.text()
                         : ResumeErrorText(failure);
}

void RunExcelExport(ClientCommand& command) {
    RunObject(command, "QuorinClient.Export", "Cannot create the ExcelExport object");
}
void RunExcelImport(ClientCommand& command) {
    RunObject(command, "QuorinClient.Import", "Cannot create the ExcelImport object");
}
void RunExFile(ClientCommand& command) {
    RunObject(command, "QuorinClient.ExFile", "Cannot create the Execute File object");
}

// Words are in upper case because the lookup compares them with an upper-cased request word; a
// lower-case row would never match. The size must be changed with the rows: too many do not
// compile, and too few leave blank entries at the end.
constexpr std::array<ClientCommandWord, 37> kWords = {{
    {"CLIPGETTEXT", RunClipGetText},
    {"CLIPSETTEXT", RunClipSetText},
    {"DDEEXECUTE", RunDdeExecute},
    {"DDEPOKE", RunDdePoke},
    {"DDEREQUEST", RunDdeRequestCommand},
    {"EXCELEXPORT", RunExcelExport},
    {"EXCELIMPORT", RunExcelImport},
    {"EXPTABLE", RunExpTable},
    {"FILECOPY", RunFileCopy},
    {"FILEERASE", RunFileErase},
    {"FILEOPEN", RunFileOpen},
    {"FILEPRINT", RunFilePrint},
    {"FILEREAD", RunFileRead},
    {"FILESAVE", RunFileSave},
    {"FILESEARCH", RunFileSearch},
    {"FILEWRITE", RunFileWrite},
    {"GETCHR", RunGetChr},
    {"GETDATES", RunGetDates},
    {"GETPERIODSIZE", RunGetPeriodSize},
    {"GETSERIES", RunGetSeries},
    {"GETURL", RunGetUrl},
    {"HTMINDEX", RunHtmIndex},
    {"INPUTBOX", RunInputBox},
    {"LISTBOX", RunListBox},
    {"MULTBOX", RunMultBox},
    {"MSGBOX", RunMsgBox},
    {"OBJINDEX", RunObjIndex},
    {"PUTSERIES", RunPutSeries},
    {"RUN", RunExFile},
    {"SHELL", RunShell},
    {"SHELLCLOSE", RunShellClose},
    {"SHELLCOMMAND", RunShellCommand},
    {"SHELLEXECUTE", RunShellExecute},
    {"SHELLFILES", RunShellFiles},
    {"SHELLPROMPT", RunShellPrompt},
    {"SHELLSTART", RunShellStart},
    {"SHELLWAIT", RunShellWait},
}};

// The automation object through which a script runs client commands: it puts Hsrv first and then
// calls DoObject with the request. A session is made for every request and dropped after it, so
// the server number is the only state kept between calls. The session maker can be replaced, which
// lets commands run without the default engine session.
class Quorin : public com::Dispatch {
  public:
    explicit Quorin(SessionMaker session_of) : session_of_(std::move(session_of)) {}
    const com::MemberTable& Members() const override;

    std::string DoObject(const std::string& request) const {
        if (hsrv == 0) return kNoServerAnswer;
        try {
            std::unique_ptr<CommandSession> session =
                session_of_ ? session_of_(hsrv) : SessionOfHsrv(hsrv);
            if (!session) return kNoServerAnswer;
            return RunClientCommand(*session, request, hsrv);
        } catch (...) {
            // Catches what RunClientCommand lets through, exceptions not derived from
            // std::exception, and failures in making the session, so that the caller gets an
            // answer text.
            return kCommandFailedAnswer;
        }
    }

    std::int32_t hsrv = 0;

  private:
    SessionMaker session_of_;
};

Quorin& Self(com::Dispatch& self) {
    // The unchecked cast holds because the member table below is handed out by Quorin objects
    // alone.
    return static_cast<Quorin&>(self);
}

const com::MemberTable& Quorin::Members() const {
    using com::Args;
    using com::CallResult;
    using com::Dispatch;
    using com::Variant;
    using com::VarType;
    // Built once and shared by all objects of the class, so the handlers capture nothing and reach
    // their object through the self argument. Reading and writing Hsrv share the number 1 and are
    // told apart by their kind.
    static const com::MemberTable table(
        kClientCommandProgId,
        {
            {1,
             "Hsrv",
             com::PropertyGet,
             {},
             [](Dispatch& self, Args) { return CallResult::Value(Variant::I4(Self(self).hsrv)); }},
            {1,
             "Hsrv",
             com::PropertyPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 Self(self).hsrv = a[0].Target().int_value();
                 return CallResult::Value(Variant());
             }},
            {2,
             "DoObject",
             com::Method,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 return CallResult::Value(Variant::Str(Self(self).DoObject(a[0].Target().text())));
             }},
        });
    return table;
}

}  // namespace

std::unique_ptr<CommandSession> SessionOfHsrv(std::int32_t hsrv) {
    return std::make_unique<HsrvSession>(hsrv);
}

std::string RunClientCommand(CommandSession& session, std::string_view request, std::int32_t hsrv) {
    // The request is cut at its first NUL before any parameter is read, so nothing after it can
    // take part in the command.
    ClientCommand command{session, hsrv, TextBeforeNul(request), ""};
    // Filled in before the handler runs, because the AssignResult functions build their statement
    // around this name.
    command.assign = GetParameter("Assign", command.request, kDefaultAssign);
    const std::string word = frontend::UpperCase(GetParameter("Command", command.request, ""));
    for (const ClientCommandWord& row : kWords) {
        if (word != row.word) continue;
        try {
            row.run(command);
        } catch (const std::exception&) {
            // Replaces whatever answer the handler had begun; values already assigned in the
            // session stay.
            return kCommandFailedAnswer;
        }
        // Stays empty when a handler delivers its result by assignment, as the box commands do.
        return command.answer;
    }
    // A missing Command gives an empty word and ends here too. Apostrophes are blanked because the
    // error text is itself enclosed in them: IT'S is reported as IT S.
    return ResumeErrorText("Unknown QUORIN command " + ApostrophesToBlanks(word));
}

std::string RunClientCommand(std::int32_t hsrv, std::string_view request) {
    // Zero means no server, the same test as in DoObject, made before a session is built on it.
    if (hsrv == 0) return kNoServerAnswer;
    const std::unique_ptr<CommandSession> session = SessionOfHsrv(hsrv);
    return RunClientCommand(*session, request, hsrv);
}

// The text is escaped for the model's code page because it goes between double quotes, where a
// bare quote would end it early. With the name X and the text Hello the statement is ASSIGN
// <GLOBAL> X String "Hello";
void AssignResultText(ClientCommand& command, std::string_view text) {
    command.session.Execute("ASSIGN <GLOBAL> " + command.assign + " String \"" +
                            portlib::EscapeQuotedText(text, ui::ModelCodePage()) + "\";");
}

// The number goes in unquoted after DIRECT, so unlike a text it needs no escaping.
void AssignResultNumber(ClientCommand& command, std::int32_t number) {
    command.session.Execute("ASSIGN <GLOBAL> " + command.assign + " DIRECT " +
                            std::to_string(number) + ";");
}

void AssignResultOk(ClientCommand& command) {
    AssignResultNumber(command, StatusDone);
}

// Replaces one character by one blank, so the length and the places of all others stay: a#b
// becomes a b. Line ends are not touched.
std::string BlankSpecialCharacters(std::string text) {
    for (char& c : text)
        if (c == '~' || c == '!' || c == '#' || c == '^' || c == '|' || c == '\'' || c == '"')
            c = ' ';
    return text;
}

std::string ResumeErrorText(std::string_view text) {
    // The text goes in as it is, so a caller passing on foreign words must blank their apostrophes
    // first, as RunClientCommand does.
    return "Resume Error '" + std::string(text) + "';";
}

std::string StripTrailingNewLine(std::string text) {
    // Takes off a single CR LF pair: a text ending in two keeps one, and a lone LF is left
    // standing.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

std::string EnsureTrailingNewLine(std::string text) {
    // A text already ending in CR LF is unchanged, so repeating the call adds nothing; an empty
    // text becomes just the pair.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
    return text;
}

std::span<const ClientCommandWord> ClientCommandWords() {
    // A view of the constant table, valid for the whole run and in the order the lookup uses.
    return kWords;
}

com::DispatchPtr MakeClientCommandObject(SessionMaker session_of) {
    // The new object has Hsrv 0 and answers that there is no server until one is put.
    return std::make_shared<Quorin>(std::move(session_of));
}

}  // namespace quorin::invoke
