# The Windows tests: GoogleTest built with mingw-w64, test programs run under Wine in a
# prefix of the build's own (tests/platform/win32/run-under-wine), and the whole program
# under Wine against a pty, typing into a window of the test's own.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)

set(QUILLON_WINE_RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/win32/run-under-wine)
set(QUILLON_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine/prefix)

# The program folders and the backend, tested together in one binary on this platform. The
# test binary holds the program's resources, as quillon.exe does.
add_executable(win32_test
    tests/platform/win32/dialogs_test.cpp
    tests/platform/win32/format_test.cpp
    tests/platform/win32/icons_test.cpp
    tests/platform/win32/keys_test.cpp
    tests/platform/win32/registry_test.cpp
    tests/platform/win32/serial_test.cpp
    tests/platform/win32/shell_test.cpp
    tests/platform/win32/threads_test.cpp
    tests/platform/common/suspension_test.cpp
    tests/platform/win32/keys_sent_win32.cpp
    tests/keys/keys_sent_test.cpp
    ${QUILLON_RC_SCRIPT})
target_include_directories(win32_test PRIVATE ${QUILLON_PROGRAM_INCLUDE} ${CMAKE_CURRENT_SOURCE_DIR}
                           ${CMAKE_CURRENT_SOURCE_DIR}/resources)
# The keys every byte sends, one file for both backends (Wine's Z: is the root).
target_compile_definitions(win32_test PRIVATE
    QUILLON_KEYS_SENT_EXPECTED="Z:${CMAKE_CURRENT_SOURCE_DIR}/tests/keys/keys_sent_for_each_byte.txt")
target_link_libraries(win32_test PRIVATE quillon_app quillon_win32 gtest_main)
target_link_options(win32_test PRIVATE -mconsole)

# The program folders' own tests, as on Linux, on this backend: the test support's Windows
# side takes the key calls, the debug output and the registry (a private tree of keys), and
# plays the device on the runner's null-modem cable. It holds the program's resources. Each
# folder's list of the tests that hold on every platform is its tests/<folder>/sources.cmake,
# which the Linux build's binaries take too.
include(tests/diag/sources.cmake)
include(tests/keys/sources.cmake)
include(tests/settings/sources.cmake)
include(tests/serial/sources.cmake)
add_executable(win32_program_test
    tests/support/test_main.cpp
    tests/support/test_env_common.cpp
    tests/support/win32/test_env.cpp
    tests/support/win32/capture.cpp
    tests/support/win32/cable_end.cpp
    tests/support/win32/faults.cpp
    tests/support/recording_sink.cpp
    tests/support/settings_record.cpp
    tests/support/registry_dump.cpp
    tests/platform/win32/store_fixture.cpp
    ${QUILLON_DIAG_TEST_SOURCES}
    ${QUILLON_KEYS_TEST_SOURCES}
    ${QUILLON_SETTINGS_TEST_SOURCES}
    ${QUILLON_SERIAL_TEST_SOURCES}
    ${QUILLON_RC_SCRIPT})
target_include_directories(win32_program_test PRIVATE ${QUILLON_PROGRAM_INCLUDE} ${CMAKE_CURRENT_SOURCE_DIR}
                           ${CMAKE_CURRENT_SOURCE_DIR}/resources)
target_link_libraries(win32_program_test PRIVATE quillon_app quillon_win32 gtest)
target_link_options(win32_program_test PRIVATE -mconsole)

# The typist's pace, for bench/windows_pace.sh (no test).
add_executable(quillon_pace_probe bench/pace_probe.cpp)
target_include_directories(quillon_pace_probe PRIVATE ${QUILLON_PROGRAM_INCLUDE} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillon_pace_probe PRIVATE quillon_app quillon_win32)
target_link_options(quillon_pace_probe PRIVATE -mconsole)

# The window the end-to-end run types into.
add_executable(quillon_test_editwindow WIN32 tests/platform/win32/edit_window.cpp)
target_link_options(quillon_test_editwindow PRIVATE -mconsole -municode)

# A fresh prefix for the run; the tests share it, one at a time.
add_test(NAME wine_prefix COMMAND python3 ${QUILLON_WINE_RUNNER} --prefix ${QUILLON_WINE_PREFIX} --setup)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)

add_test(NAME win32_test
    COMMAND python3 ${QUILLON_WINE_RUNNER} --prefix ${QUILLON_WINE_PREFIX} --ports 21 22
            $<TARGET_FILE:win32_test> --gtest_brief=1)
set_tests_properties(win32_test PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine TIMEOUT 120)

add_test(NAME win32_program_test
    COMMAND python3 ${QUILLON_WINE_RUNNER} --prefix ${QUILLON_WINE_PREFIX} --ports 23 24
            $<TARGET_FILE:win32_program_test> --gtest_brief=1)
set_tests_properties(win32_program_test PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine TIMEOUT 120)

if(QUILLON_WINDOWS_SETUP)
    add_test(NAME wine_installer
        COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/win32/wine_installer.py
                --prefix ${QUILLON_WINE_PREFIX} --installer ${QUILLON_WINDOWS_SETUP}
                --bin $<TARGET_FILE_DIR:quillon> --source ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(wine_installer PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine TIMEOUT 240)
    set(QUILLON_PACKAGE_SETUP --setup ${QUILLON_WINDOWS_SETUP})
endif()

# The executables, the zip and the installer as shipped: read from the files, no Wine.
add_test(NAME windows_package
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/win32/windows_package.py
            --source ${CMAKE_CURRENT_SOURCE_DIR} --bin $<TARGET_FILE_DIR:quillon> --zip ${QUILLON_WINDOWS_ZIP}
            ${QUILLON_PACKAGE_SETUP})
set_tests_properties(windows_package PROPERTIES TIMEOUT 60)

add_test(NAME wine_end_to_end
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/win32/wine_end_to_end.py
            --prefix ${CMAKE_BINARY_DIR}/wine/end-to-end
            --program $<TARGET_FILE:quillon> --edit-window $<TARGET_FILE:quillon_test_editwindow>
            --reg-tool $<TARGET_FILE:quillon-reg>)
set_tests_properties(wine_end_to_end PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

add_test(NAME wine_layouts
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/win32/wine_layouts.py
            --prefix ${CMAKE_BINARY_DIR}/wine/layouts
            --program $<TARGET_FILE:quillon> --edit-window $<TARGET_FILE:quillon_test_editwindow>)
set_tests_properties(wine_layouts PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

add_test(NAME wine_close_silent_port
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/platform/win32/wine_close_silent_port.py
            --prefix ${CMAKE_BINARY_DIR}/wine/silent-port
            --program $<TARGET_FILE:quillon> --reg-tool $<TARGET_FILE:quillon-reg>)
set_tests_properties(wine_close_silent_port PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77)
