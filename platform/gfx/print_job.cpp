// Print jobs on a PDF surface: to a file through the surface's own replace-on-finish, or to a
// CUPS queue through `lp` on a PDF in a private temporary folder that is removed afterwards.
#include "platform/gfx/print_job.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "portlib/process.h"

namespace quorin::gfx {
namespace {

// Width and height in centimetres, used when a document ends without a page.
constexpr PageSize kA4{21.0, 29.7};

// Takes the first variable that names a folder where entries can be created and reached, which
// needs both write and search permission. An unset, empty or unusable value moves on to the next.
std::string PrivateTempRoot() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0' && ::access(value, W_OK | X_OK) == 0) return value;
    }
    return "/tmp";
}

}  // namespace

PrintJob::~PrintJob() {
    Discard();
}

// Returns false so a caller can record the reason and leave in one statement. The job's state is
// not changed; callers that must clean up call Discard themselves.
bool PrintJob::Fail(std::string why) {
    error_ = std::move(why);
    return false;
}

std::string PrintJob::DestinationName() const {
    // A file takes precedence over a queue, as it does in StartDocument and EndDocument.
    if (!destination_.file.empty()) return "the file " + destination_.file;
    if (destination_.queue.empty()) return "the default printer";
    return "the printer " + destination_.queue;
}

// Drops whatever the job made: the unfinished surface removes its own temporary file.
void PrintJob::Discard() {
    // The surface goes first because its temporary file lies beside pdf_path_, and rmdir removes
    // only an empty folder.
    surface_.reset();
    if (!folder_.empty()) {
        // pdf_path_ is deleted only when the job made a folder of its own. For a print to file,
        // folder_ is empty and pdf_path_ is the user's file, which must stay.
        if (!pdf_path_.empty()) ::unlink(pdf_path_.c_str());
        ::rmdir(folder_.c_str());
        folder_.clear();
    }
    started_ = false;
    page_open_ = false;
}

bool PrintJob::StartDocument(const std::string& name, const PrintDestination& destination,
                             int copies) {
    if (started_) return Fail("a document is already started");
    name_ = name;
    // Stored before the checks below because DestinationName() reads it for their messages.
    // started_ stays false until the end, so the job can be started again after a failure.
    destination_ = destination;
    copies_ = copies;
    if (copies < 1) return Fail("the number of copies for " + DestinationName() + " is below 1");
    if (!destination.file.empty()) {
        pdf_path_ = destination.file;
        // Find out now, not at the end, whether the file can be made beside its name.
        std::string probe = pdf_path_ + ".XXXXXX";
        // mkstemp writes the chosen name over the X's in place, hence the writable data(). The
        // probe tests the destination's folder without touching an existing file of that name.
        const int fd = ::mkstemp(probe.data());
        if (fd < 0) return Fail("cannot create " + DestinationName() + ": " + std::strerror(errno));
        ::close(fd);
        ::unlink(probe.c_str());
    } else {
        std::string folder = PrivateTempRoot() + "/quorin-print.XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            return Fail("cannot make a folder for the job for " + DestinationName() + ": " +
                        std::strerror(errno));
        // Kept only after mkdtemp succeeded, so Discard has no folder to remove that was not made.
        folder_ = folder;
        pdf_path_ = folder_ + "/document.pdf";
    }
    started_ = true;
    return true;
}

bool PrintJob::StartPage(PageSize paper, Orientation orientation) {
    if (!started_) return Fail("no document is started");
    if (page_open_) return Fail("a page is already open");
    // Written as a negated conjunction so that NaN, for which each comparison is false, is refused
    // too.
    if (!(paper.width_cm > 0 && paper.height_cm > 0 && paper.width_cm < 1e5 &&
          paper.height_cm < 1e5))
        return Fail("a page size for " + DestinationName() + " is not a positive size");
    const PageSize page =
        orientation == Orientation::landscape ? PageSize{paper.height_cm, paper.width_cm} : paper;
    // The surface is made with the first page because OpenFile needs a page size and begins that
    // page itself. Later pages go through NewPage.
    if (!surface_) {
        std::string error;
        surface_ = OpenFile(FileFormat::pdf, pdf_path_, page, error);
        if (!surface_) return Fail("cannot start a page for " + DestinationName() + ": " + error);
    } else if (!surface_->NewPage(page)) {
        return Fail("cannot start a page for " + DestinationName() + ": " + surface_->Error());
    }
    page_open_ = true;
    return true;
}

Canvas* PrintJob::PageCanvas() {
    return page_open_ ? &surface_->GetCanvas() : nullptr;
}

bool PrintJob::EndPage() {
    if (!page_open_) return Fail("no page is open");
    // Cleared before the check, so the page counts as closed even when an error is reported.
    page_open_ = false;
    // The surface ends a page when the next begins or the document ends; a failure so far
    // (a write error) is reported here.
    if (surface_->Failed())
        return Fail("cannot end a page for " + DestinationName() + ": " + surface_->Error());
    return true;
}

// Finishes the PDF first, which puts it in place under pdf_path_, and only then runs lp for a
// queue. A page still open is closed along the way. Each failure after the first check discards
// the job, so a new document can be started on it.
bool PrintJob::EndDocument() {
    if (!started_) return Fail("no document is started");
    page_open_ = false;
    if (!surface_) {
        std::string error;
        surface_ = OpenFile(FileFormat::pdf, pdf_path_, kA4, error);
        if (!surface_) {
            const std::string why =
                "cannot end the document for " + DestinationName() + ": " + error;
            Discard();
            return Fail(why);
        }
    }
    if (!surface_->Finish()) {
        // Composed before Discard, which destroys the surface that holds the error text.
        const std::string why =
            "cannot end the document for " + DestinationName() + ": " + surface_->Error();
        Discard();
        return Fail(why);
    }
    surface_.reset();
    if (!destination_.file.empty()) {
        started_ = false;
        return true;
    }
    std::vector<std::string> arguments;
    // Without -d, lp picks the default destination itself.
    if (!destination_.queue.empty()) arguments.insert(arguments.end(), {"-d", destination_.queue});
    // The "--" ends the options, so the path is read as a file name. Two copies on "office 2" give
    // eight arguments: -d, office 2, -n, 2, -t, the title, -- and the path. A print to file
    // returned earlier, so copies_ has no effect there.
    arguments.insert(arguments.end(),
                     {"-n", std::to_string(copies_), "-t", name_, "--", pdf_path_});
    const int status = portlib::RunProgram("lp", arguments);
    // Runs only after lp has returned, since lp reads the PDF from the folder removed here. It
    // leaves destination_ alone, so the messages below can still name the printer.
    Discard();
    if (status < 0) return Fail("cannot start lp to print on " + DestinationName());
    if (status != 0)
        return Fail("lp failed (exit " + std::to_string(status) + ") to print on " +
                    DestinationName());
    return true;
}

}  // namespace quorin::gfx
