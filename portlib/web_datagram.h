// The field encoding of the web link's datagrams: printable integers of a chosen width in
// base 95, texts with a length in front, characters and doubles. Owns only the stream
// settings (width, long length, explicit length); the bytes come from a source and go to a
// sink the caller supplies, so the same rules serve the request and the reply side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Where encoded bytes go. Fields are written whole through `write`, so a sink that can
// take a run of bytes at once need not pay a call per byte.
class WebByteSink {
  public:
    virtual ~WebByteSink() = default;
    virtual void put(char c) = 0;
    virtual void write(std::string_view bytes) {
        for (char c : bytes)
            put(c);
    }
};

// Where encoded bytes come from; a source that has run dry yields blanks.
class WebByteSource {
  public:
    virtual ~WebByteSource() = default;
    virtual char get() = 0;
};

// A sink that appends to a string.
class WebStringSink final : public WebByteSink {
  public:
    void put(char c) override { text.push_back(c); }
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

// A source over a fixed stretch of bytes, blanks after its end.
class WebSpanSource final : public WebByteSource {
  public:
    explicit WebSpanSource(std::string_view bytes) : bytes_(bytes) {}
    char get() override { return pos_ < bytes_.size() ? bytes_[pos_++] : ' '; }
    std::size_t consumed() const { return pos_; }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

class WebDatagram {
  public:
    // Digits of the next integers; 1 until changed.
    void setWidth(std::int32_t width) { width_ = width; }
    std::int32_t width() const { return width_; }
    // The next text's length takes 3 digits instead of 1 (once).
    void setLongLength() { longLength_ = true; }
    // The next text written is this long, cut or padded with blanks (once).
    void setExplicitLength(std::int32_t length) { explicitLength_ = length; }
    // Back to width 1 with neither length rule pending.
    void reset();

    void writeInt(WebByteSink& sink, std::int32_t value) const;
    std::int32_t readInt(WebByteSource& source) const;
    void writeText(WebByteSink& sink, std::string_view text);
    std::string readText(WebByteSource& source);
    static void writeChar(WebByteSink& sink, char c) { sink.put(c); }
    static char readChar(WebByteSource& source) { return source.get(); }
    // Low 32 bits, then high 32 bits, each an integer of the current width.
    void writeDouble(WebByteSink& sink, double value) const;
    // writeDouble for each value in turn, in one write.
    void writeDoubles(WebByteSink& sink, std::span<const double> values) const;
    double readDouble(WebByteSource& source) const;
    static void skip(WebByteSource& source, std::int32_t count);
    void skipText(WebByteSource& source);

    // The largest length a text's length field holds.
    std::int32_t longestText() const;

  private:
    // The digits of `value` at `width` (at least 1) into `out`, which has room for them.
    static void formatDigits(char* out, std::int32_t value, std::int32_t width);
    static void writeDigits(WebByteSink& sink, std::int32_t value, std::int32_t width);
    static std::int32_t readDigits(WebByteSource& source, std::int32_t width);
    std::int32_t readLength(WebByteSource& source);

    std::int32_t width_ = 1;
    bool longLength_ = false;
    std::int32_t explicitLength_ = 0;
};
