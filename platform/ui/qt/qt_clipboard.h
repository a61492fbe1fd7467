// The system clipboard through Qt: the clipboard's formats as MIME types, text and the link as
// UTF-8.
#pragma once

#include <map>
#include <string>

#include "platform/ui/clipboard.h"

namespace quorin::ui::qt {

class QtClipboard : public SystemClipboard {
  public:
    void Put(const std::map<int, std::string>& formats) override;
    bool Take(std::map<int, std::string>& formats) override;
};

}  // namespace quorin::ui::qt
