// Saving a 1600 by 1200 photo-like picture through the picture object as GIF, JPEG and TIFF,
// beside Pillow saving the same pixels (JPEG quality 75, TIFF with LZW) in the same run. Both
// JPEG writers run on libjpeg-turbo. Figures are megabytes of RGB pixels a second.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "picture/imgkit/imgkit.h"
#include "picture/imgkit/picture_store.h"

namespace {

// Times the picture object's saving and Pillow's saving of one generated image. A shared fixture
// draws the pixels into a device context and also writes them raw to a file, so both sides encode
// the same data. The picture object is called directly inside the timing loop. Pillow runs in a
// child process that times itself, and its benchmark only replays the printed seconds. Both sides
// credit the same count of raw RGB bytes per iteration, which makes their rates comparable.
constexpr int kWidth = 1600, kHeight = 1200;
constexpr std::int64_t kPixelBytes = std::int64_t{kWidth} * kHeight * 3;

// Smooth shading, edges and a little noise: what a rendered photo or chart looks like to a
// compressor.
std::vector<std::uint8_t> PhotoLike() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kPixelBytes));
    // The fixed seed gives the same pixels in each run, so results can be compared between runs.
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double shade = 0.5 + 0.5 * std::sin(x / 97.0) * std::cos(y / 61.0);
            // The top three bits give 0 to 7, so noise runs from -4 to 3.
            const int noise = static_cast<int>(seed >> 29) - 4;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            // A checkerboard of 200 by 150 tiles: x = 250, y = 100 gives 1 + 0, which is odd, so
            // green is 60 before noise.
            const bool edge = ((x / 200) + (y / 150)) % 2 == 0;
            // Without the clamp a sum would wrap in the byte: shade 0 with noise -4 would become
            // 252, a bright speck.
            p[0] = static_cast<std::uint8_t>(std::clamp(int(shade * 220) + noise, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp((edge ? 180 : 60) + noise, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(int(y * 255 / kHeight) + noise, 0, 255));
        }
    return rgb;
}

struct picture_fixture {
    picture::ImgKit kit;
    std::int32_t hdc = 0;
    quorin::bench::RunFolder folder;
    std::vector<std::uint8_t> rgb = PhotoLike();

    picture_fixture() {
        // This must come first, as the handle it fills in is what DcPicture looks up below.
        kit.GetHDC(kWidth, kHeight, &hdc);
        // Must equal the JPEG quality in the Python script, or the two sides do different work.
        kit.put_jpgQuality(75);
        picture::bitmap* target = picture::DcPicture(hdc);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
                // Red goes in the low byte and blue in the third: 1, 2, 3 packs to 0x030201.
                target->set_colour(x, y, p[0] | (p[1] << 8) | (p[2] << 16));
            }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Python opens it.
        std::ofstream(folder.path() + "/pixels.rgb", std::ios::binary)
            .write(reinterpret_cast<const char*>(rgb.data()), kPixelBytes);
    }
};

// Built on the first call and then shared. Callers fetch it before their timing loops, which keeps
// the drawing out of the figures.
picture_fixture& Fixture() {
    static picture_fixture fixture;
    return fixture;
}

void BM_SavePicture(benchmark::State& state, const char* format) {
    picture_fixture& f = Fixture();
    const std::string path = f.folder.path() + "/ours." + format;
    for (auto _ : state) {
        if (f.kit.SavePicture(f.hdc, path, format) != picture::S_OK) {
            state.SkipWithError("SavePicture failed");
            break;
        }
    }
    // Counts the raw pixels, not the encoded file, so a format's compression ratio doesn't alter
    // the rate.
    state.SetBytesProcessed(state.iterations() * kPixelBytes);
}
// Wall time, to match the perf_counter clock that Pillow's saves are measured with.
BENCHMARK_CAPTURE(BM_SavePicture, GIF, "GIF")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SavePicture, JPEG, "JPG")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SavePicture, TIFF, "TIF")->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kPillowSaves = 10;

// Pillow saves the same pixels kPillowSaves times in one process and prints each save's time,
// so that the interpreter's start is not counted.
std::vector<double> PillowSaveTimes(const std::string& format) {
    const std::string folder = Fixture().folder.path();
    const std::string script =
        "import sys, time\n"
        "from PIL import Image\n"
        "im = Image.frombytes('RGB', (" +
        std::to_string(kWidth) + ", " + std::to_string(kHeight) +
        "), open(sys.argv[1], 'rb').read())\n"
        "fmt, out = sys.argv[2], sys.argv[3]\n"
        "opts = {'JPEG': {'quality': 75}, 'TIFF': {'compression': 'tiff_lzw'}}.get(fmt, {})\n"
        "for _ in range(" +
        std::to_string(kPillowSaves) +
        "):\n"
        "    t = time.perf_counter(); im.save(out, fmt, **opts)\n"
        "    print(time.perf_counter() - t)\n";
    std::ofstream(folder + "/save.py") << script;
    const std::string python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The order is the script's argv: pixels, format, output. The format is passed by name because
    // the .out ending doesn't tell Pillow which one to write.
    const std::string command = python + " " + folder + "/save.py " + folder + "/pixels.rgb " +
                                format + " " + folder + "/pillow.out";
    std::vector<double> times;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        double seconds = 0;
        // Stops at the end of the output or at the first text that isn't a number, so a failed
        // script yields a short or empty list.
        while (std::fscanf(pipe, "%lf", &seconds) == 1)
            times.push_back(seconds);
        ::pclose(pipe);
    }
    return times;
}

void BM_PillowSave(benchmark::State& state, const char* format) {
    const std::vector<double> times = PillowSaveTimes(format);
    // A partial list counts as a failure too.
    if (times.size() != kPillowSaves) {
        for (auto _ : state)
            state.SkipWithError("Pillow did not run");
        return;
    }
    std::size_t next = 0;
    // Nothing is saved here: each pass reports one measured time.
    for (auto _ : state)
        state.SetIterationTime(times[next++ % times.size()]);
    state.SetBytesProcessed(state.iterations() * kPixelBytes);
}
// The fixed iteration count uses each of the ten times exactly once; left to itself the library
// would choose its own count and repeat some.
BENCHMARK_CAPTURE(BM_PillowSave, GIF, "GIF")
    ->UseManualTime()
    ->Iterations(kPillowSaves)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PillowSave, JPEG, "JPEG")
    ->UseManualTime()
    ->Iterations(kPillowSaves)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PillowSave, TIFF, "TIFF")
    ->UseManualTime()
    ->Iterations(kPillowSaves)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
