quillon_add_test(settings_test
    SOURCES
        platform/linux/registry/store_fixture.cpp
        settings/registry_key_test.cpp
        settings/persistence_test.cpp
        settings/record_test.cpp
        settings/store_file_test.cpp
    LIBS quillon_app)
