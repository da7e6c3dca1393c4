include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

quillon_add_test(settings_test
    SOURCES
        platform/linux/registry/store_fixture.cpp
        platform/linux/registry/store_locker.cpp
        ${QUILLON_SETTINGS_TEST_SOURCES}
        settings/store_file_test.cpp
    LIBS quillon_app)
