set(QUILLON_SHELL_SOURCES
    shell/state.cpp
)
