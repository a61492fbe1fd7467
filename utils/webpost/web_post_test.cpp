// WebPost against the test data service on 127.0.0.1: plain HTTP, HTTPS with the service's own
// authority trusted and not trusted, a refused connection, and the schemes it refuses.
#include "utils/webpost/web_post.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "lite/web_test_service.h"

namespace quorin::utils {
namespace {

using lite::test::WebTestFolder;
using lite::test::WebTestService;

// Checks the scheme rule by itself from a table, then the whole call against two local services,
// one plain and one with TLS. The second test depends on its order: the TLS service must be
// refused before its authority is put in the environment and accepted afterwards. ClosedPort
// supplies the address for the refused connection.
TEST(CheckWebProtocol, SchemesAndTheirFlags) {
    const struct {
        const char* address;
        int result;
        bool secure;
        const char* scheme;
    } cases[] = {
        {"http://example.org/", 0, false, ""},
        {"https://example.org/", 0, true, ""},
        {"hTTpS://example.org/", 0, true, ""},
        {"ftp://example.org/", -7, false, "FTP"},
        {"example.org/page", -7, false, "EXAMPLE.ORG/PAGE"},
    };
    for (const auto& c : cases) {
        // The starting flags are those WebPost passes, so a secure bit seen afterwards was added
        // by the check.
        std::uint32_t flags = WebFlagReload | WebFlagAscii;
        std::string error;
        EXPECT_EQ(CheckWebProtocol(c.address, flags, error), c.result) << c.address;
        EXPECT_EQ((flags & WebFlagSecure) != 0, c.secure) << c.address;
        if (c.result == 0)
            EXPECT_EQ(error, "") << c.address;
        else
            EXPECT_EQ(error, std::string("Unknown Internet Protocol '") + c.scheme +
                                 "' in MQ Web location");
    }
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system to choose a free one, which getsockname then reports.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Read and written by getsockname: the room available going in, the size used coming out.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The socket was bound but never listened and is closed by now, so a connection to this port
    // is refused. The port is held in network byte order and converted here.
    return ntohs(address.sin_port);
}

TEST(WebPost, OpensOverHttpAndHttpsAndFailsWithoutAnAnswer) {
    // Declared before the services, so it is destroyed after them and outlives their use of its
    // subfolders.
    WebTestFolder folder("webpost");
    WebTestService plain(folder.path() / "plain", {});
    WebTestService secure(folder.path() / "secure", {"--tls"});
    ASSERT_GT(plain.port(), 0);
    ASSERT_GT(secure.port(), 0);
    EXPECT_EQ(WebPost(("http://" + plain.host() + "/any/page").c_str()), 0);
    // The service's authority is not trusted yet: no answer.
    EXPECT_EQ(WebPost(("https://" + secure.host() + "/").c_str()), -1);
    // Set only after the refusal above has been checked. It stays set for the rest of the process.
    setenv("SSL_CERT_FILE", secure.ca().c_str(), 1);
    EXPECT_EQ(WebPost(("HTTPS://" + secure.host() + "/").c_str()), 0);
    EXPECT_EQ(WebPost(("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/").c_str()), -1);
    EXPECT_EQ(WebPost(("ftp://" + plain.host() + "/").c_str()), -7);
    // Whatever stands before the first colon, here the host, is taken as the scheme and is
    // unknown.
    EXPECT_EQ(WebPost(plain.host().c_str()), -7) << "an address without a scheme";
    EXPECT_EQ(WebPost(nullptr), -1);
}

}  // namespace
}  // namespace quorin::utils
