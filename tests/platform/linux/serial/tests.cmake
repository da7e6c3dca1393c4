# Serial ports over real pty pairs, and the virtual scanner tool.
quillon_add_test(serial_test
    SOURCES
        platform/linux/serial/serial_fixture.cpp
        platform/linux/serial/line_speed_probe.cpp
        platform/linux/serial/open_test.cpp
        platform/linux/serial/dcb_test.cpp
        platform/linux/serial/io_test.cpp
        platform/linux/serial/events_test.cpp
        platform/linux/serial/arrival_test.cpp
    LIBS quillon_app)

quillon_add_test(scanner_test
    SOURCES
        platform/linux/serial/serial_fixture.cpp
        platform/linux/serial/line_speed_probe.cpp
        platform/linux/serial/scanner_test.cpp
    LIBS quillon_app)
target_compile_definitions(scanner_test PRIVATE QUILLON_SCANNER="$<TARGET_FILE:quillon-scanner>")
add_dependencies(scanner_test quillon-scanner)

# The device map that turns COMn: into a device path, kept in the registry.
quillon_add_test(devmap_test
    SOURCES
        platform/linux/registry/store_fixture.cpp
        platform/linux/serial/devmap_test.cpp
    LIBS quillon_linux)
