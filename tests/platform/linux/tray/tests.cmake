# The notification area the Linux backend keeps, seen through its observer.
quillon_add_test(linux_tray_test
    SOURCES platform/linux/tray/tray_test.cpp
    LIBS quillon_app)
