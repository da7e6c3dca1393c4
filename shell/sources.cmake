set(QUILLON_SHELL_SOURCES
    shell/commands.cpp
    shell/lifecycle.cpp
    shell/mainwnd.cpp
    shell/state.cpp
    shell/tray.cpp
)
