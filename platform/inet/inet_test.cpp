/*
 * Checks the two static helpers of Session, which need neither libcurl nor a network.
 */
#include "platform/inet/inet.h"

#include <gtest/gtest.h>

namespace {

TEST(InetSession, UrlsCarryNoCredentialsAndLocalNamesAreKnown) {
    inet::Request request;
    request.host = "data.example:8443";
    request.path = "/qh/link.asp?userid=u";
    request.user = "u";
    request.password = "secret";
    EXPECT_EQ(inet::Session::url(request), "https://data.example:8443/qh/link.asp?userid=u");
    request.https = false;
    request.host = "plain";
    EXPECT_EQ(inet::Session::url(request), "http://plain/qh/link.asp?userid=u");

    // The port is cut off before the search for a dot, so "intranet:8080" is local; "[::1]:80" has
    // no dot either but its bracket rules it out.
    const std::vector<std::pair<std::string, bool>> hosts = {
        {"intranet", true},      {"intranet:8080", true}, {"data.example", false},
        {"127.0.0.1:80", false}, {"[::1]:80", false},     {"", false},
    };
    for (const auto& [host, local] : hosts)
        EXPECT_EQ(inet::Session::localHost(host), local) << host;
}

}  // namespace
