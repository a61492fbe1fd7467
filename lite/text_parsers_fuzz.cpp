// Feeds arbitrary text to the expression parser and to the calendar's period and frequency
// parsers: each must answer with its result or error code, never crash or run without end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lite/calendar.h"
#include "lite/comma_list.h"
#include "lite/expr_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lite::ExprParser parser;
    parser.Parse(text, 200);
    lite::StackNeed(parser.Code());
    parser.Parse(text, 462);
    for (std::int32_t code : {100, 200, 7, 462, 402, 701, 800}) {
        const std::int32_t index = lite::ParsePeriod(text, code, true);
        lite::Period period(code, index);
        period.Text();
        period.FormatDate(false, -4);
        period.ConvertTo("Monthly", true);
    }
    const std::int32_t code = lite::ParseFrequency(text);
    lite::FrequencyName(code);
    for (std::int32_t i = 0; i < lite::ListCount(text) && i < 50; ++i)
        lite::ListItem(text, i);
    return 0;
}
