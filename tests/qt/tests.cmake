# Windows, messages, painting, the command bar, the tray and the main window on Qt 6.
add_library(quillon_qt_testsupport STATIC qt/qt_app.cpp)
target_link_libraries(quillon_qt_testsupport PUBLIC quillon_app quillon_qt quillon_testsupport)

# Offscreen: no screen, no tray; windows, painting and input all work.
quillon_add_test(qt_windows_test
    SOURCES
        qt/messages_test.cpp
        qt/keys_test.cpp
        qt/paint_test.cpp
        qt/command_bar_test.cpp
        qt/main_window_test.cpp
    LIBS quillon_qt_testsupport
    LABELS qt
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
