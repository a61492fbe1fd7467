// The web link's channel and worker: the engine hands over one buffer at a time while the
// operation code, on the worker thread, reads its request as a byte stream straight from
// those buffers. The reply goes the other way through a queue: the operation writes it in
// runs of bytes that the engine's buffers take as they come, so that a reply of megabytes
// costs a few wake-ups, not one per buffer. A half that is closed reads blanks and drops
// what is written, so a job waiting on it ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "portlib/web_datagram.h"

class WebChannel {
  public:
    enum Half { Request = 0, Reply = 1 };

    WebChannel();
    WebChannel(const WebChannel&) = delete;
    WebChannel& operator=(const WebChannel&) = delete;

    // Caller side: offers `length` bytes at `buffer` to the half and waits until the
    // operation side has used them up and asks for more (false) or the worker has no job
    // left (true). `counter`, when given, counts the bytes taken or stored. A reply buffer
    // is filled whole unless the reply ends in it.
    bool transfer(Half half, char* buffer, std::int32_t length, std::int32_t* counter);

    // Closing the reply half also drops what the queue holds.
    void close(Half half);
    void open(Half half);
    bool closed(Half half) const;
    void resetHalf(Half half);
    // Both halves and the stream settings.
    void reset();

    // Worker side: whether a job is queued or running. Waking on it is how a transfer
    // learns that the operation will take no more bytes.
    void setBusy(bool busy);
    bool busy() const;
    // Waits until no job is queued or running.
    void waitIdle();

    // Operation side.
    char get();
    void put(char c);
    void write(std::string_view bytes);
    // Hands the reply bytes written so far to the engine's side; the end of a reply.
    void flush();
    WebByteSource& source() { return source_; }
    WebByteSink& sink() { return sink_; }
    WebDatagram& fields() { return fields_; }

  private:
    // The flags change only under the lock; they are atomic so that a side about to sleep
    // can watch them for a moment without it.
    struct half_type {
        std::atomic<bool> dataReady = false;
        std::atomic<bool> needBuffer = false;
        std::atomic<bool> closed = false;
        char* cursor = nullptr;
        char* end = nullptr;
        std::int32_t* counter = nullptr;
    };
    class Source final : public WebByteSource {
      public:
        explicit Source(WebChannel& channel) : channel_(channel) {}
        char get() override { return channel_.get(); }

      private:
        WebChannel& channel_;
    };
    class Sink final : public WebByteSink {
      public:
        explicit Sink(WebChannel& channel) : channel_(channel) {}
        void put(char c) override { channel_.put(c); }
        void write(std::string_view bytes) override { channel_.write(bytes); }

      private:
        WebChannel& channel_;
    };

    // Waits, holding `hold`, until the half has a byte or room, or is closed.
    bool awaitData(std::unique_lock<std::mutex>& hold, half_type& h);
    // Waits, holding `hold`, until `ready()`. The other side usually answers within
    // microseconds, so it first watches for a short while before it sleeps.
    template <class Ready>
    void await(std::unique_lock<std::mutex>& hold, Ready ready);
    // Wakes the other side if it sleeps; called holding the lock after a flag changed.
    void wake();

    // Replies queue in runs of this size; once the queue holds the limit, the writer waits
    // until the engine has taken it down to the low mark.
    static constexpr std::size_t kReplyRun = std::size_t{256} << 10;
    static constexpr std::size_t kReplyLimit = std::size_t{2} << 20;
    // A writer that waits for room goes on once the queue holds less than this.
    static constexpr std::size_t kReplyLowMark = kReplyLimit / 2;
    // Runs the engine has taken are kept, this many at most, with their room for the
    // writer's next runs.
    static constexpr std::size_t kSpareRuns = 4;
    // Bytes of the reply queued and not yet taken. The queue changes under the lock; the
    // count is atomic so that a side about to sleep can watch it.
    std::size_t queued() const { return queued_.load(); }
    // Drops what the queue holds; called holding the lock.
    void emptyQueue();
    // The bytes the writer has not handed over yet; the worker's alone.
    std::string run_;
    // The runs handed over, in order, the first taken up to `taken_`. A run changes hands
    // whole, so that neither side copies more than a buffer while it holds the lock.
    std::deque<std::string> runs_;
    std::size_t taken_ = 0;
    std::vector<std::string> spare_;
    std::atomic<std::size_t> queued_ = 0;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    int sleepers_ = 0;
    half_type halves_[2];
    std::atomic<bool> busy_ = false;
    Source source_{*this};
    Sink sink_{*this};
    WebDatagram fields_;
};

// One thread that runs posted jobs in order. A job is not posted again while one with the
// same procedure is queued or running.
class WebWorker {
  public:
    enum Procedure { Dispatch = 1, WriteReply = 2 };

    explicit WebWorker(WebChannel& channel);
    // Closes both halves so a waiting job ends, then joins the thread.
    ~WebWorker();
    WebWorker(const WebWorker&) = delete;
    WebWorker& operator=(const WebWorker&) = delete;

    // False when a job of that procedure was already queued or running.
    bool post(Procedure procedure, std::function<void()> job);
    bool running(Procedure procedure) const;

  private:
    struct job_type {
        Procedure procedure;
        std::function<void()> run;
    };
    void loop();
    bool queuedOrRunning(Procedure procedure) const;

    WebChannel& channel_;
    mutable std::mutex lock_;
    std::condition_variable posted_;
    std::deque<job_type> jobs_;
    bool current_ = false;
    Procedure currentProcedure_ = Dispatch;
    bool quit_ = false;
    std::thread thread_;
};
