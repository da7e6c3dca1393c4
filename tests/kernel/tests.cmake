quillon_add_test(kernel_test
    SOURCES
        kernel/threads_test.cpp
        kernel/events_test.cpp
        kernel/errors_test.cpp
        kernel/crt_test.cpp
        kernel/exit_test.cpp
    LIBS quillon_app)
