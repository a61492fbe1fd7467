// GETURL and its transfer through the runtime's HTTP port (platform/inet behind it).
#include "invoke/web_fetch.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "invoke/client_command_words.h"
#include "invoke/shared_routines.h"
#include "platform/inet/inet_port.h"
#include "platform/profile/file_replace.h"
#include "portlib/http_port.h"

namespace quorin::invoke {

// Fetches one document over HTTP into a local file on behalf of a client command. RunGetUrl reads
// the command's parameters and passes them to FetchUrlToFile, which picks the target name, gets
// the whole body into memory through the installed HTTP port and only then writes the file. The
// outcome goes back to the command as a status number for no URL, done or failed.
SplitText SplitAtLastSeparator(const std::string& text, char separator) {
    const std::size_t at = text.rfind(separator);
    if (at == std::string::npos) return {"", text, false};
    // "a/b/c.txt" cut at '/' gives the head "a/b/" and the rest "c.txt"; a text ending with the
    // separator gives an empty rest.
    return {text.substr(0, at + 1), text.substr(at + 1), true};
}

bool FetchUrlToFile(const std::string& url, const std::string& file, const std::string& user,
                    const std::string& password, int timeout_seconds) {
    const SplitText split = SplitAtLastSeparator(url, '/');
    if (!split.found) return false;
    std::string target = file.empty() ? (split.rest.empty() ? "Default.htm" : split.rest) : file;
    for (char& c : target)
        if (c == '\\') c = '/';
    portlib::HttpRequest request;
    if (!portlib::HttpRequestOfUrl(url, request)) return false;
    request.user = user;
    request.password = password;
    portlib::HttpSettings settings;
    settings.userAgent = "QUORIN";
    // One limit serves connecting, receiving and the transfer as a whole: 50 seconds become 50000
    // ms for each.
    const long limit = static_cast<long>(timeout_seconds) * 1000;
    settings.connectTimeoutMs = limit;
    settings.receiveTimeoutMs = limit;
    settings.totalTimeoutMs = limit;
    settings.connectRetries = 0;
    std::string body;
    try {
        // The program's HTTP layer, or this library's own when the program set none.
        const portlib::HttpPort current = portlib::SetHttpPort(nullptr);
        // The port is read by swapping in null, so it has to be put back before an exchange is
        // opened.
        portlib::SetHttpPort(current);
        if (current == nullptr) inet::InstallInetPort();
        const std::unique_ptr<portlib::HttpExchange> session = portlib::OpenHttpExchange(settings);
        const long status = session->get(request, body);
        if (status < 200 || status > 299) return false;
    } catch (const std::exception&) {
        return false;
    }
    platform::FileReplacement out(target);
    return out.WriteAll(body) && out.Commit();
}

void RunGetUrl(ClientCommand& command) {
    const std::string url = GetParameter("Url", command.request, "");
    if (url.empty()) return AssignResultNumber(command, StatusNoUrl);
    // Without a Timeout the value is 50; 5 is raised to 10 and 5000 lowered to 3000.
    const int timeout =
        std::clamp<int>(GetIntegerParameter("Timeout", command.request, 50), 10, 3000);
    const bool stored = FetchUrlToFile(url, GetParameter("File", command.request, ""),
                                       GetParameter("UserName", command.request, ""),
                                       GetParameter("Password", command.request, ""), timeout);
    AssignResultNumber(command, stored ? StatusDone : StatusFailed);
}

}  // namespace quorin::invoke
