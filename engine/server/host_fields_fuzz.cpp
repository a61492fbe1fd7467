// Fuzz target of the host field readers: arbitrary bytes arrive as one message from the
// host and are read field by field in an order the first byte chooses, until the message
// is used up and the host fails. Nothing may crash, leak, hang or write beyond a field.
#include <cstdint>
#include <string>

#include "server/host_fields.h"
#include "server/host_fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin;
    if (size == 0) return 0;
    fuzz::ReceiveHostMessage(data, size);
    std::uint32_t order = data[0];
    // Bounded: every reader takes at least one character or ends on a dead link.
    for (int step = 0; step < 4096 && HostCodec.link_active; ++step) {
        switch (order % 11) {
            case 0:
                GetSmall();
                break;
            case 1:
                GetNumber(2 + static_cast<int>(order % 3));
                break;
            case 2:
                GetReal();
                break;
            case 3:
                GetRealWeb();
                break;
            case 4:
                GetName();
                break;
            case 5:
                GetKey();
                break;
            case 6:
                GetString();
                break;
            case 7:
                GetText();
                break;
            case 8: {
                std::string internal;
                GetEscapedText(internal);
                break;
            }
            case 9:
                GetMemberList();
                break;
            default: {
                host_object_header header;
                GetObjectHeader(header);
            }
        }
        order = order * 1103515245u + 12345u;
        order >>= 3;
    }
    FreeAllStrings();
    return 0;
}
