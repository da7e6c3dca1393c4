# quillon-reg, the registry editor, run as users run it, and the .reg example the package ships.
quillon_add_test(quillon_reg_test
    SOURCES
        platform/linux/registry/store_fixture.cpp
        platform/linux/registry/store_locker.cpp
        tools/reg/reg_run.cpp
        tools/reg/query_test.cpp
        tools/reg/add_test.cpp
        tools/reg/delete_test.cpp
        tools/reg/import_test.cpp
        tools/reg/export_test.cpp
        tools/reg/snapshot_test.cpp
        tools/reg/every_command_test.cpp
        tools/reg/usb_scanner_example_test.cpp
    LIBS quillon_linux)
target_compile_definitions(quillon_reg_test PRIVATE QUILLON_REG_PATH="$<TARGET_FILE:quillon-reg>"
    QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(quillon_reg_test quillon-reg)
