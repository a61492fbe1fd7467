// libzolt32e.so as a server library of our automation registry: it registers and creates the
// invoke objects by ProgID.
#include <array>
#include <string_view>

#include "invoke/client_commands.h"
#include "invoke/ex_file.h"
#include "invoke/excel_transfer.h"
#include "invoke/invoke_dispatcher.h"
#include "invoke/web_download.h"
#include "platform/com/file_version.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin::com;

constexpr std::array<ServerClass, 6> kClasses = {{
    {quorin::invoke::kInvokeProgId, "Invoke", nullptr},
    {quorin::invoke::kClientCommandProgId, "Quorin", nullptr},
    {quorin::invoke::kExportProgId, "Export", nullptr},
    {quorin::invoke::kImportProgId, "Import", nullptr},
    {quorin::invoke::kDownloadProgId, "Download", nullptr},
    {quorin::invoke::kExFileProgId, "ExFile", nullptr},
}};

// An address inside this library: the exported entries may resolve to another library's
// (one that links this one, or that this one links) when taken by name.
void Anchor() {}

}  // namespace

QUORIN_FILE_VERSION();

extern "C" int DllRegisterServer() {
    return RegisterServerClasses(reinterpret_cast<const void*>(&Anchor), kClasses);
}

extern "C" int DllUnregisterServer() {
    return UnregisterServerClasses(kClasses);
}

extern "C" int ComCreateObject(const char* class_name, DispatchPtr* out) {
    if (std::string_view(class_name) == "Invoke") {
        *out = quorin::invoke::MakeInvokeDispatcher();
        return 0;
    }
    if (std::string_view(class_name) == "Quorin") {
        *out = quorin::invoke::MakeClientCommandObject();
        return 0;
    }
    if (std::string_view(class_name) == "Export") {
        *out = quorin::invoke::MakeExportObject();
        return 0;
    }
    if (std::string_view(class_name) == "Import") {
        *out = quorin::invoke::MakeImportObject();
        return 0;
    }
    if (std::string_view(class_name) == "Download") {
        *out = quorin::invoke::MakeDownloadObject();
        return 0;
    }
    if (std::string_view(class_name) == "ExFile") {
        *out = quorin::invoke::MakeExFileObject();
        return 0;
    }
    return static_cast<int>(0x80040111);  // the class is not one of this library's
}
