# The Windows step of `make test` where Wine cannot be installed: skipped for a developer,
# a failure under .ci/run's QUILLON_REQUIRE_WINDOWS=1.
add_test(NAME WindowsStep.SkipsWithoutWineUnlessRequiredToRun
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/windows-skip-test ${CMAKE_SOURCE_DIR}/scripts/windows)
set_tests_properties(WindowsStep.SkipsWithoutWineUnlessRequiredToRun PROPERTIES LABELS core TIMEOUT 60)
