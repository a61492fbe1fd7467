// The delimited table writers.
#include "report/table_writers.h"

#include <algorithm>
#include <string>

#include "report/table_cells.h"

namespace quorin {

bool WriteDelimited(text_file& file, int lines, int columns, char substitute, char separator) {
    for (int l = 1; l <= lines; ++l) {
        std::string out;
        for (int c = 1; c <= columns; ++c) {
            std::string text = ExportCellText(l, c, columns);
            std::replace(text.begin(), text.end(), separator, substitute);
            out += text;
            if (c < columns) out += separator;
        }
        out += "\r\n";
        if (WriteTextString(file, out) != 0) return false;
    }
    return !file.failed;
}

}  // namespace quorin
