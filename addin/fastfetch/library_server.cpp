// The dialogs library as a server library of the automation registry: FastFetchDialogs (the
// modal dialogs, each made afresh for one call) and FastFetchMethods (the option file's
// switches and the clearing of the library's files). No member raises: a dialog that cannot
// be shown answers as a cancelled one.
#include <array>
#include <string_view>

#include "addin/fastfetch/dialogs.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin::com;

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
        *out = addin::NewFastFetchDialogs();
    else if (name == "FastFetchMethods")
        *out = addin::NewFastFetchMethods();
    else
        return static_cast<int>(0x80040111);
    return 0;
}
