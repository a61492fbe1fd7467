// The other program of the conversation tests.
//   test_peer server SERVICE   topic "Test" (scripted by execute texts), topic "Closed" (refuses
//                              every open), window "QUORIN Tables"
//   test_peer forms SERVICE    form frmSeries as the source of topic "Series", item GridData
// An optional third argument is how long a new connection may stay silent, in milliseconds.
// Prints "ready" once it serves, and runs until told to quit or its window is closed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/dde/dde.h"
#include "platform/dde/form_links.h"
#include "platform/ui/ui_app.h"

using namespace quorin;

namespace {

bool stop = false;
// The items of topic "Test". Pokes, execute texts and the window handlers write here, so a client
// can request an item to see what an earlier call did.
std::map<std::string, std::string> values;
int last_conversation = 0;
// Id of the conversation to close, 0 for none. The main loop closes it after Pump returns, not
// inside the execute handler.
int drop = 0;
int closes = 0;

void ServeTest(dde::Hub& hub) {
    dde::TopicHandlers h;
    h.open = [](int id) {
        last_conversation = id;
        return true;
    };
    // Each text that succeeds, even an unknown one, is kept in "Last"; "refuse" and a failed
    // "call" return before that. "sleep 250" blocks the only loop for 250 ms, so nothing else is
    // served meanwhile.
    h.execute = [&hub](const std::string& text) {
        if (text == "refuse") return false;
        if (text == "quit")
            stop = true;
        else if (text == "drop")
            drop = last_conversation;
        else if (text.rfind("sleep ", 0) == 0)
            usleep(static_cast<useconds_t>(std::atoi(text.c_str() + 6)) * 1000);
        else if (text.rfind("count ", 0) == 0)
            for (int i = 1, n = std::atoi(text.c_str() + 6); i <= n; ++i) {
                // The value is stored before the hub is told. "count 3" announces three changes,
                // with the values 1, 2 and 3.
                values["Counter"] = std::to_string(i);
                hub.ItemChanged("Test", "Counter");
            }
        else if (text.rfind("note ", 0) == 0) {
            values["Note"] = text.substr(5);
            // Topic and item are spelled in another case than in SetTopic and the map, which
            // exercises matching that ignores case.
            hub.ItemChanged("test", "NOTE");
        } else if (text.rfind("call ", 0) == 0) {
            // Calls back the program that is waiting for this answer.
            dde::Conversation back;
            if (back.Open(text.substr(5), "Back") != 0 || back.Execute("from peer") != 0)
                return false;
        }
        values["Last"] = text;
        return true;
    };
    h.request = [](const std::string& item, std::string& data) {
        // Answered from the counter and not from the map, so a value poked into "Closes" is never
        // read back.
        if (item == "Closes") {
            data = std::to_string(closes);
            return true;
        }
        const auto it = values.find(item);
        if (it == values.end()) return false;
        data = it->second;
        return true;
    };
    h.poke = [](const std::string& item, const std::string& data) {
        if (item == "ReadOnly") return false;
        values[item] = data;
        return true;
    };
    h.close = [](int) { ++closes; };
    hub.SetTopic("Test", h);
    dde::TopicHandlers closed;
    closed.open = [](int) { return false; };
    hub.SetTopic("Closed", closed);
    dde::WindowHandlers w;
    w.show = [](int style) { values["Shown"] = std::to_string(style); };
    w.activate = [] { values["Activated"] = "1"; };
    w.close = [] { stop = true; };
    // A second window with empty handlers, so that a search by title has more than one to choose
    // from.
    hub.RegisterWindow("Other Window", {});
    hub.RegisterWindow("QUORIN Tables", w);
}

void ServeForm() {
    ui::Form& form = ui::App().NewForm("frmSeries");
    form.link_topic = "Series";
    auto& data = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "GridData");
    data.tag = "GridData";
    data.multi_line = true;
    form.events.LinkExecute = [&data](const std::string& command, bool& cancel) {
        if (command == "reject") {
            cancel = true;
        } else if (command == "quit") {
            stop = true;
        } else if (command.rfind("fill ", 0) == 0) {
            // Each SetText replaces the whole text and raises Change, which the source follows.
            // "fill 3" therefore passes through three texts and ends at "row 3".
            for (int i = 1, n = std::atoi(command.c_str() + 5); i <= n; ++i)
                data.SetText("row " + std::to_string(i) + "\r\n");
        }
    };
    // Static because the hub's handlers point to it and are called from the loop in main, after
    // this function has returned.
    static dde::FormSource source(form);
    if (source.SetMode(dde::ModeAutomatic) != 0) {
        std::fprintf(stderr, "cannot serve the form\n");
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    dde::Hub& hub = dde::Dde();
    std::string error;
    if (!hub.StartServer(argv[2], error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (argc > 3) hub.SetHandshakeLimit(std::atoi(argv[3]));
    if (mode == "server")
        ServeTest(hub);
    else
        ServeForm();
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a program waiting for "ready" would not
    // see it while the loop runs.
    std::fflush(stdout);
    while (!stop) {
        hub.Pump(100);
        if (drop) {
            hub.CloseConversation(drop);
            drop = 0;
        }
    }
    hub.StopServer();
    return 0;
}
