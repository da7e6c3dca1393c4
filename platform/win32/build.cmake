# The Windows build: the program folders on the platform/win32 backend, cross-compiled with
# mingw-w64 (platform/win32/mingw-w64.cmake). Both executables are static: nothing to ship
# beside them.
enable_language(RC)

add_compile_options(-Wall -Wextra)
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)
add_link_options(-static -static-libgcc -static-libstdc++)

include(platform/win32/sources.cmake)

# The platform API and the program's folders, seen as on Linux: the program sees
# platform/wince.h and its own folders, and no backend.
include(platform/layers.cmake)
include(platform/common/sources.cmake)

add_library(quillon_win32 STATIC ${QUILLON_WIN32_SOURCES})
target_include_directories(quillon_win32 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillon_win32 PUBLIC quillon_common quillon_wince ws2_32 user32 gdi32 shell32 advapi32 winmm)

# The resources as windres compiles them from the script itself.
set(QUILLON_RC_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/resources/quillon.rc)
set_source_files_properties(${QUILLON_RC_SCRIPT} PROPERTIES
    OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/resources/resource.h")

# The program's library and executable, defined once for both builds.
include(program.cmake)

add_executable(quillon-reg platform/win32/reg_tool.cpp)
target_include_directories(quillon-reg PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillon-reg PRIVATE quillon_win32)
target_link_options(quillon-reg PRIVATE -municode)

# The release: both executables and the notes, zipped.
set(QUILLON_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/quillon-${PROJECT_VERSION}-windows-x64.zip)
add_custom_command(
    OUTPUT ${QUILLON_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/zip/quillon
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quillon> $<TARGET_FILE:quillon-reg>
            ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/README-windows.txt
            ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/zip/quillon
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QUILLON_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip zip -q -X -r ${QUILLON_WINDOWS_ZIP} quillon
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS quillon quillon-reg ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/README-windows.txt
    COMMENT "Packing ${QUILLON_WINDOWS_ZIP}"
    VERBATIM)
add_custom_target(windows-zip ALL DEPENDS ${QUILLON_WINDOWS_ZIP})

# The installer, where NSIS is there (scripts/install-deps windows installs it): for the
# user, with a Start menu entry, a start at login and an uninstaller.
find_program(QUILLON_MAKENSIS makensis)
if(QUILLON_MAKENSIS)
    set(QUILLON_WINDOWS_SETUP ${CMAKE_BINARY_DIR}/quillon-${PROJECT_VERSION}-windows-x64-setup.exe)
    set(QUILLON_NSIS_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/quillon.nsi)
    add_custom_command(
        OUTPUT ${QUILLON_WINDOWS_SETUP}
        COMMAND ${QUILLON_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DBINDIR=$<TARGET_FILE_DIR:quillon>
                -DDOCDIR=${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows
                -DLICENSE_FILE=${CMAKE_CURRENT_SOURCE_DIR}/LICENSE -DOUTFILE=${QUILLON_WINDOWS_SETUP}
                ${QUILLON_NSIS_SCRIPT}
        DEPENDS quillon quillon-reg ${QUILLON_NSIS_SCRIPT}
                ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/README-windows.txt
        COMMENT "Making ${QUILLON_WINDOWS_SETUP}"
        VERBATIM)
    add_custom_target(windows-setup ALL DEPENDS ${QUILLON_WINDOWS_SETUP})
endif()

if(BUILD_TESTING)
    enable_testing()
    include(tests/platform/win32/tests.cmake)
endif()
