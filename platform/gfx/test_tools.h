// Test-only helpers: running the picture tools (ImageMagick, poppler, rsvg, Ghostscript)
// from an argument vector with their output captured, and comparing pictures.
#pragma once

#include <string>
#include <vector>

namespace quorin::gfx::testing {

struct ToolRun {
    int status = -1;     // exit code; -1 when the tool could not start or ended by a signal
    std::string output;  // standard output and standard error together
};

ToolRun RunTool(const std::vector<std::string>& argv);

// `pdfinfo` of the PDF's first pages with every run of blanks made one blank
// ("Pages: 3", "Page 1 size: 595.276 x 841.89 pts (A4)").
std::string PdfInfo(const std::string& path, int pages = 1);

// The root-mean-square difference of two pictures of the same size after a blur of one
// pixel, 0 (same) to 1; the blur forgives the antialiasing in which renderers differ.
// Negative when the tool fails.
double PictureDifference(const std::string& a, const std::string& b);

// The folder the tests leave their pictures in, for a person to look at.
std::string OutputPath(const std::string& name);
// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
std::string TestDataPath(const std::string& name);

}  // namespace quorin::gfx::testing
