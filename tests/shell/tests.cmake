# The main window's commands in the running program, with a pty as the device. Each test
# runs WinMain once, so each needs a process of its own (ctest runs them apart).
quillon_add_test(commands_test
    SOURCES
        shell/commands_test.cpp
    LIBS quillon_dialogs_testsupport
    LABELS qt
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/dialogs/offscreen.json")
