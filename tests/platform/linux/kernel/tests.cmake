quillon_add_test(kernel_test
    SOURCES
        platform/linux/kernel/threads_test.cpp
        platform/linux/kernel/events_test.cpp
        platform/linux/kernel/errors_test.cpp
        platform/linux/kernel/crt_test.cpp
        platform/linux/kernel/exit_test.cpp
        platform/common/suspension_test.cpp
    LIBS quillon_app)
