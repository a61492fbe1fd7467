// The socket folder, the server sockets' names and the peer checks of both sides.
#include "platform/dde/socket_dir.h"

#include "platform/profile/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorin::dde {

namespace {

// Changes ASCII letters only, so the file names do not depend on the locale.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path needs room for its closing zero: with the 108 bytes Linux gives sun_path, 107
    // characters are the most that fit.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A service name becomes part of a file name: only letters, digits, '-' and '_' stay.
std::string FileSafe(const std::string& service) {
    // Dots are replaced too, which keeps the service part free of the separator that ListServers
    // splits at: "My.App 2" becomes "my_app_2".
    std::string out;
    for (char c : Lower(service))
        out.push_back((std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c
                                                                                            : '_');
    return out;
}

}  // namespace

bool SocketFolder(std::string& folder, std::string& error) {
    return platform::OwnerOnlyFolder("veltran-dde", folder, error);
}

// A folder that cannot be opened gives an empty list. The service in each result is the file-safe
// spelling, not the name the server was started with.
std::vector<ServerSocket> ListServers(const std::string& folder, const std::string& service) {
    std::vector<ServerSocket> found;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return found;
    const std::string wanted = FileSafe(service);
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // service.started.pid.sock
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
        // Splits from the right. In "calc.5f.77.sock" the search starts at 9, just before ".sock",
        // and finds last = 7 and then first = 4, so the service is "calc" and the start time "5f".
        const std::size_t last = name.rfind('.', name.size() - 6);
        const std::size_t first = last == std::string::npos ? last : name.rfind('.', last - 1);
        if (first == std::string::npos || first == 0) continue;
        ServerSocket s;
        s.service = name.substr(0, first);
        s.started = name.substr(first + 1, last - first - 1);
        s.path = folder + "/" + name;
        if (wanted.empty() || s.service == wanted) found.push_back(std::move(s));
    }
    closedir(dir);
    // Comparing as text gives time order only because ListenAsServer writes the time at a fixed
    // width.
    std::sort(found.begin(), found.end(),
              [](const ServerSocket& a, const ServerSocket& b) { return a.started < b.started; });
    return found;
}

int ListenAsServer(const std::string& folder, const std::string& service, std::string& path,
                   std::string& error) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char started[40];
    // Twelve hex digits of seconds, then eight of nanoseconds, padded with zeros: 1 s and 5 ns
    // give "00000000000100000005". Changing the widths would break the sorting in ListServers.
    std::snprintf(started, sizeof started, "%012llx%08lx",
                  static_cast<unsigned long long>(now.tv_sec),
                  static_cast<unsigned long>(now.tv_nsec));
    path =
        folder + "/" + FileSafe(service) + "." + started + "." + std::to_string(getpid()) + ".sock";
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) {
        error = "the socket path " + path + " is too long";
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return -1;
    }
    // bind creates the socket file, and this mask leaves it mode 0600 from the start. The mask
    // belongs to the whole process, so it is put back at once.
    const mode_t old = umask(0177);
    const int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    if (bound != 0 || listen(fd, 64) != 0) {
        // The text is built before close, which could change errno.
        error = "cannot listen at " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Relies on the user id the kernel recorded for the other end, not on anything the peer sends.
bool PeerIsOwner(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == geteuid();
}

// The result -1 does not tell a refused peer from no connection waiting, which is an ordinary case
// on a non-blocking listener.
int AcceptOwnerPeer(int listen_fd) {
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    if (!PeerIsOwner(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

int ConnectOwnerPeer(const std::string& path, bool& stale) {
    stale = false;
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) return -1;
    // Made blocking so that connect can wait when the server's queue is full; it becomes
    // non-blocking only after the peer check.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Refused means that the file is there but nobody listens. Other errors, such as a missing
        // file, do not count as stale. errno is read before close can change it.
        stale = errno == ECONNREFUSED;
        close(fd);
        return -1;
    }
    if (!PeerIsOwner(fd)) {
        close(fd);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return fd;
}

void RemoveStale(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path is left alone.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid())
        unlink(path.c_str());
}

}  // namespace quorin::dde
