// "About FastFetch XLS": the add-in's version and a table of checks of the user's set-up, the
// spreadsheet program's and the internet library's versions, whether the data server answers
// over HTTPS and the vendor's site over HTTP, and how the connection is configured. Linux has
// no per-connection options: the proxy environment (http_proxy, https_proxy, no_proxy) stands
// for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace addin {

inline constexpr const char* kAboutFormName = "frmAbout";

// ---- the checks (none raises; a check that cannot run fails)

// The running spreadsheet program's version as a number; 0 when none answers.
double ExcelVersion();
// The internet library's major.minor as a number; 0 when unknown.
double InternetVersion();
// Bits 1 direct, 2 proxy, 4 automatic configuration script, 8 automatic detection.
std::int32_t ConnectionFlags();
bool IsDirectConnection(std::int32_t flags);
bool IsProxyConnection(std::int32_t flags);
bool IsAutoConfigScript(std::int32_t flags);
bool IsAutoDetect(std::int32_t flags);
// The data server's link page over HTTPS holds "ZLQ QUORIN LINK PROCESSOR"; the check's login
// ([About] LinkUser and LinkPassword of ZOLTLITE.INI) goes as the connection's authentication.
bool SecureLinkCheck();
// The vendor's home page ([About] Site of ZOLTLITE.INI) over HTTP holds "Veltran".
bool SiteCheck();

struct AboutRow {
    std::string item, state;
    bool red = false;
};
struct AboutFacts {
    double excel = 0, internet = 0;
    bool https = false, http = false;
    std::int32_t flags = 0;
    bool proxy_dialog = false;  // [Proxy] Proxy of ZOLTLITE.INI is set
};
// The checks as they stand now.
AboutFacts GatherAboutFacts();
// The eight rows of the table.
std::vector<AboutRow> AboutRows(const AboutFacts& facts);

// Shows the form modally; the checks run before it shows.
void ShowAboutForm();

}  // namespace addin
