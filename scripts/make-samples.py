#!/usr/bin/env python3
"""Write the sample eCTD applications under samples/ (Python 3 standard library only).

    python3 scripts/make-samples.py [--out DIR]

Writes samples/eu-app (an EU application, sequences 0000-0003, EU module 1 3.0.1) and
samples/us-app (a US application, sequences 0000-0001, US regional 3.3). Every product,
company and person named in them is invented. The documents are tiny real PDFs made by
pdfmake.py; every leaf carries the true MD5 of its file and every sequence has an
index-md5.txt holding the MD5 of its index.xml. The output is deterministic: running
the script twice gives identical bytes.
"""

import argparse
import hashlib
import os
import posixpath
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfmake  # noqa: E402

ICH_NS = "http://www.ich.org/ectd"
XLINK_NS = "http://www.w3c.org/1999/xlink"
EU_NS = "http://europa.eu.int"
FDA_NS = "http://www.ich.org/fda"


# --------------------------------------------------------------------------- model

class Leaf:
    """A document leaf. href is relative to the XML file that holds the leaf.

    pdf: (pages, links) for a document the script writes; pages is a list of lists of
    lines, links a list of pdfmake.Link. stf: a study description (dict) for a study
    tagging file. A leaf with neither refers to a file written otherwise (the regional
    XML) or, with operation "delete", to no file at all.
    """

    def __init__(self, id, title, href=None, pdf=None, op="new", modified=None, stf=None,
                 app_version=None, lang=None):
        self.id = id
        self.title = title
        self.href = href
        self.op = op
        self.modified = modified
        self.pdf = pdf
        self.stf = stf
        self.app_version = app_version
        self.lang = lang
        if op != "new" and not modified:
            raise ValueError("leaf %s: operation %s needs a modified-file" % (id, op))
        if op == "delete" and href:
            raise ValueError("leaf %s: a delete leaf has no href" % id)
        if op != "delete" and not href:
            raise ValueError("leaf %s: needs an href" % id)


class Node:
    """A section element with its attributes (a list of pairs) and children."""

    def __init__(self, name, children, attrs=()):
        self.name = name
        self.children = children
        self.attrs = list(attrs)


def leaves_of(node):
    for child in node.children:
        if isinstance(child, Leaf):
            yield child
        else:
            yield from leaves_of(child)


# --------------------------------------------------------------------------- XML writing

def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def attr_text(attrs):
    return "".join(' %s="%s"' % (k, esc(v)) for k, v in attrs)


class Writer:
    def __init__(self):
        self.lines = []

    def line(self, depth, text):
        self.lines.append("  " * depth + text)

    def text_element(self, depth, name, text, attrs=()):
        self.line(depth, "<%s%s>%s</%s>" % (name, attr_text(attrs), esc(text), name))

    def data(self):
        return ("\n".join(self.lines) + "\n").encode("utf-8")


def md5_hex(data):
    return hashlib.md5(data).hexdigest()


class Sequence:
    """One sequence folder being written: files by their path inside the folder."""

    def __init__(self, number):
        self.number = number
        self.files = {}
        self.checksums = {}  # (xml path, leaf ID) -> checksum written on that leaf

    def put(self, path, data):
        if path in self.files and self.files[path] != data:
            raise ValueError("%s/%s written twice with different content" % (self.number, path))
        self.files[path] = data


def resolve(xml_path, href):
    """The path inside the sequence folder of an href given in the file xml_path."""
    return posixpath.normpath(posixpath.join(posixpath.dirname(xml_path), href))


def write_leaf(w, depth, leaf, seq, xml_path, registry):
    if leaf.op == "delete":
        # A delete leaf names no file; it carries the checksum of the document it deletes.
        checksum = registry[leaf.modified_key]
    else:
        checksum = md5_hex(seq.files[resolve(xml_path, leaf.href)])
    attrs = [("ID", leaf.id), ("operation", leaf.op), ("checksum-type", "md5"), ("checksum", checksum)]
    if leaf.href:
        attrs.append(("xlink:type", "simple"))
        attrs.append(("xlink:href", leaf.href))
    if leaf.modified:
        attrs.append(("modified-file", leaf.modified))
    if leaf.app_version:
        attrs.append(("application-version", leaf.app_version))
    if leaf.lang:
        attrs.append(("xml:lang", leaf.lang))
    w.line(depth, "<leaf%s>" % attr_text(attrs))
    w.text_element(depth + 1, "title", leaf.title)
    w.line(depth, "</leaf>")
    registry[(seq.number, xml_path, leaf.id)] = checksum


def write_node(w, depth, node, seq, xml_path, registry):
    w.line(depth, "<%s%s>" % (node.name, attr_text(node.attrs)))
    for child in node.children:
        if isinstance(child, Leaf):
            write_leaf(w, depth + 1, child, seq, xml_path, registry)
        else:
            write_node(w, depth + 1, child, seq, xml_path, registry)
    w.line(depth, "</%s>" % node.name)


def index_xml(seq, modules, registry):
    w = Writer()
    w.line(0, '<?xml version="1.0" encoding="UTF-8"?>')
    w.line(0, '<!DOCTYPE ectd:ectd SYSTEM "util/dtd/ich-ectd-3-2.dtd">')
    w.line(0, '<ectd:ectd xmlns:ectd="%s" xmlns:xlink="%s" dtd-version="3.2" xml:lang="en">' % (ICH_NS, XLINK_NS))
    for module in modules:
        write_node(w, 1, module, seq, "index.xml", registry)
    w.line(0, "</ectd:ectd>")
    return w.data()


def stf_xml(study, stf_path):
    """An ICH study tagging file (STF 2.2). Its doc-content links point at leaves of index.xml."""
    to_index = posixpath.relpath("index.xml", posixpath.dirname(stf_path))
    w = Writer()
    w.line(0, '<?xml version="1.0" encoding="UTF-8"?>')
    dtd = posixpath.relpath("util/dtd/ich-stf-v2-2.dtd", posixpath.dirname(stf_path))
    w.line(0, '<!DOCTYPE ectd:study SYSTEM "%s">' % dtd)
    w.line(0, '<ectd:study xmlns:ectd="%s" xmlns:xlink="%s" xml:lang="en" dtd-version="2.2">' % (ICH_NS, XLINK_NS))
    w.line(1, "<study-identifier>")
    w.text_element(2, "title", study["title"])
    w.text_element(2, "study-id", study["id"])
    for name, info_type, value in study["categories"]:
        w.text_element(2, "category", value, [("name", name), ("info-type", info_type)])
    w.line(1, "</study-identifier>")
    w.line(1, "<study-document>")
    for leaf_id, title, tags in study["documents"]:
        w.line(2, '<doc-content xlink:href="%s#%s">' % (esc(to_index), esc(leaf_id)))
        w.text_element(3, "title", title)
        for tag in tags:
            w.line(3, '<file-tag name="%s" info-type="ich"/>' % esc(tag))
        w.line(2, "</doc-content>")
    w.line(1, "</study-document>")
    w.line(0, "</ectd:study>")
    return w.data()


# --------------------------------------------------------------------------- writing a sequence

def write_documents(seq, xml_path, root, header):
    """Write the PDF and study tagging files of the leaves below root."""
    for leaf in leaves_of(root):
        if leaf.pdf is not None:
            pages, links, dests = leaf.pdf
            pages = [list(page) for page in pages]
            pages[0] = pages[0] + [header, "Sequence %s - fictional sample document, not a real submission." % seq.number]
            seq.put(resolve(xml_path, leaf.href), pdfmake.make_pdf(pages, leaf.title, links, dests))
    for leaf in leaves_of(root):
        if leaf.stf is not None:
            path = resolve(xml_path, leaf.href)
            seq.put(path, stf_xml(leaf.stf, path))


def link_delete_targets(roots, registry):
    for root in roots:
        for leaf in leaves_of(root):
            if leaf.op == "delete":
                ref, _, leaf_id = leaf.modified.partition("#")
                parts = ref.split("/")
                # "../<seq>/index.xml" or "../../../<seq>/m1/<region>/<file>"
                seq_at = next(i for i, p in enumerate(parts) if len(p) == 4 and p.isdigit())
                leaf.modified_key = (parts[seq_at], "/".join(parts[seq_at + 1:]), leaf_id)
                if leaf.modified_key not in registry:
                    raise ValueError("delete leaf %s: %s names no earlier leaf" % (leaf.id, leaf.modified))


def write_sequence(out_dir, seq, regional_path, regional_writer, regional_root, modules, header, registry):
    write_documents(seq, regional_path, regional_root, header)
    for module in modules:
        write_documents(seq, "index.xml", module, header)
    link_delete_targets([regional_root] + modules, registry)
    seq.put(regional_path, regional_writer(seq, registry))
    index = index_xml(seq, modules, registry)
    seq.put("index.xml", index)
    seq.put("index-md5.txt", md5_hex(index).encode("ascii"))
    for path in sorted(seq.files):
        target = os.path.join(out_dir, seq.number, *path.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(seq.files[path])


def pdf(*lines, pages=None, links=(), dests=None):
    """Document content: the lines of the first page, optionally more pages, links and
    named destinations ({name: page index})."""
    return ([list(lines)] + [list(p) for p in (pages or [])], list(links), dests)


def modified(seq, leaf_id):
    return "../%s/index.xml#%s" % (seq, leaf_id)


# --------------------------------------------------------------------------- EU application

EU = {
    "identifier": "3f6e2b8a-91c4-4d57-b0a2-6c8e5d19f4a7",
    "tracking": "EMEA/H/C/009817",
    "applicant": "Marrowind Pharma B.V.",
    "agency": "EU-EMA",
    "procedure": "centralised",
    "invented_name": "Veltrazol",
    "inn": "veltrazolide",
    "product": "Veltrazol 50 mg film-coated tablets",
}
EU_HEADER = "%s (%s) - %s" % (EU["product"], EU["inn"], EU["applicant"])
EU_REGIONAL = "m1/eu/eu-regional.xml"

S_FOLDER = "m3/32-body-data/32s-drug-sub/veltrazolide-kestrel-fine-chemicals"
P_FOLDER = "m3/32-body-data/32p-drug-prod/veltrazol-50mg-film-coated-tablets"
STUDY_FOLDER = "m5/53-clin-stud-rep/535-rep-effic-safety-stud/hypertension/5351-stud-rep-contr/vlz-301"
CSR_BODY = STUDY_FOLDER + "/vlz-301-report-body.pdf"
CLIN_OVER = "m2/25-clin-over/clinical-overview.pdf"
RESPONSES = "m1/eu/responses/ema/responses-d120.pdf"
STAB_SUMMARY = P_FOLDER + "/32p8-stab/stability-summary.pdf"
RESPONSES_TO_STAB_SUMMARY = posixpath.relpath(STAB_SUMMARY, posixpath.dirname(RESPONSES))


def eu_regional_mod(seq, leaf_id):
    return "../../../%s/%s#%s" % (seq, EU_REGIONAL, leaf_id)


def eu_cover(seq, text):
    return Node("m1-0-cover", [Node("specific", [
        Leaf("vlz%s-m1-cover" % seq, "Cover letter", "10-cover/ema/ema-cover.pdf",
             pdf("Cover letter - sequence %s" % seq, text,
                 "Signed: Dr. Ilse Vandermolen, Head of Regulatory Affairs")),
    ], [("country", "ema")])])


def eu_envelope(w, seq, envelope):
    w.line(1, "<eu-envelope>")
    w.line(2, '<envelope country="ema">')
    w.text_element(3, "identifier", EU["identifier"])
    sub_attrs = [("type", envelope["type"])]
    if envelope.get("mode"):
        sub_attrs.append(("mode", envelope["mode"]))
    w.line(3, "<submission%s>" % attr_text(sub_attrs))
    if envelope.get("number"):
        w.text_element(4, "number", envelope["number"])
    w.line(4, "<procedure-tracking>")
    w.text_element(5, "number", EU["tracking"])
    w.line(4, "</procedure-tracking>")
    w.line(3, "</submission>")
    w.line(3, '<submission-unit type="%s"/>' % envelope["unit"])
    w.text_element(3, "applicant", EU["applicant"])
    w.line(3, '<agency code="%s"/>' % EU["agency"])
    w.line(3, '<procedure type="%s"/>' % EU["procedure"])
    w.text_element(3, "invented-name", EU["invented_name"])
    w.text_element(3, "inn", EU["inn"])
    w.text_element(3, "sequence", seq)
    w.text_element(3, "related-sequence", envelope["related"])
    w.text_element(3, "submission-description", envelope["description"])
    w.line(2, "</envelope>")
    w.line(1, "</eu-envelope>")


def eu_regional_writer(envelope, m1_eu):
    def write(seq, registry):
        w = Writer()
        w.line(0, '<?xml version="1.0" encoding="UTF-8"?>')
        w.line(0, '<!DOCTYPE eu:eu-backbone SYSTEM "../../util/dtd/eu-regional.dtd">')
        w.line(0, '<eu:eu-backbone xmlns:eu="%s" xmlns:xlink="%s" xml:lang="en" dtd-version="3.0.1">' % (EU_NS, XLINK_NS))
        eu_envelope(w, seq.number, envelope)
        write_node(w, 1, m1_eu, seq, EU_REGIONAL, registry)
        w.line(0, "</eu:eu-backbone>")
        return w.data()
    return write


def eu_m1_index_leaf(seq):
    return Node("m1-administrative-information-and-prescribing-information", [
        Leaf("vlz%s-m1-eu-regional" % seq, "EU Module 1", EU_REGIONAL),
    ])


def eu_substance(children):
    return Node("m3-2-s-drug-substance", children,
                [("substance", "veltrazolide"), ("manufacturer", "Kestrel Fine Chemicals Ltd")])


def eu_m3(children):
    return Node("m3-quality", [Node("m3-2-body-of-data", children)])


def eu_s44_batches(seq, op="new", modified_ref=None, version=1):
    return Node("m3-2-s-4-control-of-drug-substance", [Node("m3-2-s-4-4-batch-analyses", [
        Leaf("vlz%s-m3-s44-batches" % seq, "Drug substance batch analyses - veltrazolide",
             S_FOLDER + "/32s4-contr-drug-sub/32s44-batch-anal/substance-batches.pdf", op=op, modified=modified_ref,
             pdf=pdf("3.2.S.4.4 Batch analyses - veltrazolide (version %d)" % version,
                     "Three batches: assay 99.1 - 100.4 %; any other impurity not more than 0.08 %."),
             app_version="PDF 1.4"),
    ])])


def eu_product(children):
    return Node("m3-2-p-drug-product", children, [
        ("product-name", EU["product"]), ("dosageform", "film-coated tablet"),
        ("manufacturer", "Marrowind Pharma B.V.")])


def eu_sequences():
    """The four EU sequences: (number, envelope, m1-eu node, index modules)."""
    seqs = []

    # 0000: the initial application, every leaf new.
    m1 = Node("m1-eu", [
        eu_cover("0000", "Marketing authorisation application for Veltrazol under the centralised procedure."),
        Node("m1-2-form", [Node("specific", [
            Leaf("vlz0000-m1-form", "Application form", "12-form/ema/ema-form.pdf",
                 pdf("Application form", "Centralised procedure EMEA/H/C/009817, full application.")),
        ], [("country", "ema")])]),
        Node("m1-3-pi", [
            Node("m1-3-1-spc-label-pl", [Node("pi-doc", [
                Leaf("vlz0000-m1-pi-en", "Product information (SmPC, labelling and package leaflet) - English",
                     "13-pi/131-spclabelpl/ema/en/ema-combined-en.pdf",
                     pdf("Product information - English", "Summary of product characteristics, Annex II, labelling, leaflet.")),
            ], [("xml:lang", "en"), ("type", "combined"), ("country", "ema")])]),
            Node("m1-3-2-mockup", [
                Node("specific", [
                    Leaf("vlz0000-m1-mockup-de", "Mock-up outer carton - Germany", "13-pi/132-mockup/de/de-mockup-outer.pdf",
                         pdf("Mock-up outer carton - Germany", "Veltrazol 50 mg Filmtabletten, 28 Stueck."), lang="de"),
                ], [("country", "de")]),
                Node("specific", [
                    Leaf("vlz0000-m1-mockup-fr", "Mock-up outer carton - France", "13-pi/132-mockup/fr/fr-mockup-outer.pdf",
                         pdf("Mock-up outer carton - France", "Veltrazol 50 mg comprimes pellicules, boite de 28."), lang="fr"),
                ], [("country", "fr")]),
            ]),
        ]),
    ])
    modules = [
        eu_m1_index_leaf("0000"),
        Node("m2-common-technical-document-summaries", [
            Node("m2-3-quality-overall-summary", [
                Leaf("vlz0000-m23-qos", "Quality overall summary", "m2/23-qos/quality-overall-summary.pdf",
                     pdf("2.3 Quality overall summary", "Drug substance veltrazolide and Veltrazol 50 mg tablets."),
                     app_version="PDF 1.4"),
            ]),
            Node("m2-5-clinical-overview", [
                Leaf("vlz0000-m25-clin-over", "Clinical overview", CLIN_OVER,
                     pdf("2.5 Clinical overview",
                         "Efficacy in essential hypertension: see the report of study VLZ-301.",
                         links=[pdfmake.Link(0, 1, target_file=posixpath.relpath(CSR_BODY, posixpath.dirname(CLIN_OVER)))]),
                     app_version="PDF 1.4"),
            ]),
        ]),
        eu_m3([
            eu_substance([eu_s44_batches("0000")]),
            eu_product([Node("m3-2-p-8-stability", [Node("m3-2-p-8-3-stability-data", [
                Leaf("vlz0000-m3-p83-stab-data", "Stability data - 24 months", P_FOLDER + "/32p8-stab/stability-data.pdf",
                     pdf("3.2.P.8.3 Stability data", "24 months at 25 C / 60 % RH, 6 months at 40 C / 75 % RH."),
                     app_version="PDF 1.4"),
            ])])]),
        ]),
        Node("m4-nonclinical-study-reports", [Node("m4-2-study-reports", [Node("m4-2-3-toxicology", [
            Node("m4-2-3-2-repeat-dose-toxicity", [
                Leaf("vlz0000-m4-tx2291", "Study MW-TX-2291: 13-week oral toxicity study in the rat",
                     "m4/42-stud-rep/423-tox/4232-repeat-dose-tox/mw-tx-2291.pdf",
                     pdf("Study MW-TX-2291", "13-week oral repeat-dose toxicity study of veltrazolide in the rat."),
                     app_version="PDF 1.4"),
            ]),
        ])])]),
        Node("m5-clinical-study-reports", [Node("m5-3-clinical-study-reports", [
            Node("m5-3-5-reports-of-efficacy-and-safety-studies", [
                Node("m5-3-5-1-study-reports-of-controlled-clinical-studies-pertinent-to-the-claimed-indication", [
                    Leaf("vlz0000-m5-vlz301-stf", "Study VLZ-301", STUDY_FOLDER + "/stf-vlz-301.xml",
                         app_version="STF 2.2", stf={
                             "id": "VLZ-301",
                             "title": "A randomised, double-blind, placebo-controlled 12-week study of veltrazolide "
                                      "in adults with essential hypertension",
                             "categories": [("route-of-admin", "ich", "oral"), ("type-of-control", "ich", "placebo")],
                             "documents": [
                                 ("vlz0000-m5-vlz301-synopsis", "Synopsis", ["synopsis"]),
                                 ("vlz0000-m5-vlz301-body", "Report body", ["study-report-body"]),
                             ]}),
                    Leaf("vlz0000-m5-vlz301-synopsis", "Study VLZ-301 - synopsis", STUDY_FOLDER + "/vlz-301-synopsis.pdf",
                         pdf("Study VLZ-301 - synopsis", "Mean change in seated systolic pressure: -11.4 mmHg versus placebo."),
                         app_version="PDF 1.4"),
                    Leaf("vlz0000-m5-vlz301-body", "Study VLZ-301 - report body", CSR_BODY,
                         pdf("Study VLZ-301 - clinical study report body",
                             "Safety results: see section 12 on page 2.",
                             pages=[["12 Safety evaluation",
                                     "Adverse events were mild; no deaths occurred during the study."]],
                             links=[pdfmake.Link(0, 1, target_page=1)], dests={"safety": 1}),
                         app_version="PDF 1.4"),
                ]),
            ], [("indication", "essential hypertension")]),
        ])]),
    ]
    seqs.append(("0000", {"type": "maa", "unit": "initial", "related": "0000",
                          "description": "Initial marketing authorisation application"}, m1, modules))

    # 0001: validation response; replaces the drug substance limits, appends to the clinical overview.
    m1 = Node("m1-eu", [eu_cover("0001", "Response to the validation issues raised on sequence 0000.")])
    modules = [
        eu_m1_index_leaf("0001"),
        Node("m2-common-technical-document-summaries", [Node("m2-5-clinical-overview", [
            Leaf("vlz0001-m25-clin-over-add", "Clinical overview - addendum", "m2/25-clin-over/clinical-overview-addendum.pdf",
                 op="append", modified=modified("0000", "vlz0000-m25-clin-over"),
                 pdf=pdf("2.5 Clinical overview - addendum 1",
                     "Supplements the clinical overview of sequence 0000 (link).",
                     links=[pdfmake.Link(0, 1, target_file="../../../0000/" + CLIN_OVER)]),
                 app_version="PDF 1.4"),
        ])]),
        eu_m3([eu_substance([eu_s44_batches("0001", "replace", modified("0000", "vlz0000-m3-s44-batches"), 2)])]),
    ]
    seqs.append(("0001", {"type": "maa", "unit": "validation-response", "related": "0000",
                          "description": "Response to validation issues"}, m1, modules))

    # 0002: Day 120 responses; replaces the 0001 drug substance limits, deletes the 0000 stability
    # data, adds a stability summary, replaces the product information, adds the responses.
    m1 = Node("m1-eu", [
        eu_cover("0002", "Responses to the Day 120 list of questions."),
        Node("m1-3-pi", [Node("m1-3-1-spc-label-pl", [Node("pi-doc", [
            Leaf("vlz0002-m1-pi-en", "Product information (SmPC, labelling and package leaflet) - English",
                 "13-pi/131-spclabelpl/ema/en/ema-combined-en.pdf", op="replace",
                 modified=eu_regional_mod("0000", "vlz0000-m1-pi-en"),
                 pdf=pdf("Product information - English (revised)", "Section 4.8 updated after the Day 120 questions.")),
        ], [("xml:lang", "en"), ("type", "combined"), ("country", "ema")])])]),
        Node("m1-responses", [Node("specific", [
            Leaf("vlz0002-m1-responses", "Responses to the Day 120 list of questions", "responses/ema/responses-d120.pdf",
                 pdf("Responses to the Day 120 list of questions", "Quality questions 1-7 and clinical questions 1-4.",
                     "Stability summary (file).", "EMA (web).", "Mail.",
                     links=[pdfmake.Link(0, 2, launch=RESPONSES_TO_STAB_SUMMARY),
                            pdfmake.Link(0, 3, uri="https://www.ema.europa.eu/"),
                            pdfmake.Link(0, 4, uri="mailto:ra@kestrel.example")])),
        ], [("country", "ema")])]),
    ])
    modules = [
        eu_m1_index_leaf("0002"),
        eu_m3([
            eu_substance([eu_s44_batches("0002", "replace", modified("0001", "vlz0001-m3-s44-batches"), 3)]),
            eu_product([Node("m3-2-p-8-stability", [
                Node("m3-2-p-8-1-stability-summary-and-conclusion", [
                    Leaf("vlz0002-m3-p81-stab-summary", "Stability summary and conclusion",
                         P_FOLDER + "/32p8-stab/stability-summary.pdf",
                         pdf("3.2.P.8.1 Stability summary and conclusion", "Shelf life of 36 months, store below 30 C.",
                             "Batches: replaced.", "24 months: deleted.",
                             links=[pdfmake.Link(0, 2, target_file=posixpath.relpath(
                                        "../0000/" + S_FOLDER + "/32s4-contr-drug-sub/32s44-batch-anal/substance-batches.pdf",
                                        posixpath.dirname(STAB_SUMMARY))),
                                    pdfmake.Link(0, 3, target_file=posixpath.relpath(
                                        "../0000/" + P_FOLDER + "/32p8-stab/stability-data.pdf",
                                        posixpath.dirname(STAB_SUMMARY)))]),
                         app_version="PDF 1.4"),
                ]),
                Node("m3-2-p-8-3-stability-data", [
                    Leaf("vlz0002-m3-p83-stab-data-del", "Stability data - 24 months", op="delete",
                         modified=modified("0000", "vlz0000-m3-p83-stab-data")),
                ]),
            ])]),
        ]),
    ]
    seqs.append(("0002", {"type": "maa", "unit": "response", "related": "0000",
                          "description": "Responses to the Day 120 list of questions"}, m1, modules))

    # 0003: a type II variation; appends to the 0001 addendum (an append to an append).
    m1 = Node("m1-eu", [
        eu_cover("0003", "Type II variation: long-term efficacy data from the extension of study VLZ-301."),
        Node("m1-2-form", [Node("specific", [
            Leaf("vlz0003-m1-form", "Variation application form", "12-form/ema/ema-form.pdf",
                 pdf("Variation application form", "Type II variation C.I.4, procedure EMEA/H/C/009817/II/0001.",
                     "Signed copy (kept outside the application).",
                     links=[pdfmake.Link(0, 2, launch="../../../../../../signed-copy.pdf")])),
        ], [("country", "ema")])]),
    ])
    modules = [
        eu_m1_index_leaf("0003"),
        Node("m2-common-technical-document-summaries", [Node("m2-5-clinical-overview", [
            Leaf("vlz0003-m25-clin-over-add2", "Clinical overview - addendum 2", "m2/25-clin-over/clinical-overview-addendum-2.pdf",
                 op="append", modified=modified("0001", "vlz0001-m25-clin-over-add"),
                 pdf=pdf("2.5 Clinical overview - addendum 2", "52-week efficacy results of the VLZ-301 extension phase.",
                         "Safety: report page 2.",
                         "Safety: named destination.",
                         links=[pdfmake.Link(0, 2, target_file="../../../0000/" + CSR_BODY, target_page=1),
                                pdfmake.Link(0, 3, target_file="../../../0000/" + CSR_BODY, target_name="safety")]),
                 app_version="PDF 1.4"),
        ])]),
    ]
    seqs.append(("0003", {"type": "var-type2", "mode": "single", "number": "EMEA/H/C/009817/II/0001",
                          "unit": "initial", "related": "0003",
                          "description": "Type II variation: update of the clinical overview with long-term data"},
                 m1, modules))
    return seqs


def write_eu(out_dir, registry):
    for number, envelope, m1_eu, modules in eu_sequences():
        seq = Sequence(number)
        write_sequence(out_dir, seq, EU_REGIONAL, eu_regional_writer(envelope, m1_eu), m1_eu, modules,
                       EU_HEADER, registry)


# --------------------------------------------------------------------------- US application

US = {
    "duns": "081234567",
    "company": "Brightmoor Biologics Inc.",
    "contact": "Dana Whitcombe",
    "phone": "+1-555-0142",
    "email": "dana.whitcombe@brightmoor.example",
    "app_number": "299871",
    "app_type": "fdaat1",
    "product": "Corimavex (corimotide) injection, 20 mg/mL",
}
US_HEADER = "%s - %s" % (US["product"], US["company"])
US_REGIONAL = "m1/us/us-regional.xml"
US_P_FOLDER = "m3/32-body-data/32p-drug-prod/corimavex-injection"


def us_regional_writer(info, form_leaf, m1_regional):
    def write(seq, registry):
        w = Writer()
        w.line(0, '<?xml version="1.0" encoding="UTF-8"?>')
        w.line(0, '<!DOCTYPE fda-regional:fda-regional SYSTEM '
                  '"https://www.accessdata.fda.gov/static/eCTD/us-regional-v3-3.dtd">')
        w.line(0, '<fda-regional:fda-regional xmlns:fda-regional="%s" xmlns:xlink="%s" xml:lang="en" dtd-version="3.3">'
               % (FDA_NS, XLINK_NS))
        w.line(1, "<admin>")
        w.line(2, "<applicant-info>")
        w.text_element(3, "id", US["duns"])
        w.text_element(3, "company-name", US["company"])
        w.text_element(3, "submission-description", info["description"])
        w.line(3, "<applicant-contacts>")
        w.line(4, "<applicant-contact>")
        w.text_element(5, "applicant-contact-name", US["contact"], [("applicant-contact-type", "fdaact1")])
        w.line(5, "<telephones>")
        w.text_element(6, "telephone", US["phone"], [("telephone-number-type", "fdatnt1")])
        w.line(5, "</telephones>")
        w.line(5, "<emails>")
        w.text_element(6, "email", US["email"])
        w.line(5, "</emails>")
        w.line(4, "</applicant-contact>")
        w.line(3, "</applicant-contacts>")
        w.line(2, "</applicant-info>")
        w.line(2, "<application-set>")
        w.line(3, '<application application-containing-files="true">')
        w.line(4, "<application-information>")
        w.text_element(5, "application-number", US["app_number"], [("application-type", US["app_type"])])
        w.line(4, "</application-information>")
        w.line(4, "<submission-information>")
        w.text_element(5, "submission-id", info["submission_id"], [("submission-type", info["type"])])
        w.text_element(5, "sequence-number", seq.number, [("submission-sub-type", info["sub_type"])])
        w.line(5, '<form form-type="fdaft2">')
        write_leaf(w, 6, form_leaf, seq, US_REGIONAL, registry)
        w.line(5, "</form>")
        w.line(4, "</submission-information>")
        w.line(3, "</application>")
        w.line(2, "</application-set>")
        w.line(1, "</admin>")
        write_node(w, 1, m1_regional, seq, US_REGIONAL, registry)
        w.line(0, "</fda-regional:fda-regional>")
        return w.data()
    return write


def us_form(seq):
    return Leaf("crx%s-m1-356h" % seq, "Form FDA 356h", "fda-form-356h.pdf",
                pdf("Form FDA 356h - application to market a new drug",
                    "NDA %s, sequence %s." % (US["app_number"], seq)))


def us_cover(seq, text):
    return Node("m1-2-cover-letters", [
        Leaf("crx%s-m1-cover" % seq, "Cover letter", "cover-letter.pdf",
             pdf("Cover letter - sequence %s" % seq, text, "Signed: Dana Whitcombe, Director, Regulatory Affairs")),
    ])


def us_m1_index_leaf(seq):
    return Node("m1-administrative-information-and-prescribing-information", [
        Leaf("crx%s-m1-us-regional" % seq, "US Module 1", US_REGIONAL),
    ])


def us_desc_comp(seq, op="new", modified_ref=None, version=1):
    return Node("m3-2-p-1-description-and-composition-of-the-drug-product", [
        Leaf("crx%s-m3-p1-desc-comp" % seq, "Description and composition of the drug product",
             US_P_FOLDER + "/32p1-desc-comp/description-and-composition.pdf", op=op, modified=modified_ref,
             pdf=pdf("3.2.P.1 Description and composition (version %d)" % version,
                     "Corimotide 20 mg/mL, sodium chloride, water for injections; 1 mL glass vial."),
             app_version="PDF 1.4"),
    ])


def us_product(children):
    return Node("m3-2-p-drug-product", children, [
        ("product-name", "Corimavex injection"), ("dosageform", "solution for injection"),
        ("manufacturer", US["company"])])


def us_sequences():
    seqs = []
    m1 = Node("m1-regional", [
        us_cover("0000", "New drug application for Corimavex (corimotide) injection."),
        Node("m1-14-labeling", [Node("m1-14-1-draft-labeling", [Node("m1-14-1-3-draft-labeling-text", [
            Leaf("crx0000-m1-draft-label", "Draft labeling text", "draft-labeling-text.pdf",
                 pdf("Draft labeling text", "Highlights of prescribing information, full prescribing information.")),
        ])])]),
    ])
    modules = [
        us_m1_index_leaf("0000"),
        Node("m2-common-technical-document-summaries", [Node("m2-3-quality-overall-summary", [
            Leaf("crx0000-m23-qos", "Quality overall summary", "m2/23-qos/quality-overall-summary.pdf",
                 pdf("2.3 Quality overall summary", "Drug substance corimotide and Corimavex injection."),
                 app_version="PDF 1.4"),
        ])]),
        Node("m3-quality", [Node("m3-2-body-of-data", [
            Node("m3-2-s-drug-substance", [Node("m3-2-s-1-general-information", [
                Node("m3-2-s-1-1-nomenclature", [
                    Leaf("crx0000-m3-s11-nomenclature", "Nomenclature - corimotide",
                         "m3/32-body-data/32s-drug-sub/corimotide-alderfield-peptides/32s1-gen-info/nomenclature.pdf",
                         pdf("3.2.S.1.1 Nomenclature - corimotide", "Synthetic 28-residue peptide, acetate salt."),
                         app_version="PDF 1.4"),
                ]),
            ])], [("substance", "corimotide"), ("manufacturer", "Alderfield Peptides LLC")]),
            us_product([us_desc_comp("0000")]),
        ])]),
    ]
    seqs.append(("0000", {"description": "Original new drug application", "submission_id": "0000",
                          "type": "fdast1", "sub_type": "fdasst2"}, us_form("0000"), m1, modules))

    m1 = Node("m1-regional", [us_cover("0001", "Amendment: revised description and composition of the drug product.")])
    modules = [
        us_m1_index_leaf("0001"),
        Node("m3-quality", [Node("m3-2-body-of-data", [
            us_product([us_desc_comp("0001", "replace", modified("0000", "crx0000-m3-p1-desc-comp"), 2)]),
        ])]),
    ]
    seqs.append(("0001", {"description": "Amendment to the original application", "submission_id": "0000",
                          "type": "fdast1", "sub_type": "fdasst3"}, us_form("0001"), m1, modules))
    return seqs


def write_us(out_dir, registry):
    for number, info, form_leaf, m1_regional, modules in us_sequences():
        seq = Sequence(number)
        holder = Node("form", [form_leaf])  # lets the form document be written with the others
        write_documents(seq, US_REGIONAL, holder, US_HEADER)
        write_sequence(out_dir, seq, US_REGIONAL, us_regional_writer(info, form_leaf, m1_regional), m1_regional,
                       modules, US_HEADER, registry)


# --------------------------------------------------------------------------- main

def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(root, "samples"), help="samples folder (default: %(default)s)")
    args = parser.parse_args()
    for name, writer in (("eu-app", write_eu), ("us-app", write_us)):
        target = os.path.join(args.out, name)
        if os.path.isdir(target):
            shutil.rmtree(target)
        writer(target, {})
        print("wrote", target)


if __name__ == "__main__":
    main()
