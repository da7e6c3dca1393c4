set(QUILLON_DIALOGS_SOURCES
    dialogs/about.cpp
    dialogs/options.cpp
)
