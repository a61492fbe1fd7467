// The web link object: it plays the remote host for the engine's datagrams, taking each
// request block by block, running the operation on its worker and handing the reply back
// in the buffers the engine offers. Made only by comStart, kept alive by its reference
// count; the `com` exports drive the one object of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "portlib/host_layers.h"
#include "portlib/web_channel.h"
#include "portlib/web_operations.h"
#include "portlib/web_status.h"

class CWebConnection {
  public:
    // The object takes one service for its life; it starts with no reference.
    static CWebConnection* create(std::unique_ptr<WebService> service);

    std::int32_t AddRef();
    // Destroys the object when the count reaches 0.
    std::int32_t Release();

    std::int32_t SetLinkFileName(const char* fileName, WebMessageProc callback);
    std::int32_t StartSession(std::int32_t* code);
    std::int32_t Connect(std::int32_t* code);
    std::int32_t dtgSend(std::uint8_t first, std::uint8_t last, std::uint32_t count,
                         const char* buffer, std::uint8_t* success, std::uint8_t* collide);
    std::int32_t dtgRecv(std::uint8_t first, std::uint32_t size, char* buffer, std::uint8_t* last,
                         std::uint32_t* count, std::uint8_t* success);

    char operation() const { return operation_.load(); }
    const WebOperations& operations() const { return operations_; }

  private:
    explicit CWebConnection(std::unique_ptr<WebService> service);
    ~CWebConnection();
    CWebConnection(const CWebConnection&) = delete;
    CWebConnection& operator=(const CWebConnection&) = delete;

    void dispatch();
    void writeReply();

    std::unique_ptr<WebService> service_;
    std::atomic<std::uint8_t> checked_{0};
    std::atomic<char> operation_{'-'};
    WebOperations operations_;
    WebChannel channel_;
    std::uint32_t dataBlocks_ = 0;
    // A reply is being taken by the engine: written, or still queued for its buffers.
    bool replyOpen_ = false;
    // The writer has queued the whole reply being taken; set on the worker, read by the
    // engine's side.
    std::atomic<bool> replyWritten_{false};
    std::atomic<std::int32_t> references_{0};
    // Last: its thread stops before the members it uses go.
    WebWorker worker_{channel_};
};

// Holds one reference for its life.
class WebConnectionRef {
  public:
    WebConnectionRef() = default;
    explicit WebConnectionRef(CWebConnection* object) : object_(object) {
        if (object_ != nullptr) object_->AddRef();
    }
    ~WebConnectionRef() { reset(); }
    WebConnectionRef(const WebConnectionRef&) = delete;
    WebConnectionRef& operator=(const WebConnectionRef&) = delete;
    void reset(CWebConnection* object = nullptr) {
        if (object != nullptr) object->AddRef();
        if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
        object_ = object;
    }
    CWebConnection* get() const { return object_; }
    CWebConnection* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    CWebConnection* object_ = nullptr;
};

// What comStart makes its object's service with; tests put a fake in.
using WebServiceFactory = std::unique_ptr<WebService> (*)();
void webSetServiceFactory(WebServiceFactory factory);
// The object comStart made, for tests; null when none.
CWebConnection* webCurrentConnection();

extern "C" {

typedef void (*LinkMessageProc)(const char* text);

// Stores the link file name and the message callback for the next comStart. A name of
// 1,024 characters or more does not fit and is refused with a message.
void SetLinkFileName(const char* fileName, LinkMessageProc callback);

void comStart(const char* settings, std::uint8_t* ok);
void comStop();
void comSend(std::uint8_t first, std::uint8_t last, std::int32_t count, const char* buffer,
             std::uint8_t* success, std::uint8_t* collide);
void comRecv(std::uint8_t first, std::int32_t size, char* buffer, std::uint8_t* last,
             std::int32_t* count, std::uint8_t* success);
void comDtgStart(std::uint8_t* ok);

// The entries the web link has nothing to do for.
void comDtgSet(std::int32_t a, const DtgSettings* settings);
void comDtgStop();
void comSet(std::int32_t a, const void* b);
void comQuery(std::int32_t* b);
void comReset(std::int32_t a);
void comEvtHandle(EvtHandle* handle);
void comDrvStart();
void comDrvSet(std::int32_t a, const void* settings);
void comDrvStop();
void comType(std::int32_t count, const char* text);
void comPress(std::uint8_t key);
void comCollect(std::int32_t count, char* buffer, std::int32_t ms, std::int32_t* n);
void comRetrieve(std::int32_t count, char* buffer, std::int32_t* cursor, std::int32_t* n);
void comMonitor(std::uint8_t on);
void comRefresh();
void comMessage(std::int32_t count, const char* text, std::uint8_t bar, std::uint8_t end);

}  // extern "C"
