// The character plot canvas.
#include "estim/text_plot.h"

namespace quorin {

void InitTextPlot() {}

}  // namespace quorin
