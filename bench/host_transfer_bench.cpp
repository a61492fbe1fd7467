// SEND and RECEIVE of 1,000 quarterly series of 400 observations each, in whole sessions run
// in this process, against a minimal host double on loopback, checked and unchecked. The
// double speaks just enough of the host dialogue for them: the log-in, the handshake, objects
// taken (R) and given back (S), the hang-up. It records the messages of the transfers, and
// after each session the engine's datagram layer exchanges the same messages with a host end
// that only prompts and acknowledges. Over that exchange's time: the transfer's time (the
// session's less one that only connects) is the "ratio" counter; the time the host sees
// from the first transfer to the end of the last, without the banks' closing, is
// "window_ratio"; from the first transfer to the hang-up the engine asks for once its last
// transfer command has ended (so an unchecked RECEIVE's storing is in it, the banks' closing
// not), "commands_ratio"; over the processor time of the engine's thread, "cpu_ratio".
//
// RECEIVE's goal (BM_ReceiveGoal) is timed in the same iterations in two places, in memory
// (/dev/shm) and on the disk of the build tree, beside the exchange alone and a plain pwrite and
// fdatasync of the bank file the disk session wrote (the same bytes, in a fresh file): in
// memory within 2x the exchange, on disk within 2x the exchange plus that write and sync. The
// places take turns in leading an iteration; the counters are the medians of the iterations.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "host_double.h"
#include "process_time.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

constexpr int Objects = 1000;
constexpr int Observations = 400;
constexpr int NamesPerCommand = 20;
constexpr int SeriesType = 2;
constexpr std::size_t HostBlock = 1750;

// Fields of a request; past its end every character reads as a blank.
class Fields {
  public:
    explicit Fields(std::string_view text) : text_(text) {}
    char Char() { return at_ < text_.size() ? text_[at_++] : (++at_, ' '); }
    int Small() { return Char() - 32; }
    std::int32_t Number(int digits) {
        std::int32_t value = 0;
        const std::string_view part = at_ < text_.size() ? text_.substr(at_, digits) : "";
        at_ += static_cast<std::size_t>(digits);
        return part.size() == static_cast<std::size_t>(digits) && DecodeBase95(part, value) ? value
                                                                                            : 0;
    }
    bool Bool() { return Char() == 'T'; }
    std::string_view Chars(std::size_t n) {
        const std::string_view part = at_ < text_.size() ? text_.substr(at_, n) : "";
        at_ += n;
        return part;
    }
    std::string_view Name() { return Chars(static_cast<std::size_t>(std::max(0, Small()))); }
    std::string_view Text() { return Chars(static_cast<std::size_t>(std::max(0, Number(3)))); }
    std::size_t at() const { return at_; }
    bool whole() const { return at_ <= text_.size(); }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// A transfer request after its letter, level and object type.
Fields OpenRequest(std::string_view request, int& level, int& type) {
    Fields r(request);
    r.Char();
    level = r.Small();
    type = r.Small();
    return r;
}

std::string Small(int n) {
    return std::string(1, static_cast<char>(n + 32));
}

// A message of the transfers as it crossed: from the host or from the engine.
struct Crossing {
    bool from_host;
    std::string body;
};

// The processor seconds of the calling thread: the engine's own work, whatever else the
// machine runs.
double ThreadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// What one session moved.
struct Moved {
    int taken = 0;  // objects the host stored
    int given = 0;  // objects the host sent back
    std::uint64_t characters = 0;
    std::vector<Crossing> messages;
    // From the host's prompt for the first transfer to the end of the last one's reply:
    // the session without its start, its log-in and the closing of its banks.
    double window = 0;
    // From the same prompt to the hang-up request: every transfer command has ended by then.
    double commands = 0;
};

// The host double: one session at a time, its objects kept across sessions by name as the
// characters they came in.
class HostDouble {
  public:
    HostDouble() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~HostDouble() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    HostDouble(const HostDouble&) = delete;
    HostDouble& operator=(const HostDouble&) = delete;
    int port() const { return port_; }
    std::size_t stored() const { return objects_.size(); }

    // What a session that connects moves, once it has ended, the session's seconds and the
    // processor seconds of the engine's thread.
    Moved Session(const std::string& text, double& seconds, double& engine) {
        const int expected = ++sessions_;
        std::string input = text;
        const double engine_start = ThreadSeconds();
        const auto start = std::chrono::steady_clock::now();
        RunQuietSession(input);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        seconds = spent.count();
        engine = ThreadSeconds() - engine_start;
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait_for(lock, std::chrono::seconds(10), [&] { return served_ >= expected; });
        return std::move(moved_);
    }

  private:
    void Serve() {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            NoDelay(fd);
            Moved moved;
            Dialogue(fd, moved);
            ::close(fd);
            std::lock_guard<std::mutex> lock(mutex_);
            moved_ = std::move(moved);
            ++served_;
            ended_.notify_all();
        }
    }

    void Dialogue(int fd, Moved& moved) {
        HostEnd end(fd);
        // The log-in: four fields, each ended by a NUL; a NUL lets the engine in.
        char c = 0;
        for (int ends = 0; ends < 4;) {
            if (!end.input().Byte(c)) return;
            if (c == '\0') ++ends;
        }
        if (!end.Write(std::string_view("\0", 1))) return;
        block_ = HostBlock;
        std::chrono::steady_clock::time_point first{};
        for (;;) {
            const std::uint64_t before = end.characters();
            const auto asked = std::chrono::steady_clock::now();
            std::vector<Crossing> messages;
            std::string request;
            if (!ReceiveRequest(end, request, messages)) return;
            if (request.empty()) continue;
            std::string reply;
            const bool transfer = request[0] == 'R' || request[0] == 'S';
            if (request[0] == 'F') {
                reply = Handshake(request);
            } else if (request[0] == 'R') {
                reply = TakeObjects(request, moved.taken);
            } else if (request[0] == 'S') {
                reply = GiveObjects(request, moved.given);
            } else {
                if (request[0] == 'H' && first != std::chrono::steady_clock::time_point{}) {
                    const std::chrono::duration<double> commands =
                        std::chrono::steady_clock::now() - first;
                    moved.commands = commands.count();
                }
                return;  // H, or a request this double does not know
            }
            if (!SendReply(end, reply, messages)) return;
            if (request[0] == 'F') block_ = std::min(engine_block_, HostBlock);
            if (transfer) {
                if (first == std::chrono::steady_clock::time_point{}) first = asked;
                const std::chrono::duration<double> window =
                    std::chrono::steady_clock::now() - first;
                moved.window = window.count();
                moved.characters += end.characters() - before;
                for (auto& message : messages)
                    moved.messages.push_back(std::move(message));
            }
        }
    }

    // Messages until one shorter than the block size.
    bool ReceiveRequest(HostEnd& end, std::string& request, std::vector<Crossing>& messages) {
        std::string body;
        do {
            if (!end.Receive(body)) return false;
            request += body;
            messages.push_back({false, body});
        } while (body.size() >= block_);
        return true;
    }

    bool SendReply(HostEnd& end, const std::string& reply, std::vector<Crossing>& messages) {
        // A reply filling its last block exactly ends with an empty message.
        for (std::size_t start = 0; start <= reply.size(); start += block_) {
            const std::string body = reply.substr(start, block_);
            if (!end.Send(body)) return false;
            messages.push_back({true, body});
            if (body.size() < block_) break;
        }
        return true;
    }

    std::string Handshake(const std::string& request) {
        Fields r(request);
        r.Char();
        r.Small();
        r.Number(5);
        engine_block_ = static_cast<std::size_t>(std::max(r.Number(3), 81));
        r.Bool();
        r.Bool();
        for (int i = r.Small(); i > 0; --i)
            r.Small(), r.Small();
        r.Bool();
        r.Bool();
        r.Small(), r.Small(), r.Small();
        const bool checked = r.Bool();
        std::string w =
            "F" + EncodeBase95(30100, 5) + EncodeBase95(static_cast<std::int32_t>(HostBlock), 3);
        w += Small(5) + "O" + Small(3) + "C" + Small(2) + "S" + Small(3) + "R" + Small(3) + "H" +
             Small(1);
        const std::pair<int, int> versions[] = {{2, 3}, {4, 3}, {8, 5}, {12, 3}, {14, 4}, {28, 3}};
        w += Small(6);
        for (const auto& [type, version] : versions)
            w += Small(type) + Small(version);
        w += Small(1) + Small(1) + Small(1) + (checked ? "T" : "F");
        return w;
    }

    // R: series only; each kept as the characters of its header and body.
    std::string TakeObjects(const std::string& request, int& taken) {
        int level = 0;
        int type = 0;
        Fields r = OpenRequest(request, level, type);
        if (level >= 1) {
            r.Small();
            if (type == SeriesType) r.Small();
        }
        r.Name();
        if (level >= 2 && r.Bool()) r.Name();
        int stored = 0;
        for (int i = r.Number(3); i > 0; --i) {
            const std::size_t start = r.at();
            r.Small();
            r.Name();
            const std::string name(r.Name());
            r.Name();
            if (r.Small() != SeriesType) break;
            r.Text();
            r.Number(3);
            r.Text();
            r.Number(3);
            const std::int32_t first = r.Number(3);
            const std::int32_t last = r.Number(3);
            r.Small();
            r.Chars(static_cast<std::size_t>(std::max(0, last - first + 1)) * 5);
            if (!r.whole()) break;
            objects_[name] = request.substr(start, r.at() - start);
            ++stored;
        }
        taken += stored;
        return "R" + EncodeBase95(stored, 3);
    }

    // S at level 3 at most: the named series, as they came.
    std::string GiveObjects(const std::string& request, int& given) {
        int level = 0;
        int type = 0;
        Fields r = OpenRequest(request, level, type);
        if (level >= 1) {
            r.Small();
            if (type == SeriesType) r.Number(3), r.Number(3), r.Number(3);
        }
        if (level >= 2) r.Name();
        r.Name();
        std::vector<std::string> names;
        const int count = level >= 1 ? r.Number(3) : r.Small();
        for (int i = 0; i < count; ++i) {
            r.Name();
            names.emplace_back(r.Name());
            r.Name();
        }
        std::string objects;
        int found = 0;
        for (const auto& name : names) {
            const auto object = objects_.find(name);
            if (object == objects_.end()) continue;
            objects += object->second;
            ++found;
        }
        given += found;
        return "S" + Small(0) + EncodeBase95(found, 3) + objects;
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::size_t block_ = HostBlock;
    std::size_t engine_block_ = HostBlock;
    std::map<std::string, std::string> objects_;
    std::mutex mutex_;
    std::condition_variable ended_;
    int served_ = 0;
    int sessions_ = 0;
    Moved moved_;
};

// The recorded messages again, through the engine's datagram layer alone; the seconds taken
// and the processor seconds of the engine's side.
double ExchangeAlone(const std::vector<Crossing>& messages, bool checked, bool& ok,
                     double& engine) {
    Loopback link;
    std::thread host([&messages, fd = link.host] {
        HostEnd end(fd);
        std::string body;
        for (const auto& message : messages)
            if (!(message.from_host ? end.Send(message.body) : end.Receive(body))) return;
    });
    StartEngineSide(link.client, checked);
    std::string received;
    ok = true;
    const double engine_start = ThreadSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& message : messages) {
        if (message.from_host) {
            ReceiveHostMessage(received, ok);
            ok = ok && received == message.body;
        } else {
            SendHostMessage(message.body, ok);
        }
        if (!ok) break;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    engine = ThreadSeconds() - engine_start;
    StopEngineSide();
    host.join();
    ::close(link.host);
    return spent.count();
}

std::string SeriesName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%04d", i);
    return name;
}

std::string Connect(bool checked) {
    return std::string("SET COMMUNICATE DRIVER=TCPIP PROFILE=HOST ERRCHECK=") +
           (checked ? "ON" : "OFF") + ";\nCONNECT;\ns3cret\n";
}

const char* const Disconnect = "DISCONN;\nSTOP;\n";

// The series: the first one by its values, each further one from the one before it.
std::string MakeSeries() {
    std::vector<double> values(Observations);
    for (int t = 0; t < Observations; ++t)
        values[t] = 1000.0 + t * 1.25 + (t % 7) * 0.3;
    std::string text = "SET FREQ QUARTERLY; SET PERIOD 1901Q1 2000Q4;\nSERIES " + SeriesName(0) +
                       " =" + SeriesValuesText(values) + ";\n";
    for (int i = 1; i < Objects; ++i)
        text += "SERIES " + SeriesName(i) + " = " + SeriesName(i - 1) + " * 1.001;\n";
    return text + "STOP;\n";
}

std::string Transfer(const char* verb) {
    std::string text;
    for (int i = 0; i < Objects; i += NamesPerCommand) {
        text += verb;
        for (int j = i; j < i + NamesPerCommand && j < Objects; ++j)
            text += (j == i ? " " : ", ") + SeriesName(j);
        text += ";\n";
    }
    return text;
}

void BM_HostTransfer(benchmark::State& state) {
    const bool receiving = state.range(0) != 0;
    const bool checked = state.range(1) != 0;
    state.SetLabel(std::string(receiving ? "RECEIVE" : "SEND") + " 1000 x 400" +
                   (checked ? ", checked" : ""));
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    char where[4096] = {};
    if (!folder.ok() || getcwd(where, sizeof where) == nullptr) {
        state.SkipWithError("cannot make the session folder");
        return;
    }
    HostDouble host;
    if (host.port() == 0) {
        state.SkipWithError("the host double did not start");
        return;
    }
    {
        std::ofstream profile("HOST.TCP");
        profile << "[Connect]\nHost=127.0.0.1\nService=" << host.port()
                << "\nUser=analyst\n[Prompt]\nPassword=Password for the host:\n";
    }
    ::setenv("XDG_CONFIG_HOME", (std::string(where) + "/.config").c_str(), 1);

    // The WORK bank holds the series; a first SEND fills the host.
    std::string make = MakeSeries();
    RunQuietSession(make);
    const std::string send = Connect(checked) + Transfer("SEND") + Disconnect;
    double seconds = 0;
    double cpu = 0;
    if (host.Session(send, seconds, cpu).taken != Objects || host.stored() != Objects) {
        state.SkipWithError("the host did not take the series");
        return;
    }
    const std::string session = receiving ? Connect(checked) +
                                                "SET FREQ QUARTERLY; SET PERIOD 1901Q1 2000Q4;\n" +
                                                Transfer("RECEIVE") + Disconnect
                                          : send;
    const std::string connect_only = Connect(checked) + Disconnect;

    double transfers = 0, exchanges = 0, connects = 0, windows = 0, commands = 0;
    double engine_cpu = 0, exchange_cpu = 0;
    std::uint64_t characters = 0;
    for (auto _ : state) {
        double connect = 0;
        double connect_cpu = 0;
        host.Session(connect_only, connect, connect_cpu);
        if (receiving) std::remove("WORK.BNK");
        double whole = 0;
        double whole_cpu = 0;
        const Moved moved = host.Session(session, whole, whole_cpu);
        if ((receiving ? moved.given : moved.taken) != Objects) {
            state.SkipWithError("the series did not all travel");
            return;
        }
        bool ok = false;
        double alone_cpu = 0;
        const double alone = ExchangeAlone(moved.messages, checked, ok, alone_cpu);
        if (!ok) {
            state.SkipWithError("the datagram exchange failed");
            return;
        }
        const double transfer = std::max(whole - connect, 1e-6);
        state.SetIterationTime(transfer);
        transfers += transfer;
        exchanges += alone;
        connects += connect;
        windows += moved.window;
        commands += moved.commands;
        characters += moved.characters;
        engine_cpu += std::max(whole_cpu - connect_cpu, 0.0);
        exchange_cpu += alone_cpu;
    }
    const auto sessions = static_cast<double>(state.iterations());
    state.counters["objects"] = benchmark::Counter(Objects * sessions, benchmark::Counter::kIsRate);
    state.counters["characters"] =
        benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kIsRate);
    state.counters["chars_per_session"] = static_cast<double>(characters) / sessions;
    state.counters["connect_ms"] = 1e3 * connects / sessions;
    state.counters["datagrams_ms"] = 1e3 * exchanges / sessions;
    state.counters["ratio"] = transfers / exchanges;
    state.counters["window_ms"] = 1e3 * windows / sessions;
    state.counters["window_ratio"] = windows / exchanges;
    state.counters["commands_ms"] = 1e3 * commands / sessions;
    state.counters["commands_ratio"] = commands / exchanges;
    // The same over the processor time of the engine's thread alone, which a busy machine
    // disturbs far less; waits (for the disk, for the host) are not in it.
    state.counters["engine_cpu_ms"] = 1e3 * engine_cpu / sessions;
    state.counters["datagrams_cpu_ms"] = 1e3 * exchange_cpu / sessions;
    state.counters["cpu_ratio"] = exchange_cpu > 0 ? engine_cpu / exchange_cpu : 0;
}
BENCHMARK(BM_HostTransfer)
    ->ArgNames({"receive", "checked"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// A folder RECEIVE sessions run in, under a given parent: the SUPPORT bank along APATH and
// the host profile; it is made current only for a session.
class ReceivePlace {
  public:
    ReceivePlace(const std::string& parent, int port) : folder_(parent) {
        if (folder_.path().empty()) return;
        std::error_code error;
        std::filesystem::create_directories(folder_.path() + "/support", error);
        std::filesystem::copy_file(std::string(QUORIN_SUPPORT_DIR) + "/SUPPORT.BNK",
                                   folder_.path() + "/support/SUPPORT.BNK", error);
        std::ofstream profile(folder_.path() + "/HOST.TCP");
        profile << "[Connect]\nHost=127.0.0.1\nService=" << port
                << "\nUser=analyst\n[Prompt]\nPassword=Password for the host:\n";
        ok_ = !error && profile.good();
        struct statfs about {};
        memory_ = ::statfs(folder_.path().c_str(), &about) == 0 && about.f_type == TMPFS_MAGIC;
    }
    bool ok() const { return ok_; }
    bool in_memory() const { return memory_; }
    std::string bank() const { return folder_.path() + "/WORK.BNK"; }
    const std::string& path() const { return folder_.path(); }

    // One RECEIVE session on a fresh WORK bank, less a session that only connects: seconds,
    // or a negative number when the series did not all travel.
    double Receive(HostDouble& host, const std::string& session, const std::string& connect,
                   Moved& moved) {
        char previous[4096] = {};
        if (getcwd(previous, sizeof previous) == nullptr || chdir(folder_.path().c_str()) != 0)
            return -1;
        ::setenv("APATH", "support", 1);
        ::setenv("XDG_CONFIG_HOME", (folder_.path() + "/.config").c_str(), 1);
        double connect_seconds = 0;
        double cpu = 0;
        host.Session(connect, connect_seconds, cpu);
        std::remove("WORK.BNK");
        double whole = 0;
        moved = host.Session(session, whole, cpu);
        if (chdir(previous) != 0) std::abort();
        return moved.given == Objects ? std::max(whole - connect_seconds, 1e-6) : -1;
    }

  private:
    RunFolder folder_;
    bool ok_ = false;
    bool memory_ = false;
};

// The plain durable write of a file's bytes into a fresh file of the same folder: one pwrite
// and one fdatasync, in seconds (negative on failure).
double PlainWriteAndSync(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string bytes = whole.str();
    if (bytes.empty()) return -1;
    const std::string copy = path + ".plain";
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const bool ok =
        ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
        ::fdatasync(fd) == 0;
    ::close(fd);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    std::remove(copy.c_str());
    return ok ? spent.count() : -1;
}

void BM_ReceiveGoal(benchmark::State& state) {
    const bool checked = state.range(0) != 0;
    state.SetLabel(std::string("RECEIVE 1000 x 400") + (checked ? ", checked" : "") +
                   ": memory within 2x the exchange; disk within 2x it plus write+sync");
    HostDouble host;
    if (host.port() == 0) {
        state.SkipWithError("the host double did not start");
        return;
    }
    ReceivePlace memory("/dev/shm", host.port());
    ReceivePlace disk(QUORIN_BENCH_DISK_DIR, host.port());
    if (!memory.ok() || !disk.ok() || !memory.in_memory() || disk.in_memory()) {
        state.SkipWithError("no folder in memory and on the disk");
        return;
    }
    // The host gets the series from a first session in memory.
    {
        char previous[4096] = {};
        if (getcwd(previous, sizeof previous) == nullptr || chdir(memory.path().c_str()) != 0) {
            state.SkipWithError("cannot enter the folder");
            return;
        }
        ::setenv("APATH", "support", 1);
        ::setenv("XDG_CONFIG_HOME", (memory.path() + "/.config").c_str(), 1);
        std::string make = MakeSeries();
        RunQuietSession(make);
        double seconds = 0;
        double cpu = 0;
        const Moved sent =
            host.Session(Connect(checked) + Transfer("SEND") + Disconnect, seconds, cpu);
        if (chdir(previous) != 0) std::abort();
        if (sent.taken != Objects || host.stored() != Objects) {
            state.SkipWithError("the host did not take the series");
            return;
        }
    }
    const std::string session = Connect(checked) +
                                "SET FREQ QUARTERLY; SET PERIOD 1901Q1 2000Q4;\n" +
                                Transfer("RECEIVE") + Disconnect;
    const std::string connect_only = Connect(checked) + Disconnect;

    std::vector<double> exchanges, in_memory, on_disk, syncs, memory_ratios, disk_ratios;
    double bank_bytes = 0;
    bool disk_first = false;
    for (auto _ : state) {
        Moved moved;
        double memory_seconds = 0;
        double disk_seconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool disk_turn = (turn == 0) == disk_first;
            Moved this_moved;
            (disk_turn ? disk_seconds : memory_seconds) =
                (disk_turn ? disk : memory).Receive(host, session, connect_only, this_moved);
            if (!disk_turn) moved = std::move(this_moved);
        }
        disk_first = !disk_first;
        const double sync = PlainWriteAndSync(disk.bank());
        bool ok = false;
        double alone_cpu = 0;
        const double alone = ExchangeAlone(moved.messages, checked, ok, alone_cpu);
        if (memory_seconds < 0 || disk_seconds < 0 || sync < 0 || !ok) {
            state.SkipWithError("a session, the exchange or the plain write failed");
            return;
        }
        state.SetIterationTime(memory_seconds + disk_seconds);
        bank_bytes = static_cast<double>(std::filesystem::file_size(disk.bank()));
        exchanges.push_back(alone);
        in_memory.push_back(memory_seconds);
        on_disk.push_back(disk_seconds);
        syncs.push_back(sync);
        memory_ratios.push_back(memory_seconds / (2 * alone));
        disk_ratios.push_back(disk_seconds / (2 * alone + sync));
    }
    state.counters["exchange_ms"] = 1e3 * Median(exchanges);
    state.counters["memory_ms"] = 1e3 * Median(in_memory);
    state.counters["disk_ms"] = 1e3 * Median(on_disk);
    state.counters["write_sync_ms"] = 1e3 * Median(syncs);
    state.counters["bank_MB"] = bank_bytes / 1e6;
    // At most 1 where the goal is met.
    state.counters["memory_goal"] = Median(memory_ratios);
    state.counters["disk_goal"] = Median(disk_ratios);
}
BENCHMARK(BM_ReceiveGoal)
    ->ArgNames({"checked"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
