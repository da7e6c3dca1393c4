# Serial ports over real pty pairs, and the virtual scanner tool.
quillon_add_test(serial_test
    SOURCES
        serial/serial_fixture.cpp
        serial/line_speed_probe.cpp
        serial/open_test.cpp
        serial/dcb_test.cpp
        serial/io_test.cpp
        serial/events_test.cpp
    LIBS quillon_app)

quillon_add_test(scanner_test
    SOURCES
        serial/serial_fixture.cpp
        serial/line_speed_probe.cpp
        serial/scanner_test.cpp
    LIBS quillon_app)
target_compile_definitions(scanner_test PRIVATE QUILLON_SCANNER="$<TARGET_FILE:quillon-scanner>")
add_dependencies(scanner_test quillon-scanner)
