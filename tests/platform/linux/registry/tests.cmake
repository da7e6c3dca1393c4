# The registry on SQLite.
quillon_add_test(registry_test
    SOURCES
        platform/linux/registry/store_fixture.cpp
        platform/linux/registry/registry_api_test.cpp
        platform/linux/registry/registry_file_test.cpp
    LIBS quillon_linux)
