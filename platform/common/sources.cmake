# What both backends share (UTF-8, UTF-16 text, the debug output's repeats, the keys
# that are never sent, serial port names and the failed open's line): one library, linked by the Linux core and by the Windows backend alike.
# It sees the platform API's types and no backend.
add_library(quillon_common STATIC
    platform/common/com_names.cpp
    platform/common/debug_output.cpp
    platform/common/handle_table.cpp
    platform/common/never_sent_keys.cpp
    platform/common/suspension.cpp
    platform/common/utf8.cpp
    platform/common/wide_text.cpp
)
target_include_directories(quillon_common PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillon_common PUBLIC quillon_wince)
