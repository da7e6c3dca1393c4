# The program, the same on both builds: CMakeLists.txt (Linux) and platform/win32/build.cmake
# (Windows) include this once their backend's libraries and platform/layers.cmake are there.

# Each folder lists its own sources.
include(diag/sources.cmake)
include(settings/sources.cmake)
include(serial/sources.cmake)
include(keys/sources.cmake)
include(shell/sources.cmake)
include(dialogs/sources.cmake)
# On Linux tools/rc compiles the resources into a source of the program; on Windows windres
# compiles the script into each executable itself (QUILLON_RC_SCRIPT, set by build.cmake).
if(NOT WIN32)
    include(resources/sources.cmake)
endif()

# The program: every folder of it in one library, since its parts call each other both ways.
# It calls the platform but links no backend: the executables and test binaries choose one.
add_library(quillon_app STATIC
    ${QUILLON_DIAG_SOURCES} ${QUILLON_SETTINGS_SOURCES} ${QUILLON_SERIAL_SOURCES}
    ${QUILLON_KEYS_SOURCES} ${QUILLON_SHELL_SOURCES} ${QUILLON_DIALOGS_SOURCES}
    ${QUILLON_RESOURCES_SOURCES})
target_include_directories(quillon_app PRIVATE ${QUILLON_PROGRAM_INCLUDE})
target_link_libraries(quillon_app PUBLIC quillon_wince)
if(NOT WIN32)
    target_link_libraries(quillon_app PUBLIC Threads::Threads)
endif()

# What runs before WinMain (the trace facility's exit routine) sits in an object library:
# objects linked directly are always kept, where a lone object of a static library is not.
add_library(quillon_startup OBJECT ${QUILLON_STARTUP_SOURCES})
target_include_directories(quillon_startup PRIVATE ${QUILLON_PROGRAM_INCLUDE})
target_link_libraries(quillon_startup PUBLIC quillon_wince)

# Neither compiles before its folders' includes are checked (platform/layers.cmake).
add_dependencies(quillon_app quillon_program_includes)
add_dependencies(quillon_startup quillon_program_includes)

# The program itself, on its backend.
if(WIN32)
    # A tray program: the GUI subsystem, no console window.
    add_executable(quillon WIN32 $<TARGET_OBJECTS:quillon_startup> ${QUILLON_RC_SCRIPT})
    target_include_directories(quillon PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resources)
    target_link_libraries(quillon PRIVATE quillon_app quillon_win32)
    # The run time's start-up object, linked after the libraries, is what calls wWinMain.
    target_link_options(quillon PRIVATE -municode -Wl,--undefined=wWinMain)
elseif(TARGET quillon_qt)
    # The platform's main starts Qt and calls WinMain.
    add_executable(quillon platform/qt/main.cpp $<TARGET_OBJECTS:quillon_startup>)
    target_include_directories(quillon PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(quillon PRIVATE quillon_app quillon_qt quillon_linux)
endif()
