# Key output: the sinks, their chord maps and the uinput layouts.
quillon_add_test(keyout_test
    SOURCES
        platform/linux/keys/keyout_test.cpp
        platform/linux/keys/layout_test.cpp
        platform/linux/keys/keys_sent_linux.cpp
        keys/keys_sent_test.cpp
    LIBS quillon_app)
target_compile_definitions(keyout_test PRIVATE
    QUILLON_KEYS_SENT_EXPECTED="${CMAKE_SOURCE_DIR}/tests/keys/keys_sent_for_each_byte.txt")

# A plain X client with a window of its own that reports the keys it receives.
add_executable(quillon_test_xclient platform/linux/keys/xclient.cpp)
target_link_libraries(quillon_test_xclient PRIVATE PkgConfig::X11)
set_target_properties(quillon_test_xclient PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)

# Typing through XTest into that client, each test process with an Xvfb of its own.
quillon_add_test(keys_xvfb_test
    SOURCES
        platform/linux/keys/xtest_test.cpp
    LIBS quillon_app
    LABELS xvfb)
add_dependencies(keys_xvfb_test quillon_test_xclient)
target_compile_definitions(keys_xvfb_test PRIVATE
    QUILLON_TEST_XCLIENT="$<TARGET_FILE:quillon_test_xclient>")

# The bytes typed through XTest into a window of the test's own, on an Xvfb of its own.
quillon_add_test(keys_sent_xvfb_test
    SOURCES
        platform/linux/keys/keys_sent_xtest.cpp
        keys/keys_sent_test.cpp
    LIBS quillon_app
    LABELS xvfb)
target_compile_definitions(keys_sent_xvfb_test PRIVATE
    QUILLON_KEYS_SENT_EXPECTED="${CMAKE_SOURCE_DIR}/tests/keys/keys_sent_for_each_byte.txt")
