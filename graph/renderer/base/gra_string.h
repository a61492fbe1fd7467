// The renderer's own text string and containers: a string whose characters live in a buffer
// shared by its copies until one of them changes, a pointer array that grows by 20 slots, and
// a doubly linked list. They own their storage; what an array's pointers name is the caller's.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin::graph {

// 8-bit text. Copies share one buffer; a change first moves the string to a buffer of its own,
// so a string never changes what another string holds.
class GraString {
  public:
    GraString();
    GraString(std::string_view text);  // NOLINT: strings are made from texts everywhere
    GraString(const char* text) : GraString(std::string_view(text ? text : "")) {}
    GraString(int count, char c);
    static GraString FromInt(std::int32_t value);
    static GraString FromUnsigned(std::uint32_t value);
    // General notation, six significant digits, no trailing zeros (2.5, 0.3937, 1e+15).
    static GraString FromSingle(float value);

    std::string_view View() const {
        return {buffer_->chars.data(), static_cast<std::size_t>(Length())};
    }
    const char* CStr() const { return buffer_->chars.data(); }
    int Length() const;
    // Strings holding this buffer, this one included.
    long Holders() const { return buffer_.use_count(); }
    // Bytes of the buffer, the terminator included.
    int Capacity() const { return static_cast<int>(buffer_->chars.size()); }

    GraString& Append(std::string_view text);
    GraString& Append(char c);
    // The address of character i for writing, once the string holds its buffer alone.
    char* At(int i);
    // Every c becomes d; nothing happens when either is the NUL character.
    void Replace(char c, char d);

    GraString Substring(int from, int count) const;
    GraString Left(int n) const;
    // Mode 0 trims the run of c at the start, 1 at the end, 2 both.
    GraString Trim(char c, int mode) const;
    int Find(char c, int from = 0) const;
    int ReverseFind(char c) const;
    int FindOneOf(std::string_view set, int from = 0) const;
    // The first character at or after `from` that is not in `set`; -1 when only characters
    // of the set follow to the end.
    int Skip(std::string_view set, int from = 0) const;

    friend GraString operator+(const GraString& a, const GraString& b);
    friend GraString operator+(const GraString& a, std::string_view b);
    friend GraString operator+(const GraString& a, const char* b) {
        return a + std::string_view(b ? b : "");
    }
    friend bool operator==(const GraString& a, const GraString& b) { return a.View() == b.View(); }

  private:
    struct Buffer {
        std::vector<char> chars;  // the text and its terminating NUL
    };
    explicit GraString(std::shared_ptr<Buffer> buffer) : buffer_(std::move(buffer)) {}
    static std::shared_ptr<Buffer> MakeBuffer(std::string_view text);
    void Own();

    std::shared_ptr<Buffer> buffer_;
};

// A growable array of slots that grows by a fixed 20 slots when full, never by doubling.
// `Slot` is a plain pointer for arrays that name objects others own, or a unique_ptr for an
// array that owns its elements (cleared through their own destructors).
template <typename Slot>
class GraArray {
  public:
    static constexpr int kGrowth = 20;
    using Position = Slot*;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }

    void Append(Slot p) {
        if (count_ == capacity_) Grow();
        block_[count_++] = std::move(p);
    }
    // Stores p at `at` after moving the slots from there up by one; gives the position.
    int Insert(int at, Slot p) {
        Append(Slot{});
        for (int i = count_ - 1; i > at; --i)
            block_[i] = std::move(block_[i - 1]);
        block_[at] = std::move(p);
        return at;
    }
    // Removes the slots first..last-1, moving the later ones down.
    void Erase(int first, int last) {
        const int gone = last - first;
        for (int i = last; i < count_; ++i)
            block_[i - gone] = std::move(block_[i]);
        for (int i = count_ - gone; i < count_; ++i)
            block_[i] = Slot{};
        count_ -= gone;
    }
    // Drops every slot (an owning array destroys its elements) and frees the block.
    void FreeStorage() {
        block_.reset();
        count_ = capacity_ = 0;
    }
    Slot& Item(int i) { return block_[i]; }
    const Slot& Item(int i) const { return block_[i]; }
    Slot& Last() { return block_[count_ - 1]; }
    Position Begin() { return block_.get(); }
    Position End() { return block_.get() + count_; }

  private:
    void Grow() {
        auto bigger = std::make_unique<Slot[]>(capacity_ + kGrowth);
        for (int i = 0; i < count_; ++i)
            bigger[i] = std::move(block_[i]);
        block_ = std::move(bigger);
        capacity_ += kGrowth;
    }

    std::unique_ptr<Slot[]> block_;
    int count_ = 0;
    int capacity_ = 0;
};

template <typename T>
using GraPtrArray = GraArray<T*>;
template <typename T>
using GraOwnedArray = GraArray<std::unique_ptr<T>>;

// A doubly linked list of values; positions stay valid while their node lives.
template <typename T>
class GraList {
  public:
    using Position = typename std::list<T>::iterator;
    int Count() const { return static_cast<int>(nodes_.size()); }
    void Clear() { nodes_.clear(); }
    Position Begin() { return nodes_.begin(); }
    Position End() { return nodes_.end(); }
    Position Insert(Position before, T value) { return nodes_.insert(before, std::move(value)); }
    // Unlinks the node and gives back its value.
    T Erase(Position node) {
        T value = std::move(*node);
        nodes_.erase(node);
        return value;
    }
    static Position Next(Position p) { return std::next(p); }

  private:
    std::list<T> nodes_;
};

}  // namespace quorin::graph
