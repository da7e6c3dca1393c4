quillon_add_test(diag_test
    SOURCES diag/diag_test.cpp
    LIBS quillon_app)
