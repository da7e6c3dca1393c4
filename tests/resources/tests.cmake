quillon_add_test(resources_test
    SOURCES
        resources/binary_forms.cpp
        resources/strings_test.cpp
        resources/templates_test.cpp
        resources/pictures_test.cpp
        resources/gui_objects_test.cpp
        resources/decoder_test.cpp
    LIBS quillon_app)
