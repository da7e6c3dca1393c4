# The key table's and the typist's tests, the same on every platform: the Linux build's
# keys_test and the Windows program test binary both take them from here.
set(QUILLON_KEYS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/keytable_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typist_test.cpp
)
