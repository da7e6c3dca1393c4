// The main window's default size and place on screens from a handheld's to 4K, with and
// without a panel, and with a window manager's frame around it: its frame lies within the
// work area (the screen less the panel), it takes the picture's 640 x 480 where there is room
// and the work area (less the frame's edges) where there is not, and the command bar's menu
// and close button are on the screen.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "tests/platform/qt/child_process.h"
#include "tests/platform/qt/screen_fit_x.h"
#include "tests/support/daemon.h"
#include "tests/support/test_env.h"

namespace qtest {
std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << b.width << "x" << b.height << "+" << b.x << "+" << b.y;
}
}  // namespace qtest

namespace {

TEST(MainWindowOnTheScreen, DefaultSizeAndPlaceLieWithinTheWorkAreaAndTheCommandBarIsReachable) {
    const struct {
        int width, height;
        qtest::Box workArea;  // empty: no panel, the whole screen
        bool panelLater = false;  // the panel comes after the window was made, before it shows
        bool windowManager = false;  // openbox frames the window (title bar, borders)
    } cases[] = {
        {240, 320, {}},
        {480, 480, {0, 0, 480, 454}},      // a panel along the bottom
        {800, 480, {0, 24, 800, 456}},     // along the top
        {800, 480, {0, 24, 800, 456}, true},
        {480, 800, {}},
        {1280, 1024, {48, 0, 1232, 1024}}, // down the left side
        {3840, 2160, {0, 0, 3840, 2120}},
        {800, 480, {}, false, true},
        {480, 800, {}, false, true},
        {1280, 1024, {}, false, true},
    };
    for (const auto& c : cases) {
        std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size + (c.panelLater ? ", the panel later" : "") + (c.windowManager ? ", openbox" : ""));
        qtest::Daemon xvfb = qtest::StartDaemon(
            {"Xvfb", "-displayfd", "{fd}", "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"},
            qtest::ScratchPath("xvfb-" + size + ".log"));
        ASSERT_FALSE(xvfb.line.empty()) << "Xvfb did not start";
        qtest::ScopedEnv display("DISPLAY", (":" + xvfb.line).c_str());
        qtest::Box area = c.workArea.width > 0 ? c.workArea : qtest::Box{0, 0, c.width, c.height};
        if (c.workArea.width > 0 && !c.panelLater) {
            ASSERT_TRUE(qtest::SetWorkArea(c.workArea));
        }
        std::unique_ptr<qtest::ChildProcess> windowManager;
        if (c.windowManager) {
            windowManager = std::make_unique<qtest::ChildProcess>(OPENBOX_PATH, std::vector<std::string>{"--sm-disable"});
            ASSERT_TRUE(qtest::WaitUntil([] { return qtest::WindowManagerRuns(); })) << "openbox did not start";
        }
        {
            qtest::ChildProcess probe(QUILLON_MAIN_WINDOW_PROBE, {}, {"QT_QPA_PLATFORM"});
            ASSERT_EQ(probe.ReadLine(), "ready");
            if (c.panelLater) {
                probe.WriteLine("show after the area changes");
                ASSERT_TRUE(qtest::SetWorkArea(c.workArea));
            } else {
                probe.WriteLine("show");
            }
            std::istringstream shown(probe.ReadLine());
            std::string word, closeWord, fileWord;
            qtest::Box close, file;
            shown >> word >> closeWord >> close.x >> close.y >> close.width >> close.height >> fileWord >> file.x >>
                file.y >> file.width >> file.height;
            ASSERT_EQ(word + closeWord + fileWord, "shownclosefile") << shown.str();

            qtest::Box client, frame;
            ASSERT_TRUE(qtest::WaitUntil([&] { return qtest::FindMainWindow(&client, &frame); }));
            EXPECT_TRUE(area.Contains(frame)) << "frame " << frame << ", work area " << area;
            // The frame's edges, none without a window manager.
            int edgesWide = frame.width - client.width, edgesHigh = frame.height - client.height;
            EXPECT_EQ(edgesHigh > 0, c.windowManager) << "frame " << frame << ", client " << client;
            EXPECT_EQ(client.width, std::min(640, area.width - edgesWide)) << client;
            EXPECT_EQ(client.height, std::min(480, area.height - edgesHigh)) << client;
            // The buttons, on the window's visible part and so on the screen.
            qtest::Box inClient{0, 0, client.width, client.height};
            EXPECT_TRUE(inClient.Contains(close)) << "close " << close << " in " << client;
            EXPECT_TRUE(inClient.Contains(file)) << "File " << file << " in " << client;
            EXPECT_EQ(close.x + close.width, client.width) << "the close button ends the bar";
            EXPECT_GT(file.width, 0);
        }
        if (windowManager) windowManager->Signal(SIGTERM);
        windowManager.reset();
        qtest::StopDaemon(xvfb.pid);
    }
}

}  // namespace
