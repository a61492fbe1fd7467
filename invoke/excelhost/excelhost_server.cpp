// libexcelhost.so as a server library of our automation registry: it registers the spreadsheet
// host under Excel.Application and creates its application object.
#include <array>
#include <string_view>

#include "invoke/excelhost/host.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin::com;

constexpr std::array<ServerClass, 1> kClasses = {{
    {quorin::excelhost::kHostProgId, "Application", nullptr},
}};

// An address inside this library (see libzolt32e.so's server entries).
void Anchor() {}

}  // namespace

extern "C" int DllRegisterServer() {
    return RegisterServerClasses(reinterpret_cast<const void*>(&Anchor), kClasses);
}

extern "C" int DllUnregisterServer() {
    return UnregisterServerClasses(kClasses);
}

extern "C" int ComCreateObject(const char* class_name, DispatchPtr* out) {
    if (std::string_view(class_name) != "Application")
        return static_cast<int>(0x80040111);  // the class is not one of this library's
    CallResult made = quorin::excelhost::CreateHostApplication();
    if (!made.ok()) return made.hresult;
    *out = made.value.object();
    return 0;
}
