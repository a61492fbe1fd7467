// The web series download object (ProgID QuorinClient.Download): an engine procedure's
// SUSPEND INVOKE asks it to keep the web login (FFLINK) or to receive web series into the
// engine session (FFRECEIVE). The light automation object's context does the web work; the
// series go into the engine with SrvPutSeries. The login is kept in FastFetch.opt, section
// FastFetchWeb, with the password scrambled, owner-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lite/quorin_lite.h"
#include "platform/com/dispatch.h"

namespace quorin::invoke {

inline constexpr const char* kDownloadProgId = "QuorinClient.Download";
inline constexpr const char* kDownloadAgent = "QUORINFF";
inline constexpr const char* kDownloadOptions = "FastFetch.opt";
inline constexpr const char* kDownloadSection = "FastFetchWeb";

// What the download asks of the engine session of its Hsrv.
class DownloadEngine {
  public:
    virtual ~DownloadEngine() = default;
    virtual std::string QueryAssign(const std::string& query) = 0;
    virtual bool PutSeries(const std::string& name, const std::string& label,
                           std::int32_t frequency, std::int32_t first, std::int32_t last,
                           const std::vector<double>& values) = 0;
};
std::unique_ptr<DownloadEngine> DownloadEngineOfHsrv(std::int32_t hsrv);

// The target of a series list item: [bank:]name[.version], each part cut to 15 characters,
// "#" made "_", in upper case; the bank only for an item with a target part.
std::string DownloadTargetName(std::string_view item);
// The source of an item: the part after "=", or the whole item.
std::string DownloadSourceName(std::string_view item);

class WebDownload {
  public:
    WebDownload();

    // The answer to one request: "Resume Message '<n> Web Series Received';",
    // "Resume Silent;" or "Resume Error '<status>';". Without an engine, the receive fails.
    std::string DoObject(std::string_view request, DownloadEngine* engine);

    lite::LiteContext& Quorin() { return quorin_; }

    std::int32_t hsrv = 0;
    std::string command, billing, user, password, frequency, period1, period2, series, status;
    std::string profile;
    std::string section = kDownloadSection;

  private:
    bool ReadLogin();
    void StoreLogin() const;
    std::string Stored(const char* key) const;
    void Receive(DownloadEngine* engine);
    bool PrepareRemoteSeries();
    bool ReceiveGroup(DownloadEngine& engine, std::int32_t code, const std::string& targets,
                      const std::string& sources);

    lite::LiteContext quorin_;
};

com::DispatchPtr MakeDownloadObject();

}  // namespace quorin::invoke
