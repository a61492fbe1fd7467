// The hub: server and client conversations as links (one connected socket each) served by one
// poll loop. Writes go through each link's output buffer, so that two programs sending large
// texts to each other never both block; a link whose frames are damaged is closed alone.
#include "platform/dde/dde.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>

#include "platform/dde/socket_dir.h"
#include "platform/ui/ui_app.h"

namespace quorin::dde {

// Shared between the hub, a client's Conversation and the local copies taken while handlers run.
// It ends in two steps: closed stops the sending while received bytes can still be handled, and fd
// below 0 means that Drop or LeaveInherited has released the socket.
struct Link {
    int id = 0;
    int fd = -1;
    bool server_side = false;
    bool closed = false;
    bool busy = false;  // a frame of this link is being handled
    // Server side: false until the first whole frame arrived, which must be by the deadline.
    bool greeted = false;
    std::chrono::steady_clock::time_point greet_by;
    std::string in, out;
    std::size_t sent = 0;  // bytes of `out` already written
    bool pending() const { return sent < out.size(); }
    // Server side: the topic once opened, its handlers and the links the client keeps.
    std::string topic;
    // Shared, so a conversation keeps the handlers it was opened with even when SetTopic installs
    // others.
    std::shared_ptr<TopicHandlers> handlers;
    std::map<std::string, LinkKind> advises;  // upper-case item
    // Client side: answers by transaction, and events for the owner.
    std::map<std::uint32_t, Frame> answers;
    std::deque<Frame> events;
    // Not owning. Conversation::Close clears it, and the destructor calls Close, so no event
    // reaches a destroyed conversation.
    Conversation* owner = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

// Topics and items are stored and looked up in this form, which makes their names independent of
// ASCII case.
std::string Upper(std::string text) {
    return ui::UpperAscii(std::move(text));
}

// Transaction 0 marks frames that belong to no question, such as Update and Close.
Frame Make(FrameKind kind, std::vector<std::string> fields = {}, std::uint32_t transaction = 0) {
    Frame f;
    f.kind = kind;
    f.transaction = transaction;
    f.fields = std::move(fields);
    return f;
}

}  // namespace

Hub& Dde() {
    static Hub hub;
    return hub;
}

Hub::Hub() : owner_pid_(static_cast<int>(getpid())) {}

// Server conversations get a close frame through StopServer; client sockets still open after that
// are simply closed.
Hub::~Hub() {
    LeaveInherited();
    StopServer();
    for (auto& [id, link] : links_)
        if (link->fd >= 0) close(link->fd);
}

// A forked process shares the server's listening socket and its conversations with the
// process that serves: were it to pump them, it would take connections meant for the server
// (its own among them) and answer them with its copy of the handlers. Its copies are closed
// without a word: no close frame and no shutdown, which would end the conversations for the
// server too, and the socket file stays where the server listens.
void Hub::LeaveInherited() {
    const int pid = static_cast<int>(getpid());
    if (owner_pid_ == pid) return;
    // From here on the forked process counts as the owner and can start a server or conversations
    // of its own.
    owner_pid_ = pid;
    if (listen_fd_ >= 0) close(listen_fd_);
    listen_fd_ = -1;
    service_.clear();
    socket_path_.clear();
    for (auto& [id, link] : links_) {
        if (link->fd >= 0) close(link->fd);
        // A Conversation may still hold this link after links_ is cleared. With fd at -1 its
        // open() gives false, and without owner and events no on_close is called.
        link->fd = -1;
        link->closed = true;
        link->owner = nullptr;
        link->events.clear();
    }
    links_.clear();
}

bool Hub::StartServer(const std::string& service, std::string& error) {
    LeaveInherited();
    if (serving()) {
        error = "already serving as " + service_;
        return false;
    }
    std::string folder;
    if (!SocketFolder(folder, error)) return false;
    listen_fd_ = ListenAsServer(folder, service, socket_path_, error);
    if (listen_fd_ < 0) return false;
    service_ = service;
    return true;
}

void Hub::StopServer() {
    LeaveInherited();
    // Drop calls the close handler, which may change links_, so the links are collected first and
    // kept alive by these copies.
    std::vector<std::shared_ptr<Link>> server_links;
    for (auto& [id, link] : links_)
        if (link->server_side) server_links.push_back(link);
    for (auto& link : server_links)
        Drop(*link, true);
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        // The file is removed with the socket, so that clients no longer find a server that does
        // not listen.
        unlink(socket_path_.c_str());
        listen_fd_ = -1;
    }
    service_.clear();
    socket_path_.clear();
}

void Hub::SetTopic(const std::string& topic, TopicHandlers handlers) {
    // Replaces an earlier entry for new conversations; those already open are not touched.
    topics_[Upper(topic)] = std::make_shared<TopicHandlers>(std::move(handlers));
}

void Hub::RemoveTopic(const std::string& topic) {
    const std::string key = Upper(topic);
    std::vector<std::shared_ptr<Link>> open;
    // The link holds the topic's upper-case key, so it compares directly with the key made above.
    for (auto& [id, link] : links_)
        if (link->server_side && link->topic == key) open.push_back(link);
    for (auto& link : open)
        Drop(*link, true);
    topics_.erase(key);
}

// Tells the clients that keep a link to this item. Notify links get an empty text and the flag
// "1", and must ask for the value themselves; Automatic links get the value and "0".
void Hub::ItemChanged(const std::string& topic, const std::string& item) {
    const std::string key = Upper(topic), item_key = Upper(item);
    std::vector<std::shared_ptr<Link>> linked;
    for (auto& [id, link] : links_)
        if (link->server_side && !link->closed && link->topic == key &&
            link->advises.count(item_key))
            linked.push_back(link);
    std::string data;
    bool have_data = false;
    for (auto& link : linked) {
        if (link->advises[item_key] == LinkKind::Notify) {
            Send(*link, Make(FrameKind::Update, {item, "", "1"}));
            continue;
        }
        // The value is fetched at the first Automatic link and reused: with three of them the
        // request handler runs once, and with Notify links alone it does not run. A missing or
        // refusing handler gives an empty text.
        if (!have_data) {
            if (!link->handlers->request || !link->handlers->request(item, data)) data.clear();
            have_data = true;
        }
        Send(*link, Make(FrameKind::Update, {item, data, "0"}));
    }
    for (auto& link : linked)
        Flush(*link);
}

// The id of a client link is ignored; those belong to their Conversation.
void Hub::CloseConversation(int conversation) {
    const auto it = links_.find(conversation);
    if (it != links_.end() && it->second->server_side) Drop(*it->second, true);
}

int Hub::server_conversations() const {
    int n = 0;
    // A connection without a topic, such as one that just asks for window titles, is not a
    // conversation and is not counted.
    for (const auto& [id, link] : links_)
        n += link->server_side && !link->closed && !link->topic.empty();
    return n;
}

// Returns the id that other programs get with the title and send back to act on the window.
int Hub::RegisterWindow(const std::string& title, WindowHandlers handlers) {
    windows_.push_back({next_window_, title, std::move(handlers)});
    return next_window_++;
}

void Hub::UnregisterWindow(int id) {
    std::erase_if(windows_, [id](const Window& w) { return w.id == id; });
}

std::shared_ptr<Link> Hub::AddLink(int fd, bool server_side) {
    auto link = std::make_shared<Link>();
    link->id = next_link_++;
    link->fd = fd;
    link->server_side = server_side;
    links_[link->id] = link;
    return link;
}

// Queues the frame behind earlier output and writes what the socket takes at once; the rest waits
// for a later Flush, so this does not block.
void Hub::Send(Link& link, const Frame& frame) {
    if (link.closed) return;
    if (!EncodeFrame(frame, link.out)) {
        // A text over the limit cannot travel; the other side gets a refusal instead.
        EncodeFrame(Make(FrameKind::Nack, {"text too long"}, frame.transaction), link.out);
    }
    Flush(link);
}

void Hub::Flush(Link& link) {
    while (!link.closed && link.pending()) {
        // A partial write moves `sent` forward: if 60 of 100 bytes go out, the next round offers
        // the other 40. MSG_NOSIGNAL turns a vanished peer into an error, where SIGPIPE could end
        // the process.
        const ssize_t n =
            send(link.fd, link.out.data() + link.sent, link.out.size() - link.sent, MSG_NOSIGNAL);
        if (n > 0) {
            link.sent += static_cast<std::size_t>(n);
            if (!link.pending()) {
                link.out.clear();
                link.sent = 0;
            }
            continue;
        }
        // The socket is full. Pump sees the pending bytes and waits for POLLOUT.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        // The socket itself stays open here; Pump drops the link once its received frames are
        // handled.
        link.closed = true;
    }
}

// Closes a link: a close frame first when asked (sent within a second at most), then the
// socket. The other side's handlers or owner hear of it.
void Hub::Drop(Link& link, bool send_close) {
    // A link already dropped is left alone, so its close handler runs once at most.
    if (link.fd < 0) return;
    if (send_close && !link.closed) {
        EncodeFrame(Make(FrameKind::Close), link.out);
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        Flush(link);
        while (!link.closed && link.pending() && Clock::now() < deadline) {
            // Short waits of 50 ms let the loop check the deadline even when the other side reads
            // nothing.
            pollfd p{link.fd, POLLOUT, 0};
            poll(&p, 1, 50);
            Flush(link);
        }
    }
    link.closed = true;
    // Unlike close alone, this ends the connection even if a forked process still holds a copy of
    // the descriptor.
    shutdown(link.fd, SHUT_RDWR);
    close(link.fd);
    // Cleared before the handler runs, so a handler that closes the same conversation finds
    // nothing left to do.
    link.fd = -1;
    if (link.server_side && link.handlers && link.handlers->close) {
        auto handlers = link.handlers;
        handlers->close(link.id);
    }
    // The owner is not called from here; Deliver does it later, when the link is not busy.
    if (!link.server_side) link.events.push_back(Make(FrameKind::Close));
}

// Reads until the socket is empty and leaves the decoding to Pump.
void Hub::ReadLink(const std::shared_ptr<Link>& link) {
    char buf[65536];
    for (;;) {
        const ssize_t n = recv(link->fd, buf, sizeof buf, 0);
        if (n > 0) {
            link->in.append(buf, static_cast<std::size_t>(n));
            if (link->in.size() > HeaderSize + MaxBody) break;  // the decoder finds the damage
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The other side went away; what it sent before still counts.
        link->closed = true;
        return;
    }
}

void Hub::AcceptConnections() {
    // One wake-up may stand for several waiting clients, so connections are taken until none is
    // left.
    for (int fd; (fd = AcceptOwnerPeer(listen_fd_)) >= 0;) {
        std::vector<std::shared_ptr<Link>> silent;
        for (auto& [id, link] : links_)
            if (link->server_side && !link->greeted && link->fd >= 0) silent.push_back(link);
        // links_ is ordered by id, so the first is the oldest.
        if (silent.size() >= MaxSilentConnections) Drop(*silent.front(), false);
        auto link = AddLink(fd, true);
        // A negative handshake time counts as 0.
        link->greet_by = Clock::now() + std::chrono::milliseconds(std::max(handshake_ms_, 0));
    }
}

// Drops server links whose first frame is overdue. Returns the milliseconds until the next one is
// due, or -1 when none is waiting, which Pump uses to shorten its wait.
int Hub::DropSilentConnections() {
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Link>> late;
    long long next = -1;
    for (auto& [id, link] : links_) {
        if (!link->server_side || link->greeted || link->fd < 0) continue;
        if (now >= link->greet_by) {
            late.push_back(link);
            continue;
        }
        // The cast cuts fractions, so 0.4 ms left would give 0 and make Pump spin until the
        // deadline; adding 1 makes it wait 1 ms.
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(link->greet_by - now).count() + 1;
        next = next < 0 ? left : std::min(next, left);
    }
    for (auto& link : late)
        Drop(*link, false);
    // Capped to fit an int; -1 passes through unchanged.
    return static_cast<int>(std::min<long long>(next, 1 << 30));
}

// One round: wait, move bytes, handle whole frames, then deliver events. Handlers may start a
// Transact, which pumps again inside this call. That is why links are copied before handlers run
// and why busy links are skipped.
void Hub::Pump(int timeout_ms) {
    LeaveInherited();
    // A silent connection's time may run out while this pump waits.
    if (const int until = DropSilentConnections(); until >= 0)
        timeout_ms = timeout_ms < 0 ? until : std::min(timeout_ms, until);
    std::vector<pollfd> fds;
    std::vector<int> ids;
    if (listen_fd_ >= 0) {
        fds.push_back({listen_fd_, POLLIN, 0});
        // 0 stands for the listening socket in this list; the other entries are link ids.
        ids.push_back(0);
    }
    for (auto& [id, link] : links_) {
        if (link->fd < 0) continue;
        Flush(*link);
        // POLLOUT is asked for just while output is pending. An idle socket is nearly always
        // writable, and poll would return at once.
        fds.push_back({link->fd, static_cast<short>(POLLIN | (link->pending() ? POLLOUT : 0)), 0});
        ids.push_back(id);
    }
    // On a timeout or an error the socket loop is skipped, but frames already buffered are still
    // handled below.
    const int ready = poll(fds.data(), fds.size(), timeout_ms);
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        if (ids[i] == 0) {
            AcceptConnections();
            continue;
        }
        const auto it = links_.find(ids[i]);
        // Accepting connections earlier in this loop may have dropped a silent link that was
        // polled as open.
        if (it == links_.end() || it->second->fd < 0) continue;
        std::shared_ptr<Link> link = it->second;
        if (fds[i].revents & POLLOUT) Flush(*link);
        // A hang-up is read too, because bytes sent before it may still be waiting.
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ReadLink(link);
    }
    // Frames of every link that is not already being handled further up.
    std::vector<std::shared_ptr<Link>> all;
    for (auto& [id, link] : links_)
        all.push_back(link);
    for (auto& link : all) {
        if (link->busy || link->fd < 0) continue;
        // Keeps a nested Pump from handling this link's next frame before the current one is
        // finished.
        link->busy = true;
        Frame frame;
        DecodeResult r = DecodeResult::NeedMore;
        // A handler may drop the link, so fd is checked again before each frame.
        while (link->fd >= 0 && (r = DecodeFrame(link->in, frame)) == DecodeResult::Frame) {
            if (link->server_side)
                HandleServerFrame(link, frame);
            else
                HandleClientFrame(link, frame);
        }
        link->busy = false;
        // Whole frames received before the end have been handled by now. A damaged link still gets
        // a close frame; one whose other side has gone does not.
        if (link->fd >= 0 && (r == DecodeResult::Damaged || link->closed))
            Drop(*link, r == DecodeResult::Damaged);
    }
    // Runs after the decoding, so a connection whose first frame came in this round already counts
    // as greeted.
    DropSilentConnections();
    Deliver();
}

// Works in two stages: window questions, Open and Close need no topic and are finished in the
// first switch, while the other frames need the handlers that a successful Open stored.
void Hub::HandleServerFrame(const std::shared_ptr<Link>& link, Frame& frame) {
    link->greeted = true;
    const std::uint32_t t = frame.transaction;
    const auto ack = [&](std::vector<std::string> fields = {}) {
        Send(*link, Make(FrameKind::Ack, std::move(fields), t));
    };
    const auto nack = [&](const std::string& why) { Send(*link, Make(FrameKind::Nack, {why}, t)); };
    switch (frame.kind) {
        case FrameKind::Titles: {
            // The answer is a flat list of pairs: window 3 titled "Main" gives the fields "3" and
            // "Main". No match is still an Ack, but without fields, which FindWindow checks.
            std::vector<std::string> found;
            const std::string part = Upper(frame.Field(0));
            for (const Window& w : windows_)
                if (Upper(w.title).find(part) != std::string::npos) {
                    found.push_back(std::to_string(w.id));
                    found.push_back(w.title);
                }
            ack(std::move(found));
            return;
        }
        case FrameKind::Window: {
            const int id = std::atoi(frame.Field(0).c_str());
            const auto it = std::find_if(windows_.begin(), windows_.end(),
                                         [id](const Window& w) { return w.id == id; });
            if (it == windows_.end()) {
                nack("no such window");
                return;
            }
            const WindowHandlers handlers = it->handlers;  // the handler may unregister it
            // Sent before the action, so the asking program does not wait for the handler. The Ack
            // therefore says that the window exists, not that the action was carried out.
            ack();
            const std::string& action = frame.Field(1);
            if (action == "show" && handlers.show)
                handlers.show(std::atoi(frame.Field(2).c_str()));
            else if (action == "activate" && handlers.activate)
                handlers.activate();
            else if (action == "close" && handlers.close)
                handlers.close();
            return;
        }
        case FrameKind::Open: {
            const auto it = topics_.find(Upper(frame.Field(0)));
            // A link carries one topic for its whole life; a second Open is refused.
            if (!link->topic.empty() || it == topics_.end()) {
                nack("topic not served");
                return;
            }
            auto handlers = it->second;
            // The id given here is the one that CloseConversation takes and the close handler
            // gets. Handlers are stored after consent, so a refused client causes no close call.
            if (handlers->open && !handlers->open(link->id)) {
                nack("topic refused");
                return;
            }
            link->topic = it->first;
            link->handlers = handlers;
            ack();
            return;
        }
        case FrameKind::Close:
            // The other side is leaving, so no close frame is sent back.
            Drop(*link, false);
            return;
        default:
            break;
    }
    if (!link->handlers) {
        nack("no topic open");
        return;
    }
    auto handlers = link->handlers;  // stays alive while a handler runs
    bool ok = false;
    std::string data;
    switch (frame.kind) {
        case FrameKind::Execute:
            ok = handlers->execute && handlers->execute(frame.Field(0));
            break;
        case FrameKind::Request:
            ok = handlers->request && handlers->request(frame.Field(0), data);
            break;
        case FrameKind::Poke:
            ok = handlers->poke && handlers->poke(frame.Field(0), frame.Field(1));
            break;
        case FrameKind::Advise: {
            // Conversation::Advise sends "3" for Notify and "1" for Automatic; a value other than
            // "3" counts as Automatic.
            const LinkKind kind = frame.Field(1) == "3" ? LinkKind::Notify : LinkKind::Automatic;
            // The advise handler decides if there is one; otherwise an item is accepted when it
            // can be requested, and that call already fetches its value.
            if (handlers->advise)
                ok = handlers->advise(frame.Field(0));
            else
                ok = handlers->request && handlers->request(frame.Field(0), data);
            // The advise handler gives consent but no value, so an Automatic link fetches its
            // first value here. A failing request leaves it empty and does not undo the consent.
            if (ok && kind == LinkKind::Automatic && handlers->advise &&
                !(handlers->request && handlers->request(frame.Field(0), data)))
                data.clear();
            // Advising the same item again replaces its kind, so an item has one entry per link.
            if (ok) link->advises[Upper(frame.Field(0))] = kind;
            if (kind == LinkKind::Notify) data.clear();
            break;
        }
        case FrameKind::Unadvise:
            ok = link->advises.erase(Upper(frame.Field(0))) > 0;
            break;
        default:
            // A client frame this side never answers: damage.
            Drop(*link, true);
            return;
    }
    // The handler may have closed this very conversation, and then nobody is left to answer.
    if (link->fd < 0) return;
    if (ok)
        ack({data});
    else
        nack("refused");
}

// Just stores what arrives: answers for the waiting Transact and updates for Deliver. The owner's
// callbacks thus do not run in the middle of decoding.
void Hub::HandleClientFrame(const std::shared_ptr<Link>& link, Frame& frame) {
    switch (frame.kind) {
        case FrameKind::Ack:
        case FrameKind::Nack:
            link->answers[frame.transaction] = std::move(frame);
            return;
        case FrameKind::Update:
            link->events.push_back(std::move(frame));
            return;
        case FrameKind::Close:
            // Pump drops the link after its decoding loop, without sending a close frame back.
            link->closed = true;
            return;
        default:
            Drop(*link, true);
            return;
    }
}

// Hands the client links' events to their owners, and forgets links that are closed and
// have nothing left to tell.
void Hub::Deliver() {
    // Callbacks may open or close conversations, so the loop works on a copy of the list.
    std::vector<std::shared_ptr<Link>> all;
    for (auto& [id, link] : links_)
        all.push_back(link);
    for (auto& link : all) {
        while (!link->events.empty() && !link->busy) {
            Frame event = std::move(link->events.front());
            link->events.pop_front();
            // Read anew for each event, because the callback before it may have closed or
            // destroyed the conversation.
            Conversation* owner = link->owner;
            if (!owner) continue;
            if (event.kind == FrameKind::Update && owner->on_update) {
                // The copy stays valid if the callback replaces on_update or destroys its
                // Conversation.
                auto handler = owner->on_update;
                handler(event.Field(0), event.Field(1), event.Field(2) == "1");
            } else if (event.kind == FrameKind::Close) {
                // Detached before on_close is called, so the callback sees a closed conversation
                // and may open it again.
                owner->link_.reset();
                link->owner = nullptr;
                if (owner->on_close) {
                    auto handler = owner->on_close;
                    handler();
                }
            }
        }
    }
    for (auto it = links_.begin(); it != links_.end();) {
        // A link with events left, or one still in use further up the call stack, is kept for a
        // later round.
        if (it->second->fd < 0 && it->second->events.empty() && !it->second->busy)
            it = links_.erase(it);
        else
            ++it;
    }
}

// Sends a question and pumps the whole hub until its answer comes, so other conversations and
// handlers run meanwhile. A Nack also returns 0: callers must look at the kind of the answer.
int Hub::Transact(const std::shared_ptr<Link>& link, Frame frame, int timeout_tenths,
                  Frame& answer) {
    if (!link || link->fd < 0) return ErrorNoConversation;
    const std::uint32_t t = next_transaction_++;
    // After the counter overflows, 0 is skipped, since it marks frames without a question.
    if (next_transaction_ == 0) next_transaction_ = 1;
    frame.transaction = t;
    Send(*link, frame);
    // The timeout is in tenths of a second: 50 gives 5000 ms. A negative one counts as 0.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(100 * std::max(timeout_tenths, 0));
    for (;;) {
        // Looked up before the state of the link, so an answer that arrived just before the
        // closing still counts.
        const auto it = link->answers.find(t);
        if (it != link->answers.end()) {
            answer = std::move(it->second);
            link->answers.erase(it);
            return 0;
        }
        if (link->fd < 0 || link->closed) return ErrorNoConversation;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            link->answers.clear();  // a late answer is dropped when it comes
            return ErrorTimeout;
        }
        // With an event pump the wait is cut into pieces of at most 10 ms, so the program's own
        // events keep running; without one it lasts up to a second.
        Pump(static_cast<int>(std::min<long long>(left, event_pump_ ? 10 : 1000)));
        if (event_pump_) event_pump_();
    }
}

Conversation::~Conversation() {
    Close();
}

bool Conversation::open() const {
    return link_ && link_->fd >= 0 && !link_->closed;
}

// Tries the servers found for the service one by one until one acknowledges the topic. An earlier
// conversation of this object is closed first, even if no new one comes about.
int Conversation::Open(const std::string& service, const std::string& topic) {
    Close();
    error_.clear();
    std::string folder;
    if (!SocketFolder(folder, error_)) return ErrorNoAnswer;
    Hub& hub = Dde();
    // Must come before AddLink: otherwise the first Pump in a forked process would take the new
    // link for an inherited one and close it.
    hub.LeaveInherited();
    for (const ServerSocket& server : ListServers(folder, service)) {
        // FindWindow searches with an empty name; a conversation needs a named service, so this
        // ends in ErrorNoAnswer.
        if (service.empty()) break;
        bool stale = false;
        const int fd = ConnectOwnerPeer(server.path, stale);
        if (fd < 0) {
            // A leftover socket file is removed, so later searches do not try it again.
            if (stale) RemoveStale(server.path);
            continue;
        }
        auto link = hub.AddLink(fd, false);
        Frame answer;
        const int r =
            hub.Transact(link, Make(FrameKind::Open, {topic}), DefaultTimeoutTenths, answer);
        if (r == 0 && answer.kind == FrameKind::Ack) {
            // Set after the Ack, so a link that was refused ends without calling on_close.
            link->owner = this;
            link_ = link;
            return 0;
        }
        hub.Drop(*link, true);
    }
    if (error_.empty()) error_ = "no program " + service + " answered on topic " + topic;
    return ErrorNoAnswer;
}

int Conversation::Call(Frame frame, int timeout_tenths, Frame* answer) {
    if (!open()) return ErrorNoConversation;
    Frame reply;
    // The pumping inside Transact may deliver a close event that resets link_; this copy keeps the
    // link alive until the call returns.
    std::shared_ptr<Link> link = link_;
    const int r = Dde().Transact(link, std::move(frame), timeout_tenths, reply);
    if (r != 0) return r;
    if (reply.kind != FrameKind::Ack) {
        error_ = reply.Field(0);
        return ErrorRefused;
    }
    if (answer) *answer = std::move(reply);
    return 0;
}

int Conversation::Execute(const std::string& text, int timeout_tenths) {
    return Call(Make(FrameKind::Execute, {text}), timeout_tenths, nullptr);
}

int Conversation::Request(const std::string& item, std::string& data, int timeout_tenths) {
    Frame answer;
    const int r = Call(Make(FrameKind::Request, {item}), timeout_tenths, &answer);
    // On failure the caller's text stays as it was.
    if (r == 0) data = answer.Field(0);
    return r;
}

int Conversation::Poke(const std::string& item, const std::string& data, int timeout_tenths) {
    return Call(Make(FrameKind::Poke, {item, data}), timeout_tenths, nullptr);
}

int Conversation::Advise(const std::string& item, LinkKind kind, std::string* data,
                         int timeout_tenths) {
    Frame answer;
    const int r = Call(Make(FrameKind::Advise, {item, kind == LinkKind::Notify ? "3" : "1"}),
                       timeout_tenths, &answer);
    // Automatic links get the current value here; for Notify the server sends an empty text.
    if (r == 0 && data) *data = answer.Field(0);
    return r;
}

int Conversation::Unadvise(const std::string& item, int timeout_tenths) {
    return Call(Make(FrameKind::Unadvise, {item}), timeout_tenths, nullptr);
}

void Conversation::Close() {
    if (!link_) return;
    // Moved out first, so a second Close finds nothing to do. The owner is cleared before Drop, so
    // closing from this side does not call on_close.
    std::shared_ptr<Link> link = std::move(link_);
    link->owner = nullptr;
    if (link->fd >= 0) Dde().Drop(*link, true);
    link->events.clear();
}

// Asks one question over a connection of its own, without opening a topic, and drops it
// afterwards.
int Hub::Ask(const std::string& path, Frame frame, Frame& answer) {
    LeaveInherited();
    bool stale = false;
    const int fd = ConnectOwnerPeer(path, stale);
    if (fd < 0) {
        if (stale) RemoveStale(path);
        return ErrorNoAnswer;
    }
    auto link = AddLink(fd, false);
    const int r = Transact(link, std::move(frame), DefaultTimeoutTenths, answer);
    Drop(*link, true);
    // Removes the close event queued by Drop; nobody owns this link, and without events Deliver
    // can forget it.
    link->events.clear();
    if (r != 0) return r;
    return answer.kind == FrameKind::Ack ? 0 : ErrorRefused;
}

namespace {

int AskServer(const std::string& path, Frame frame, Frame& answer) {
    return Dde().Ask(path, std::move(frame), answer);
}

int WindowAction(const WindowRef& window, const char* action, int style) {
    Frame answer;
    return AskServer(
        window.socket,
        Make(FrameKind::Window, {std::to_string(window.id), action, std::to_string(style)}),
        answer);
}

}  // namespace

bool FindWindow(const std::string& part, WindowRef& window) {
    // An empty part is contained in every title, so blank text is refused instead of finding an
    // arbitrary window.
    if (part.find_first_not_of(" \t") == std::string::npos) return false;
    std::string folder, error;
    if (!SocketFolder(folder, error)) return false;
    // If this process serves too, it can answer its own question, because Transact pumps the
    // server links as well.
    for (const ServerSocket& server : ListServers(folder, "")) {
        Frame answer;
        if (AskServer(server.path, Make(FrameKind::Titles, {part}), answer) != 0 ||
            answer.fields.size() < 2)
            continue;
        // The first match of the first server that has one wins; the socket path is kept because
        // window ids are counted per process.
        window.socket = server.path;
        window.id = std::atoi(answer.fields[0].c_str());
        window.title = answer.fields[1];
        return true;
    }
    return false;
}

int ShowWindow(const WindowRef& window, int style) {
    return WindowAction(window, "show", style);
}
int ActivateWindow(const WindowRef& window) {
    return WindowAction(window, "activate", 0);
}
int CloseWindow(const WindowRef& window) {
    return WindowAction(window, "close", 0);
}

}  // namespace quorin::dde
