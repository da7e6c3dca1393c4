quillon_add_test(bridge_test
    SOURCES
        bridge/bridge_fixture.cpp
        bridge/reader_test.cpp
        bridge/port_session_test.cpp
        bridge/supervision_test.cpp
    LIBS quillon_app)
