# The program's serial side: opening and greeting the port, the reader and its typing, the
# watchdog that reopens a lost port, over real pty pairs.
quillon_add_test(bridge_test
    SOURCES
        serial/bridge_fixture.cpp
        serial/reader_test.cpp
        serial/port_session_test.cpp
        serial/supervision_test.cpp
    LIBS quillon_app)

# Long runs of the bridge (hundreds of cycles); also under the thread sanitizer.
quillon_add_test(bridge_stress_test
    SOURCES
        serial/bridge_fixture.cpp
        serial/reconnect_test.cpp
    LIBS quillon_app
    LABELS core stress)
