// A server library of the invoke tests: objects an engine procedure names in SUSPEND INVOKE.
// QuorinTest.Echo carries Hsrv and answers by its request's first word (say, run, periods,
// empty, fail); QuorinTest.Plain has DoObject alone and shows the request it got;
// QuorinTest.Mute has no DoObject.
#include <array>
#include <string>
#include <string_view>

#include "invoke/engine_queries.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin::com;

class Echo : public Dispatch {
  public:
    const MemberTable& Members() const override;
    std::int32_t hsrv = 0;
};

class Plain : public Dispatch {
  public:
    const MemberTable& Members() const override;
};

class Mute : public Dispatch {
  public:
    const MemberTable& Members() const override;
};

CallResult Text(std::string text) {
    return CallResult::Value(Variant::Str(std::move(text)));
}

CallResult Answer(Dispatch& self, std::int32_t hsrv, const std::string& request) {
    const std::size_t blank = request.find(' ');
    const std::string word = request.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : request.substr(blank + 1);
    if (word == "say") return Text("Resume Message '" + rest + "';");
    if (word == "run") {
        const bool ran = quorin::invoke::ExecuteWithReplies(hsrv, rest, true, false);
        return Text(ran ? "Resume Message 'ran';" : "Resume Error 'run failed';");
    }
    if (word == "periods")
        return Text("Resume Message 'periods " +
                    std::to_string(quorin::invoke::QueryPeriodCount(hsrv)) + "';");
    if (word == "empty") return Text("");
    return self.Fail(static_cast<Hresult>(0x80004005), "the test object was asked to fail");
}

const MemberTable& Echo::Members() const {
    static const MemberTable table(
        "QuorinTest.Echo",
        {
            {1,
             "Hsrv",
             PropertyGet,
             {},
             [](Dispatch& self, Args) {
                 return CallResult::Value(Variant::I4(static_cast<Echo&>(self).hsrv));
             }},
            {1,
             "Hsrv",
             PropertyPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 static_cast<Echo&>(self).hsrv = a[0].Target().int_value();
                 return CallResult::Value(Variant());
             }},
            {2,
             "DoObject",
             Method,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 return Answer(self, static_cast<Echo&>(self).hsrv, a[0].Target().text());
             }},
        });
    return table;
}

const MemberTable& Plain::Members() const {
    static const MemberTable table(
        "QuorinTest.Plain",
        {
            {1,
             "DoObject",
             Method,
             {{VarType::Str}},
             [](Dispatch&, Args a) {
                 return Text("Resume Message '[" + a[0].Target().text() + "]';");
             }},
        });
    return table;
}

const MemberTable& Mute::Members() const {
    static const MemberTable table("QuorinTest.Mute", {});
    return table;
}

constexpr std::array<ServerClass, 3> kClasses = {{
    {"QuorinTest.Echo", "Echo", nullptr},
    {"QuorinTest.Plain", "Plain", nullptr},
    {"QuorinTest.Mute", "Mute", nullptr},
}};

// An address inside this library: the exported entries may resolve to another library's
// (one that links this one, or that this one links) when taken by name.
void Anchor() {}

}  // namespace

extern "C" int DllRegisterServer() {
    return RegisterServerClasses(reinterpret_cast<const void*>(&Anchor), kClasses);
}

extern "C" int DllUnregisterServer() {
    return UnregisterServerClasses(kClasses);
}

extern "C" int ComCreateObject(const char* class_name, DispatchPtr* out) {
    const std::string_view name = class_name;
    if (name == "Echo") *out = std::make_shared<Echo>();
    if (name == "Plain") *out = std::make_shared<Plain>();
    if (name == "Mute") *out = std::make_shared<Mute>();
    return *out ? 0 : static_cast<int>(0x80040111);
}
