# Windows, messages, painting, the command bar, the tray and the main window on Qt 6.
# Offscreen: no screen, no tray; windows, painting and input all work.
quillon_add_test(qt_windows_test
    SOURCES
        platform/qt/messages_test.cpp
        platform/qt/keys_test.cpp
        platform/qt/paint_test.cpp
        platform/qt/command_bar_test.cpp
        platform/qt/main_window_test.cpp
        platform/qt/tray_handover_test.cpp
    LIBS quillon_qt_testsupport
    LABELS qt
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# Dialog templates read back and dialog units: no window system needed.
quillon_add_test(dialog_template_test
    SOURCES
        platform/qt/template_test.cpp
    LIBS quillon_app)

# Dialogs from templates, their controls and message boxes on Qt offscreen, with a screen of
# 640 x 480 and no window frames, so that pixel positions are exact. The driver and the
# fixture serve the program's dialog and command tests too.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_library(quillon_dialogs_testsupport STATIC platform/qt/dialog_driver.cpp platform/qt/dialog_test.cpp)
target_link_libraries(quillon_dialogs_testsupport PUBLIC quillon_qt_testsupport Qt6::Test)
quillon_add_test(qt_dialog_box_test
    SOURCES
        platform/qt/dialog_box_test.cpp
    LIBS quillon_dialogs_testsupport
    LABELS qt
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/platform/qt/offscreen.json")

# Processes of their own for the single-instance tests.
add_executable(quillon_test_instance platform/qt/instance_child.cpp $<TARGET_OBJECTS:quillon_startup>)
target_include_directories(quillon_test_instance PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(quillon_test_instance PRIVATE quillon_app quillon_qt quillon_linux)
set_target_properties(quillon_test_instance PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)

quillon_add_test(qt_instance_test
    SOURCES
        platform/qt/instance_test.cpp
    LABELS qt xvfb
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
add_dependencies(qt_instance_test quillon_test_instance)
target_compile_definitions(qt_instance_test PRIVATE QUILLON_TEST_INSTANCE="$<TARGET_FILE:quillon_test_instance>")

# The platform's main with a WinMain of the test's own.
add_executable(quillon_test_entry ${CMAKE_SOURCE_DIR}/platform/qt/main.cpp platform/qt/entry_winmain.cpp
               $<TARGET_OBJECTS:quillon_startup>)
target_include_directories(quillon_test_entry PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(quillon_test_entry PRIVATE quillon_app quillon_qt quillon_linux)
set_target_properties(quillon_test_entry PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)

quillon_add_test(qt_entry_test
    SOURCES
        platform/qt/entry_test.cpp
    LABELS qt
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
add_dependencies(qt_entry_test quillon_test_entry)
target_compile_definitions(qt_entry_test PRIVATE QUILLON_TEST_ENTRY="$<TARGET_FILE:quillon_test_entry>")

# Under a private Xvfb with a private session bus and a StatusNotifierWatcher of our own.
# An X11 system tray of our own, for the XEmbed side.
add_executable(quillon_test_xembed_tray platform/qt/xembed_tray_child.cpp)
target_link_libraries(quillon_test_xembed_tray PRIVATE PkgConfig::X11)
set_target_properties(quillon_test_xembed_tray PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)

quillon_add_test(qt_tray_test
    SOURCES
        platform/qt/tray_test.cpp
    LIBS quillon_qt_testsupport Qt6::DBus
    LABELS qt xvfb)
add_dependencies(qt_tray_test quillon_test_xembed_tray)
target_compile_definitions(qt_tray_test PRIVATE QUILLON_TEST_XEMBED_TRAY="$<TARGET_FILE:quillon_test_xembed_tray>")

# The main window on private Xvfb screens of several sizes, in a probe process per screen.
add_executable(quillon_test_main_window_probe platform/qt/main_window_probe.cpp)
target_include_directories(quillon_test_main_window_probe PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(quillon_test_main_window_probe PRIVATE quillon_qt_testsupport)
set_target_properties(quillon_test_main_window_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)

quillon_add_test(qt_screen_fit_test
    SOURCES
        platform/qt/screen_fit_test.cpp
        platform/qt/screen_fit_x.cpp
    LIBS PkgConfig::X11
    LABELS qt xvfb)
add_dependencies(qt_screen_fit_test quillon_test_main_window_probe)
# A window manager for the framed window's cases (scripts/install-deps test).
find_program(QUILLON_OPENBOX openbox)
if(NOT QUILLON_OPENBOX)
    set(QUILLON_OPENBOX /usr/bin/openbox)
endif()
target_compile_definitions(qt_screen_fit_test PRIVATE
    QUILLON_MAIN_WINDOW_PROBE="$<TARGET_FILE:quillon_test_main_window_probe>" OPENBOX_PATH="${QUILLON_OPENBOX}")
