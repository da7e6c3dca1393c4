set(QUILLON_SHELL_SOURCES
    shell/state.cpp
    shell/tray.cpp
)
