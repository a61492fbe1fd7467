// The members convert their arguments and hand them to the forms; a reference argument is
// written only where the member's contract says so.
#include "addin/fastfetch/dialogs.h"

#include <string_view>

#include "addin/fastfetch/about_form.h"
#include "addin/fastfetch/library.h"
#include "addin/fastfetch/login_forms.h"
#include "addin/fastfetch/quorin_data_form.h"
#include "addin/fastfetch/quorin_search_form.h"
#include "addin/fastfetch/quorin_search_web_form.h"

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

// The dialogs: the data request, login, search, about and proxy forms; a member whose form is
// not there answers as cancelled.
class FastFetchDialogs final : public Dispatch {
  public:
    const MemberTable& Members() const override;
};

const Param kIn{VarType::Variant, false};
const Param kOptionalIn{VarType::Variant, true};

std::string TextOf(const Variant& value) {
    Variant text;
    if (ChangeType(value.Target(), VarType::Str, text) != hr::Ok) return "";
    return text.text();
}

DispatchPtr ObjectOf(const Variant& value) {
    const Variant& v = value.Target();
    return v.type() == VarType::Object ? v.object() : nullptr;
}

// Quorin, Excel, Formula (in and out), Save (out): on OK the new formula and the state of the
// saving box, else both arguments as they came.
CallResult QuorinData(Dispatch&, Args a) {
    addin::QuorinDataCall call;
    call.quorin = ObjectOf(Arg(a, 0));
    call.excel = ObjectOf(Arg(a, 1));
    call.formula = TextOf(Arg(a, 2));
    call.search = addin::ShowQuorinSearchForm;
    if (!addin::ShowQuorinDataForm(call)) return Bool(false);
    if (a.size() > 2) a[2].Target() = Variant::Str(call.formula);
    if (a.size() > 3) a[3].Target() = Variant::Bool(call.save);
    return Bool(true);
}

// As QuorinData, and the caller's web login (in and out): handed back in every case, the
// last login that succeeded in the form or what came in.
CallResult QuorinDataWeb(Dispatch&, Args a) {
    addin::QuorinDataCall call;
    call.web = true;
    call.quorin = ObjectOf(Arg(a, 0));
    call.excel = ObjectOf(Arg(a, 1));
    call.formula = TextOf(Arg(a, 2));
    call.login_user = TextOf(Arg(a, 4));
    call.login_password = TextOf(Arg(a, 5));
    call.login_billing = TextOf(Arg(a, 6));
    call.web_search = [](const DispatchPtr& quorin, int& frequency_index) {
        return addin::ShowQuorinSearchWebForm(quorin, frequency_index);
    };
    const bool ok = addin::ShowQuorinDataForm(call);
    const std::string* login[] = {&call.login_user, &call.login_password, &call.login_billing};
    for (std::size_t i = 4; i < a.size() && i < 7; ++i)
        a[i].Target() = Variant::Str(*login[i - 4]);
    if (!ok) return Bool(false);
    if (a.size() > 2) a[2].Target() = Variant::Str(call.formula);
    if (a.size() > 3) a[3].Target() = Variant::Bool(call.save);
    return Bool(true);
}

// Quorin, and FrequencyIndex (optional, in and out): the frequency list starts at the position
// given (0, any frequency, when none or no number) and, on OK, the position chosen goes back
// (0 for weekly and daily); Cancel leaves it as it came. The answer is the names chosen.
CallResult QuorinSearchWeb(Dispatch&, Args a) {
    int frequency = 0;
    Variant given;
    if (a.size() > 1 && ChangeType(a[1].Target(), VarType::I4, given) == hr::Ok)
        frequency = given.int_value();
    const std::string names = addin::ShowQuorinSearchWebForm(ObjectOf(Arg(a, 0)), frequency);
    if (a.size() > 1 && !names.empty() && a[1].Target().type() != VarType::Missing) {
        // The caller's variable keeps its own type where the number fits it.
        Variant& target = a[1].Target();
        Variant chosen = Variant::I4(frequency), typed;
        const VarType kind = target.type();
        if (kind != VarType::Empty && kind != VarType::I4 &&
            ChangeType(chosen, kind, typed) == hr::Ok)
            chosen = typed;
        target = chosen;
    }
    return CallResult::Value(Variant::Str(names));
}

// User, Password, Billing (in and out): on OK the form's texts, trimmed.
CallResult QuorinLink(Dispatch&, Args a) {
    std::string user = TextOf(Arg(a, 0)), password = TextOf(Arg(a, 1)), billing = TextOf(Arg(a, 2));
    if (!addin::ShowLoginForm(user, password, billing)) return Bool(false);
    const std::string* texts[] = {&user, &password, &billing};
    for (std::size_t i = 0; i < a.size() && i < 3; ++i)
        a[i].Target() = Variant::Str(*texts[i]);
    return Bool(true);
}

const MemberTable& FastFetchDialogs::Members() const {
    static const MemberTable table(
        "FastFetchLibrary.FastFetchDialogs",
        {
            {1, "QuorinData", Method, {kIn, kIn, kIn, kIn}, &QuorinData},
            {2, "QuorinDataWeb", Method, {kIn, kIn, kIn, kIn, kIn, kIn, kIn}, &QuorinDataWeb},
            {3, "QuorinLink", Method, {kIn, kIn, kIn}, &QuorinLink},
            {4,
             "QuorinSearch",
             Method,
             {kIn},
             [](Dispatch&, Args a) {
                 return CallResult::Value(
                     Variant::Str(addin::ShowQuorinSearchForm(ObjectOf(Arg(a, 0)))));
             }},
            {5, "QuorinSearchWeb", Method, {kIn, kOptionalIn}, &QuorinSearchWeb},
            {6,
             "About",
             Method,
             {},
             [](Dispatch&, Args) {
                 addin::ShowAboutForm();
                 return Done();
             }},
            {7,
             "Proxy",
             Method,
             {},
             [](Dispatch&, Args) {
                 addin::ShowProxyForm();
                 return Done();
             }},
        });
    return table;
}

}  // namespace

namespace addin {

DispatchPtr NewFastFetchDialogs() {
    return std::make_shared<FastFetchDialogs>();
}

DispatchPtr NewFastFetchMethods() {
    return std::make_shared<FastFetchMethods>();
}

}  // namespace addin
