// GETURL's transfer: one document fetched over HTTP or HTTPS into a file of the client.
#pragma once

#include <string>

namespace quorin::invoke {

// The text up to and including the last separator, and the rest (all of it when the
// separator does not occur: then `found` is false).
struct SplitText {
    std::string head, rest;
    bool found = false;
};
SplitText SplitAtLastSeparator(const std::string& text, char separator);

// Fetches the URL into the file (empty: the URL's last part, "Default.htm" when it ends with
// "/"), replacing the file whole once every byte arrived. Certificates and host names are
// checked; the user name and password travel in the request's header only. The time-out is in
// seconds. False on any failure, with the file as it was.
bool FetchUrlToFile(const std::string& url, const std::string& file, const std::string& user,
                    const std::string& password, int timeout_seconds);

}  // namespace quorin::invoke
