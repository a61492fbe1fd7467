// libplotbatch.so as a server library of our automation registry: the batch graph object.
#include <array>
#include <string_view>

#include "graph/batch/batch_graph.h"
#include "platform/com/file_version.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin::com;

constexpr std::array<ServerClass, 1> kClasses = {{
    {quorin::graph::kBatchGraphProgId, "QuorinBatchGraph", nullptr},
}};

// An address inside this library, for the registration's path.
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
    if (std::string_view(class_name) == "QuorinBatchGraph") {
        *out = quorin::graph::MakeBatchGraphObject();
        return 0;
    }
    return static_cast<int>(0x80040111);  // the class is not one of this library's
}
