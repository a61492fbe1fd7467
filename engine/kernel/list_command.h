// LIST of a LIST object or a list file; the display group runs it.
#pragma once

namespace quorin {

void ListCommand();

}  // namespace quorin
