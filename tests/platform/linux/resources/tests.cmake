# The Linux backend's resources and GDI objects: the resource directory and the string table,
# the loaders of icons and bitmaps, their handles, and damaged resources.
quillon_add_test(linux_resources_test
    SOURCES
        platform/linux/resources/strings_test.cpp
        platform/linux/resources/pictures_test.cpp
        platform/linux/resources/gui_objects_test.cpp
        platform/linux/resources/decoder_test.cpp
    LIBS quillon_app)
