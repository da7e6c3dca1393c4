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

# What the executables and the installer say of themselves: the project's version (four
# numbers where Windows wants them) and the holder of the copyright in debian/copyright.
set(QUILLON_VERSION_PARTS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
        list(APPEND QUILLON_VERSION_PARTS 0)
    else()
        list(APPEND QUILLON_VERSION_PARTS ${PROJECT_VERSION_${part}})
    endif()
endforeach()
string(REPLACE ";" "." QUILLON_VERSION_QUAD "${QUILLON_VERSION_PARTS}")
string(REPLACE ";" "," QUILLON_VERSION_COMMAS "${QUILLON_VERSION_PARTS}")
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright QUILLON_COPYRIGHT_LINE REGEX "^Copyright: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: *" "" QUILLON_COPYRIGHT_HOLDER "${QUILLON_COPYRIGHT_LINE}")
string(REGEX REPLACE "^[-0-9, ]+" "" QUILLON_PUBLISHER "${QUILLON_COPYRIGHT_HOLDER}")
set(QUILLON_COPYRIGHT "Copyright (C) ${QUILLON_COPYRIGHT_HOLDER}")
set(QUILLON_WIN32_RESOURCES ${CMAKE_BINARY_DIR}/resources)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources/win32/version.h.in
               ${QUILLON_WIN32_RESOURCES}/quillon_version.h @ONLY)
set(QUILLON_MANIFEST_NAME Quillon)
set(QUILLON_FILE_DESCRIPTION Quillon)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources/win32/quillon.manifest.in
               ${QUILLON_WIN32_RESOURCES}/quillon.manifest @ONLY)
set(QUILLON_MANIFEST_NAME QuillonReg)
set(QUILLON_FILE_DESCRIPTION "Quillon settings on the command line")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources/win32/quillon.manifest.in
               ${QUILLON_WIN32_RESOURCES}/quillon-reg.manifest @ONLY)
set(QUILLON_WIN32_ICONS
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/images/win32/quillon.ico
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/images/win32/port_open.ico
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/images/win32/port_closed.ico
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/images/win32/suspended.ico)

# The resources as windres compiles them from the script itself: the program's, which its
# test binaries hold too, and quillon-reg's.
set(QUILLON_RC_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/resources/quillon.rc)
set(QUILLON_REG_RC_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/resources/win32/quillon-reg.rc)
set_source_files_properties(${QUILLON_RC_SCRIPT} ${QUILLON_REG_RC_SCRIPT} PROPERTIES
    INCLUDE_DIRECTORIES "${CMAKE_CURRENT_SOURCE_DIR}/resources;${QUILLON_WIN32_RESOURCES}"
    OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/resources/resource.h;${CMAKE_CURRENT_SOURCE_DIR}/resources/win32/version.rc;${QUILLON_WIN32_RESOURCES}/quillon_version.h;${QUILLON_WIN32_RESOURCES}/quillon.manifest;${QUILLON_WIN32_RESOURCES}/quillon-reg.manifest;${QUILLON_WIN32_ICONS}")

# The program's library and executable, defined once for both builds.
include(program.cmake)

add_executable(quillon-reg platform/win32/reg_tool.cpp ${QUILLON_REG_RC_SCRIPT})
target_include_directories(quillon-reg PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillon-reg PRIVATE quillon_win32)
target_link_options(quillon-reg PRIVATE -municode)

# The executables that ship carry no symbols (a third of the size).
target_link_options(quillon PRIVATE -s)
target_link_options(quillon-reg PRIVATE -s)

# The notes and the licence with CRLF line ends, as Windows' editors and the installer's
# licence page read them best.
set(QUILLON_WINDOWS_DOCS ${CMAKE_BINARY_DIR}/docs)
foreach(doc packaging/windows/README-windows.txt LICENSE)
    get_filename_component(name ${doc} NAME)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${doc})
    file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${doc} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${QUILLON_WINDOWS_DOCS}/${name}.new "${text}")
    # Touched only when the text changes, so that the packages are not made again for nothing.
    configure_file(${QUILLON_WINDOWS_DOCS}/${name}.new ${QUILLON_WINDOWS_DOCS}/${name} COPYONLY)
endforeach()

# The release: both executables and the notes, zipped.
set(QUILLON_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/quillon-${PROJECT_VERSION}-windows-x64.zip)
add_custom_command(
    OUTPUT ${QUILLON_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/zip/quillon
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quillon> $<TARGET_FILE:quillon-reg>
            ${QUILLON_WINDOWS_DOCS}/README-windows.txt ${QUILLON_WINDOWS_DOCS}/LICENSE ${CMAKE_BINARY_DIR}/zip/quillon
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QUILLON_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip zip -q -X -r ${QUILLON_WINDOWS_ZIP} quillon
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS quillon quillon-reg ${QUILLON_WINDOWS_DOCS}/README-windows.txt ${QUILLON_WINDOWS_DOCS}/LICENSE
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
        COMMAND ${QUILLON_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DVERSION_QUAD=${QUILLON_VERSION_QUAD}
                -DBINDIR=$<TARGET_FILE_DIR:quillon> -DDOCDIR=${QUILLON_WINDOWS_DOCS}
                -DICON=${CMAKE_CURRENT_SOURCE_DIR}/resources/images/win32/quillon.ico
                -DPUBLISHER=${QUILLON_PUBLISHER} -DCOPYRIGHT=${QUILLON_COPYRIGHT}
                -DOUTFILE=${QUILLON_WINDOWS_SETUP} ${QUILLON_NSIS_SCRIPT}
        DEPENDS quillon quillon-reg ${QUILLON_NSIS_SCRIPT} ${QUILLON_WINDOWS_DOCS}/README-windows.txt
                ${QUILLON_WINDOWS_DOCS}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/resources/images/win32/quillon.ico
        COMMENT "Making ${QUILLON_WINDOWS_SETUP}"
        VERBATIM)
    add_custom_target(windows-setup ALL DEPENDS ${QUILLON_WINDOWS_SETUP})
endif()

if(BUILD_TESTING)
    enable_testing()
    include(tests/platform/win32/tests.cmake)
endif()
