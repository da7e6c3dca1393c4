quillon_add_test(tray_test
    SOURCES tray/tray_test.cpp
    LIBS quillon_app)
