set(QUILLON_DIAG_SOURCES
    diag/trace.cpp
)
# Linked into every executable as an object, so the static initialiser is never dropped.
set(QUILLON_STARTUP_SOURCES
    diag/exit_routine.cpp
)
