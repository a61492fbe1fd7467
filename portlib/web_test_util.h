// A data service double for the web link's tests: it answers each exchange with the next
// scripted page and keeps the queries it was sent; and builders for request and reply
// fields.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "portlib/web_datagram.h"
#include "portlib/web_operations.h"
#include "portlib/web_status.h"

// The last two pages a double answered, text and tree: the one before the last stays whole
// while the last is read, as a service keeps it.
class AnsweredPages {
  public:
    void answer(std::string page) {
        current_ ^= 1;
        text_[current_] = std::move(page);
        tree_[current_].parse(text_[current_]);
    }
    const WebPage& reply() const { return tree_[current_]; }

  private:
    std::string text_[2];
    WebPage tree_[2];
    std::size_t current_ = 0;
};

class FakeWebService final : public WebService {
  public:
    struct Answer {
        std::int32_t result = 0;
        std::string page;
    };
    explicit FakeWebService(int* alive = nullptr) : alive_(alive) {
        if (alive_ != nullptr) ++*alive_;
    }
    ~FakeWebService() override {
        if (alive_ != nullptr) --*alive_;
    }
    void setLinkFileName(const std::string& name, void (*callback)(const char*)) override {
        webSetMessageCallback(callback);
        linkFile = name;
    }
    std::int32_t startSession() override { return sessionCode; }
    std::int32_t connect() override { return connectCode; }
    std::int32_t interact(Page page, const std::string& query) override {
        pages.push_back(page);
        queries.push_back(query);
        Answer answer;
        if (!answers.empty()) {
            answer = std::move(answers.front());
            answers.pop_front();
        }
        pages_.answer(std::move(answer.page));
        return answer.result;
    }
    const WebPage& reply() const override { return pages_.reply(); }

    std::string linkFile;
    std::int32_t sessionCode = 0;
    std::int32_t connectCode = 0;
    std::deque<Answer> answers;
    std::vector<Page> pages;
    std::vector<std::string> queries;

  private:
    int* alive_;
    AnsweredPages pages_;
};

// Request or reply fields in the datagram encoding.
class WebFields {
  public:
    WebFields& c(char value) {
        sink_.put(value);
        return *this;
    }
    WebFields& i(std::int32_t width, std::int32_t value) {
        fields_.setWidth(width);
        fields_.writeInt(sink_, value);
        return *this;
    }
    WebFields& t(std::string_view text) {
        fields_.writeText(sink_, text);
        return *this;
    }
    WebFields& T(std::string_view text) {
        fields_.setLongLength();
        fields_.writeText(sink_, text);
        return *this;
    }
    WebFields& d(double value) {
        fields_.setWidth(5);
        fields_.writeDouble(sink_, value);
        return *this;
    }
    const std::string& bytes() const { return sink_.text; }

  private:
    WebDatagram fields_;
    WebStringSink sink_;
};

// Collects what the web link says through its message callback.
struct WebMessages {
    static std::vector<std::string>& said() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void take(const char* text) { said().push_back(text); }
    WebMessages() {
        said().clear();
        webSetMessageCallback(take);
    }
    ~WebMessages() { webSetMessageCallback(nullptr); }
};
