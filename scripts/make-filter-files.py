#!/usr/bin/env python3
"""Writes the section filter files of programdata/system/SectionFilterSettingsFile
from the section-title files: the section numbers in the titles give the nesting."""
import os
import re
import xml.etree.ElementTree as ET

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programdata", "system")
REGIONS = {"US": "en.xml", "EU": "en.xml", "CA": "en.xml", "JP": "en.xml"}
TOPS = {
    "1": "m1-administrative-information-and-prescribing-information",
    "2": "m2-common-technical-document-summaries",
    "3": "m3-quality",
    "4": "m4-nonclinical-study-reports",
    "5": "m5-clinical-study-reports",
}
NUMBER = re.compile(r"^(\d+(?:\.[0-9A-Za-z]+)*)\s+(.*)$")


def build(region, title_file):
    titles = ET.parse(os.path.join(ROOT, "NodeTitle", region, title_file)).getroot()
    root = ET.Element("section-filter-settings", {"region": region})
    by_number = {}
    tops = {}
    for digit, tag in TOPS.items():
        element = titles.find(tag)
        title = (element.text or "").strip() if element is not None else digit
        node = ET.SubElement(root, tag, {"title": title, "filtered": "1"})
        tops[digit] = node
        by_number[digit] = node
    for element in titles:
        tag = element.tag
        if not isinstance(tag, str) or tag in TOPS.values():
            continue
        text = (element.text or "").strip()
        m = NUMBER.match(text)
        if m:
            number = m.group(1)
            if number in TOPS:
                continue  # a second name of a module top
            parts = number.split(".")
            parent = None
            for cut in range(len(parts) - 1, 0, -1):
                parent = by_number.get(".".join(parts[:cut]))
                if parent is not None:
                    break
            if parent is None:
                continue
            node = ET.SubElement(parent, tag, {"title": text, "filtered": "1"})
            by_number.setdefault(number, node)
        elif tag.startswith("m1"):
            ET.SubElement(tops["1"], tag, {"title": text, "filtered": "1"})
    ET.indent(root)
    out = os.path.join(ROOT, "SectionFilterSettingsFile", region + "_FiltersSettings.xml")
    ET.ElementTree(root).write(out, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    for region, title_file in REGIONS.items():
        build(region, title_file)
