find_package(Qt6 REQUIRED COMPONENTS Test)

# Dialog templates read back and dialog units: no window system needed.
quillon_add_test(dialog_template_test
    SOURCES
        dialogs/template_test.cpp
    LIBS quillon_app)

# Dialogs, their controls, message boxes, Options and About on Qt offscreen, with a screen of
# 640 x 480 and no window frames, so that pixel positions are exact.
add_library(quillon_dialogs_testsupport STATIC dialogs/dialog_driver.cpp dialogs/dialog_test.cpp)
target_link_libraries(quillon_dialogs_testsupport PUBLIC quillon_qt_testsupport Qt6::Test)
quillon_add_test(dialogs_test
    SOURCES
        dialogs/dialog_box_test.cpp
        dialogs/options_test.cpp
        dialogs/about_test.cpp
    LIBS quillon_dialogs_testsupport
    LABELS qt
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/dialogs/offscreen.json")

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
