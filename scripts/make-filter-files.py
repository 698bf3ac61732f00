#!/usr/bin/env python3
"""Writes the section filter files of programdata/system/SectionFilterSettingsFile
from the English section-title files: the section numbers in the titles give the
nesting (the EAEU titles are nested already). A renamed section of the region's
<REGION>_SECTION_CHANGE_HISTORY in UserSettings.xml gets its old name as
"changefrom" on the element of its new name, so that both are hidden together."""
import os
import re
import xml.etree.ElementTree as ET

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programdata", "system")
REGIONS = ["US", "EU", "CA", "JP", "CH", "GC", "ZA", "AU", "TH", "JO", "TW", "CN", "KR", "EAEU"]
TITLE_FILE = "en.xml"
TOPS = {
    "1": "m1-administrative-information-and-prescribing-information",
    "2": "m2-common-technical-document-summaries",
    "3": "m3-quality",
    "4": "m4-nonclinical-study-reports",
    "5": "m5-clinical-study-reports",
}
NUMBER = re.compile(r"^(\d+(?:\.[0-9A-Za-z]+)*)\s+(.*)$")


def change_history(region):
    """(from, to) pairs of the region's section renamings, in file order."""
    settings = ET.parse(os.path.join(ROOT, "UserSettings.xml")).getroot()
    history = settings.find(region + "_SECTION_CHANGE_HISTORY")
    if history is None:
        return []
    return [(e.get("from"), e.get("to")) for e in history.findall("entry") if e.get("from") and e.get("to")]


def add_change_from(root, region):
    """Puts each renaming's old name on the element of its new name; an element of
    the old name of its own is dropped (the new one stands for both)."""
    by_name = {}
    parents = {}
    for parent in root.iter():
        for child in parent:
            by_name.setdefault(child.tag, child)
            parents[child] = parent
    for old, new in change_history(region):
        target = by_name.get(new)
        if target is None:
            continue
        target.set("changefrom", old)
        stale = by_name.get(old)
        if stale is not None and stale is not target and len(stale) == 0:
            parents[stale].remove(stale)


def build_nested(region, titles):
    """Titles nested as the sections are (EAEU): the "name" attribute is the title."""
    root = ET.Element("section-filter-settings", {"region": region})

    def copy(source, target):
        for element in source:
            if not isinstance(element.tag, str):
                continue
            node = ET.SubElement(target, element.tag, {"title": element.get("name", ""), "filtered": "1"})
            copy(element, node)

    copy(titles, root)
    return root


def build(region, title_file=TITLE_FILE):
    titles = ET.parse(os.path.join(ROOT, "NodeTitle", region, title_file)).getroot()
    if region == "EAEU":
        root = build_nested(region, titles)
    else:
        root = build_flat(region, titles)
    add_change_from(root, region)
    ET.indent(root)
    out = os.path.join(ROOT, "SectionFilterSettingsFile", region + "_FiltersSettings.xml")
    ET.ElementTree(root).write(out, encoding="UTF-8", xml_declaration=True)


def build_flat(region, titles):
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
    return root


if __name__ == "__main__":
    for region in REGIONS:
        build(region)
