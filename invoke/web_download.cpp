/*
 * Receives web series into an engine session and keeps the web login, answering each request with
 * a Resume command for the engine. DoObject copies the request into the object's public fields,
 * and the private steps read and change those same fields, so an object handles one request at a
 * time. A receive fills gaps from the stored login and the engine's settings, links, opens the
 * banks, looks up frequencies, then computes and saves runs of series sharing one frequency. A
 * step that fails writes status and stops the rest. The dispatch class at the end supplies the
 * engine adapter for each call.
 */
#include "invoke/web_download.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <vector>

#include "client/srvlink.h"
#include "frontend/session/text_routines.h"
#include "invoke/engine_queries.h"
#include "invoke/shared_routines.h"
#include "lite/calendar.h"
#include "lite/comma_list.h"
#include "lite/password_scrambler.h"
#include "lite/proxy_login_form.h"
#include "platform/com/handles.h"
#include "platform/profile/profile.h"

namespace quorin::invoke {

namespace {

// Applied to bank, name and version separately, so the longest target is 15 + 1 + 15 + 1 + 15 = 47
// characters.
constexpr std::size_t kPartLength = 15;
constexpr std::uint32_t kStoredRoom = 1024;

// A request's or stored value: "*" and "?" read as empty.
std::string Given(std::string value) {
    // Trimming comes first, so " * " also reads as empty, while a longer value such as "A*" is
    // kept.
    value = lite::TrimBlanks(value);
    return value == "*" || value == "?" ? std::string() : value;
}

// Reaches the engine session through its number. Only the number is held; PutSeries resolves it
// again on each call instead of keeping a pointer.
class HsrvDownloadEngine final : public DownloadEngine {
  public:
    explicit HsrvDownloadEngine(std::int32_t hsrv) : hsrv_(hsrv) {}
    std::string QueryAssign(const std::string& query) override {
        return invoke::QueryAssign(hsrv_, query);
    }
    bool PutSeries(const std::string& name, const std::string& label, std::int32_t frequency,
                   std::int32_t first, std::int32_t last,
                   const std::vector<double>& values) override {
        // Number 0 stands for no session. It and an unresolved handle both return false, which the
        // caller reports as "Cannot save".
        SrvHandle** handle = hsrv_ == 0 ? nullptr : com::ResolveHandle<SrvHandle*>(hsrv_);
        if (!handle) return false;
        std::int16_t status = 0;
        // Failure can show in the return value or in the status argument, so both must be 0. The
        // && matters: status is read only after the call has filled it.
        return SrvPutSeries(handle, name.c_str(), label.c_str(), "", frequency, first, last,
                            static_cast<std::int32_t>(values.size()), values.data(), 0,
                            &status) == 0 &&
               status == 0;
    }

  private:
    std::int32_t hsrv_;
};

// A plain series name: none of the operator characters, and not a number with a fraction.
bool IsPlainSeriesName(const std::string& source) {
    // The colon is not in this set, so a name with a bank, such as MACRO:GDP, still counts as
    // plain.
    if (source.empty() || source.find_first_of(",+-*/(){}[]=") != std::string::npos) {
        return false;
    }
    // Only the text after the first dot decides. For "GDP.Q" strtod reads nothing of "Q" and stops
    // short of its end, so the name is plain; for "1.5" it reads all of "5", so the text is a
    // number. "GDP." has nothing after the dot and stays plain.
    const std::size_t dot = source.find('.');
    if (dot == std::string::npos) return true;
    const std::string after = source.substr(dot + 1);
    char* end = nullptr;
    std::strtod(after.c_str(), &end);
    return after.empty() || end != after.c_str() + after.size();
}

std::string CrLfToBackslash(std::string text) {
    // Each pair becomes one backslash, so two line ends in a row give two backslashes. A lone CR
    // or LF is left in place.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.replace(at, 2, "\\");
    }
    return text;
}

}  // namespace

// The number is not checked here; a bad one shows only when the adapter is used.
std::unique_ptr<DownloadEngine> DownloadEngineOfHsrv(std::int32_t hsrv) {
    return std::make_unique<HsrvDownloadEngine>(hsrv);
}

std::string DownloadSourceName(std::string_view item) {
    // The first "=" splits the item, and a later one stays in the source. An item without "=" is
    // its own source.
    const std::size_t equals = item.find('=');
    return lite::UpperCase(
        lite::TrimBlanks(equals == std::string_view::npos ? item : item.substr(equals + 1)));
}

std::string DownloadTargetName(std::string_view item) {
    const std::size_t equals = item.find('=');
    // An "=" in first place counts as no target, so "=webbank:gdp.q" takes its name from the
    // source and ends as "GDP.Q".
    const bool targeted = equals != std::string_view::npos && equals > 0;
    const std::string text = targeted ? lite::UpperCase(lite::TrimBlanks(item.substr(0, equals)))
                                      : DownloadSourceName(item);
    std::string rest = text;
    std::string bank;
    // The bank is taken off before the dot is looked for, so a dot inside the bank can't be
    // mistaken for the start of the version.
    const std::size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        bank = lite::TrimBlanks(rest.substr(0, colon)).substr(0, kPartLength);
        rest = rest.substr(colon + 1);
    }
    std::string version;
    const std::size_t dot = rest.find('.');
    if (dot != std::string::npos) {
        version = lite::TrimBlanks(rest.substr(dot + 1)).substr(0, kPartLength);
        rest = rest.substr(0, dot);
    }
    // Cutting the name apart from the version keeps the version whole: "ABCDEFGHIJKLMNOPQRS.Q"
    // becomes "ABCDEFGHIJKLMNO.Q".
    std::string target = lite::TrimBlanks(rest).substr(0, kPartLength);
    if (!version.empty()) target += "." + version;
    // A bank from the source names a web databank, not a place in the engine, so "WEBBANK:GDP.Q"
    // is saved as "GDP.Q" while "LOCAL:X=WEBBANK:GDP.Q" keeps "LOCAL:X".
    if (targeted && !bank.empty()) target = bank + ":" + target;
    for (char& c : target) {
        if (c == '#') c = '_';
    }
    return target;
}

WebDownload::WebDownload() {
    lite::InstallProxyLoginForm();
    quorin_.SetAgent(kDownloadAgent);
    profile = SearchFile(kDownloadOptions);
    // When no options file is found the bare name stays, so that the first StoreLogin still has a
    // file name to write to.
    if (profile.empty()) profile = kDownloadOptions;
}

// A missing key reads as empty, and so does a stored "*" or "?", because the value passes through
// Given like a request's own.
std::string WebDownload::Stored(const char* key) const {
    std::vector<char> buffer(kStoredRoom, '\0');
    platform::GetPrivateProfileString(section.c_str(), key, "", buffer.data(), kStoredRoom,
                                      profile.c_str());
    return Given(buffer.data());
}

// Values from the request win and the profile fills only the gaps. Billing may stay empty, but a
// missing password or user sets status and returns false.
bool WebDownload::ReadLogin() {
    if (billing.empty()) billing = Stored("Billing");
    if (password.empty()) password = Stored("Password");
    if (user.empty()) user = Stored("User");
    if (password.empty()) {
        status = "Password is missing";
        return false;
    }
    if (user.empty()) {
        status = "User is missing";
        return false;
    }
    // The user is part of the scrambling, so this must wait until the user is settled. A password
    // from the request takes the same path as a stored one.
    password = lite::UnprotectPassword(password, user);
    return true;
}

// Expects password in its readable form, after UnprotectPassword; called earlier, it would
// scramble an already scrambled value. The user is written too, since the password can't be read
// back without it.
void WebDownload::StoreLogin() const {
    const std::string stored = lite::ProtectPassword(password, user);
    platform::WritePrivateProfileString(section.c_str(), "Billing", billing.c_str(),
                                        profile.c_str());
    platform::WritePrivateProfileString(section.c_str(), "Password", stored.c_str(),
                                        profile.c_str());
    platform::WritePrivateProfileString(section.c_str(), "User", user.c_str(), profile.c_str());
}

std::string WebDownload::DoObject(std::string_view request, DownloadEngine* engine) {
    command = TextBeforeNul(request);
    // The object may serve several requests, and the answer is worked out from series and status,
    // so neither may carry over from the last one.
    series.clear();
    status.clear();
    const auto parameter = [&](const char* key) { return Given(GetParameter(key, command, "")); };
    const std::string word = frontend::UpperCase(parameter("Command"));
    try {
        billing = parameter("Billing");
        password = parameter("Password");
        user = parameter("User");
        frequency = parameter("Frequency");
        period1 = parameter("Period1");
        period2 = parameter("Period2");
        series = parameter("Series");
        if (word == "FFLINK") {
            // Clearing series makes the count below 0, so a successful link answers "Resume
            // Silent;" even when the request also named series.
            if (ReadLogin()) StoreLogin();
            series.clear();
        } else if (word == "FFRECEIVE") {
            Receive(engine);
        } else if (word == "FFDIALOG") {
            // The search and receive dialog comes with the spreadsheet add-in's dialogs.
            status = "The web series dialog is not available";
        } else {
            return "Resume Error 'Unknown QUORIN command';";
        }
    } catch (const std::exception&) {
        return "Resume Error 'Unknown QUORIN command';";
    }
    // The status is set between single quotes in the answer, where an apostrophe of its own would
    // end the text early.
    if (!status.empty()) return "Resume Error '" + ApostrophesToBlanks(status) + "';";
    // Counts the items asked for, not the saves. The two agree here, because a series that could
    // not be saved has set status and returned above.
    const int count = lite::ListCount(series);
    if (count == 0) return "Resume Silent;";
    return "Resume Message '" + std::to_string(count) + " Web Series Received';";
}

void WebDownload::Receive(DownloadEngine* engine) {
    if (engine == nullptr) {
        status = "Cannot access the QUORIN Server";
        return;
    }
    // The order of the checks decides which error is answered when several values are missing:
    // password first, then series, then user.
    if (billing.empty()) billing = Stored("Billing");
    if (frequency.empty()) frequency = engine->QueryAssign("Current Frequency");
    if (password.empty()) password = Stored("Password");
    if (password.empty()) {
        status = "Password is missing";
        return;
    }
    if (period1.empty()) period1 = engine->QueryAssign("Current Period Start");
    if (period2.empty()) period2 = engine->QueryAssign("Current Period End");
    if (series.empty()) {
        status = "No series specified";
        return;
    }
    if (user.empty()) user = Stored("User");
    if (user.empty()) {
        status = "User is missing";
        return;
    }
    password = lite::UnprotectPassword(password, user);
    // Frequency and period are tried before the link, so a bad one is reported without logging in.
    if (quorin_.SetFrequency(frequency) != lite::True) {
        status = "Cannot Set Frequency " + frequency;
        return;
    }
    if (quorin_.SetPeriod(period1, period2) != lite::True) {
        status = "Cannot Set Period " + period1 + " " + period2;
        return;
    }
    if (quorin_.RemoteLink(user, password, billing) != lite::True) {
        status = "Cannot link to the Web databanks";
        return;
    }
    // The login is written only once RemoteLink has accepted it, so a mistyped password doesn't
    // replace a stored one that works.
    StoreLogin();
    if (!PrepareRemoteSeries()) return;

    // Every series is looked up before the first one is saved, so an unknown name ends the receive
    // with nothing put into the engine. Code 0 means the series was not found.
    const std::int32_t count = lite::ListCount(series);
    std::vector<std::int32_t> codes;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string source = DownloadSourceName(lite::ListItem(series, i));
        const std::int32_t code = quorin_.ListFrequency(source);
        if (code == 0) {
            status = "Cannot find " + source;
            return;
        }
        codes.push_back(code);
    }
    // Groups are runs of neighbours, not all series of one frequency: codes 200, 300, 200 make
    // three groups, which keeps the order of the list. The inner loop always takes item i itself,
    // so j ends past i and the outer loop moves on.
    for (std::int32_t i = 0; i < count;) {
        std::string targets, sources;
        std::int32_t j = i;
        for (;
             j < count && codes[static_cast<std::size_t>(j)] == codes[static_cast<std::size_t>(i)];
             ++j) {
            const std::string item = lite::ListItem(series, j);
            if (j > i) {
                targets += ',';
                sources += ',';
            }
            // Both lists grow in step, since ReceiveGroup pairs target and source by position.
            targets += DownloadTargetName(item);
            sources += DownloadSourceName(item);
        }
        // ReceiveGroup has set status by now. Groups before the failed one stay saved in the
        // engine.
        if (!ReceiveGroup(*engine, codes[static_cast<std::size_t>(i)], targets, sources)) return;
        i = j;
    }
    if (quorin_.RemoteUnlink() != lite::True) status = "Cannot unlink the Web databanks";
}

bool WebDownload::PrepareRemoteSeries() {
    quorin_.SetSearch(2);
    std::string sources;
    for (std::int32_t i = 0; i < lite::ListCount(series); ++i) {
        if (i > 0) sources += ',';
        sources += DownloadSourceName(lite::ListItem(series, i));
    }
    // A source may be an expression, so the banks and names to index come from the series it uses,
    // not from the item's text.
    const std::string used = quorin_.ListSeries(sources);
    if (used.empty()) {
        status = "No series specified";
        return false;
    }
    const std::string letter = frequency.substr(0, 1);
    std::string names;
    std::vector<std::string> banks;
    for (std::int32_t i = 0; i < lite::ListCount(used); ++i) {
        std::string name = lite::ListItem(used, i);
        // A name without a version gets the first letter of the session frequency: with
        // "Quarterly", "MACRO:CPI" is indexed as "MACRO:CPI.Q".
        if (name.find('.') == std::string::npos) name += "." + lite::UpperCase(letter);
        if (i > 0) names += ',';
        names += name;
        const std::size_t colon = name.find(':');
        // Each bank is opened once, in the order first met; a name without a bank, or with a
        // leading colon, adds none.
        if (colon != std::string::npos && colon > 0) {
            const std::string bank = lite::UpperCase(name.substr(0, colon));
            if (std::find(banks.begin(), banks.end(), bank) == banks.end()) banks.push_back(bank);
        }
    }
    for (const std::string& bank : banks) {
        if (quorin_.RemoteOpen(bank, -1) != lite::True) {
            status = "Cannot open " + bank;
            return false;
        }
    }
    // The result is not looked at here; a series that can't be found is reported by the frequency
    // lookup in Receive.
    quorin_.RemoteIndexSeries(names);
    return true;
}

bool WebDownload::ReceiveGroup(DownloadEngine& engine, std::int32_t code,
                               const std::string& targets, const std::string& sources) {
    const std::string name = lite::FrequencyName(code);
    // Works in the group's own frequency instead of the requested one, so the values are computed
    // at the frequency the lookup reported for the series.
    if (quorin_.SetFrequency(name) != lite::True) {
        status = "Cannot Set Frequency " + name;
        return false;
    }
    if (quorin_.Compute(sources) != lite::True) {
        status = quorin_.Computed().ErrorText();
        return false;
    }
    const lite::ComputeEngine& computed = quorin_.Computed();
    const std::int32_t n = computed.PeriodCount();
    for (std::int32_t i = 0; i < computed.ExpressionCount(); ++i) {
        const std::string target = lite::ListItem(targets, i);
        const std::string source = lite::ListItem(sources, i);
        std::string label;
        // Only a plain name has a caption to fetch; an expression is saved with an empty label.
        if (IsPlainSeriesName(source) && quorin_.Series(source) == lite::True) {
            label = CrLfToBackslash(quorin_.SeriesEntry().caption);
        }
        std::int32_t first = -1;
        std::int32_t last = -1;
        // Finds the first and last periods that hold data. For missing, 5, missing, 7, missing
        // this gives first 1 and last 3, so three values are saved and the gap between them stays.
        // A NaN fails the comparison and counts as missing.
        for (std::int32_t p = 0; p < n; ++p) {
            if (std::fabs(computed.Value(i, p)) < lite::MissingValue) {
                if (first < 0) first = p;
                last = p;
            }
        }
        if (first < 0) {
            status = "Data is all missing " + target;
            return false;
        }
        std::vector<double> values;
        for (std::int32_t p = first; p <= last; ++p)
            values.push_back(computed.Value(i, p));
        // An expression without a target part keeps its operators in the target, as "A+B" does,
        // and is refused here before the engine is asked.
        if (!IsPlainSeriesName(target) ||
            !engine.PutSeries(target, label, computed.Frequency(), computed.PeriodAt(first),
                              computed.PeriodAt(last), values)) {
            status = "Cannot save " + target;
            return false;
        }
    }
    return true;
}

namespace {

class Download : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override;
    WebDownload object;
};

// The cast holds because only Download hands out the member table whose entries call this.
Download& Self(com::Dispatch& self) {
    return static_cast<Download&>(self);
}

}  // namespace

const com::MemberTable& Download::Members() const {
    using com::Args;
    using com::CallResult;
    using com::Dispatch;
    using com::Variant;
    using com::VarType;
    // Built once and shared by all Download objects, so the entries keep no state and find their
    // object through self. The two Hsrv entries share number 1 and differ in being read or
    // written.
    static const com::MemberTable table(
        kDownloadProgId, {
                             {1,
                              "Hsrv",
                              com::PropertyGet,
                              {},
                              [](Dispatch& self, Args) {
                                  return CallResult::Value(Variant::I4(Self(self).object.hsrv));
                              }},
                             {1,
                              "Hsrv",
                              com::PropertyPut,
                              {{VarType::I4}},
                              [](Dispatch& self, Args a) {
                                  Self(self).object.hsrv = a[0].Target().int_value();
                                  return CallResult::Value(Variant());
                              }},
                             {2,
                              "DoObject",
                              com::Method,
                              {{VarType::Str}},
                              [](Dispatch& self, Args a) {
                                  WebDownload& object = Self(self).object;
                                  std::unique_ptr<DownloadEngine> engine;
                                  // The adapter lives for this one call and follows the current
                                  // Hsrv. With Hsrv at 0 the engine is null: FFLINK still works,
                                  // while FFRECEIVE answers that it can't access the server.
                                  if (object.hsrv != 0) engine = DownloadEngineOfHsrv(object.hsrv);
                                  return CallResult::Value(Variant::Str(
                                      object.DoObject(a[0].Target().text(), engine.get())));
                              }},
                         });
    return table;
}

// Each object has its own web context and login fields, so two of them share only the options
// file.
com::DispatchPtr MakeDownloadObject() {
    return std::make_shared<Download>();
}

}  // namespace quorin::invoke
