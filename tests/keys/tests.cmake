# The key table and the typist.
quillon_add_test(keys_test
    SOURCES
        keys/keytable_test.cpp
        keys/typist_test.cpp
    LIBS quillon_app)
