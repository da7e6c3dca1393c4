# The installation and the Debian package. The package is built in full, once, and alone:
# the test runs by itself rather than beside the rest of the suite.
quillon_add_test(package_test
    SOURCES
        package/package_test.cpp
    LABELS package
    PROPERTIES RUN_SERIAL TRUE TIMEOUT 1800 FIXTURES_SETUP debian_package)
add_dependencies(package_test quillon quillon-reg quillon-scanner)
target_compile_definitions(package_test PRIVATE
    QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLON_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QUILLON_INSTALL_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}")

# The package that test built, installed with apt on a clean Debian 12 made by debootstrap
# (cached in build/clean-root), used there, removed and purged. Skipped, saying why, when not
# run as root or when the mirror cannot be reached and nothing is cached.
add_test(NAME CleanDebian.InstallsTheBuiltPackageTypesAScanAndRemovesWithoutTrace
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/clean-root-test ${CMAKE_SOURCE_DIR}/build/deb)
set_tests_properties(CleanDebian.InstallsTheBuiltPackageTypesAScanAndRemovesWithoutTrace PROPERTIES
    FIXTURES_REQUIRED debian_package LABELS package RUN_SERIAL TRUE TIMEOUT 900 SKIP_RETURN_CODE 77)
