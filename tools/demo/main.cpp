// quillon-demo-window: the window that `make demo` has Quillon type into, so that the codes
// of the virtual scanner never land in the terminal that started the demo.
//
// One small top-level window, "Quillon demo", whose text field takes the keyboard focus.
// Standard output says how the focus stands, one word a line, each time it changes:
//   focused    the text field has the focus and, on X, the server's input focus is this
//              window; printed once that has held for --settle milliseconds
//   unfocused  it no longer has (printed at once)
// Whatever is typed into the field is written to --output after every change, the file
// replaced whole. The window ends when it is closed, or at SIGTERM or SIGINT.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    char c = 1;
    ssize_t n = write(g_stopPipe[1], &c, 1);
    (void)n;
}

// Whether X's input focus is on `window` or on a window inside it. True when not on X:
// there Qt's own view of the focus is all there is.
bool XFocusWithin(xcb_window_t window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return true;
    xcb_connection_t* c = x11->connection();
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (focus == nullptr) return false;
    xcb_window_t w = focus->focus;
    free(focus);
    // PointerRoot and None: the focus follows the pointer or goes nowhere; neither is ours.
    while (w != XCB_WINDOW_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT) {
        if (w == window) return true;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (tree == nullptr) return false;
        xcb_window_t parent = tree->parent;
        bool atRoot = parent == tree->root || parent == XCB_WINDOW_NONE;
        free(tree);
        if (atRoot) return false;
        w = parent;
    }
    return false;
}

void Say(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("quillon-demo-window");

    QCommandLineParser parser;
    parser.setApplicationDescription("The window that the Quillon demo types into.");
    parser.addHelpOption();
    QCommandLineOption title("title", "The window's title (default: Quillon demo).", "TEXT", "Quillon demo");
    QCommandLineOption output("output", "Write what the text field holds to FILE after every change.", "FILE");
    QCommandLineOption settle("settle", "How long the focus must hold before it counts (default 300).", "MS", "300");
    parser.addOption(title);
    parser.addOption(output);
    parser.addOption(settle);
    parser.process(app);
    bool ok = false;
    const int settleMs = parser.value(settle).toInt(&ok);
    if (!ok || settleMs < 0) {
        std::fprintf(stderr, "quillon-demo-window: bad --settle value\n");
        return 2;
    }
    const QString outputPath = parser.value(output);

    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_stopPipe) != 0) return 1;
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    QSocketNotifier stop(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QApplication::quit);

    QWidget window;
    window.setWindowTitle(parser.value(title));
    auto* layout = new QVBoxLayout(&window);
    auto* hint = new QLabel("Quillon types the codes of the virtual scanner here.");
    auto* field = new QPlainTextEdit;
    layout->addWidget(hint);
    layout->addWidget(field);
    window.resize(420, 200);

    auto save = [&] {
        if (outputPath.isEmpty()) return;
        QSaveFile file(outputPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(field->toPlainText().toUtf8());
            file.commit();
        }
    };
    save();  // the file exists, empty, from the start
    QObject::connect(field, &QPlainTextEdit::textChanged, save);

    // The focus is looked at on every change Qt sees and every 50 ms besides: X's input
    // focus can move without Qt's window losing its active state in between.
    bool reported = false;
    QElapsedTimer heldFor;
    auto check = [&] {
        bool has = window.isActiveWindow() && field->hasFocus() &&
                   XFocusWithin(static_cast<xcb_window_t>(window.winId()));
        if (!has) {
            heldFor.invalidate();
            if (reported) Say("unfocused");
            reported = false;
            return;
        }
        if (!heldFor.isValid()) heldFor.start();
        if (!reported && heldFor.elapsed() >= settleMs) {
            Say("focused");
            reported = true;
        }
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, check);
    QObject::connect(&app, &QApplication::focusChanged, check);
    poll.start(50);

    window.show();
    window.raise();
    window.activateWindow();
    field->setFocus();
    int rc = app.exec();
    save();
    return rc;
}
