// The add-in object as a server library of the automation registry (FF.FastFetch).
#include <array>
#include <string_view>

#include "addin/common/general.h"
#include "addin/ff/fast_fetch.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin::com;

constexpr std::array<ServerClass, 1> kClasses = {{
    {addin::kAddInProgId, "FastFetch", nullptr},
}};

// Empty on purpose: only its address is used, which DllRegisterServer hands to the registration
// call as a pointer into this module.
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
    // The name is compared exactly, case included, and a mismatch leaves *out untouched; only a
    // match assigns the object.
    if (std::string_view(class_name) != "FastFetch") return static_cast<int>(0x80040111);
    *out = addin::MakeFastFetch();
    return 0;
}
