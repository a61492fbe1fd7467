// Handles: a pointer that a program passes as a 32-bit integer (a session variable's address,
// an object handed to another object) becomes a non-zero token of this process. 0, or a token
// once released, resolves to nothing; tokens are not reused.
#pragma once

#include <cstdint>
#include <typeindex>
#include <typeinfo>

namespace quorin::com {

std::int32_t HandleOf(void* pointer, std::type_index type);
void* ResolveHandle(std::int32_t token, std::type_index type);
// False when the token was not live.
bool ReleaseHandle(std::int32_t token);

template <typename T>
std::int32_t HandleOf(T* pointer) {
    return HandleOf(static_cast<void*>(pointer), std::type_index(typeid(T)));
}
// The pointer behind a token of the same type; null for 0, a released token or another type.
template <typename T>
T* ResolveHandle(std::int32_t token) {
    return static_cast<T*>(ResolveHandle(token, std::type_index(typeid(T))));
}

}  // namespace quorin::com
