// Owner-only folders under the runtime or temporary folder and link-refusing opens.
#include "platform/profile/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quorin::platform {

// Builds the folder's path from the environment, tries to make it and then inspects what stands
// there, so a folder just made and one left from an earlier run pass the same checks.
// PrivateTempFolder goes through the same steps with a fixed name.
bool OwnerOnlyFolder(const std::string& name, std::string& folder, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        folder = std::string(runtime) + "/" + name;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        // The uid keeps users apart in a shared folder: for uid 1000 the scratch folder is
        // /tmp/veltran-tmp-1000.
        folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/" + name + "-" +
                 std::to_string(geteuid());
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat looks at a link itself, so S_ISDIR fails even when the link's target would pass.
    if (lstat(folder.c_str(), &st) != 0) {
        error = "cannot read the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0777) != 0700) {
        error = "the folder " + folder +
                " is refused: it must be this user's own directory with mode 0700";
        return false;
    }
    return true;
}

bool PrivateTempFolder(std::string& folder, std::string& error) {
    return OwnerOnlyFolder("veltran-tmp", folder, error);
}

int OpenNoFollow(const std::string& path, int flags) {
    return open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace quorin::platform
