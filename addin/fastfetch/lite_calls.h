// Late-bound calls of the forms on the caller's light automation object: a failed call, or a
// result that does not convert, reads as 0 or an empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"

namespace addin {

inline std::int32_t CallInt(const quorin::com::DispatchPtr& object, std::string_view member,
                            std::vector<quorin::com::Variant> args = {}) {
    namespace com = quorin::com;
    if (!object) return 0;
    const com::CallResult r = object->Call(member, std::move(args));
    com::Variant v;
    if (!r.ok() || com::ChangeType(r.value, com::VarType::I4, v) != com::hr::Ok) return 0;
    return v.int_value();
}

inline std::string CallText(const quorin::com::DispatchPtr& object, std::string_view member,
                            std::vector<quorin::com::Variant> args = {}) {
    namespace com = quorin::com;
    if (!object) return "";
    const com::CallResult r = object->Call(member, std::move(args));
    com::Variant v;
    if (!r.ok() || com::ChangeType(r.value, com::VarType::Str, v) != com::hr::Ok) return "";
    return v.text();
}

}  // namespace addin
