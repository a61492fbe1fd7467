// The dispatcher's algorithm and its automation members.
#include "invoke/invoke_dispatcher.h"

#include "client/srvlink.h"
#include "invoke/engine_queries.h"
#include "invoke/shared_routines.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"

namespace quorin::invoke {

namespace {

// Answers a command text by creating the object it names, handing it the session handle and
// returning what its DoObject gives back. The automation members are thin wrappers: InvokeObject
// uses the handle last stored in Hsrv, while SuspendInvoke checks and stores the one passed with
// the call. The free functions do the work and keep no state of their own, so the handle is the
// only thing an instance remembers between calls.
class Invoke : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override;
    std::int32_t hsrv = 0;
};

Invoke& Self(com::Dispatch& self) {
    // The cast is unchecked; it holds because these handlers sit in the table that Invoke itself
    // returns.
    return static_cast<Invoke&>(self);
}

com::CallResult Text(std::string text) {
    return com::CallResult::Value(com::Variant::Str(std::move(text)));
}

const com::MemberTable& Invoke::Members() const {
    using com::Args;
    using com::CallResult;
    using com::Dispatch;
    using com::Variant;
    using com::VarType;
    // Built on the first call and shared by all instances, which is why the handlers get the
    // object as an argument and capture nothing.
    static const com::MemberTable table(
        kInvokeProgId,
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
                 // Stored as given, without the LongAddress check that SuspendInvoke makes.
                 Self(self).hsrv = a[0].Target().int_value();
                 return CallResult::Value(Variant());
             }},
            {2,
             "LongAddress",
             com::Method,
             {{VarType::I4}},
             [](Dispatch&, Args a) {
                 return CallResult::Value(Variant::I4(LongAddress(a[0].Target().int_value())));
             }},
            {3,
             "InvokeObject",
             com::Method,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 return Text(InvokeObject(Self(self).hsrv, a[0].Target().text()));
             }},
            {4,
             "SuspendInvoke",
             com::Method,
             {{VarType::Str}, {VarType::I4}},
             [](Dispatch& self, Args a) {
                 // A token that does not resolve is stored as 0, and the request still runs with
                 // that.
                 Self(self).hsrv = LongAddress(a[1].Target().int_value());
                 return Text(InvokeObject(Self(self).hsrv, a[0].Target().text()));
             }},
        });
    return table;
}

}  // namespace

InvokeParts SplitInvokeCommand(std::string_view text) {
    const std::string whole = TextBeforeNul(text);
    const std::size_t first = whole.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // A character other than a blank was found above, so the search from the end succeeds too.
    const std::string trimmed = whole.substr(first, whole.find_last_not_of(' ') - first + 1);
    const std::size_t blank = trimmed.find(' ');
    if (blank == std::string::npos) return {trimmed, ""};
    // Only one blank is dropped: "A.B   go" gives "A.B" and "  go", with two blanks left in front.
    return {trimmed.substr(0, blank), trimmed.substr(blank + 1)};
}

std::int32_t LongAddress(std::int32_t token) {
    // The handle is looked up only to prove that it resolves; the token is returned, not the
    // pointer.
    return token != 0 && com::ResolveHandle<SrvHandle*>(token) != nullptr ? token : 0;
}

std::string InvokeObject(std::int32_t hsrv, std::string_view text) {
    // A request as long as the link's whole reply area may have been cut on its way here.
    if (TextBeforeNul(text).size() >= kReplyRoom) return kCannotInvokeAnswer;
    const InvokeParts parts = SplitInvokeCommand(text);
    if (parts.prog_id.empty()) return kNoObjectAnswer;
    com::CallResult created = com::CreateObject(parts.prog_id);
    // Success alone is not enough: the value must be an object and not null before it is used
    // below.
    if (!created.ok() || created.value.type() != com::VarType::Object || !created.value.object())
        return kCannotInvokeAnswer;
    com::DispatchPtr object = created.value.object();
    // An object without the property still runs.
    object->Put("Hsrv", com::Variant::I4(hsrv));
    // The logs start empty for each invocation, and only once its object exists.
    DeleteCommandFiles();
    // The argument is passed by reference, so the variant needs a name and must outlive the call.
    com::Variant request = com::Variant::Str(parts.request);
    const com::CallResult answered = object->Call("DoObject", {com::Variant::Ref(request)});
    object.reset();
    if (!answered.ok()) return kCannotInvokeAnswer;
    if (answered.value.type() == com::VarType::Str) return answered.value.text();
    // An object that returns nothing gives an empty answer, while a number or another type counts
    // as a failure.
    if (answered.value.is_empty()) return "";
    return kCannotInvokeAnswer;
}

com::DispatchPtr MakeInvokeDispatcher() {
    return std::make_shared<Invoke>();
}

}  // namespace quorin::invoke
