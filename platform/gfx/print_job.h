// Print jobs: a document of pages drawn on canvases, made into one PDF that is either handed
// to CUPS `lp` (an argument vector, never a shell) or kept as a named file. Every step says
// whether it worked, and Error() names the destination when it did not; nothing is reported
// as printed that was not. A job dropped before EndDocument prints nothing and leaves no
// file behind.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/canvas.h"
#include "platform/gfx/surface.h"

namespace quorin::gfx {

// Where a job goes: the CUPS queue `queue` (empty for the system's default destination), or,
// when `file` is not empty, that file ("print to file").
struct PrintDestination {
    std::string queue;
    std::string file;
};

enum class Orientation { portrait, landscape };

class PrintJob {
  public:
    PrintJob() = default;
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Begins the document. Fails when copies is below 1, when the file of a print to file
    // cannot be created, or when no private folder can be made for a queue's PDF.
    bool StartDocument(const std::string& name, const PrintDestination& destination,
                       int copies = 1);
    // Begins a page of a paper size given upright; landscape turns it on its side.
    bool StartPage(PageSize paper, Orientation orientation = Orientation::portrait);
    // The canvas of the open page (96 pixels an inch); null when no page is open.
    Canvas* PageCanvas();
    bool EndPage();
    // Completes the PDF and prints it or renames it onto the file. A document without pages
    // prints one empty A4 page. On failure an existing file of that name stays whole.
    bool EndDocument();

    const std::string& Error() const { return error_; }

  private:
    bool Fail(std::string why);
    std::string DestinationName() const;
    void Discard();

    std::string name_;
    PrintDestination destination_;
    int copies_ = 1;
    std::string folder_;  // the private folder of a queue's PDF
    std::string pdf_path_;
    std::unique_ptr<Surface> surface_;
    bool started_ = false;
    bool page_open_ = false;
    std::string error_;
};

}  // namespace quorin::gfx
