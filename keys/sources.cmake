set(QUILLON_KEYS_SOURCES
    keys/keytable.cpp
    keys/reader.cpp
    keys/typist.cpp
)
