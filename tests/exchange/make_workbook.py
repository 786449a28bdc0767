#!/usr/bin/python3
"""Writes a one-sheet workbook for the tests, part by part, streaming large repeated pieces.

Usage: make_workbook.py SPEC.json, where SPEC is
  {"out": path, "parts": {name: [[text, count], ...]}, "declare": {name: size}}
Every part is the concatenation of its pieces, each text repeated count times; "random" as a
text is count bytes of random letters. "declare" makes the headers claim another unpacked size.
"""
import base64
import json
import os
import sys
import zipfile

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
</Types>"""
PACKAGE_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
REL_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
WORKBOOK = """<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Sheet" sheetId="1" r:id="rId1"/></sheets></workbook>"""
WORKBOOK_RELS = f"""<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="{REL_TYPE}worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="{REL_TYPE}sharedStrings" Target="sharedStrings.xml"/>
</Relationships>"""
CHUNK = 1 << 20


def write_piece(stream, text, count):
    if text == "random":
        while count > 0:
            step = min(count, CHUNK)
            stream.write(base64.b32encode(os.urandom(step))[:step])
            count -= step
        return
    data = text.encode("utf-8")
    per_chunk = max(1, CHUNK // max(1, len(data)))
    while count > 0:
        step = min(count, per_chunk)
        stream.write(data * step)
        count -= step


def declare_size(path, name, size):
    """Rewrites the unpacked size of `name` in its local header and its central directory entry."""
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo(name)
    data = bytearray(open(path, "rb").read())
    # local header: unpacked size at 22; central directory entry: at 24
    data[info.header_offset + 22:info.header_offset + 26] = size.to_bytes(4, "little")
    central = data.find(b"PK\x01\x02")
    while central >= 0:
        name_length = int.from_bytes(data[central + 28:central + 30], "little")
        if data[central + 46:central + 46 + name_length] == name.encode():
            data[central + 24:central + 28] = size.to_bytes(4, "little")
        central = data.find(b"PK\x01\x02", central + 4)
    open(path, "wb").write(bytes(data))


def main():
    spec = json.load(open(sys.argv[1], encoding="utf-8"))
    with zipfile.ZipFile(spec["out"], "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml", CONTENT_TYPES)
        archive.writestr("_rels/.rels", PACKAGE_RELS)
        archive.writestr("xl/workbook.xml", WORKBOOK)
        archive.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        for name, pieces in spec["parts"].items():
            with archive.open(name, "w") as stream:
                for text, count in pieces:
                    write_piece(stream, text, count)
    for name, size in spec.get("declare", {}).items():
        declare_size(spec["out"], name, size)


main()
