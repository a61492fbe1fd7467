// Conversations between our programs. A program may be a server under its service name (its
// program name, compared without regard to case) with topics whose handlers open, execute,
// answer requests, take pokes and keep links; and a client of other programs' topics. One pump
// serves every conversation of the process; a client call waiting for its answer keeps pumping,
// so that two programs may call each other. A program also registers its window titles, which
// other programs find, show, activate and close. Everything runs on the program's one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dde/wire.h"

namespace quorin::dde {

// The error numbers programs test.
constexpr int ErrorNoAnswer = 282;        // no server answered, or every one refused the topic
constexpr int ErrorRefused = 285;         // the other program refused the transaction
constexpr int ErrorTimeout = 286;         // no answer within the time-out
constexpr int ErrorNoConversation = 293;  // the conversation is not open (or was closed)

constexpr int DefaultTimeoutTenths = 50;

// A connection to a server must send its first whole frame within this many milliseconds, or
// the server drops it; at most MaxSilentConnections wait for their first frame at once, and
// one more drops the oldest of them. A program that connects and says nothing thus holds
// neither a place among the server's conversations nor its queue of connections for long.
constexpr int DefaultHandshakeMs = 5000;
constexpr std::size_t MaxSilentConnections = 16;

enum class LinkKind { Automatic = 1, Notify = 3 };

// A server topic. An empty handler refuses, except `open` (accepts) and `close`; `advise` empty
// accepts a link to any item that `request` answers.
struct TopicHandlers {
    std::function<bool(int conversation)> open;
    std::function<bool(const std::string& text)> execute;
    std::function<bool(const std::string& item, std::string& data)> request;
    std::function<bool(const std::string& item, const std::string& data)> poke;
    std::function<bool(const std::string& item)> advise;
    std::function<void(int conversation)> close;
};

// What a registered window does when another program shows, activates or closes it.
struct WindowHandlers {
    std::function<void(int style)> show;
    std::function<void()> activate;
    std::function<void()> close;
};

struct Link;
class Conversation;

class Hub {
  public:
    Hub();
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // Serves under `service` from a new socket of the owner-only folder; false with the reason.
    bool StartServer(const std::string& service, std::string& error);
    // Closes every server conversation and removes the socket.
    void StopServer();
    bool serving() const { return listen_fd_ >= 0; }
    const std::string& service() const { return service_; }
    // How long a new connection may stay silent (DefaultHandshakeMs unless set; tests shorten it).
    void SetHandshakeLimit(int milliseconds) { handshake_ms_ = milliseconds; }

    void SetTopic(const std::string& topic, TopicHandlers handlers);
    // Closes the topic's conversations (the clients see a close) and forgets it.
    void RemoveTopic(const std::string& topic);
    // Sends the item's new value to its automatic links and a notice to its notify links.
    void ItemChanged(const std::string& topic, const std::string& item);
    // Ends one server conversation from this side.
    void CloseConversation(int conversation);
    int server_conversations() const;

    // Window titles this program shows, found by other programs in registration order.
    int RegisterWindow(const std::string& title, WindowHandlers handlers);
    void UnregisterWindow(int id);

    // Serves what is ready, waiting at most `timeout_ms` for something to arrive. Events of
    // client conversations (updates, closes) are delivered before it returns.
    void Pump(int timeout_ms);
    // Called between pumps while a client call waits (a forms program's event loop).
    void SetEventPump(std::function<void()> pump) { event_pump_ = std::move(pump); }

    // One question to a server socket outside any topic (window titles and actions).
    int Ask(const std::string& path, Frame frame, Frame& answer);

  private:
    friend class Conversation;
    std::shared_ptr<Link> AddLink(int fd, bool server_side);
    void HandleServerFrame(const std::shared_ptr<Link>& link, Frame& frame);
    void HandleClientFrame(const std::shared_ptr<Link>& link, Frame& frame);
    void Send(Link& link, const Frame& frame);
    void Flush(Link& link);
    void Drop(Link& link, bool send_close);
    void ReadLink(const std::shared_ptr<Link>& link);
    void Deliver();
    // Takes the waiting connections, making room among the silent ones for each.
    void AcceptConnections();
    // Drops the connections whose first frame did not come in time; the milliseconds until the
    // next one's time is up, or -1 when none waits.
    int DropSilentConnections();
    // In a process forked from this hub's process: lets go of the copies of the sockets it
    // inherited, so that only the process that owns them serves and talks on them.
    void LeaveInherited();
    // Sends `frame` and waits for its answer: 0 and the answer, or an error number.
    int Transact(const std::shared_ptr<Link>& link, Frame frame, int timeout_tenths, Frame& answer);

    int listen_fd_ = -1;
    int owner_pid_ = 0;  // the process the sockets belong to
    int handshake_ms_ = DefaultHandshakeMs;
    std::string service_, socket_path_;
    std::map<std::string, std::shared_ptr<TopicHandlers>> topics_;  // upper-case topic
    std::map<int, std::shared_ptr<Link>> links_;
    struct Window {
        int id;
        std::string title;
        WindowHandlers handlers;
    };
    std::vector<Window> windows_;
    int next_link_ = 1;
    int next_window_ = 1;
    std::uint32_t next_transaction_ = 1;
    std::function<void()> event_pump_;
};

// The hub of this process.
Hub& Dde();

// A client conversation with one server topic; closed when destroyed.
class Conversation {
  public:
    Conversation() = default;
    ~Conversation();
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // Opens with the earliest living server of `service` that accepts `topic`: 0 or 282.
    int Open(const std::string& service, const std::string& topic);
    int Execute(const std::string& text, int timeout_tenths = DefaultTimeoutTenths);
    int Request(const std::string& item, std::string& data,
                int timeout_tenths = DefaultTimeoutTenths);
    int Poke(const std::string& item, const std::string& data,
             int timeout_tenths = DefaultTimeoutTenths);
    // Starts a link; an automatic link's current value comes back in `data`.
    int Advise(const std::string& item, LinkKind kind, std::string* data = nullptr,
               int timeout_tenths = DefaultTimeoutTenths);
    int Unadvise(const std::string& item, int timeout_tenths = DefaultTimeoutTenths);
    void Close();
    bool open() const;
    // Why the last call failed, when the number alone does not say.
    const std::string& error_text() const { return error_; }

    // A linked item's new value (`notice`: a notify link, data empty).
    std::function<void(const std::string& item, const std::string& data, bool notice)> on_update;
    // The server ended the conversation.
    std::function<void()> on_close;

  private:
    friend class Hub;
    int Call(Frame frame, int timeout_tenths, Frame* answer);
    std::shared_ptr<Link> link_;
    std::string error_;
};

// A window of another program (or this one) found by title.
struct WindowRef {
    std::string socket;
    int id = 0;
    std::string title;
};
// The first registered title containing `part` (without regard to case), servers taken in the
// order they started; false for a blank part or when none has it.
bool FindWindow(const std::string& part, WindowRef& window);
// Show (with a window style), activate and close: 0, or an error number.
int ShowWindow(const WindowRef& window, int style);
int ActivateWindow(const WindowRef& window);
int CloseWindow(const WindowRef& window);

}  // namespace quorin::dde
