quillon_add_test(registry_test
    SOURCES
        registry/store_fixture.cpp
        registry/registry_api_test.cpp
        registry/registry_file_test.cpp
        registry/devmap_test.cpp
    LIBS quillon_posix)
