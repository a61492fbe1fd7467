// Finding libcurl at run time and resolving the entry points the HTTP sessions use.
#include "platform/inet/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace inet {

namespace {

// libcurl's ABI has kept this name since 2006; the headers we compile with are of it.
constexpr const char* kCurlName = "libcurl.so.4";

template <typename Function>
bool resolve(void* library, const char* name, Function& entry) {
    // POSIX lets a function's address pass through dlsym's void*.
    entry = reinterpret_cast<Function>(dlsym(library, name));
    return entry != nullptr;
}

bool loadInto(CurlLibrary& api) {
    void* library = dlopen(kCurlName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    decltype(&::curl_global_init) globalInit = nullptr;
    const bool found = resolve(library, "curl_global_init", globalInit) &&
                       resolve(library, "curl_easy_init", api.easyInit) &&
                       resolve(library, "curl_easy_cleanup", api.easyCleanup) &&
                       resolve(library, "curl_easy_reset", api.easyReset) &&
                       resolve(library, "curl_easy_setopt", api.easySetopt) &&
                       resolve(library, "curl_easy_getinfo", api.easyGetinfo) &&
                       resolve(library, "curl_easy_strerror", api.easyStrerror) &&
                       resolve(library, "curl_multi_init", api.multiInit) &&
                       resolve(library, "curl_multi_cleanup", api.multiCleanup) &&
                       resolve(library, "curl_multi_add_handle", api.multiAddHandle) &&
                       resolve(library, "curl_multi_remove_handle", api.multiRemoveHandle) &&
                       resolve(library, "curl_multi_perform", api.multiPerform) &&
                       resolve(library, "curl_multi_poll", api.multiPoll) &&
                       resolve(library, "curl_multi_info_read", api.multiInfoRead) &&
                       resolve(library, "curl_slist_append", api.slistAppend) &&
                       resolve(library, "curl_slist_free_all", api.slistFreeAll);
    // A library without one of them is not the one we were built for; it stays loaded, as
    // unloading a library that may have started threads or handlers is not safe.
    if (!found) return false;
    resolve(library, "curl_version_info", api.versionInfo);
    // A failed global start is not final: each new handle tries it again.
    globalInit(CURL_GLOBAL_DEFAULT);
    return true;
}

}  // namespace

const CurlLibrary* loadCurl() {
    static std::once_flag once;
    static CurlLibrary api;
    static bool loaded = false;
    std::call_once(once, [] { loaded = loadInto(api); });
    return loaded ? &api : nullptr;
}

double curlVersionNumber() {
    const CurlLibrary* curl = loadCurl();
    if (curl == nullptr || curl->versionInfo == nullptr) return 0;
    const curl_version_info_data* info = curl->versionInfo(CURLVERSION_NOW);
    if (info == nullptr) return 0;
    const unsigned number = info->version_num;
    const unsigned minor = (number >> 8) & 0xFF;
    return static_cast<double>(number >> 16) + minor / (minor < 10    ? 10.0
                                                        : minor < 100 ? 100.0
                                                                      : 1000.0);
}

}  // namespace inet
