set(QUILLON_SETTINGS_SOURCES
    settings/settings.cpp
)
