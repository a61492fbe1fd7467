// RECEIVE of 1,000 series of 400 observations through the web link (request datagram in,
// HTTP exchanges with the test data service on loopback, pages parsed, reply datagrams
// out), beside a bare libcurl fetch of the same pages from the same service in the same
// run, and the same fetch through the link's own HTTP session. The receive's own run also
// fetches the pages bare after each receive and reports its time over theirs.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/inet/inet.h"
#include "platform/inet/inet_port.h"
#include "portlib/host_layers.h"
#include "portlib/web_connection.h"
#include "portlib/web_datagram.h"
#include "weblink_service.h"

namespace {

constexpr int kSeries = 1000;

// The test data service, with a link file pointing at it.
struct Service : quorin::bench::TestDataService {
    Service() : TestDataService(QUORIN_WEBLINK_DIR "/bench_fixture.py", false) {
        std::ofstream link(folder() / "BENCH.LIN");
        link << "[WEBLINK]\nSERVER=localhost:" << port() << "\nSECURE=NO\nWAIT_TIME=60\n";
    }
};

Service& TheService() {
    static Service service;
    return service;
}

void Quiet(const char*) {}

// The engine's receive request for all series of bank BIG over 1601..2000.
std::string ReceiveRequest() {
    WebDatagram f;
    WebStringSink out;
    out.put('S');
    f.writeInt(out, 0);
    f.writeInt(out, 2);
    out.put('T');
    out.put('F');
    f.writeInt(out, 1);
    f.setWidth(3);
    f.writeInt(out, 100);
    f.writeInt(out, 1601 - 1900);
    f.writeInt(out, 2000 - 1900);
    out.put('F');
    out.put('F');
    f.setWidth(1);
    f.writeText(out, "BIG");
    f.writeText(out, "A");
    f.setWidth(3);
    f.writeInt(out, kSeries);
    f.setWidth(1);
    for (int i = 0; i < kSeries; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "S%04d", i);
        f.writeText(out, "");
        f.writeText(out, name);
        f.writeText(out, "");
    }
    f.writeInt(out, 0);
    return out.text;
}

std::size_t Keep(char* data, std::size_t size, std::size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

// A bare libcurl fetch of the pages at `urls`, one connection kept for them all.
class BareFetch {
  public:
    BareFetch() : curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Keep);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
        curl_easy_setopt(curl_, CURLOPT_USERNAME, "Guest");
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, "Lanterns");
        curl_easy_setopt(curl_, CURLOPT_PROXY, "");
    }
    ~BareFetch() { curl_easy_cleanup(curl_); }
    BareFetch(const BareFetch&) = delete;
    BareFetch& operator=(const BareFetch&) = delete;

    // The bytes of the pages.
    std::size_t fetch(const std::vector<std::string>& urls) {
        std::size_t bytes = 0;
        for (const std::string& url : urls) {
            body_.clear();
            curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
            curl_easy_perform(curl_);
            bytes += body_.size();
        }
        return bytes;
    }

  private:
    CURL* curl_;
    std::string body_;
};

std::vector<std::string> PageUrls(const Service& service) {
    std::vector<std::string> urls;
    for (const std::string& path : service.ReceivePaths())
        urls.push_back("http://localhost:" + std::to_string(service.port()) + path);
    return urls;
}

// Over the same iterations, a bare fetch of the pages goes with each receive, so that both
// meet the same load of the machine: "curl ratio" is the receives' time over the fetches'.
// The fetch comes after the receive in one iteration and before it in the next, so that
// neither always follows the other.
void BM_WebLinkReceive(benchmark::State& state) {
    Service& service = TheService();
    const std::string link = (service.folder() / "BENCH.LIN").string();
    // The link reaches the servers through the HTTP layer, as the engine's does.
    inet::InstallInetPort();
    SetLinkFileName(link.c_str(), Quiet);
    std::uint8_t ok = 0;
    dvcStart(4, "COMSrvr", &ok);
    dtgSetup(5, &ok);
    dtgStart(&ok);
    if (ok == 0) {
        state.SkipWithError("the web link did not start");
        return;
    }
    const std::string request = ReceiveRequest();
    std::vector<char> buffer(1750);
    std::size_t replyBytes = 0;
    // The request's time holds the HTTP exchanges and the reading of the pages; the reply's
    // the writing of its fields and their way to the engine.
    double requestMs = 0;
    double replyMs = 0;
    double fetchMs = 0;
    std::vector<std::string> urls;
    BareFetch bare;
    bool fetchFirst = false;
    const auto fetch = [&] {
        state.PauseTiming();
        // The pages the receive asked for are known once it has run.
        if (urls.empty()) urls = PageUrls(service);
        const auto fetching = std::chrono::steady_clock::now();
        bare.fetch(urls);
        fetchMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fetching)
                .count();
        state.ResumeTiming();
    };
    for (auto _ : state) {
        if (fetchFirst) fetch();
        const auto sending = std::chrono::steady_clock::now();
        std::uint8_t success = 0;
        std::uint8_t collide = 0;
        dtgSend(1, 0, 1, "^", &success, &collide);
        for (std::size_t at = 0; at < request.size(); at += 1750) {
            const std::string block = request.substr(at, 1750);
            dtgSend(0, at + 1750 >= request.size() ? 1 : 0, static_cast<std::int32_t>(block.size()),
                    block.data(), &success, &collide);
        }
        const auto receiving = std::chrono::steady_clock::now();
        std::uint8_t last = 0;
        std::int32_t count = 0;
        dtgRecv(1, 1750, buffer.data(), &last, &count, &success);
        replyBytes = 0;
        do {
            dtgRecv(0, 1750, buffer.data(), &last, &count, &success);
            replyBytes += static_cast<std::size_t>(count);
        } while (last == 0);
        const auto done = std::chrono::steady_clock::now();
        requestMs += std::chrono::duration<double, std::milli>(receiving - sending).count();
        replyMs += std::chrono::duration<double, std::milli>(done - receiving).count();
        if (!fetchFirst) fetch();
        fetchFirst = !fetchFirst;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["request ms"] = requestMs / iterations;
    state.counters["reply ms"] = replyMs / iterations;
    state.counters["curl ms"] = fetchMs / iterations;
    state.counters["curl ratio"] = fetchMs > 0 ? (requestMs + replyMs) / fetchMs : 0;
    dvcStop();
    state.counters["series/s"] =
        benchmark::Counter(kSeries, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["reply bytes"] = static_cast<double>(replyBytes);
}

void BM_BareCurlFetch(benchmark::State& state) {
    Service& service = TheService();
    const std::vector<std::string> urls = PageUrls(service);
    if (urls.empty()) {
        state.SkipWithError("run the web link benchmark first: it makes the pages");
        return;
    }
    BareFetch bare;
    std::size_t pageBytes = 0;
    for (auto _ : state)
        pageBytes = bare.fetch(urls);
    state.counters["series/s"] =
        benchmark::Counter(kSeries, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["page bytes"] = static_cast<double>(pageBytes);
}

// The same pages through the link's own HTTP session, as its exchanges ask for them.
void BM_SessionFetch(benchmark::State& state) {
    Service& service = TheService();
    const std::vector<std::string> paths = service.ReceivePaths();
    if (paths.empty()) {
        state.SkipWithError("run the web link benchmark first: it makes the pages");
        return;
    }
    inet::SessionSettings settings;
    settings.userAgent = "QUORIN 5.4";
    inet::Session session(settings);
    inet::Request request;
    request.https = false;
    request.host = "localhost:" + std::to_string(service.port());
    request.user = "Guest";
    request.password = "Lanterns";
    // One page buffer for the run, as the link keeps one for its session.
    std::string body;
    std::size_t pageBytes = 0;
    for (auto _ : state) {
        pageBytes = 0;
        for (const std::string& path : paths) {
            request.path = path;
            session.get(request, body);
            pageBytes += body.size();
        }
    }
    state.counters["series/s"] =
        benchmark::Counter(kSeries, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["page bytes"] = static_cast<double>(pageBytes);
    state.counters["pages"] = static_cast<double>(paths.size());
}

BENCHMARK(BM_WebLinkReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCurlFetch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
