# The settings' tests that hold on every platform: the Linux build's settings_test and the
# Windows program test binary both take them from here, each with its own platform's store
# fixture. Tests of one platform's store (store_file_test.cpp) stay in its own list.
set(QUILLON_SETTINGS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/registry_key_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/persistence_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/record_test.cpp
)
