# The installation and the Debian package. The package is built in full, once, and alone:
# the test runs by itself rather than beside the rest of the suite.
quillon_add_test(package_test
    SOURCES
        package/package_test.cpp
    LABELS package
    PROPERTIES RUN_SERIAL TRUE TIMEOUT 1800)
add_dependencies(package_test quillon quillon-reg quillon-scanner)
target_compile_definitions(package_test PRIVATE
    QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLON_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QUILLON_INSTALL_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}")
