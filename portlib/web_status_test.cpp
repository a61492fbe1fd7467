#include "portlib/web_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RecordingView final : WebTrayView {
    void show(const WebTrayLook& look) override {
        shown.push_back(std::to_string(look.icon) + " " + look.tooltip);
    }
    void pause(std::int32_t ms) override { paused.push_back(ms); }
    std::vector<std::string> shown;
    std::vector<std::int32_t> paused;
};

TEST(WebTray, StatusCodesSetStatesAndPaceAShownIcon) {
    RecordingView view;
    webSetTrayView(&view);
    webStopTray();
    // Nothing shows before the first session.
    webStatusCallback(WebStatusSending);
    EXPECT_TRUE(view.shown.empty());
    webStartTray();
    webStartTray();  // a second session leaves the icon as it is
    struct Case {
        std::int32_t status;
        const char* shown;  // nullptr: the state stays
        std::int32_t pause;
    };
    const Case cases[] = {
        {10, "210 QUORIN WEBLINK IS RESOLVING SERVER NAME...", 1000},
        {11, "206 QUORIN WEBLINK IS CONNECTED AND IDLE...", 0},
        {20, "211 QUORIN WEBLINK IS CONTACTING SERVER...", 1000},
        {21, "206 QUORIN WEBLINK IS CONNECTED AND IDLE...", 0},
        {30, "207 QUORIN WEBLINK IS SENDING DATA...", 100},
        {31, "206 QUORIN WEBLINK IS CONNECTED AND IDLE...", 0},
        {40, "208 QUORIN WEBLINK IS RECEIVING DATA...", 100},
        {41, "206 QUORIN WEBLINK IS CONNECTED AND IDLE...", 0},
        {50, nullptr, 0},
        {100, nullptr, 0},
        {77, nullptr, 0},
    };
    ASSERT_EQ(view.shown, std::vector<std::string>{"212 QUORIN WEBLINK IS RUNNING"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        view.shown.clear();
        view.paused.clear();
        webStatusCallback(c.status);
        if (c.shown == nullptr) {
            EXPECT_TRUE(view.shown.empty());
        } else {
            EXPECT_EQ(view.shown, std::vector<std::string>{c.shown});
        }
        EXPECT_EQ(view.paused,
                  c.pause > 0 ? std::vector<std::int32_t>{c.pause} : std::vector<std::int32_t>{});
    }
    view.shown.clear();
    webSetTrayState(WebTrayState::NotConnected);
    EXPECT_EQ(view.shown, std::vector<std::string>{"212 QUORIN WEBLINK IS NOT CONNECTED..."});
    webSetTrayView(nullptr);
    // Without a view the states still change, with no pause.
    webStatusCallback(WebStatusResolving);
    EXPECT_EQ(webTrayState(), WebTrayState::Resolving);
    webStopTray();
}

// With no view (no display) the icon is not shown, but the state and its look still follow the
// traffic, so that a view installed later and the queries see the same icon and tooltip.
TEST(WebTray, HeadlessStatesFollowTheTrafficWithTheirLooks) {
    webSetTrayView(nullptr);
    webStopTray();
    EXPECT_FALSE(webTrayStarted());
    EXPECT_EQ(webTrayState(), WebTrayState::NotConnected);
    webStartTray();
    EXPECT_TRUE(webTrayStarted());
    struct Case {
        std::int32_t status;  // -1: the session ends
        WebTrayState state;
        std::int32_t icon;
        const char* tooltip;
    };
    const Case cases[] = {
        {-2, WebTrayState::Started, 212, "QUORIN WEBLINK IS RUNNING"},
        {10, WebTrayState::Resolving, 210, "QUORIN WEBLINK IS RESOLVING SERVER NAME..."},
        {11, WebTrayState::ConnectedIdle, 206, "QUORIN WEBLINK IS CONNECTED AND IDLE..."},
        {20, WebTrayState::Contacting, 211, "QUORIN WEBLINK IS CONTACTING SERVER..."},
        {30, WebTrayState::Sending, 207, "QUORIN WEBLINK IS SENDING DATA..."},
        {50, WebTrayState::Sending, 207, "QUORIN WEBLINK IS SENDING DATA..."},  // a trace only
        {40, WebTrayState::Receiving, 208, "QUORIN WEBLINK IS RECEIVING DATA..."},
        {41, WebTrayState::ConnectedIdle, 206, "QUORIN WEBLINK IS CONNECTED AND IDLE..."},
        {-1, WebTrayState::NotConnected, 212, "QUORIN WEBLINK IS NOT CONNECTED..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        if (c.status == -1)
            webSetTrayState(WebTrayState::NotConnected);
        else if (c.status >= 0)
            webStatusCallback(c.status);
        EXPECT_EQ(webTrayState(), c.state);
        const WebTrayLook look = webTrayLook(webTrayState());
        EXPECT_EQ(look.icon, c.icon);
        EXPECT_STREQ(look.tooltip, c.tooltip);
    }
    // A later session finds the icon running and leaves its state.
    webStartTray();
    EXPECT_EQ(webTrayState(), WebTrayState::NotConnected);
    webStopTray();
    EXPECT_FALSE(webTrayStarted());
}

}  // namespace
