quillon_add_test(kernel_test
    SOURCES
        platform/linux/kernel_objects/threads_test.cpp
        platform/linux/kernel_objects/events_test.cpp
        platform/linux/kernel_objects/errors_test.cpp
        platform/linux/kernel_objects/crt_test.cpp
        platform/linux/kernel_objects/exit_test.cpp
        platform/common/suspension_test.cpp
    LIBS quillon_app)
