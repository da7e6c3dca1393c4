// Prints which Options layout the screen Qt reports calls for: "113" when it is wider than
// high, else "106", then the screen's size. Run with QT_QPA_PLATFORM set to the screen.
#include <QApplication>
#include <cstdio>

#include "dialogs/options.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::printf("%d %dx%d\n", IsLandscape() ? 113 : 106, GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN));
    return 0;
}
