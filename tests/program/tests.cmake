# The real program, started as users start it.
quillon_add_test(program_test
    SOURCES
        program/program_test.cpp
        program/no_display_test.cpp
        program/wayland_test.cpp
        program/command_line_test.cpp
        program/readme_test.cpp
        program/x_display.cpp
        program/stored_settings.cpp
        platform/linux/registry/store_locker.cpp
    LIBS quillon_qt_testsupport Qt6::DBus PkgConfig::X11
    LABELS qt xvfb)
add_dependencies(program_test quillon quillon-reg quillon-scanner quillon_test_xclient quillon_test_xembed_tray)
target_compile_definitions(program_test PRIVATE
    QUILLON_PROGRAM="$<TARGET_FILE:quillon>"
    QUILLON_REG="$<TARGET_FILE:quillon-reg>"
    QUILLON_SCANNER="$<TARGET_FILE:quillon-scanner>"
    QUILLON_VERSION="${PROJECT_VERSION}"
    QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLON_TEST_XCLIENT="$<TARGET_FILE:quillon_test_xclient>"
    QUILLON_TEST_XEMBED_TRAY="$<TARGET_FILE:quillon_test_xembed_tray>")

# scripts/demo, with the programs of this build.
quillon_add_test(demo_test
    SOURCES
        program/demo_test.cpp
        program/x_display.cpp
    LIBS PkgConfig::X11
    LABELS qt xvfb)
add_dependencies(demo_test quillon quillon-reg quillon-scanner quillon-demo-window quillon_test_xclient)
target_compile_definitions(demo_test PRIVATE
    QUILLON_DEMO_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/demo"
    QUILLON_BUILD_DIR="${CMAKE_BINARY_DIR}"
    QUILLON_TEST_XCLIENT="$<TARGET_FILE:quillon_test_xclient>")

# The program itself under a private Xvfb, a private session bus and a tray of ours, driven
# from the keyboard through XTest.
quillon_add_test(end_to_end_test
    SOURCES
        program/end_to_end_test.cpp
    LIBS quillon_qt_testsupport Qt6::DBus PkgConfig::X11
    LABELS qt xvfb)
target_compile_definitions(end_to_end_test PRIVATE QUILLON_PROGRAM="$<TARGET_FILE:quillon>")
add_dependencies(end_to_end_test quillon)
