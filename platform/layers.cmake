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
