# The Qt 6 backend: windows, messages, painting, the command bar and the tray.
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus)

add_library(quillon_qt STATIC
    platform/qt/accelerators.cpp
    platform/qt/command_bar.cpp
    platform/qt/command_line.cpp
    platform/qt/device_context.cpp
    platform/qt/dialog_box.cpp platform/qt/dialog_controls.cpp platform/qt/dialog_layout.cpp platform/qt/dialog_template.cpp platform/qt/dialog_units.cpp platform/qt/dialog_widgets.cpp platform/qt/messagebox.cpp
    platform/qt/draw_text.cpp
    platform/qt/instance.cpp
    platform/qt/key_input.cpp
    platform/qt/menus.cpp
    platform/qt/no_display.cpp
    platform/qt/message_loop.cpp
    platform/qt/message_queue.cpp
    platform/qt/stop_signals.cpp
    platform/qt/tray_icon.cpp
    platform/qt/ui_thread.cpp
    platform/qt/window_sync.cpp
    platform/qt/window_table.cpp
    platform/qt/window_widget.cpp
    platform/qt/windows.cpp
    platform/qt/xembed_tray.cpp
)
target_include_directories(quillon_qt PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(quillon_qt PUBLIC quillon_linux Qt6::Widgets Qt6::DBus PkgConfig::X11)
target_compile_definitions(quillon_qt PRIVATE QUILLON_VERSION="${PROJECT_VERSION}")
