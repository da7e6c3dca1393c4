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

# The same package on that clean system booted with systemd on Debian's kernel under qemu,
# twice: installed while a user is logged in at the seat, the README's kiosk recipe and
# group steps, the user unit with linger, the module at boot, and removal while the unit
# runs. About five minutes; skipped as the test above is, and with QUILLON_SKIP_VM=1.
add_test(NAME BootedDebian.GivesUinputAtInstallAndAfterARebootAndRemovesARunningUnit
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/booted-root-test ${CMAKE_SOURCE_DIR}/build/deb)
set_tests_properties(BootedDebian.GivesUinputAtInstallAndAfterARebootAndRemovesARunningUnit PROPERTIES
    FIXTURES_REQUIRED debian_package LABELS "package;vm" RUN_SERIAL TRUE TIMEOUT 1500 SKIP_RETURN_CODE 77)

# The man pages against the programs' own help, and as man-db and groff read them.
quillon_add_test(manpage_test
    SOURCES
        package/manpage_test.cpp)
add_dependencies(manpage_test quillon quillon-reg quillon-scanner)
target_compile_definitions(manpage_test PRIVATE
    QUILLON_MAN_DIR="${CMAKE_SOURCE_DIR}/packaging/man"
    QUILLON_PROGRAM="$<TARGET_FILE:quillon>"
    QUILLON_REG="$<TARGET_FILE:quillon-reg>"
    QUILLON_SCANNER="$<TARGET_FILE:quillon-scanner>")

# The desktop integration the package installs: metainfo, scalable icon, bash completion.
quillon_add_test(desktop_integration_test
    SOURCES
        package/desktop_integration_test.cpp)
add_dependencies(desktop_integration_test quillon-reg quillon-scanner)
target_compile_definitions(desktop_integration_test PRIVATE
    QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLON_BINARY_DIR="${CMAKE_BINARY_DIR}")
