// The web link's channel between the engine's buffers and the operation code, and the
// worker thread that runs the operations.
#include "portlib/web_channel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

#include "portlib/web_status.h"

namespace {

// How long a side watches before it sleeps: longer than the other side takes to hand over
// or use up a buffer, short against a network exchange.
constexpr std::chrono::microseconds kWatch{50};

}  // namespace

WebChannel::WebChannel() {
    reset();
}

template <class Ready>
void WebChannel::await(std::unique_lock<std::mutex>& hold, Ready ready) {
    if (ready()) return;
    hold.unlock();
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (!ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    hold.lock();
    ++sleepers_;
    changed_.wait(hold, ready);
    --sleepers_;
}

void WebChannel::wake() {
    if (sleepers_ > 0) changed_.notify_all();
}

bool WebChannel::transfer(Half half, char* buffer, std::int32_t length, std::int32_t* counter) {
    std::unique_lock<std::mutex> hold(lock_);
    if (half == Reply) {
        // A buffer that the queue would just fill waits for one byte more, or for the end,
        // so that the last buffer of a reply is known as the last.
        const auto room = static_cast<std::size_t>(std::max(length, 0));
        await(hold, [&] { return queued() > room || !busy_; });
        const std::size_t before = queued();
        std::size_t n = 0;
        while (n < room && !runs_.empty()) {
            std::string& front = runs_.front();
            const std::size_t k = std::min(room - n, front.size() - taken_);
            std::memcpy(buffer + n, front.data() + taken_, k);
            n += k;
            taken_ += k;
            if (taken_ == front.size()) {
                if (spare_.size() < kSpareRuns) spare_.push_back(std::move(front));
                runs_.pop_front();
                taken_ = 0;
            }
        }
        queued_ = before - n;
        if (counter != nullptr) *counter = static_cast<std::int32_t>(n);
        // A writer waits for the queue to fall below the low mark: only the buffer that takes
        // it there wakes it, not every buffer taken meanwhile.
        if (before >= kReplyLowMark && queued() < kReplyLowMark) wake();
        return !busy_ && queued() == 0;
    }
    half_type& h = halves_[half];
    await(hold, [&] { return h.needBuffer || !busy_; });
    if (!h.needBuffer) return true;
    h.cursor = buffer;
    h.end = buffer + (length > 0 ? length : 0);
    h.counter = counter;
    if (counter != nullptr) *counter = 0;
    h.closed = false;
    h.needBuffer = false;
    h.dataReady = true;
    wake();
    await(hold, [&] { return h.needBuffer || !busy_; });
    h.counter = nullptr;
    return !busy_;
}

void WebChannel::close(Half half) {
    std::lock_guard<std::mutex> hold(lock_);
    halves_[half].closed = true;
    if (half == Reply) emptyQueue();
    wake();
}

void WebChannel::emptyQueue() {
    runs_.clear();
    taken_ = 0;
    queued_ = 0;
}

// Opening the reply half starts a reply: the caller does so only while no reply is being
// written, so the writer's run is idle too.
void WebChannel::open(Half half) {
    std::lock_guard<std::mutex> hold(lock_);
    halves_[half].closed = false;
    if (half == Reply) {
        run_.clear();
        emptyQueue();
    }
}

bool WebChannel::closed(Half half) const {
    std::lock_guard<std::mutex> hold(lock_);
    return halves_[half].closed;
}

void WebChannel::resetHalf(Half half) {
    std::lock_guard<std::mutex> hold(lock_);
    half_type& h = halves_[half];
    h.dataReady = false;
    h.needBuffer = false;
    h.cursor = nullptr;
    h.end = nullptr;
    h.counter = nullptr;
}

void WebChannel::reset() {
    resetHalf(Request);
    resetHalf(Reply);
    fields_.reset();
}

void WebChannel::setBusy(bool busy) {
    std::lock_guard<std::mutex> hold(lock_);
    busy_ = busy;
    wake();
}

bool WebChannel::busy() const {
    std::lock_guard<std::mutex> hold(lock_);
    return busy_;
}

void WebChannel::waitIdle() {
    std::unique_lock<std::mutex> hold(lock_);
    await(hold, [&] { return !busy_; });
}

bool WebChannel::awaitData(std::unique_lock<std::mutex>& hold, half_type& h) {
    if (h.cursor == h.end && !h.closed) {
        h.dataReady = false;
        h.needBuffer = true;
        wake();
        await(hold, [&] { return h.dataReady || h.closed; });
    }
    if (h.closed) return false;
    if (h.counter != nullptr) ++*h.counter;
    return true;
}

// Between the hand-over of a buffer and the request for the next one the operation side
// alone touches the buffer and its pointers (the caller waits), so it takes bytes without
// the lock until the buffer is used up.
char WebChannel::get() {
    half_type& h = halves_[Request];
    if (h.cursor != h.end) {
        if (h.counter != nullptr) ++*h.counter;
        return *h.cursor++;
    }
    std::unique_lock<std::mutex> hold(lock_);
    if (!awaitData(hold, h)) return ' ';
    return *h.cursor++;
}

// The writer collects its bytes without the lock and queues them a run at a time; what a
// closed reply half is given is dropped.
void WebChannel::put(char c) {
    if (halves_[Reply].closed) return;
    run_.push_back(c);
    if (run_.size() >= kReplyRun) flush();
}

void WebChannel::write(std::string_view bytes) {
    if (halves_[Reply].closed) return;
    run_.append(bytes);
    if (run_.size() >= kReplyRun) flush();
}

void WebChannel::flush() {
    if (run_.empty()) return;
    std::unique_lock<std::mutex> hold(lock_);
    half_type& h = halves_[Reply];
    // A full queue is let down to the low mark before the writer goes on.
    if (queued() >= kReplyLimit) await(hold, [&] { return queued() < kReplyLowMark || h.closed; });
    if (h.closed) {
        run_.clear();
        return;
    }
    queued_ = queued() + run_.size();
    runs_.push_back(std::move(run_));
    run_ = std::string();
    if (!spare_.empty()) {
        run_ = std::move(spare_.back());
        spare_.pop_back();
        run_.clear();
    }
    wake();
}

WebWorker::WebWorker(WebChannel& channel) : channel_(channel), thread_([this] { loop(); }) {}

WebWorker::~WebWorker() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
        posted_.notify_all();
    }
    channel_.close(WebChannel::Request);
    channel_.close(WebChannel::Reply);
    thread_.join();
    channel_.setBusy(false);
}

bool WebWorker::post(Procedure procedure, std::function<void()> job) {
    std::lock_guard<std::mutex> hold(lock_);
    if (queuedOrRunning(procedure)) return false;
    jobs_.push_back({procedure, std::move(job)});
    channel_.setBusy(true);
    posted_.notify_all();
    return true;
}

bool WebWorker::running(Procedure procedure) const {
    std::lock_guard<std::mutex> hold(lock_);
    return queuedOrRunning(procedure);
}

bool WebWorker::queuedOrRunning(Procedure procedure) const {
    if (current_ && currentProcedure_ == procedure) return true;
    for (const job_type& job : jobs_)
        if (job.procedure == procedure) return true;
    return false;
}

void WebWorker::loop() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        posted_.wait(hold, [&] { return quit_ || !jobs_.empty(); });
        if (quit_) return;
        job_type job = std::move(jobs_.front());
        jobs_.pop_front();
        current_ = true;
        currentProcedure_ = job.procedure;
        hold.unlock();
        try {
            job.run();
        } catch (...) {
            webReportFailure(std::current_exception());
        }
        hold.lock();
        current_ = false;
        if (jobs_.empty()) channel_.setBusy(false);
    }
}
