# The diagnostics' tests, the same on every platform: the Linux build's diag_test and the
# Windows program test binary both take them from here.
set(QUILLON_DIAG_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/diag_test.cpp
)
