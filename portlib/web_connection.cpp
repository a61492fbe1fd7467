// The web link object, its block protocol and the `com` exports that drive it.
#include "portlib/web_connection.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

#include "portlib/web_internet.h"

namespace {

// The operations' service over the HTTP object; the session's traffic drives the tray.
class InternetService final : public WebService, private WebSessionListener {
  public:
    InternetService() { internet_.setListener(this); }
    ~InternetService() override {
        internet_.setListener(nullptr);
        webSetTrayState(WebTrayState::NotConnected);
    }
    void setLinkFileName(const std::string& name, WebMessageCallback callback) override {
        internet_.SetLinkFileName(name, callback);
    }
    std::int32_t startSession() override { return internet_.StartSession(); }
    std::int32_t connect() override { return internet_.Connect(nextTree()); }
    std::int32_t interact(Page page, const std::string& query) override {
        return internet_.InteractWithServer(nextTree(), page, query);
    }
    void begin(Page page, const std::string& query) override {
        internet_.BeginInteraction(page, query);
    }
    // The page before stays in the spare text until the next exchange is begun; its tree
    // is the one not parsed into.
    std::int32_t finish() override { return internet_.FinishInteraction(nextTree()); }
    const WebPage& reply() const override { return trees_[current_]; }

  private:
    void sessionStarted() override { webStartTray(); }
    void status(int code) override { webStatusCallback(code); }
    void sessionEnded() override { webSetTrayState(WebTrayState::NotConnected); }

    // The tree the coming exchange is parsed into: from then on the reply's.
    WebPage& nextTree() {
        current_ ^= 1;
        return trees_[current_];
    }

    CInternetObject internet_;
    WebPage trees_[2];
    std::size_t current_ = 0;
};

std::unique_ptr<WebService> MakeInternetService() {
    return std::make_unique<InternetService>();
}

constexpr std::size_t kLinkNameRoom = 1024;

struct web_link_type {
    std::mutex lock;
    std::string linkFile;
    LinkMessageProc callback = nullptr;
    WebConnectionRef object;
    WebServiceFactory factory = MakeInternetService;
};
web_link_type& WebLink() {
    static web_link_type link;
    return link;
}

// Every method reports what it catches through the message callback and returns 0.
template <typename Body>
std::int32_t Guarded(const char* name, Body body) {
    WebTraceScope scope(name);
    try {
        body();
    } catch (...) {
        webReportFailure(std::current_exception());
    }
    return 0;
}

}  // namespace

CWebConnection* CWebConnection::create(std::unique_ptr<WebService> service) {
    return new CWebConnection(std::move(service));
}

CWebConnection::CWebConnection(std::unique_ptr<WebService> service)
    : service_(std::move(service)), operations_(*service_) {
    webTrace("CWebConnection::FinalConstruct\n");
}

CWebConnection::~CWebConnection() = default;

std::int32_t CWebConnection::AddRef() {
    return ++references_;
}

std::int32_t CWebConnection::Release() {
    const std::int32_t left = --references_;
    // The count owns the object, as the objects of this kind are shared with callers.
    if (left == 0) delete this;
    return left;
}

std::int32_t CWebConnection::SetLinkFileName(const char* fileName, WebMessageProc callback) {
    return Guarded("CWebConnection::SetLinkFileName", [&] {
        service_->setLinkFileName(fileName != nullptr ? fileName : "", callback);
    });
}

std::int32_t CWebConnection::StartSession(std::int32_t* code) {
    *code = -1;
    return Guarded("CWebConnection::StartSession", [&] { *code = service_->startSession(); });
}

std::int32_t CWebConnection::Connect(std::int32_t* code) {
    *code = -1;
    return Guarded("CWebConnection::Connect", [&] {
        *code = service_->connect();
        operations_.setResult(*code);
    });
}

std::int32_t CWebConnection::dtgSend(std::uint8_t first, std::uint8_t last, std::uint32_t count,
                                     const char* buffer, std::uint8_t* success,
                                     std::uint8_t* collide) {
    *success = 1;
    *collide = 0;
    return Guarded("CWebConnection::dtgSend", [&] {
        if (first != 0) {
            const char header = count > 0 ? buffer[0] : '\0';
            if (header == 'K') {
                channel_.close(WebChannel::Reply);
                replyOpen_ = false;
                webTrace("dtgSend: ERROR\n");
            } else if (header == '^') {
                checked_ = 0;
                webTrace("dtgSend: UNCHECKED BLOCK\n");
            } else if (header == '~') {
                checked_ = 1;
                webTrace("dtgSend: CHECKED BLOCK\n");
            } else {
                webTrace("dtgSend: UNKNOWN HEADER %c\n", header);
            }
            dataBlocks_ = 0;
            return;
        }
        const bool firstBlock = dataBlocks_++ == 0;
        std::uint32_t from = 0;
        std::uint32_t to = count;
        // A checked block too short for its size or checksum carries no data.
        if (checked_ != 0) {
            if (firstBlock) {
                webTrace("Block size\n");
                from = 2;
            }
            if (last != 0) {
                webTrace("Checksum\n");
                to = to >= 3 ? to - 3 : 0;
            }
        }
        if (to <= from) return;
        if (!worker_.running(WebWorker::Dispatch)) channel_.open(WebChannel::Request);
        worker_.post(WebWorker::Dispatch, [this] { dispatch(); });
        // The request half only reads the bytes it is given.
        channel_.transfer(WebChannel::Request, const_cast<char*>(buffer + from),
                          static_cast<std::int32_t>(to - from), nullptr);
    });
}

std::int32_t CWebConnection::dtgRecv(std::uint8_t first, std::uint32_t size, char* buffer,
                                     std::uint8_t* last, std::uint32_t* count,
                                     std::uint8_t* success) {
    *success = 1;
    *last = 1;
    *count = 0;
    return Guarded("CWebConnection::dtgRecv", [&] {
        if (first != 0) {
            // A request shorter than its operation expects would wait for ever: from here
            // its operation reads blanks and ends. A reply still being written is given up.
            if (channel_.busy()) {
                if (worker_.running(WebWorker::Dispatch)) channel_.close(WebChannel::Request);
                if (worker_.running(WebWorker::WriteReply)) channel_.close(WebChannel::Reply);
                channel_.waitIdle();
            }
            // What is left of a reply the engine did not take to its end is dropped.
            replyOpen_ = false;
            *count = 0;
            if (size == 0) return;
            *count = 1;
            if (operation_ == '-') {
                buffer[0] = ']';
                *last = 1;
                webTrace("dtgRecv: ERROR\n");
            } else if (checked_ != 0) {
                buffer[0] = '}';
                *last = 1;
                checked_ = 0;
                webTrace("dtgRecv: ACKNOWLEDGE\n");
            } else {
                buffer[0] = '^';
                *last = 0;
                webTrace("dtgRecv: DATA FOLLOWS\n");
            }
            return;
        }
        // The writer may be done long before the engine has taken its reply: a new reply
        // starts only once the last one was taken to its end or given up.
        if (!replyOpen_ && !worker_.running(WebWorker::WriteReply)) {
            channel_.open(WebChannel::Reply);
            replyOpen_ = true;
            replyWritten_ = false;
        }
        // Once the writer has put the whole reply in the queue the engine only drains it: a
        // writer posted then would write nothing, yet wake the worker for every buffer taken
        // and hold back the last one until it had run.
        if (!replyWritten_) worker_.post(WebWorker::WriteReply, [this] { writeReply(); });
        std::int32_t taken = 0;
        const bool done =
            channel_.transfer(WebChannel::Reply, buffer, static_cast<std::int32_t>(size), &taken);
        *count = static_cast<std::uint32_t>(taken);
        *last = done ? 1 : 0;
        if (done) replyOpen_ = false;
    });
}

void CWebConnection::dispatch() {
    webTrace("Request started\n");
    // A new request has a reply of its own to write.
    replyWritten_ = false;
    const char letter = channel_.get();
    operation_ = letter;
    operations_.request(letter, channel_.source());
    channel_.resetHalf(WebChannel::Request);
    webTrace("Request ended\n");
}

void CWebConnection::writeReply() {
    webTrace("Response started\n");
    operations_.reply(operation_, channel_.sink());
    channel_.flush();
    operation_ = '-';
    replyWritten_ = true;
    webTrace("Response ended\n");
}

void webSetServiceFactory(WebServiceFactory factory) {
    std::lock_guard<std::mutex> hold(WebLink().lock);
    WebLink().factory = factory;
}

CWebConnection* webCurrentConnection() {
    return WebLink().object.get();
}

extern "C" {

void SetLinkFileName(const char* fileName, LinkMessageProc callback) {
    web_link_type& link = WebLink();
    const std::string name = fileName != nullptr ? fileName : "";
    link.callback = callback;
    if (name.size() >= kLinkNameRoom) {
        link.linkFile.clear();
        if (callback != nullptr) callback("The link file's name is too long.");
        return;
    }
    link.linkFile = name;
}

void comStart(const char*, std::uint8_t* ok) {
    *ok = 0;
    web_link_type& link = WebLink();
    // A second start without a stop gives up the object before.
    link.object.reset();
    if (link.factory == nullptr) {
        if (link.callback != nullptr) link.callback("The web link is not available.");
        return;
    }
    link.object.reset(CWebConnection::create(link.factory()));
    link.object->SetLinkFileName(link.linkFile.c_str(), link.callback);
    std::int32_t code = -1;
    link.object->StartSession(&code);
    if (code == 0) link.object->Connect(&code);
    if (code == 0) {
        *ok = 1;
        return;
    }
    comStop();
}

void comStop() {
    WebLink().object.reset();
}

void comSend(std::uint8_t first, std::uint8_t last, std::int32_t count, const char* buffer,
             std::uint8_t* success, std::uint8_t* collide) {
    *success = 0;
    *collide = 0;
    if (CWebConnection* object = WebLink().object.get())
        object->dtgSend(first, last, static_cast<std::uint32_t>(std::max(count, 0)), buffer,
                        success, collide);
}

void comRecv(std::uint8_t first, std::int32_t size, char* buffer, std::uint8_t* last,
             std::int32_t* count, std::uint8_t* success) {
    *last = 1;
    *count = 0;
    *success = 0;
    CWebConnection* object = WebLink().object.get();
    if (object == nullptr) return;
    std::uint32_t taken = 0;
    object->dtgRecv(first, static_cast<std::uint32_t>(std::max(size, 0)), buffer, last, &taken,
                    success);
    *count = static_cast<std::int32_t>(taken);
}

void comDtgStart(std::uint8_t* ok) {
    *ok = 1;
}

void comDtgSet(std::int32_t, const DtgSettings*) {}
void comDtgStop() {}
void comSet(std::int32_t, const void*) {}
void comQuery(std::int32_t*) {}
void comReset(std::int32_t) {}
void comEvtHandle(EvtHandle*) {}
void comDrvStart() {}
void comDrvSet(std::int32_t, const void*) {}
void comDrvStop() {}
void comType(std::int32_t, const char*) {}
void comPress(std::uint8_t) {}
void comCollect(std::int32_t, char*, std::int32_t, std::int32_t*) {}
void comRetrieve(std::int32_t, char*, std::int32_t*, std::int32_t*) {}
void comMonitor(std::uint8_t) {}
void comRefresh() {}
void comMessage(std::int32_t, const char*, std::uint8_t, std::uint8_t) {}

}  // extern "C"
