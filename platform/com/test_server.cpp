// A server library of the tests: a counter class with a version-independent ProgID, and a
// class whose factory fails.
#include <array>

#include "platform/com/registry.h"

namespace {

using namespace quorin::com;

// A counter whose number lives in the object, while one member table serves the whole class; each
// handler therefore gets the object as its first argument and casts it down to Counter.
class Counter : public Dispatch {
  public:
    const MemberTable& Members() const override;
    std::int32_t value = 0;
};

const MemberTable& Counter::Members() const {
    // Built on the first call and kept, so the returned reference stays valid. Value has two
    // entries under id 1, told apart by PropertyGet and PropertyPut.
    static const MemberTable table(
        "Quorin.TestCounter.1",
        {
            {1,
             "Value",
             PropertyGet,
             {},
             [](Dispatch& self, Args) {
                 return CallResult::Value(Variant::I4(static_cast<Counter&>(self).value));
             }},
            {1,
             "Value",
             PropertyPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 // Target() follows a by-reference argument to the caller's variant. int_value()
                 // converts nothing, so the argument must already hold an integer, as the I4 in
                 // the entry declares.
                 static_cast<Counter&>(self).value = a[0].Target().int_value();
                 return CallResult::Value(Variant());
             }},
            {2,
             "Add",
             Method,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 auto& c = static_cast<Counter&>(self);
                 c.value += a[0].Target().int_value();
                 return CallResult::Value(Variant::I4(c.value));
             }},
        });
    return table;
}

constexpr std::array<ServerClass, 2> Classes = {{
    {"Quorin.TestCounter.1", "Counter", "Quorin.TestCounter"},
    {"Quorin.TestFailing.1", "Failing", nullptr},
}};

}  // namespace

extern "C" int DllRegisterServer() {
    return RegisterServerClasses(reinterpret_cast<const void*>(&DllRegisterServer), Classes);
}

extern "C" int DllUnregisterServer() {
    return UnregisterServerClasses(Classes);
}

extern "C" int ComCreateObject(const char* class_name, DispatchPtr* out) {
    if (std::string_view(class_name) == "Counter") {
        *out = std::make_shared<Counter>();
        return 0;
    }
    // Failing is registered above but ends here like an unknown name, with `out` left as it was.
    return static_cast<int>(0x80004005);
}
