// metashift: converts enhanced metafiles, one file or every file a wildcard names, into JPEG,
// GIF, TIFF or EPS files through the picture object.
//
//   metashift emf_file [dest_file] [-m method] [-q quality] [-x width] [-y height]
//
// Exit codes: 0 every file converted, 1 an argument or set-up error, 2 some file failed.
#include "picture/imgkit/eps_writer.h"
#include "picture/imgkit/imgkit.h"
#include "picture/imgkit/metafile_store.h"
#include "picture/imgkit/picture_store.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using picture::ImgKit;

// Turns a command line into one or many metafile conversions. main splits the source and
// destination from the options, ScanOptions checks the options into one settings value, and
// Convert does the work for each file with those same settings. A plain source is converted
// directly, while one with wildcards is expanded first and the files are converted in turn.
// Convert plays the metafile into a device context and saves that, except for EPS, which is
// written from the metafile itself. One failed file does not stop the others; it only changes the
// exit code.
constexpr const char* kUsage[] = {
    "USAGE:",
    "-----------",
    "metashift emf_file [dest_file] [-m method] [-q quality] [-x width] [-y height]",
    "",
    "Notes:",
    "emf_file        : name of file to convert, may include wildcards.",
    "dest_file       : name of the output file. If not specified, the converted ",
    "\t\tfile will be written to same dir with same name as emf file ",
    "\t\twith proper extension. If emf_filename contains wildcards, ",
    "\t\tthen only the directory in dest_file is used, files are named ",
    "\t\tas emf files with proper extensions.",
    "method          : Conversion method : JPG,GIF,TIFF(LZW),EPS.",
    "\t\tDefault method is JPG with quality 70.",
    "quality         : Quality of jpeg file (from 1 to 100 - best quality) Quality ",
    "\t\taffects the size of destination file.",
    "width, height : Changes the size of the file. Maximum size is 1600x1200 If only",
    "\t\tone size is specified, the other will be recalculed to maintain",
    "\t\tthe original aspect ratio.",
};

// The result is the exit code for argument errors, so main can return the call directly.
int Usage() {
    for (const char* line : kUsage)
        std::printf("%s\n", line);
    return 1;
}

// Filled from the command line before the first conversion and only read afterwards, so every file
// of a wildcard run gets the same settings. The defaults are what a run without options uses.
struct settings {
    std::string format = "JPG";
    // Must go with format: ScanOptions sets the two together, and main appends this to every
    // destination name it builds itself.
    std::string extension = ".jpg";
    int quality = 70;
    // -1 means not given. Valid sizes start at 1, so the marker cannot clash with one.
    int width = -1;
    int height = -1;
    std::string source;
    std::string destination;
};

// An option as the command line's first argument or as the destination: "-" followed by
// anything, or "/" followed by one character ("/h"), which is no path worth naming.
bool LooksLikeOption(const std::string& arg) {
    return (!arg.empty() && arg[0] == '-') || (arg.size() == 2 && arg[0] == '/');
}

// Paths pass through Slashed first, which is why a backslash need not be tested here.
bool IsSeparator(char c) {
    return c == '/';
}

// Both "\\" and "/" separate folders; the system takes "/".
std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// The position just after the last folder separator (0 when none).
std::size_t NameStart(const std::string& path) {
    // Counts down to the last separator: "a/b.emf" gives 2, the index of the "b". A path that ends
    // in "/" gives its full length, which means an empty name.
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) return i;
    return 0;
}

// The path without the extension of its file name (from the name's last ".").
std::string WithoutExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    // A dot before the name belongs to a folder: in "dir.d/file" the dot is at 3 and the name
    // starts at 6, so the path stays whole.
    if (dot == std::string::npos || dot < NameStart(path)) return path;
    return path.substr(0, dot);
}

// Decides between a single conversion and a glob run. Brackets alone do not count, so "a[1].emf"
// is taken as a plain file name.
bool HasWildcards(const std::string& text) {
    return text.find_first_of("?*") != std::string::npos;
}

// The leading integer of a text, as the C library reads one; 0 when there is none.
long Integer(const char* text) {
    // Trailing text is ignored, so "80%" reads as 80. Text without digits gives 0, which each of
    // the range checks in ScanOptions refuses.
    return std::strtol(text, nullptr, 10);
}

// Scans "m:q:x:y:h?" from args[first]; false when the run must stop with exit code 1 (the
// message or usage already printed).
bool ScanOptions(const std::vector<std::string>& args, std::size_t first, const char* program,
                 settings& run) {
    // A letter followed by ":" takes a value; "h" and "?" take none and only ask for the usage
    // text.
    const std::string letters = "m:q:x:y:h?";
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--" or the first argument that is not an option ends the scan; what follows it is not
        // looked at.
        if (arg == "--") break;
        if (arg.size() < 2 || arg[0] != '-') break;
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const char letter = arg[k];
            // ":" stands in the letters as a mark, so it is kept out of the search and "-:" is
            // reported as illegal.
            const std::size_t at = letter == ':' ? std::string::npos : letters.find(letter);
            if (at == std::string::npos) {
                std::fprintf(stderr, "%s: illegal option -- %c\n", program, letter);
                Usage();
                return false;
            }
            const bool takes_value = at + 1 < letters.size() && letters[at + 1] == ':';
            // Asking for help also returns false, so the run ends with exit code 1 and converts
            // nothing.
            if (!takes_value) {
                Usage();
                return false;
            }
            std::string value;
            // The value is the rest of this argument ("-q80") or else the whole next one ("-q
            // 80"). The next argument is taken even when it begins with "-", and ++i keeps the
            // outer loop from reading it again as an option.
            if (k + 1 < arg.size()) {
                value = arg.substr(k + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                std::fprintf(stderr, "%s: option requires an argument -- %c\n", program, letter);
                Usage();
                return false;
            }
            switch (letter) {
                case 'm': {
                    std::string method;
                    // The cast matters: toupper is undefined for a negative char, which a byte
                    // above 127 can be.
                    for (char c : value)
                        method += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    // Both spellings end as "TIF", so the extension built below is ".tif".
                    if (method == "TIFF") method = "TIF";
                    if (method != "JPG" && method != "TIF" && method != "GIF" && method != "EPS") {
                        std::fprintf(stderr, "Unrecognized destination format.\n");
                        return false;
                    }
                    run.format = method;
                    run.extension = ".";
                    for (char c : method)
                        run.extension +=
                            static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    break;
                }
                case 'q': {
                    // A number too large for a long comes back as the largest or smallest long, so
                    // the range check refuses it too.
                    const long q = Integer(value.c_str());
                    if (q < 1 || q > 100) {
                        std::fprintf(stderr, "Bad quality parameter (must be 1-100).\n");
                        return false;
                    }
                    run.quality = static_cast<int>(q);
                    break;
                }
                case 'x': {
                    const long x = Integer(value.c_str());
                    if (x < 1 || x > 1600) {
                        std::fprintf(stderr, "Bad picture width 1-1600.\n");
                        return false;
                    }
                    run.width = static_cast<int>(x);
                    break;
                }
                case 'y': {
                    const long y = Integer(value.c_str());
                    if (y < 1 || y > 1200) {
                        std::fprintf(stderr, "Bad picture height 1-1200.\n");
                        return false;
                    }
                    run.height = static_cast<int>(y);
                    break;
                }
            }
            break;  // the value took the rest of the argument
        }
    }
    return true;
}

// One conversion; false when it failed (reported on the error stream).
bool Convert(const std::string& source, const std::string& destination, const settings& run) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::printf("Cannot open file: %s\n", source.c_str());
        return false;
    }
    unsigned char first[4] = {};
    // A file shorter than four bytes sets the fail bit, so the test of the stream below refuses it
    // along with an empty file.
    in.read(reinterpret_cast<char*>(first), 4);
    picture::emf::Document metafile;
    // A metafile starts with its header record, whose type 1 is stored as the little-endian bytes
    // 1, 0, 0, 0. Other files are turned away here before the full reader runs.
    if (!in || first[0] != 1 || first[1] != 0 || first[2] != 0 || first[3] != 0 ||
        picture::Failed(picture::ReadMetafileFile(source, metafile))) {
        std::fprintf(stderr, "Fatal Error: Failed to open EMF file\n");
        return false;
    }
    in.close();

    // The size from the bounds; one given side keeps the aspect.
    const auto& bounds = metafile.Head().bounds;
    // Subtracting as doubles keeps extreme bounds from overflowing a 32-bit integer.
    const double w0 = static_cast<double>(bounds.right) - bounds.left;
    const double h0 = static_cast<double>(bounds.bottom) - bounds.top;
    // -1 marks bounds less than one unit high, for which no ratio can be formed. A given side then
    // replaces only itself.
    const double aspect = h0 < 1 ? -1 : w0 / h0;
    double width = w0, height = h0;
    // With bounds of 800 by 400 the ratio is 2, so "-x 400" gives 400 by 200 and "-y 100" gives
    // 200 by 100. When both sides are given they are used as they are, even if that distorts the
    // picture.
    if (run.width != -1 && run.height == -1 && aspect != -1) {
        width = run.width;
        height = run.width / aspect;
    } else if (run.height != -1 && run.width == -1 && aspect != -1) {
        height = run.height;
        width = aspect * run.height;
    } else {
        if (run.width != -1) width = run.width;
        if (run.height != -1) height = run.height;
    }
    // Cut to integers; a size beyond 32 bits (damaged bounds) is refused by GetHDC below.
    const auto side = [](double v) {
        // The clamp comes before the cast because converting a double outside the 32-bit range is
        // undefined. Negative sizes end at -1 or 0.
        return static_cast<std::int32_t>(std::clamp(v, -1.0, 2147483647.0));
    };
    const std::int32_t cx = side(width), cy = side(height);

    ImgKit kit;
    // EPS needs no device context: the metafile is handed to the store and saved by its handle.
    // The computed size, the quality and the white background play no part here.
    if (run.format == "EPS") {
        // The document is moved into the store, so metafile must not be used after this. Each path
        // below has to delete the handle, which is why that happens before the result is tested.
        const std::int32_t handle = picture::AddMetafile(std::move(metafile));
        const picture::HRESULT saved = kit.SaveEPS(handle, destination, picture::kEpsDriverName);
        picture::DeleteMetafile(handle);
        if (picture::Failed(saved)) {
            std::fprintf(stderr, "Fatal Error: %s\n", kit.ErrorInfo().description.c_str());
            return false;
        }
        return true;
    }
    std::int32_t hdc = 0;
    if (picture::Failed(kit.GetHDC(cx, cy, &hdc)) || hdc == 0) {
        std::fprintf(stderr, "Fatal Error: Can't get device context \n");
        return false;
    }
    bool ok = true;
    // White goes down first, since a metafile need not paint its whole area.
    kit.FillRectangle(hdc, 0, 0, cx, cy, 0xFFFFFF);
    if (picture::Failed(
            picture::PlayMetafileInto(*picture::DcPicture(hdc), metafile, {0, 0, cx, cy}))) {
        std::fprintf(stderr, "Fatal Error: Can't draw metafile\n");
        // Failures from here on set a flag instead of returning, so that FreeHDC below runs on
        // every path.
        ok = false;
    } else {
        kit.put_jpgQuality(run.quality);
        if (picture::Failed(kit.SavePicture(hdc, destination, run.format))) {
            std::fprintf(stderr, "Fatal Error: %s\n", kit.ErrorInfo().description.c_str());
            ok = false;
        }
    }
    kit.FreeHDC(hdc);
    return ok;
}

// stat follows symbolic links, so a link to a regular file counts; a folder or a path that cannot
// be examined does not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "Too few arguments. Please specifiy at least source filename to convert.\n");
        return Usage();
    }
    settings run;
    // The source must come first; options before it lead to the usage text.
    if (LooksLikeOption(args[1])) return Usage();
    run.source = Slashed(args[1]);
    std::size_t first_option = 2;
    // The second argument is the destination unless it looks like an option, and the options start
    // after whichever was found.
    if (args.size() > 2 && !LooksLikeOption(args[2])) {
        run.destination = Slashed(args[2]);
        first_option = 3;
    }
    // The message has already been printed, so only the exit code is left to give.
    if (!ScanOptions(args, first_option, argv[0], run)) return 1;
    if (HasWildcards(run.destination)) {
        std::fprintf(stderr, "Fatal Error: Destination filename must not contain wildcards\n");
        return 1;
    }
    std::fflush(stdout);

    bool failed = false;
    if (!HasWildcards(run.source)) {
        const std::string destination = run.destination.empty()
                                            ? WithoutExtension(run.source) + run.extension
                                            : run.destination;
        failed = !Convert(run.source, destination, run);
    } else {
        const std::string source_folder = run.source.substr(0, NameStart(run.source));
        std::string folder = source_folder;
        if (!run.destination.empty()) {
            // Only the folder of the destination counts here: "out/x.jpg" gives "out/". A name
            // without a separator is taken as a folder itself, so "out" becomes "out/".
            const std::size_t start = NameStart(run.destination);
            folder = start > 0 ? run.destination.substr(0, start) : run.destination + "/";
        }
        // Zeroed so that globfree is also valid when glob finds nothing.
        glob_t found{};
        std::vector<std::string> files;
        if (::glob(run.source.c_str(), 0, nullptr, &found) == 0)
            for (std::size_t i = 0; i < found.gl_pathc; ++i)
                if (IsRegularFile(found.gl_pathv[i])) files.emplace_back(found.gl_pathv[i]);
        ::globfree(&found);
        if (files.empty()) {
            std::fprintf(stderr, "Fatal Error: No source file found!\n");
            return 1;
        }
        for (const std::string& file : files) {
            const std::string name = WithoutExtension(file.substr(NameStart(file)));
            // Convert stands on the right of |=, which does not short-circuit, so the remaining
            // files are still converted after a failure.
            failed |= !Convert(file, folder + name + run.extension, run);
            std::fflush(stdout);
        }
    }
    return failed ? 2 : 0;
}
