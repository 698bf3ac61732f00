#!/usr/bin/env python3
"""Writes the subject-matter filter files of programdata/system/SubjectMatterFilterFiles
from the English section-title files. Each file lists the sections outside its subject
(the sections its choice hides), grouped by the part of the dossier they belong to:

  admin.xml            modules 2 to 5
  CMC.xml              module 1, module 2 outside 2.2 and 2.3, modules 4 and 5
  nonclinical.xml      module 1, module 2 outside 2.2, 2.4 and 2.6, modules 3 and 5
  clinical.xml         module 1, module 2 outside 2.2, 2.5 and 2.7, modules 3 and 4
  promotionalmaterial.xml (us only)  module 1 outside 1.15 and its parents, modules 2 to 5

A section's module and part come from the number that starts its title ("2.6.1 ..."),
else from its name ("m1-...", "form", "pi-doc", "cn-1..." belong to module 1)."""
import os
import re
import xml.etree.ElementTree as ET

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programdata", "system")
REGIONS = ["us", "eu", "ca", "jp", "ch", "gc", "za", "au", "th", "jo", "cn", "tw", "kr"]
NUMBER = re.compile(r"^(\d+(?:\.[0-9A-Za-z]+)*)\b")
MODULE1_NAMES = ("m1", "form", "pi-doc", "cn-1")
# Module 2 parts each subject keeps (2.2, the introduction, is kept by all three).
KEEP_M2 = {"CMC.xml": {"2", "3"}, "nonclinical.xml": {"2", "4", "6"}, "clinical.xml": {"2", "5", "7"}}
KEEP_MODULE = {"CMC.xml": "3", "nonclinical.xml": "4", "clinical.xml": "5"}


def sections(region):
    """(name, number parts) of every section title of the region, in file order."""
    root = ET.parse(os.path.join(ROOT, "NodeTitle", region.upper(), "en.xml")).getroot()
    out = []
    seen = set()
    for e in root.iter():
        if e is root or not isinstance(e.tag, str) or e.tag in seen:
            continue
        seen.add(e.tag)
        m = NUMBER.match((e.text or "").strip())
        if m:
            parts = m.group(1).split(".")
        elif e.tag.startswith(MODULE1_NAMES):
            parts = ["1"]
        elif re.match(r"^m[2-5]", e.tag):
            parts = [e.tag[1]]
        else:
            continue
        out.append((e.tag, parts))
    return out


def groups_for(kind, region):
    """Group element name -> names the file lists."""
    groups = {}

    def add(group, name):
        groups.setdefault(group, []).append(name)

    for name, parts in sections(region):
        module = parts[0]
        if kind == "admin.xml":
            if module in "2345":
                add("module-" + module, name)
        elif kind == "promotionalmaterial.xml":
            if module == "1":
                if parts == ["1"] or parts[:2] == ["1", "15"]:
                    continue
                add("module-1", name)
            elif module in "2345":
                add("module-" + module, name)
        else:
            if module == "1":
                add("module-1", name)
            elif module == "2":
                if len(parts) > 1 and parts[1] not in KEEP_M2[kind]:
                    add("module-2-other-subjects", name)
            elif module in "345" and module != KEEP_MODULE[kind]:
                add("module-" + module, name)
    return groups


def write(region, kind):
    root = ET.Element("subject-matter-filter")
    for group, names in groups_for(kind, region).items():
        g = ET.SubElement(root, group)
        for name in names:
            ET.SubElement(g, name)
    ET.indent(root)
    folder = os.path.join(ROOT, "SubjectMatterFilterFiles", region)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, kind), "wb") as f:
        f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write(ET.tostring(root, encoding="utf-8"))
        f.write(b"\n")


def main():
    for region in REGIONS:
        for kind in ("admin.xml", "CMC.xml", "nonclinical.xml", "clinical.xml"):
            write(region, kind)
    write("us", "promotionalmaterial.xml")


if __name__ == "__main__":
    main()
