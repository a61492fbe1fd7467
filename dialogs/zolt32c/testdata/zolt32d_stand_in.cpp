// Stands in for the session library in the dialogs' tests: the object picker answers fixed
// names, the series editor notes what it was asked, network paths map to a server folder and
// the style word is what the test set.
#include <cstdint>
#include <cstring>
#include <string>

struct ConnectType;

namespace {

std::string last_editor;
std::string last_index;
std::int16_t style = 0;

void CopyOut(const std::string& text, char* out, std::int16_t size) {
    if (out == nullptr || size <= 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

extern "C" {

std::int16_t DoIndex(ConnectType*, std::int16_t mode, std::int16_t multiple, const char* types,
                     std::int16_t size, char* names, char* type, std::int16_t* count) {
    last_index = std::to_string(mode) + "|" + std::to_string(multiple) + "|" + types + "|" +
                 std::to_string(size);
    CopyOut(multiple != 0 ? "work:a.a,work:b.a" : "work:a.a", names, size);
    CopyOut(types, type, 255);
    *count = multiple != 0 ? 2 : 1;
    return 0;
}

std::int16_t DoEditSeries(ConnectType*, const char* series, const char* names, const char* caption,
                          std::int16_t edit) {
    last_editor = std::string(series) + "|" + names + "|" + caption + "|" + std::to_string(edit);
    return 0;
}

std::int16_t GetNetFile(ConnectType*, const char* path, std::int16_t size, char* out) {
    if (std::strncmp(path, "/local/", 7) != 0) return 1;
    CopyOut(std::string("/server/") + (path + 7), out, size);
    return 0;
}

std::int16_t GetStyle(void) {
    return style;
}

const char* StandInEditor() {
    return last_editor.c_str();
}
const char* StandInIndex() {
    return last_index.c_str();
}
void StandInSetStyle(std::int16_t value) {
    style = value;
}

}  // extern "C"
