// The add-in workbook's double: what the workbook inside the spreadsheet program does with the
// add-in object. It creates FF.FastFetch, hands it the host application, chooses the edition,
// carries the edition's title as its add-in entry, and provides the macros that the command
// bar, cell menu and keys name and the fifteen worksheet functions, each calling the object's
// member of the same name.
#pragma once

#include <string>

#include "platform/com/dispatch.h"

namespace addin::test {

class WorkbookDouble {
  public:
    // Registers the host, the light automation object and both add-in libraries in the
    // classes file QUORIN_CLASSES names.
    static bool RegisterLibraries(std::string& error);

    // Opens the add-in on a new host application: web or local edition.
    bool Open(bool web, std::string& error);
    // Calls Destroy and lets the host go (the host quits).
    void Close();

    const quorin::com::DispatchPtr& addin() const { return addin_; }
    const quorin::com::DispatchPtr& host() const { return host_; }
    // A macro run as the host runs it for a button, a cell menu entry or a key.
    quorin::com::CallResult RunMacro(const std::string& macro);

  private:
    quorin::com::DispatchPtr host_, addin_, code_;
};

}  // namespace addin::test
