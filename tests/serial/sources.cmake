# The bridge's tests, the same on every platform: the Linux build's bridge_test and the
# Windows program test binary both take them from here (the long runs, reconnect_test.cpp,
# are Linux's only).
set(QUILLON_SERIAL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bridge_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/port_session_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/supervision_test.cpp
)
