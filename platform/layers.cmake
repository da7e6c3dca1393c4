# The layers every build enforces, on Linux and on Windows alike (included by both).
# The platform API the program is written against, platform/wince.h and its parts. Its
# include folder holds links to those alone, so that what uses it sees no backend, nor
# the calls beyond the program's (platform/wince/tools.h, backends.h, test_reach.h), which
# the backends, the tools and the tests find in the source tree.
set(QUILLON_WINCE_PARTS types kernel reg crt comm keys winsock user gdi commctrl dialogs resource
    shellapi win32)
set(QUILLON_WINCE_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/include/wince)
if(IS_SYMLINK ${QUILLON_WINCE_INCLUDE}/platform/wince)
    file(REMOVE ${QUILLON_WINCE_INCLUDE}/platform/wince)  # a link to the whole folder, as once made
endif()
file(REMOVE_RECURSE ${QUILLON_WINCE_INCLUDE}/platform/wince)
file(MAKE_DIRECTORY ${QUILLON_WINCE_INCLUDE}/platform/wince)
file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/platform/wince.h ${QUILLON_WINCE_INCLUDE}/platform/wince.h SYMBOLIC)
foreach(part IN LISTS QUILLON_WINCE_PARTS)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/platform/wince/${part}.h
         ${QUILLON_WINCE_INCLUDE}/platform/wince/${part}.h SYMBOLIC)
endforeach()
add_library(quillon_wince INTERFACE)
target_include_directories(quillon_wince INTERFACE ${QUILLON_WINCE_INCLUDE})

# The program's own folders, seen the same way: its sources find each other and the
# platform API, and a backend's header is not there to include.
set(QUILLON_PROGRAM_FOLDERS shell settings serial keys dialogs diag resources)
set(QUILLON_PROGRAM_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/include/program)
file(MAKE_DIRECTORY ${QUILLON_PROGRAM_INCLUDE})
foreach(folder IN LISTS QUILLON_PROGRAM_FOLDERS)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${folder} ${QUILLON_PROGRAM_INCLUDE}/${folder} SYMBOLIC)
endforeach()

# An include relative to the including file gets past those folders ("../platform/linux/..."
# finds a backend's header in the source tree), so the build refuses any include with '..'
# in a program folder, naming the file and line, before the program compiles.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUILLON_INCLUDE_CHECK ${CMAKE_CURRENT_SOURCE_DIR}/platform/check_program_includes.py)
set(QUILLON_INCLUDE_CHECK_STAMP ${CMAKE_CURRENT_BINARY_DIR}/program_includes.checked)
set(program_files)
foreach(folder IN LISTS QUILLON_PROGRAM_FOLDERS)
    file(GLOB_RECURSE folder_files CONFIGURE_DEPENDS
         ${folder}/*.c ${folder}/*.cc ${folder}/*.cpp ${folder}/*.cxx ${folder}/*.h ${folder}/*.hh
         ${folder}/*.hpp ${folder}/*.inl ${folder}/*.rc)
    list(APPEND program_files ${folder_files})
endforeach()
add_custom_command(
    OUTPUT ${QUILLON_INCLUDE_CHECK_STAMP}
    COMMAND Python3::Interpreter ${QUILLON_INCLUDE_CHECK} ${CMAKE_CURRENT_SOURCE_DIR} ${QUILLON_PROGRAM_FOLDERS}
    COMMAND ${CMAKE_COMMAND} -E touch ${QUILLON_INCLUDE_CHECK_STAMP}
    DEPENDS ${QUILLON_INCLUDE_CHECK} ${program_files}
    COMMENT "Checking the program folders' includes"
    VERBATIM)
add_custom_target(quillon_program_includes DEPENDS ${QUILLON_INCLUDE_CHECK_STAMP})
