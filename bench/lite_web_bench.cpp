// The light object's web session receiving 200 daily series of 5,000 observations from the
// test data service on loopback over TLS (requests batched by the name limit, replies read
// whole and their tags parsed), beside a bare libcurl fetch of the same pages from the same
// service in the same iterations: "curl ratio" is the session's time over curl's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lite/calendar.h"
#include "lite/http_channel.h"
#include "lite/web_session.h"
#include "weblink_service.h"

namespace {

// Times one read of many series through a web session, then has plain libcurl fetch the same pages
// so that the two totals can be divided. The Service has to exist before the session, because its
// constructor writes the settings file and sets the environment that lead to it. After each timed
// Observations call the benchmark's own timer is paused, and the paths the service reports having
// received are requested again with curl.
constexpr int kSeries = 200;
constexpr int kValues = 5000;

// The test data service over TLS, with the light object's settings pointing at it.
struct Service : quorin::bench::TestDataService {
    Service() : TestDataService(QUORIN_WEBLINK_DIR "/lite_fixture.py", true) {
        std::filesystem::create_directories(folder() / "config" / "Veltran");
        // The temporary stream closes at the end of this statement, so the settings are complete
        // on disk before a session looks for them.
        std::ofstream(folder() / "config" / "Veltran" / "ZOLTLITE.INI")
            << "[Remote]\nserver=127.0.0.1:" << port() << "\n";
        setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
        setenv("SSL_CERT_FILE", (folder() / "ca.pem").c_str(), 1);
    }
};

// libcurl takes a return value other than size * count as a failed write and ends the transfer.
std::size_t Keep(char* data, std::size_t size, std::size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

void BM_LiteWebObservations(benchmark::State& state) {
    Service service;
    lite::SetWebMessagePresenter([](const std::string&) {});
    lite::WebSession session("FASTFETCH2", "Guest", "Lanterns", "");
    if (!session.Linked()) {
        state.SkipWithError("no login");
        return;
    }
    std::string names;
    for (int i = 0; i < kSeries; ++i) {
        char name[16];
        // The longest name, ",BULK:B199", needs 10 characters and a terminator, which fit in the
        // 16.
        std::snprintf(name, sizeof name, "%sBULK:B%03d", i ? "," : "", i);
        names += name;
    }
    const std::int32_t first = lite::Period(527, 2000, 1, 1, true).Index();
    std::vector<double> values;
    std::vector<std::uint8_t> found;

    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_USERNAME, "Guest");
    curl_easy_setopt(curl, CURLOPT_PASSWORD, "Lanterns");
    curl_easy_setopt(curl, CURLOPT_CAINFO, (service.folder() / "ca.pem").c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    std::vector<std::string> urls;
    double curlMs = 0;
    double sessionMs = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Both ends of the range count: first + 4999 is the 5,000th period.
        const bool ok = session.Observations(names, 527, first, first + kValues - 1, values, found);
        sessionMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // A reply lacking even one series would make the session look faster than it is, so the
        // run stops.
        if (!ok || std::count(found.begin(), found.end(), 1) != kSeries) {
            state.SkipWithError("not every series came");
            break;
        }
        state.PauseTiming();
        // Filled after the first session call only, so later passes fetch the same pages and the
        // list does not grow with curl's own requests.
        if (urls.empty()) {
            for (const std::string& path : service.ReceivePaths())
                urls.push_back("https://" + service.host() + path);
        }
        const auto fetching = std::chrono::steady_clock::now();
        for (const std::string& url : urls) {
            body.clear();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_perform(curl);
            bytes += body.size();
        }
        curlMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fetching)
                .count();
        state.ResumeTiming();
    }
    curl_easy_cleanup(curl);
    lite::SetWebMessagePresenter({});
    // Zero here means the loop stopped before a fetch, and no ratio is formed. Both times are
    // totals over the same passes: 300 ms of session against 200 ms of curl gives 1.5.
    if (curlMs > 0) {
        state.counters["curl ms"] = curlMs / static_cast<double>(state.iterations());
        state.counters["curl ratio"] = sessionMs / curlMs;
        state.counters["page MB"] =
            static_cast<double>(bytes) / 1e6 / static_cast<double>(state.iterations());
    }
}
// With a fixed count the library does not call the function again with growing counts, which would
// start the service each time.
BENCHMARK(BM_LiteWebObservations)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
