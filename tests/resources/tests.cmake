# The program's resources as stored: the dialog templates, the menu, the accelerators and the
# pictures, read back from their binary forms.
quillon_add_test(resources_test
    SOURCES
        resources/binary_forms.cpp
        resources/templates_test.cpp
        resources/pictures_test.cpp
    LIBS quillon_app)
