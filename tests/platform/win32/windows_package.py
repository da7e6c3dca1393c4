#!/usr/bin/env python3
"""The Windows package as it is shipped, read from the files themselves: each executable
says who made it and which version it is (the Debian package's), the programs carry their
manifest, the icons hold every size in full colour, setup.exe shows the program's icon and
no branding of the installer's maker, nothing ships with symbols, and the notes in the zip
have Windows line ends.
"""
import argparse
import lzma
import os
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_file import RT_MANIFEST, PeFile  # noqa: E402

ICON_SIZES = [16, 20, 24, 32, 48, 256]
ICONS = {101: "program", 104: "port open", 105: "port closed", 107: "suspended"}
SUPPORTED_OS = {  # Windows 7, 8, 8.1, 10 and 11
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)


def package_version(source):
    with open(os.path.join(source, "debian", "changelog")) as f:
        return re.match(r"quillon \(([^)-]+)", f.readline()).group(1)


def copyright_holder(source):
    with open(os.path.join(source, "debian", "copyright")) as f:
        line = next(l for l in f if l.startswith("Copyright:"))
    return re.sub(r"^Copyright:\s*[-0-9, ]*", "", line).strip()


def check_version(name, pe, version, holder, original_name):
    numbers, strings = pe.version()
    parts = [int(p) for p in version.split(".")]
    check(numbers == tuple(parts + [0] * (4 - len(parts))), "%s: the file version is %s" % (name, version))
    for key, wanted in (("ProductName", "Quillon"), ("ProductVersion", version), ("FileVersion", version),
                        ("CompanyName", holder), ("OriginalFilename", original_name)):
        if wanted is not None:
            check(strings.get(key) == wanted, "%s: %s is %r (it says %r)" % (name, key, wanted, strings.get(key)))
    check(holder in strings.get("LegalCopyright", ""), "%s: the copyright names %s" % (name, holder))


def check_manifest(name, pe):
    manifests = pe.resources(RT_MANIFEST)
    check(list(manifests) == [1], "%s: one manifest, the one a process starts with" % name)
    if 1 not in manifests:
        return
    root = ElementTree.fromstring(manifests[1])
    found = {el.tag.split("}")[1]: el for el in root.iter()}
    level = found.get("requestedExecutionLevel")
    check(level is not None and level.get("level") == "asInvoker", name + ": runs as the user who starts it")
    awareness = found.get("dpiAwareness")
    check(awareness is not None and awareness.text.split(",")[0].strip() == "PerMonitorV2",
          name + ": aware of each monitor's DPI (v2)")
    check({el.get("Id") for el in root.iter() if el.tag.endswith("supportedOS")} == SUPPORTED_OS,
          name + ": declares Windows 7 to 11")
    controls = [el for el in root.iter() if el.tag.endswith("assemblyIdentity")
                and el.get("name") == "Microsoft.Windows.Common-Controls"]
    check(len(controls) == 1 and controls[0].get("version") == "6.0.0.0", name + ": common controls 6")


def alpha_values(image, size):
    """The alpha bytes of a 32-bit DIB icon image."""
    header = struct.unpack_from("<IiiHH", image, 0)
    if header[4] != 32:
        return set()
    pixels = image[header[0]:header[0] + 4 * size * size]
    return set(pixels[3::4])


def check_icons(name, pe):
    groups = pe.icon_groups()
    for ident, what in ICONS.items():
        group = groups.get(ident, [])
        check([w for w, _, _ in group] == ICON_SIZES, "%s: the %s icon holds %s pixels" % (name, what, ICON_SIZES))
        for width, bits, image in group:
            label = "%s: the %s icon at %d pixels" % (name, what, width)
            if width == 256:
                check(image[:8] == b"\x89PNG\r\n\x1a\n", label + " is a PNG")
            else:
                # Opaque somewhere and see-through somewhere: all 0 would be read as no alpha.
                alphas = alpha_values(image, width)
                check(bits == 32 and max(alphas, default=0) == 255 and min(alphas) < 255,
                      label + " is 32-bit with alpha")
    return groups


def installer_header(path):
    """The script data of an NSIS installer made with SetCompressor /SOLID lzma: the first
    header, then one raw LZMA stream (5 bytes of properties) that opens with the header."""
    with open(path, "rb") as f:
        data = f.read()
    first = data.find(b"\xef\xbe\xad\xdeNullsoftInst")
    if first < 4:
        return b""
    size = struct.unpack_from("<I", data, first + 16)[0]
    props, start = data[first + 24], first + 29
    dictionary = struct.unpack_from("<I", data, first + 25)[0]
    try:
        stream = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[{
            "id": lzma.FILTER_LZMA1, "dict_size": dictionary, "lc": props % 9, "lp": props // 9 % 5,
            "pb": props // 45}])
        return stream.decompress(data[start:], max_length=size + 4)[4:]
    except lzma.LZMAError:
        return b""


def check_stripped(name, pe):
    debug = [s[0] for s in pe.sections if s[0].startswith((".debug", "/"))]
    check(not debug and pe.symbol_count == 0 and pe.symbol_table == 0,
          "%s: no symbols and no debug sections %s" % (name, debug or ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--bin", required=True, help="the folder of quillon.exe and quillon-reg.exe")
    parser.add_argument("--zip", required=True)
    parser.add_argument("--setup")
    args = parser.parse_args()
    version, holder = package_version(args.source), copyright_holder(args.source)

    programs = {}
    for exe in ("quillon.exe", "quillon-reg.exe"):
        pe = PeFile(os.path.join(args.bin, exe))
        programs[exe] = pe
        check_version(exe, pe, version, holder, exe)
        check_manifest(exe, pe)
        check_stripped(exe, pe)
    program_icon = check_icons("quillon.exe", programs["quillon.exe"]).get(101, [])

    if args.setup:
        setup = PeFile(args.setup)
        check_version("setup.exe", setup, version, holder, None)
        check_stripped("setup.exe", setup)
        shown = list(setup.icon_groups().values())
        check(len(shown) == 1 and [image for _, _, image in shown[0]] == [image for _, _, image in program_icon],
              "setup.exe: its icon is the program's")
        texts = installer_header(args.setup)
        check(("Quillon " + version).encode("utf-16-le") in texts and "Nullsoft".encode("utf-16-le") not in texts,
              "setup.exe: its pages say Quillon %s where the installer's own name would be" % version)

    with zipfile.ZipFile(args.zip) as z:
        for doc, source in (("README-windows.txt", os.path.join("packaging", "windows", "README-windows.txt")),
                            ("LICENSE", "LICENSE")):
            with open(os.path.join(args.source, source), "rb") as f:
                text = f.read()
            shipped = z.read("quillon/" + doc)
            check(shipped == text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"),
                  "the zip's %s is the source's text with CRLF line ends" % doc)

    if failures:
        sys.stderr.write("windows_package: %d FAILED\n" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
