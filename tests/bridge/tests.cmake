quillon_add_test(bridge_test
    SOURCES
        bridge/bridge_fixture.cpp
        bridge/reader_test.cpp
        bridge/port_session_test.cpp
        bridge/supervision_test.cpp
    LIBS quillon_app)

# Long runs of the bridge (hundreds of cycles); also under the thread sanitizer.
quillon_add_test(bridge_stress_test
    SOURCES
        bridge/bridge_fixture.cpp
        bridge/reconnect_test.cpp
    LIBS quillon_app
    LABELS core stress)
