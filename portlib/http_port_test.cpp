// URLs to requests: the scheme in any case, the default scheme, and the URLs refused.
#include "portlib/http_port.h"

#include <gtest/gtest.h>

namespace quorin::portlib {
namespace {

TEST(HttpRequestOfUrl, SchemeHostAndPath) {
    const struct {
        const char* url;
        bool ok;
        bool https;
        const char* host;
        const char* path;
    } cases[] = {
        {"https://data.example.org/series/GDP?q=1", true, true, "data.example.org",
         "/series/GDP?q=1"},
        {"HtTp://127.0.0.1:8080", true, false, "127.0.0.1:8080", "/"},
        {"example.org/page", true, false, "example.org", "/page"},
        {"ftp://example.org/file", false, false, "", ""},
        {"https://user:secret@example.org/", false, true, "", ""},
        {"http:///nohost", false, false, "", ""},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        EXPECT_EQ(HttpRequestOfUrl(c.url, request), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(request.https, c.https) << c.url;
        EXPECT_EQ(request.host, c.host) << c.url;
        EXPECT_EQ(request.path, c.path) << c.url;
    }
}

}  // namespace
}  // namespace quorin::portlib
