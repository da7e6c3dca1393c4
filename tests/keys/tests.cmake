include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

# The key table and the typist.
quillon_add_test(keys_test
    SOURCES ${QUILLON_KEYS_TEST_SOURCES}
    LIBS quillon_app)
