include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

quillon_add_test(diag_test
    SOURCES ${QUILLON_DIAG_TEST_SOURCES}
    LIBS quillon_app)
