# The program's resources: tools/rc compiles the script into a C++ source at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUILLON_RC_SCRIPT ${CMAKE_SOURCE_DIR}/resources/quillon.rc)
set(QUILLON_RC_OUTPUT ${CMAKE_BINARY_DIR}/resources/quillon_res.cpp)
set(QUILLON_RC_INPUTS
    ${QUILLON_RC_SCRIPT}
    ${CMAKE_SOURCE_DIR}/resources/resource.h
    ${CMAKE_SOURCE_DIR}/resources/images/quillon.ico
    ${CMAKE_SOURCE_DIR}/resources/images/port_open.ico
    ${CMAKE_SOURCE_DIR}/resources/images/port_closed.ico
    ${CMAKE_SOURCE_DIR}/resources/images/suspended.ico
    ${CMAKE_SOURCE_DIR}/resources/images/background.bmp
    ${CMAKE_SOURCE_DIR}/tools/rc/quillon_rc.py
)
add_custom_command(
    OUTPUT ${QUILLON_RC_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/rc/quillon_rc.py ${QUILLON_RC_SCRIPT}
            -o ${QUILLON_RC_OUTPUT}
    DEPENDS ${QUILLON_RC_INPUTS}
    COMMENT "Compiling resources/quillon.rc"
    VERBATIM)

set(QUILLON_RESOURCES_SOURCES ${QUILLON_RC_OUTPUT})
