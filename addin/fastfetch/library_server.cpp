// The dialogs library as a server library of the automation registry: FastFetchDialogs (the
// modal dialogs, each made afresh for one call) and FastFetchMethods (the option file's
// switches and the clearing of the library's files). No member raises: a dialog that cannot
// be shown answers as a cancelled one.
#include <array>
#include <string_view>

#include "addin/fastfetch/library.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin::com;

CallResult Done() {
    return CallResult::Value(Variant());
}
CallResult Bool(bool value) {
    return CallResult::Value(Variant::Bool(value));
}

class FastFetchMethods final : public Dispatch {
  public:
    const MemberTable& Members() const override;
};

const MemberTable& FastFetchMethods::Members() const {
    static const MemberTable table(
        "FastFetchLibrary.FastFetchMethods",
        {
            {1,
             "ClearFastFetch",
             Method,
             {},
             [](Dispatch&, Args) {
                 addin::ClearFastFetch();
                 return Done();
             }},
            {2,
             "ClearExpressions",
             Method,
             {{VarType::Bool}},
             [](Dispatch&, Args a) {
                 addin::ClearExpressions(a[0].Target().bool_value());
                 return Done();
             }},
            {3,
             "GetBanksLocal",
             Method,
             {},
             [](Dispatch&, Args) { return Bool(addin::GetBanksLocal()); }},
            {4,
             "GetUpdateSheet",
             Method,
             {},
             [](Dispatch&, Args) { return Bool(addin::GetUpdateSheet()); }},
            {5,
             "PutBanksLocal",
             Method,
             {{VarType::Bool}},
             [](Dispatch&, Args a) {
                 addin::PutBanksLocal(a[0].Target().bool_value());
                 return Done();
             }},
            {6,
             "PutUpdateSheet",
             Method,
             {{VarType::Bool}},
             [](Dispatch&, Args a) {
                 addin::PutUpdateSheet(a[0].Target().bool_value());
                 return Done();
             }},
            {7,
             "GetMinimize",
             Method,
             {},
             [](Dispatch&, Args) { return Bool(addin::GetMinimize()); }},
            {8,
             "PutMinimize",
             Method,
             {{VarType::Bool}},
             [](Dispatch&, Args a) {
                 addin::PutMinimize(a[0].Target().bool_value());
                 return Done();
             }},
        });
    return table;
}

// The dialogs: the data request, login, search, about and proxy forms are shown by the members
// below as the forms come; until a form is there its member answers as cancelled.
class FastFetchDialogs final : public Dispatch {
  public:
    const MemberTable& Members() const override;
};

const Param kIn{VarType::Variant, false};

const MemberTable& FastFetchDialogs::Members() const {
    static const MemberTable table(
        "FastFetchLibrary.FastFetchDialogs",
        {
            {1,
             "QuorinData",
             Method,
             {kIn, kIn, kIn, kIn},
             [](Dispatch&, Args) { return Bool(false); }},
            {2,
             "QuorinDataWeb",
             Method,
             {kIn, kIn, kIn, kIn, kIn, kIn, kIn},
             [](Dispatch&, Args) { return Bool(false); }},
            {3, "QuorinLink", Method, {kIn, kIn, kIn}, [](Dispatch&, Args) { return Bool(false); }},
            {4,
             "QuorinSearch",
             Method,
             {kIn},
             [](Dispatch&, Args) { return CallResult::Value(Variant::Str("")); }},
            {5,
             "QuorinSearchWeb",
             Method,
             {kIn},
             [](Dispatch&, Args) { return CallResult::Value(Variant::Str("")); }},
            {6, "About", Method, {}, [](Dispatch&, Args) { return Done(); }},
            {7, "Proxy", Method, {}, [](Dispatch&, Args) { return Done(); }},
        });
    return table;
}

constexpr std::array<ServerClass, 2> kClasses = {{
    {"FastFetchLibrary.FastFetchDialogs", "FastFetchDialogs", nullptr},
    {"FastFetchLibrary.FastFetchMethods", "FastFetchMethods", nullptr},
}};

void Anchor() {}

}  // namespace

extern "C" int DllRegisterServer() {
    return RegisterServerClasses(reinterpret_cast<const void*>(&Anchor), kClasses);
}

extern "C" int DllUnregisterServer() {
    return UnregisterServerClasses(kClasses);
}

extern "C" int ComCreateObject(const char* class_name, DispatchPtr* out) {
    if (class_name == nullptr || out == nullptr) return static_cast<int>(hr::InvalidArg);
    const std::string_view name(class_name);
    if (name == "FastFetchDialogs")
        *out = std::make_shared<FastFetchDialogs>();
    else if (name == "FastFetchMethods")
        *out = std::make_shared<FastFetchMethods>();
    else
        return static_cast<int>(0x80040111);
    return 0;
}
