# The program's dialogs, Options and About, on Qt offscreen with the screen of
# tests/platform/qt/offscreen.json (640 x 480, no window frames), so that pixel positions are
# exact.
quillon_add_test(dialogs_test
    SOURCES
        dialogs/options_test.cpp
        dialogs/about_test.cpp
    LIBS quillon_dialogs_testsupport
    LABELS qt
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/platform/qt/offscreen.json")

# The layout by the screen's shape: a probe run on offscreen screens of several sizes.
add_executable(dialogs_screen_probe dialogs/screen_probe.cpp)
target_include_directories(dialogs_screen_probe PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(dialogs_screen_probe PRIVATE quillon_app quillon_qt)
set_target_properties(dialogs_screen_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
quillon_add_test(dialogs_screen_test
    SOURCES
        dialogs/screen_test.cpp
    LABELS qt)
target_compile_definitions(dialogs_screen_test PRIVATE
    QUILLON_SCREEN_PROBE="$<TARGET_FILE:dialogs_screen_probe>")
add_dependencies(dialogs_screen_test dialogs_screen_probe)
