// The character plot canvas.
#pragma once

namespace quorin {

void InitTextPlot();

}  // namespace quorin
