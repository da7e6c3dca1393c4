# Tests on a kernel of their own: Debian's, booted under qemu by kernel-vm/run-in-vm.

# Reads an input device's events, for the tests that look at what the virtual keyboard sends.
add_executable(quillon_test_evdev_keys kernel-vm/evdev_keys.cpp)
set_target_properties(quillon_test_evdev_keys PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
# Reads what a text console gets from the keyboard, for the console tests.
add_executable(quillon_test_console_text kernel-vm/console_text.cpp)
set_target_properties(quillon_test_console_text PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)

# The machine itself: output, exit status, the shared folders, and a guest that panics or
# hangs stopped with a clear failure. Three boots, about 45 seconds.
add_test(NAME RunInVm.PassesBackTheCommandsOutcomeAndStopsAGuestThatPanicsOrHangs
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kernel-vm/run-in-vm-test)
set_tests_properties(RunInVm.PassesBackTheCommandsOutcomeAndStopsAGuestThatPanicsOrHangs PROPERTIES
    LABELS vm RUN_SERIAL TRUE TIMEOUT 300 SKIP_RETURN_CODE 77)

# The comparison of recorded keys with each layout's, on made-up recordings.
quillon_add_test(uinput_recording_test
    SOURCES
        kernel-vm/uinput_recording_test.cpp
        kernel-vm/uinput_recording.cpp
    LIBS PkgConfig::XKBCOMMON)

# The program's uinput keyboard on Debian's kernel, with the us, de and fr layouts: one boot
# records the keys of all three (about half a minute), then each is compared. The machine
# takes a core for itself; it needs the kernel package in build/kernel-vm or the network,
# else it fails, unless QUILLON_SKIP_VM=1 skips it.
set(QUILLON_VM_RESULTS ${CMAKE_CURRENT_BINARY_DIR}/kernel-vm-uinput-keys)
add_test(NAME UinputKeyboardOnAKernel.RecordsTheKeysOfEachLayout
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kernel-vm/record-in-vm ${QUILLON_VM_RESULTS} uinput-keys-guest ${CMAKE_BINARY_DIR}/bin us de fr)
set_tests_properties(UinputKeyboardOnAKernel.RecordsTheKeysOfEachLayout PROPERTIES
    FIXTURES_SETUP uinput_vm_keys LABELS vm RUN_SERIAL TRUE TIMEOUT 300 SKIP_RETURN_CODE 77)
quillon_add_test(uinput_layouts_test
    SOURCES
        kernel-vm/uinput_layouts_test.cpp
        kernel-vm/uinput_recording.cpp
    LIBS PkgConfig::XKBCOMMON
    LABELS vm
    PROPERTIES FIXTURES_REQUIRED uinput_vm_keys SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_dependencies(uinput_layouts_test quillon quillon-reg quillon-scanner quillon_test_evdev_keys)
target_compile_definitions(uinput_layouts_test PRIVATE QUILLON_VM_RESULTS="${QUILLON_VM_RESULTS}")

# The uinput keyboard on a Wayland desktop in the test machine: sway on libinput (with udev
# and seatd, as an unprivileged user) with the de layout, and wev as the focused client.
# One boot, about 25 seconds.
set(QUILLON_VM_WAYLAND_RESULTS ${CMAKE_CURRENT_BINARY_DIR}/kernel-vm-wayland-keys)
add_test(NAME WaylandOnAKernel.RecordsWhatAClientGets
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kernel-vm/record-in-vm ${QUILLON_VM_WAYLAND_RESULTS} wayland-keys-guest ${CMAKE_BINARY_DIR}/bin de)
set_tests_properties(WaylandOnAKernel.RecordsWhatAClientGets PROPERTIES
    FIXTURES_SETUP wayland_vm_keys LABELS vm RUN_SERIAL TRUE TIMEOUT 300 SKIP_RETURN_CODE 77)
quillon_add_test(wayland_keys_test
    SOURCES
        kernel-vm/wayland_keys_test.cpp
        kernel-vm/uinput_recording.cpp
    LIBS PkgConfig::XKBCOMMON
    LABELS vm
    PROPERTIES FIXTURES_REQUIRED wayland_vm_keys SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_dependencies(wayland_keys_test quillon quillon-reg quillon-scanner)
target_compile_definitions(wayland_keys_test PRIVATE QUILLON_VM_RESULTS="${QUILLON_VM_WAYLAND_RESULTS}")

# The uinput keyboard and the text console: one boot types a line with parentheses, de's
# dead-key characters and AltGr's on the us (the kernel's built-in keymap) and de consoles,
# and on the two-layout us,ru and de,us ones with their first layout active,
# and records what the console got and what the keyboard sent; each is compared then. The
# console's keymap tools (kbd, console-setup) are fetched into build/kernel-vm like the
# kernel. About half a minute.
set(QUILLON_VM_CONSOLE_RESULTS ${CMAKE_CURRENT_BINARY_DIR}/kernel-vm-console-keys)
add_test(NAME ConsoleOnAKernel.RecordsWhatTheConsoleGets
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kernel-vm/record-in-vm --console --line "(Zy-1)^2`3~@{[]}\\|<>#'\"=?:_"
        ${QUILLON_VM_CONSOLE_RESULTS} uinput-keys-guest ${CMAKE_BINARY_DIR}/bin us de us,ru de,us)
set_tests_properties(ConsoleOnAKernel.RecordsWhatTheConsoleGets PROPERTIES
    FIXTURES_SETUP console_vm_keys LABELS vm RUN_SERIAL TRUE TIMEOUT 300 SKIP_RETURN_CODE 77)
quillon_add_test(console_keys_test
    SOURCES
        kernel-vm/console_keys_test.cpp
        kernel-vm/uinput_recording.cpp
    LIBS PkgConfig::XKBCOMMON
    LABELS vm
    PROPERTIES FIXTURES_REQUIRED console_vm_keys SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_dependencies(console_keys_test quillon quillon-reg quillon-scanner quillon_test_evdev_keys quillon_test_console_text)
target_compile_definitions(console_keys_test PRIVATE QUILLON_VM_RESULTS="${QUILLON_VM_CONSOLE_RESULTS}")

# Reads back what a serial line's driver holds, beside the program that has it open.
add_executable(quillon_test_tty_state kernel-vm/tty_state.cpp)
set_target_properties(quillon_test_tty_state PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)

# The program on the test machine's 8250 UART, with every line setting of
# kernel-vm/serial-line-cases: one boot starts it once for each, the host side takes its
# greeting and the guest reads the line back from the driver while the program holds it;
# one line is typed. About a minute.
set(QUILLON_VM_SERIAL_LINES_RESULTS ${CMAKE_CURRENT_BINARY_DIR}/kernel-vm-serial-lines)
add_test(NAME SerialLinesOnAKernel.RecordsWhatTheUartDriverHolds
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kernel-vm/record-serial-in-vm --uart ${QUILLON_VM_SERIAL_LINES_RESULTS}
        ${CMAKE_BINARY_DIR}/bin serial-lines-host ${CMAKE_CURRENT_SOURCE_DIR}/kernel-vm/serial-line-cases)
set_tests_properties(SerialLinesOnAKernel.RecordsWhatTheUartDriverHolds PROPERTIES
    FIXTURES_SETUP serial_vm_lines LABELS vm RUN_SERIAL TRUE TIMEOUT 330 SKIP_RETURN_CODE 77)
quillon_add_test(serial_lines_test
    SOURCES kernel-vm/serial_lines_test.cpp kernel-vm/serial_recording.cpp
    LABELS vm
    PROPERTIES FIXTURES_REQUIRED serial_vm_lines SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_dependencies(serial_lines_test quillon quillon-reg quillon_test_tty_state)
target_compile_definitions(serial_lines_test PRIVATE QUILLON_VM_RESULTS="${QUILLON_VM_SERIAL_LINES_RESULTS}"
    QUILLON_SERIAL_LINE_CASES="${CMAKE_CURRENT_SOURCE_DIR}/kernel-vm/serial-line-cases")

# The program on a USB serial adapter (ftdi_sio on xHCI) in the test machine, plugged out
# and in through qemu's monitor by the host side, which plays the device: the greeting and a
# scan, a line cut by an unplug, twenty replugs with the program's descriptors and threads
# counted, and the adapter back under another name. One boot, about two minutes. Also
# writes replug-times: the milliseconds from each plug-in to the greeting.
set(QUILLON_VM_SERIAL_USB_RESULTS ${CMAKE_CURRENT_BINARY_DIR}/kernel-vm-serial-usb)
add_test(NAME UsbSerialOnAKernel.RecordsUnplugsAndReplugs
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kernel-vm/record-serial-in-vm --usb ${QUILLON_VM_SERIAL_USB_RESULTS}
        ${CMAKE_BINARY_DIR}/bin usb-serial-host)
set_tests_properties(UsbSerialOnAKernel.RecordsUnplugsAndReplugs PROPERTIES
    FIXTURES_SETUP serial_vm_usb LABELS vm RUN_SERIAL TRUE TIMEOUT 330 SKIP_RETURN_CODE 77)
quillon_add_test(serial_usb_test
    SOURCES kernel-vm/serial_usb_test.cpp kernel-vm/serial_recording.cpp
    LABELS vm
    PROPERTIES FIXTURES_REQUIRED serial_vm_usb SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_dependencies(serial_usb_test quillon quillon-reg quillon_test_tty_state)
target_compile_definitions(serial_usb_test PRIVATE QUILLON_VM_RESULTS="${QUILLON_VM_SERIAL_USB_RESULTS}")
