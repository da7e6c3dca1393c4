# The program's notification-area record and the pictures it hands the platform, seen through
# the Linux backend's observer.
quillon_add_test(tray_test
    SOURCES shell/tray_test.cpp
    LIBS quillon_app)

# The main window's commands in the running program, with a pty as the device. Each test
# runs WinMain once, so each needs a process of its own (ctest runs them apart).
if(TARGET quillon_qt)
    quillon_add_test(commands_test
        SOURCES
            shell/commands_test.cpp
            platform/linux/registry/store_locker.cpp
        LIBS quillon_dialogs_testsupport
        LABELS qt
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/platform/qt/offscreen.json")
endif()
