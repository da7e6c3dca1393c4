set(QUILLON_SERIAL_SOURCES
    serial/port.cpp
    serial/supervision.cpp
)
