# The layers every build enforces, on Linux and on Windows alike (included by both).
# The platform API the program is written against, platform/wince.h and its parts. Its
# include folder holds links to those alone, so that what uses it sees no backend.
set(QUILLON_WINCE_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/include/wince)
file(MAKE_DIRECTORY ${QUILLON_WINCE_INCLUDE}/platform)
file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/platform/wince.h ${QUILLON_WINCE_INCLUDE}/platform/wince.h SYMBOLIC)
file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/platform/wince ${QUILLON_WINCE_INCLUDE}/platform/wince SYMBOLIC)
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
