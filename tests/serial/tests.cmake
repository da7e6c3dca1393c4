include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

# The program's serial side: opening and greeting the port, the reader and its typing, the
# watchdog that reopens a lost port, over real pty pairs.
quillon_add_test(bridge_test
    SOURCES ${QUILLON_SERIAL_TEST_SOURCES}
    LIBS quillon_app)

# Long runs of the bridge (hundreds of cycles); also under the thread sanitizer.
quillon_add_test(bridge_stress_test
    SOURCES
        serial/bridge_fixture.cpp
        serial/reconnect_test.cpp
    LIBS quillon_app
    LABELS core stress)
