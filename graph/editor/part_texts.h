// What the property dialogs and the format bars share: the entries of their pickers, the
// conversions between optional values and list indexes, the names of patterns, the list texts
// of frills and the checks of picture file names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/editor/spec/graph_spec.h"

namespace quorin::ui {
class ListBox;
}

namespace quorin::chart {

// Picker entries, in list order.
const std::vector<std::string>& weightEntries();
const std::vector<std::string>& edgePatternEntries();
// The six face patterns "Solid" to "Crossed".
const std::vector<std::string>& facePatternEntries();
// "Transparent", the six, then "Horizontal" and "Vertical" (list positions 7 and 8, stored as
// the codes 7 and 8).
const std::vector<std::string>& facePatternComboEntries();
const std::vector<std::string>& shadowDistanceEntries();
const std::vector<std::string>& shadowPositionEntries();
const std::vector<std::string>& referencePointEntries();
const std::vector<std::string>& markerSymbolEntries();
const std::vector<std::string>& frequencyEntries();

// Adds `first` (when not empty) and then the entries to a list or combo box.
void fillListWith(ui::ListBox& box, const std::string& first,
                  const std::vector<std::string>& entries);
// The numbers 1 to n as text.
void fillCountCombo(ui::ListBox& box, int n);

// An optional choice and its list index: index 0 is "not set", index k the value k-1.
std::int16_t optionalIndexCode(const OptionalIntType& pair);
OptionalIntType codeToOptionalIndex(std::int16_t code);
std::int16_t optionalValueOr(const OptionalIntType& pair, std::int16_t fallback);
std::int32_t optionalValueOr(const OptionalColorType& pair, std::int32_t fallback);

// Empty for a code without a name.
std::string edgePatternName(int code);
std::string facePatternName(int code);

std::string describeTextFrill(const TextFrillType& frill);
std::string describeLineFrill(const LineFrillType& frill);
std::string describeBoxFrill(const BoxFrillType& frill);
std::string describeCircleFrill(const CircleFrillType& frill);

struct SplitName {
    std::string folder, base, extension;
};
// Extension after the last "." in upper case; folder up to the last ":" or "\" or "/".
SplitName splitFileName(const std::string& path);

// Picture kinds: 0 WMF, 1 EMF, 2 EPS, 3 HGL, 6 JPG; -1 not supported. A name without an
// extension gets the kind's; `message` is set for kind -1.
void checkPictureFileName(std::string& name, int& kind, std::string& message, bool nonWMF);

}  // namespace quorin::chart
