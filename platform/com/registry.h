// Creating automation objects by ProgID. Classes come from our registry of shared libraries:
// section [Classes] of classes.ini in the user's configuration folder, after the file that
// QUORIN_CLASSES names. A value is "library path|class" or, for a version-independent ProgID,
// the ProgID it stands for. A server library exports DllRegisterServer, DllUnregisterServer
// and ComCreateObject; it is loaded on first use and never unloaded. A registry file or a
// library that another user could have written is not trusted; a library is loaded from the
// very file whose owner and mode were checked, whatever is put at its path in between.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"

namespace quorin::com {

// The file registrations are written to: QUORIN_CLASSES when set, else the user's classes.ini.
std::string ClassesFilePath();

// CreateObject(ProgID): the value is the object; 429 with the reason in the description when
// the ProgID is unknown, its library or entry is missing or untrusted, or its factory fails.
CallResult CreateObject(std::string_view prog_id);

// A class of this program's own code, created without a library (looked up before the files).
using Factory = std::function<CallResult()>;
void RegisterLocalClass(const std::string& prog_id, Factory factory);
void UnregisterLocalClass(const std::string& prog_id);

// Running objects of this process by ProgID: GetObject with no path gives the one registered
// last, or 429. Registration returns a non-zero cookie.
std::int32_t RegisterActiveObject(const std::string& prog_id, DispatchPtr object);
void RevokeActiveObject(std::int32_t cookie);
CallResult GetObject(std::string_view prog_id);

// What a server library registers: a ProgID, its class name inside the library, and the
// version-independent ProgID that leads to it (may be empty).
struct ServerClass {
    const char* prog_id;
    const char* class_name;
    const char* version_independent;
};

// For a server's DllRegisterServer and DllUnregisterServer: writes or removes its classes
// with the path of the library holding `address_in_library`. 0 on success, else an HRESULT
// with the reason in `error`; a failure leaves the file as it was.
Hresult RegisterServerClasses(const void* address_in_library, std::span<const ServerClass> classes,
                              std::string* error = nullptr);
Hresult UnregisterServerClasses(std::span<const ServerClass> classes, std::string* error = nullptr);

// Loads a server library (an absolute path) and runs its DllRegisterServer, or its
// DllUnregisterServer when `unregister`.
Hresult RegisterServerLibrary(const std::string& path, bool unregister,
                              std::string* error = nullptr);

}  // namespace quorin::com

// The entries a server library exports.
extern "C" {
using ComRegisterFunction = int (*)();
// Creates an object of `class_name`; 0 and the object in `out`, or an HRESULT.
using ComCreateObjectFunction = int (*)(const char* class_name, quorin::com::DispatchPtr* out);
}
