// Runs an operation on arbitrary request bytes against a service that answers every
// exchange with the same arbitrary page: the reply is always written, and no reply count
// or date sizes an allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "portlib/web_operations.h"
#include "portlib/web_test_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const char letter = "OCSIFBH"[static_cast<std::uint8_t>(input[0]) % 7];
    // The request runs to the first NUL; the page is the rest.
    const std::size_t cut = std::min(input.find('\0', 1), input.size());
    const std::string_view request = input.substr(1, cut - 1);
    const std::string page(input.substr(std::min(cut + 1, input.size())));
    FakeWebService service;
    for (int i = 0; i < 8; ++i)
        service.answers.push_back({0, page});
    WebOperations ops(service);
    // A linked bank first, so that aliases resolve.
    const std::string link =
        WebFields().i(1, 0).i(1, 0).i(1, 1).c(' ').t("").t("B").t("").t("A").c(' ').t("").bytes();
    WebSpanSource linkIn(link);
    ops.request('O', linkIn);
    WebSpanSource in(request);
    ops.request(letter, in);
    WebStringSink out;
    ops.reply(letter, out);
    if (letter != 'H' && (out.text.empty() || out.text[0] != letter)) std::abort();
    for (const WebSeriesRecord& record : ops.records())
        if (static_cast<std::int64_t>(record.values.size()) > kWebLongestSeries) std::abort();
    return 0;
}
