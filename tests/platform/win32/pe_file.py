"""Reads what the Windows package's tests look at in a PE executable: its sections, its
symbol table, and its resources (the version, the manifest, the icons)."""
import struct

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError(path + " is no executable")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError(path + " has no PE header")
        (_, count, _, self.symbol_table, self.symbol_count, optional_size,
         _) = struct.unpack_from("<HHIIIHH", d, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", d, optional)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        self.resource_rva = struct.unpack_from("<I", d, directories + 2 * 8)[0]
        self.sections = []
        for i in range(count):
            s = optional + optional_size + 40 * i
            name = d[s:s + 8].rstrip(b"\0").decode("latin-1")
            vsize, rva, raw_size, raw = struct.unpack_from("<IIII", d, s + 8)
            self.sections.append((name, rva, max(vsize, raw_size), raw))

    def offset(self, rva):
        for _, start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address %#x is in no section" % rva)

    def resources(self, kind):
        """{id: bytes} of one type (the first language of each)."""
        if self.resource_rva == 0:
            return {}
        base = self.offset(self.resource_rva)

        def entries(table):
            named, numbered = struct.unpack_from("<HH", self.data, base + table + 12)
            for i in range(named + numbered):
                ident, target = struct.unpack_from("<II", self.data, base + table + 16 + 8 * i)
                yield ident, target

        found = {}
        for ident, target in entries(0):
            if ident != kind or not target & 0x80000000:
                continue
            for name, sub in entries(target & 0x7FFFFFFF):
                languages = list(entries(sub & 0x7FFFFFFF))
                leaf = languages[0][1]
                rva, size = struct.unpack_from("<II", self.data, base + leaf)
                start = self.offset(rva)
                found[name] = self.data[start:start + size]
        return found

    def version(self):
        """(the fixed file version as four numbers, {name: text} of the string table)."""
        blobs = list(self.resources(RT_VERSION).values())
        if not blobs:
            return None, {}
        blob = blobs[0]
        fixed = blob.find(struct.pack("<I", 0xFEEF04BD))
        ms, ls = struct.unpack_from("<II", blob, fixed + 8)
        numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        return numbers, dict(_strings(blob))

    def icon_groups(self):
        """{group id: [(width, bits a pixel, image bytes)]} with 256 given as 256."""
        images = self.resources(RT_ICON)
        groups = {}
        for ident, blob in self.resources(RT_GROUP_ICON).items():
            count = struct.unpack_from("<H", blob, 4)[0]
            group = []
            for i in range(count):
                w, _, _, _, _, bits, _, image = struct.unpack_from("<BBBBHHIH", blob, 6 + 14 * i)
                group.append((w or 256, bits, images.get(image, b"")))
            groups[ident] = group
        return groups


def _strings(blob):
    """The (key, value) pairs of a VS_VERSIONINFO's String blocks."""
    def walk(pos, end, depth):
        while pos + 6 <= end:
            length, value_length, is_text = struct.unpack_from("<HHH", blob, pos)
            if length == 0:
                return
            key_end = pos + 6
            while blob[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = blob[pos + 6:key_end].decode("utf-16-le")
            value_start = (key_end + 2 + 3) & ~3
            if depth == 3 and is_text:
                text = blob[value_start:value_start + 2 * value_length].decode("utf-16-le").rstrip("\0")
                yield key, text
            elif depth < 3 and (depth > 0 or key == "VS_VERSION_INFO"):
                children = value_start + (value_length if depth == 0 else 0)
                children = (children + 3) & ~3
                if depth != 1 or key == "StringFileInfo":
                    yield from walk(children, pos + length, depth + 1)
            pos = (pos + length + 3) & ~3

    return walk(0, len(blob), 0)
