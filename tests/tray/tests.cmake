quillon_add_test(tray_test
    SOURCES shell/tray_test.cpp
    LIBS quillon_app)
