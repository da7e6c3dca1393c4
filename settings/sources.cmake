set(QUILLON_SETTINGS_SOURCES
    settings/persistence.cpp
    settings/registry_key.cpp
    settings/settings.cpp
)
