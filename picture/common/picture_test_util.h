// Helpers the picture tests share: a scratch folder and whole-file reading and writing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace picture::testing {

// A fresh folder removed with everything in it when the test ends.
class scratch_folder {
  public:
    scratch_folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "picture.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~scratch_folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The names of the files in the folder, to see that no temporary file is left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            found.push_back(entry.path().filename().string());
        return found;
    }

  private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Packed RGB rows of colours given as 0x00BBGGRR.
inline std::vector<std::uint8_t> RgbOf(std::initializer_list<std::uint32_t> colours) {
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t v : colours) {
        rgb.push_back(static_cast<std::uint8_t>(v));
        rgb.push_back(static_cast<std::uint8_t>(v >> 8));
        rgb.push_back(static_cast<std::uint8_t>(v >> 16));
    }
    return rgb;
}

// A binary PPM (P6, maxval 255) as width, height and packed RGB rows.
struct ppm_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

inline ppm_image ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    ppm_image image;
    in >> magic >> image.width >> image.height >> maxval;
    in.get();
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxval, 255);
    EXPECT_TRUE(in) << path;
    return image;
}

inline void WritePpm(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& rgb) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

// A metafile of frame 25.4 mm x 12.7 mm on a 96-dpi reference device: a black square over the
// left half.
inline std::vector<std::uint8_t> HalfBlackMetafile() {
    const std::uint32_t words[] = {1, 88, 0, 0, 95, 47, 0, 0, 2540, 1270, 0x464D4520, 0x10000,
                                   88 + 12 + 24 + 20, 4, 0, 0, 0, 0, 960, 960, 254, 254, 37, 12,
                                   0x80000004,            // the black stock
                                                          // brush
                                   43, 24, 0, 0, 48, 48,  // a rectangle
                                   14, 20, 0, 16, 20};
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return bytes;
}

}  // namespace picture::testing
