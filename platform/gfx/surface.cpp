// Surfaces on Cairo: frames in memory, and file surfaces that stream into a temporary file
// beside their path and rename it into place when they finish.
#include "platform/gfx/surface.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gfx/cairo_backend.h"
#include "platform/gfx/pixel_memory.h"
#include "platform/profile/file_replace.h"

namespace quorin::gfx {
namespace {

// Cairo sizes PDF, PostScript and SVG surfaces in points, 72 to an inch: 21 cm becomes 595.28.
constexpr double kPointsPerCm = 72.0 / 2.54;

// Takes the reason from errno, so callers that hold an error number of their own assign it to
// errno first.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// A temporary file beside the destination, fed by Cairo's stream callback. Removed when dropped
// uncommitted; committing flushes it to disk and renames it over the destination.
class ReplacementFile {
  public:
    static std::shared_ptr<ReplacementFile> Create(const std::string& path, std::string& error) {
        // The constructor is private, which std::make_shared could not call, so the object is made
        // with new.
        auto file = std::shared_ptr<ReplacementFile>(new ReplacementFile(path));
        if (!file->file_.IsOpen()) {
            errno = file->file_.Error();
            error = SystemError("cannot create", path);
            return nullptr;
        }
        return file;
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Cairo hands over a file in many small pieces (a PostScript header line by line), so they
    // are gathered and written in large blocks.
    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
        auto* file = static_cast<ReplacementFile*>(closure);
        // Once the file has an error, later pieces are refused, and the returned status tells
        // Cairo that its stream has failed.
        if (file->file_.Error() != 0) return CAIRO_STATUS_WRITE_ERROR;
        // Flushes first if the piece would not fit: 65,000 bytes pending and 1,000 more exceed
        // 65,536, so the 65,000 are written and the 1,000 start a new block.
        if (file->pending_.size() + length > kBlock && !file->Flush())
            return CAIRO_STATUS_WRITE_ERROR;
        // A piece of a block or more skips the buffer. The order of bytes holds because pending_
        // is empty here: anything in it would have exceeded kBlock together with this piece and
        // been flushed above.
        if (length >= kBlock)
            return file->file_.WriteAll({data, length}) ? CAIRO_STATUS_SUCCESS
                                                        : CAIRO_STATUS_WRITE_ERROR;
        file->pending_.insert(file->pending_.end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    }

    bool Commit(std::string& error) {
        // The last partial block is still in memory and must reach the file before the rename, or
        // the file would lack its end.
        if (file_.Error() == 0) Flush();
        if (file_.Error() != 0 || !file_.Commit()) {
            errno = file_.Error();
            error = SystemError("cannot write", path_);
            return false;
        }
        return true;
    }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;

    explicit ReplacementFile(const std::string& path) : file_(path), path_(path) {
        // Write keeps pending_ at no more than kBlock bytes, so this one allocation serves for the
        // whole file.
        pending_.reserve(kBlock);
    }

    bool Flush() {
        const bool written = file_.WriteAll(pending_);
        // Cleared even after a failed write, so the same bytes are not offered again.
        pending_.clear();
        return written;
    }

    platform::FileReplacement file_;
    std::string path_;
    std::vector<std::uint8_t> pending_;
};

// A surface whose output reaches its path only in Finish. It shares the ReplacementFile with its
// backend, because Cairo's callback holds just a raw pointer to it and the file must outlive the
// Cairo surface.
class FileSurface final : public Surface {
  public:
    FileSurface(std::unique_ptr<DrawingBackend> backend, std::shared_ptr<ReplacementFile> file,
                PageSize size, double dpi, bool multi_page)
        : Surface(std::move(backend), size, dpi), file_(std::move(file)), multi_page_(multi_page) {}

    bool Finish() override {
        // A second call reports on the first one and does not commit again.
        if (Finished()) return Error().empty();
        // The backend must finish before the commit, since Cairo may write the rest of the
        // document only then. If that fails, or an earlier step did, nothing is committed and the
        // old file stays.
        if (!Surface::Finish()) return false;
        std::string error;
        if (!file_->Commit(error)) return Fail(error);
        return true;
    }

  private:
    bool MultiPage() const override { return multi_page_; }

    std::shared_ptr<ReplacementFile> file_;
    bool multi_page_;
};

bool ValidPage(PageSize size) {
    return std::isfinite(size.width_cm) && std::isfinite(size.height_cm) && size.width_cm > 0 &&
           size.height_cm > 0 && size.width_cm < 1e5 && size.height_cm < 1e5;
}

bool ValidDpi(double dpi) {
    return std::isfinite(dpi) && dpi >= 1 && dpi <= 10000;
}

}  // namespace

// canvas_ is built from *backend_, so backend_ has to be declared before it. The first page begins
// here. A constructor cannot return the failure, so it is recorded, and a caller learns of it from
// Failed() or Finish().
Surface::Surface(std::unique_ptr<DrawingBackend> backend, PageSize size, double dpi)
    : backend_(std::move(backend)), size_(size), canvas_(*backend_, dpi) {
    if (!backend_->BeginPage(size)) Fail(backend_->Error());
}

Surface::~Surface() = default;

// For failures that spoil the output: failed_ is not reset by these methods, so each later Finish
// returns false.
bool Surface::Fail(std::string why) {
    error_ = std::move(why);
    failed_ = true;
    return false;
}

// For requests turned down before anything was touched: the message is set but failed_ is not, so
// the surface can still be drawn on and finished.
bool Surface::Refuse(std::string why) {
    error_ = std::move(why);
    return false;
}

bool Surface::NewPage(PageSize size) {
    if (finished_) return Refuse("the surface is finished");
    if (!MultiPage()) return Refuse("this surface has one page only");
    if (!ValidPage(size)) return Refuse("a page size is not a positive size");
    // All refusals come before this line, so a refused call leaves the current page open. Once
    // EndPage has run there is no way back, so an error here counts as a failure of the surface.
    if (!backend_->EndPage() || !backend_->BeginPage(size)) return Fail(backend_->Error());
    size_ = size;
    return true;
}

bool Surface::Finish() {
    if (finished_) return !failed_;
    // Set before the backend is asked, so a failed finish is not tried again.
    finished_ = true;
    if (!backend_->Finish()) return Fail(backend_->Error());
    return !failed_;
}

// Converts pixels to the centimetres that Surface expects: 960 pixels at 96 dpi are 10 inches, or
// 25.4 cm.
FrameSurface::FrameSurface(std::unique_ptr<DrawingBackend> backend, int width, int height,
                           double dpi)
    : Surface(std::move(backend), {width / dpi * 2.54, height / dpi * 2.54}, dpi),
      width_(width),
      height_(height) {}

std::unique_ptr<FrameSurface> OpenFrame(std::int64_t width, std::int64_t height, std::string& error,
                                        double dpi) {
    // An empty string means the size is acceptable. This must come before the casts to int and the
    // byte count below, which rely on a checked size.
    error = CheckFrameSize(width, height);
    if (error.empty() && !ValidDpi(dpi)) error = "the resolution is not between 1 and 10000";
    if (!error.empty()) return nullptr;
    // The pixels are ours, advised onto huge pages before the page's white first touches them,
    // and freed with the surface.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, static_cast<int>(width));
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // The array is left uninitialised: clearing it here would touch the pages before the advice is
    // given. With nothrow, a lack of memory gives null and an error text instead of an exception.
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[bytes]);
    if (!pixels) {
        error = "cannot make the frame: out of memory";
        return nullptr;
    }
    AdviseHugePages(pixels.get(), bytes);
    cairo_surface_t* image = cairo_image_surface_create_for_data(pixels.get(), CAIRO_FORMAT_RGB24,
                                                                 static_cast<int>(width),
                                                                 static_cast<int>(height), stride);
    // Cairo identifies user data by the address of its key, so the key needs static storage.
    static cairo_user_data_key_t pixels_key;
    const bool made = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS;
    // Ties the pixels to the image: Cairo calls the deleter when the image is destroyed. If this
    // call fails, the unique_ptr still owns the pixels and frees them on return, after the image
    // is gone.
    const bool owned =
        made && cairo_surface_set_user_data(image, &pixels_key, pixels.get(), [](void* data) {
                    delete[] static_cast<unsigned char*>(data);
                }) == CAIRO_STATUS_SUCCESS;
    if (!owned) {
        error = std::string("cannot make the frame: ") +
                cairo_status_to_string(made ? CAIRO_STATUS_NO_MEMORY : cairo_surface_status(image));
        cairo_surface_destroy(image);
        return nullptr;
    }
    // Must follow the successful handover. Earlier, a failure would leak the pixels; without it
    // they would be freed twice.
    pixels.release();  // the surface frees them
    auto backend = std::make_unique<detail::CairoBackend>(image, detail::CairoKind::frame, dpi);
    return std::unique_ptr<FrameSurface>(new FrameSurface(
        std::move(backend), static_cast<int>(width), static_cast<int>(height), dpi));
}

void FrameSurface::ReadRows(const std::function<void(int y, const std::uint32_t* pixels)>& row) {
    auto& backend = static_cast<detail::CairoBackend&>(Backend());
    cairo_surface_t* image = backend.Surface();
    // Cairo asks for a flush before its pixels are read directly, so that pending drawing has
    // reached memory.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // The stride counts bytes, so it is applied to the byte pointer before the cast to 32-bit
    // pixels. Each row pointer leads into the live frame, not into a copy.
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height_; ++y)
        row(y,
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride));
}

// Packs the frame as three bytes a pixel with no row padding. Pixels are 32-bit values with red in
// bits 16 to 23, so 0x00FF8000 becomes FF, 80, 00. A single running pointer is enough because
// ReadRows delivers rows from the top down.
std::vector<std::uint8_t> FrameSurface::RgbFrame() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width_) * height_ * 3);
    std::uint8_t* out = rgb.data();
    ReadRows([&](int, const std::uint32_t* row) {
        for (int x = 0; x < width_; ++x) {
            *out++ = static_cast<std::uint8_t>(row[x] >> 16);
            *out++ = static_cast<std::uint8_t>(row[x] >> 8);
            *out++ = static_cast<std::uint8_t>(row[x]);
        }
    });
    return rgb;
}

// Streams through the same buffered callback as the file surfaces, so the PNG grows in a temporary
// file and takes the place of path only in Commit.
bool FrameSurface::WritePng(const std::string& path) {
    std::string error;
    auto file = ReplacementFile::Create(path, error);
    if (!file) return Fail(error);
    auto& backend = static_cast<detail::CairoBackend&>(Backend());
    cairo_surface_flush(backend.Surface());
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(backend.Surface(), &ReplacementFile::Write, file.get());
    if (!file->Commit(error)) return Fail(error);
    if (status != CAIRO_STATUS_SUCCESS)
        return Fail("cannot write " + path + ": " + cairo_status_to_string(status));
    return true;
}

bool FrameSurface::EncodePng(std::vector<std::uint8_t>& png) {
    // The callback only appends, so bytes from an earlier use must go first. After a failure the
    // vector may hold part of a picture.
    png.clear();
    auto& backend = static_cast<detail::CairoBackend&>(Backend());
    cairo_surface_flush(backend.Surface());
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        backend.Surface(),
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto& out = *static_cast<std::vector<std::uint8_t>*>(closure);
            out.insert(out.end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    if (status != CAIRO_STATUS_SUCCESS)
        return Fail(std::string("cannot encode the picture as PNG: ") +
                    cairo_status_to_string(status));
    return true;
}

std::unique_ptr<Surface> OpenFile(FileFormat format, const std::string& path, PageSize size,
                                  std::string& error, double dpi) {
    // Both checks come before Create, so a bad size or resolution makes no temporary file.
    if (!ValidPage(size)) {
        error = "the page size is not a positive size";
        return nullptr;
    }
    if (!ValidDpi(dpi)) {
        error = "the resolution is not between 1 and 10000";
        return nullptr;
    }
    auto file = ReplacementFile::Create(path, error);
    if (!file) return nullptr;
    const double w = size.width_cm * kPointsPerCm;
    const double h = size.height_cm * kPointsPerCm;
    cairo_surface_t* target = nullptr;
    detail::CairoKind kind = detail::CairoKind::pdf;
    switch (format) {
        case FileFormat::pdf:
            target = cairo_pdf_surface_create_for_stream(&ReplacementFile::Write, file.get(), w, h);
            break;
        case FileFormat::svg:
            target = cairo_svg_surface_create_for_stream(&ReplacementFile::Write, file.get(), w, h);
            kind = detail::CairoKind::svg;
            break;
        case FileFormat::postscript:
        case FileFormat::eps:
            target = cairo_ps_surface_create_for_stream(&ReplacementFile::Write, file.get(), w, h);
            kind =
                format == FileFormat::eps ? detail::CairoKind::eps : detail::CairoKind::postscript;
            // Cairo wants this setting before anything is drawn on the page, so it is made here,
            // before the backend begins one.
            if (format == FileFormat::eps) cairo_ps_surface_set_eps(target, TRUE);
            break;
    }
    // Cairo's create functions return a surface in an error state rather than null, and that
    // surface must be destroyed as well. This is done while file is still alive, as Cairo may call
    // Write until then.
    if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
        error = "cannot make " + path + ": " + cairo_status_to_string(cairo_surface_status(target));
        cairo_surface_destroy(target);
        return nullptr;
    }
    // SVG and EPS hold a single page, so NewPage refuses on them.
    const bool multi_page = format == FileFormat::pdf || format == FileFormat::postscript;
    // The backend gets its own share of file here, which has to happen before the next statement
    // moves file into the surface.
    auto backend = std::make_unique<detail::CairoBackend>(target, kind, dpi, file);
    return std::make_unique<FileSurface>(std::move(backend), std::move(file), size, dpi,
                                         multi_page);
}

}  // namespace quorin::gfx
