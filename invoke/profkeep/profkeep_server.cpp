// libprofkeep.so, "QUORIN SUSPEND INVOKE object for accessing Windows profile settings": a
// server library of the automation registry with the two classes Reader and Writer, each with
// the one member DoObject. They take no Hsrv and never talk to the engine themselves.
#include <array>
#include <string_view>

#include "invoke/profkeep/profile_request.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin::com;

// One class: DoObject(request) answers with `answer` of the request.
template <std::string (*answer)(std::string_view)>
class ProfileObject : public Dispatch {
  public:
    explicit ProfileObject(const char* prog_id) : prog_id_(prog_id) {}
    const MemberTable& Members() const override {
        static const MemberTable table(
            prog_id_, {
                          {1,
                           "DoObject",
                           Method,
                           {{VarType::Str}},
                           [](Dispatch&, Args a) {
                               return CallResult::Value(Variant::Str(answer(a[0].Target().text())));
                           }},
                      });
        return table;
    }

  private:
    const char* prog_id_;
};

using Reader = ProfileObject<quorin::invoke::ReadProfileRequest>;
using Writer = ProfileObject<quorin::invoke::WriteProfileRequest>;

constexpr std::array<ServerClass, 2> kClasses = {{
    {quorin::invoke::kProfileReaderProgId, "Reader", nullptr},
    {quorin::invoke::kProfileWriterProgId, "Writer", nullptr},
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
    if (std::string_view(class_name) == "Reader") {
        *out = std::make_shared<Reader>(quorin::invoke::kProfileReaderProgId);
        return 0;
    }
    if (std::string_view(class_name) == "Writer") {
        *out = std::make_shared<Writer>(quorin::invoke::kProfileWriterProgId);
        return 0;
    }
    return static_cast<int>(0x80040111);  // the class is not one of this library's
}
