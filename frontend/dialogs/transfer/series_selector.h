// The series selector window, SQLSelect: opens a series catalogue, queries it by words of
// the labels and a frequency, shows the rows as labels or names and hands the chosen names
// back. The catalogue's reading and the texts are series_catalogue's; this unit owns the
// window, its three cascaded pages and the remembered catalogue path.
#pragma once

#include <functional>
#include <string>

namespace quorin::ui {
class Form;
}

namespace quorin::frontend::dialogs {

inline constexpr const char* SeriesSelectorFormName = "SQLSelect";
// Where the last catalogue opened is remembered.
inline constexpr const char* CatalogueProfileFile = "ZOLTDATA.INI";

// Registers the window; init_appearance (may be empty) is applied when it loads.
void RegisterSeriesSelector(std::function<void(ui::Form&)> init_appearance);

// Shows the selector modally (show_flag nonzero) and returns the chosen names, joined by ","
// or, with line_breaks above 0, by CR LF; empty when cancelled or nothing was taken.
std::string SelectCatalogueSeries(int show_flag, int line_breaks);

std::string ReadCatalogueSetting();
void SaveCatalogueSetting(const std::string& path);

}  // namespace quorin::frontend::dialogs
