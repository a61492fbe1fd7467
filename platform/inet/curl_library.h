// libcurl, loaded when the first HTTP session starts rather than when the program does: its
// chain of libraries (TLS, Kerberos, LDAP, IDN ...) costs every process that links it tens of
// milliseconds of start-up, and most runs of the engine never open a web link.
#pragma once

#include <curl/curl.h>

namespace inet {

// The libcurl entry points the sessions call, resolved from the one loaded copy.
struct CurlLibrary {
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_reset) easyReset = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_version_info) versionInfo = nullptr;  // may be missing
};

// Loads libcurl and initialises it once for the process; later calls return the same
// table. Null when the library or one of its entry points cannot be found (the attempt is
// not repeated). The library stays loaded to the end of the process.
const CurlLibrary* loadCurl();

// The loaded library's version as major "." minor read as a number (7.88); 0 when unknown.
double curlVersionNumber();

}  // namespace inet
