// A small writer of bank files for the light object's benchmarks: one version of a few series
// of any length, each key in one index node. The engine stores no series longer than 8,000
// periods; the compute benchmark needs longer ones, so it writes its bank itself.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace quorin::bench {

class LiteBankWriter {
  public:
    LiteBankWriter() { Alloc(); }  // block 1: the header

    // A series record; the version node links each name to it.
    void AddSeries(const std::string& name, std::int32_t frequency, std::int32_t first,
                   const std::vector<double>& values) {
        Start();
        Byte(3);
        Byte(255);
        Key(name, 2);
        Text(name + " for the benchmark");
        Int32(PackedDate);
        Text("");
        Int32(frequency);
        Int32(first);
        Int32(first + static_cast<std::int32_t>(values.size()) - 1);
        Byte(8);
        for (double v : values) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            std::array<std::uint8_t, 8> raw{};
            for (int i = 0; i < 8; ++i)
                raw[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
            Fixed(raw.data(), 8);
        }
        keys_.emplace_back(name, first_);
    }

    // Writes the file with the series under `version` (at most 10 names).
    bool Save(const std::string& path, const std::string& version) {
        const std::int32_t objects = Node(keys_, 2);
        const std::int32_t root = Node({{version, objects}}, 0);
        std::uint8_t* h = blocks_[0].data();
        Put32(h, 0, 1);
        Put32(h, 4, 0);
        Put32(h, 8, PackedDate);
        std::memcpy(h + 12, "LITE BENCH WRITR", 16);
        Put32(h, 28, 0);
        Put32(h, 32, PackedDate);
        Put32(h, 36, stamp_);
        Put32(h, 40, static_cast<std::int32_t>(blocks_.size()));
        Put32(h, 44, 0);
        Put32(h, 48, root);
        h[52] = 3;
        h[53] = 255;
        std::ofstream out(path, std::ios::binary);
        for (const auto& b : blocks_)
            out.write(reinterpret_cast<const char*>(b.data()),
                      static_cast<std::streamsize>(b.size()));
        return static_cast<bool>(out);
    }

  private:
    static constexpr std::int32_t PackedDate = (2004 - 1980) * 512 + 4 * 32 + 9;
    static constexpr int Data = 248;

    static void Put32(std::uint8_t* p, int at, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            p[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    }
    std::int32_t Alloc() {
        blocks_.emplace_back();
        blocks_.back().fill(0);
        return static_cast<std::int32_t>(blocks_.size());
    }
    std::uint8_t* Block(std::int32_t n) { return blocks_[static_cast<std::size_t>(n - 1)].data(); }
    void Start() {
        ++stamp_;
        first_ = current_ = Alloc();
        pos_ = 0;
        Put32(Block(current_), 0, stamp_);
    }
    void Next() {
        const std::int32_t n = Alloc();
        Put32(Block(n), 0, stamp_);
        Put32(Block(current_), 4, n);
        current_ = n;
        pos_ = 0;
    }
    // Items of fixed width never straddle two blocks; bytes of texts flow across.
    void Fixed(const std::uint8_t* raw, int n) {
        if (pos_ + n > Data) Next();
        std::memcpy(Block(current_) + 8 + pos_, raw, static_cast<std::size_t>(n));
        pos_ += n;
    }
    void Byte(std::uint8_t b) {
        if (pos_ >= Data) Next();
        Block(current_)[8 + pos_++] = b;
    }
    void Int32(std::int32_t v) {
        std::uint8_t raw[4];
        Put32(raw, 0, v);
        Fixed(raw, 4);
    }
    void Key(const std::string& name, std::uint8_t type) {
        std::uint8_t raw[16];
        std::memset(raw, ' ', 15);
        std::memcpy(raw, name.data(), std::min<std::size_t>(name.size(), 15));
        raw[15] = type;
        Fixed(raw, 16);
    }
    void Text(const std::string& text) {
        Int32(static_cast<std::int32_t>(text.size()));
        for (char c : text)
            Byte(static_cast<std::uint8_t>(c));
    }
    // One index node of sorted keys (name, data link) with no children.
    std::int32_t Node(std::vector<std::pair<std::string, std::int32_t>> keys, std::uint8_t type) {
        std::sort(keys.begin(), keys.end());
        const std::int32_t n = Alloc();
        std::uint8_t* b = Block(n);
        Put32(b, 8, static_cast<std::int32_t>(keys.size()));
        for (std::size_t i = 0; i < keys.size() && i < 10; ++i) {
            std::memset(b + 12 + 16 * i, ' ', 15);
            std::memcpy(b + 12 + 16 * i, keys[i].first.data(),
                        std::min<std::size_t>(keys[i].first.size(), 15));
            b[12 + 16 * i + 15] = type;
            Put32(b, static_cast<int>(172 + 4 * i), keys[i].second);
        }
        return n;
    }

    std::vector<std::array<std::uint8_t, 256>> blocks_;
    std::vector<std::pair<std::string, std::int32_t>> keys_;
    std::int32_t stamp_ = 0;
    std::int32_t first_ = 0;
    std::int32_t current_ = 0;
    int pos_ = 0;
};

}  // namespace quorin::bench
