#!/usr/bin/env python3
"""Writes the small EAEU dossiers of the tests (run from any folder).

app/2021/seq1.xml       sequence 000001: three new documents (one with its
                        base64 broken into lines)
app/2022/seq2.xml       sequence 000002: replaces D1, appends to D2
app/2022/seq2-big.xml   the same sequence again with one more document
                        (the tests make it the older file)
app/other/r017.xml      an application form (R.017), not a dossier
app/other/seq1.XML.txt  a dossier under a name that does not end in ".xml"
originals/<DocId>.*     the embedded documents' bytes
"""
import base64
import os

HERE = os.path.dirname(os.path.abspath(__file__))
NS = ('xmlns:doc="urn:EEC:R:022:DrugRegistrationDocDossierContentDetails:v1.0.0" '
      'xmlns:csdo="urn:EEC:M:SimpleDataObjects:v0.4.6" '
      'xmlns:ccdo="urn:EEC:M:ComplexDataObjects:v0.4.6" '
      'xmlns:hcsdo="urn:EEC:M:HC:SimpleDataObjects:v1.0.3" '
      'xmlns:hccdo="urn:EEC:M:HC:ComplexDataObjects:v1.0.3"')


def payload(doc_id, kind):
    if kind == "pdf":
        body = "%PDF-1.4\n% document {0}\n".format(doc_id).encode() + bytes(range(256)) + b"\n%%EOF\n"
    else:
        body = "PK\x03\x04 document {0} ".format(doc_id).encode() + bytes(range(255, -1, -1))
    return body


def entry(seq, doc_id, name, code, op, target, media, data, wrap=False):
    b64 = base64.b64encode(data).decode()
    if wrap:
        b64 = "\n" + "\n".join(b64[i:i + 76] for i in range(0, len(b64), 76)) + "\n"
    attr = "" if media is None else ' mediaTypeCode="{0}"'.format(media)
    target_xml = "" if not target else "<hcsdo:DrugAttributeEnumText>{0}</hcsdo:DrugAttributeEnumText>".format(target)
    return """  <hccdo:RegistrationDossierDocDetails>
    <hcsdo:RegistrationFileIndicator>1</hcsdo:RegistrationFileIndicator>
    <csdo:DocId>{doc_id}</csdo:DocId>
    <csdo:DocName>{name}</csdo:DocName>
    <hcsdo:DrugRegistrationDocCode>{code}</hcsdo:DrugRegistrationDocCode>
    <hcsdo:DrugRegistrationDocName>Document {code}</hcsdo:DrugRegistrationDocName>
    <csdo:DocCreationDate>2021-03-01</csdo:DocCreationDate>
    <csdo:BusinessEntityName>Applicant &amp; Co</csdo:BusinessEntityName>
    {target_xml}
    <hcsdo:SubmissionSequence>{seq}</hcsdo:SubmissionSequence>
    <hcsdo:OperationAtribute>{op}</hcsdo:OperationAtribute>
    <hcsdo:DocCopyBinaryText{attr}>{b64}</hcsdo:DocCopyBinaryText>
  </hccdo:RegistrationDossierDocDetails>
""".format(**locals())


def dossier(code, seq, entries):
    return """<?xml version="1.0" encoding="UTF-8"?>
<doc:DrugRegistrationDocDossierContentDetails {ns}>
  <csdo:EDocCode>{code}</csdo:EDocCode>
  <csdo:EDocId>EDOC-{seq}</csdo:EDocId>
  <csdo:EDocDateTime>2021-03-01T10:00:00</csdo:EDocDateTime>
  <csdo:UnifiedCountryCode>AM</csdo:UnifiedCountryCode>
  <hcsdo:RegistrationNumberId>RN-77</hcsdo:RegistrationNumberId>
  <hcsdo:ApplicationId>APP-2021-7</hcsdo:ApplicationId>
  <hcsdo:RegistrationKindCode>01</hcsdo:RegistrationKindCode>
{entries}</doc:DrugRegistrationDocDossierContentDetails>
""".format(ns=NS, code=code, seq=seq, entries="".join(entries))


def write(rel, text):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    docs = {
        "D1": ("pdf", ".pdf"), "D2": ("docx", ".docx"), "D3": ("pdf", ".pdf"),
        "D4": ("pdf", ".pdf"), "D5": ("docx", ".docx"), "D6": ("pdf", ".pdf"),
    }
    data = {k: payload(k, v[0]) for k, v in docs.items()}
    os.makedirs(os.path.join(HERE, "originals"), exist_ok=True)
    for k, (kind, ext) in docs.items():
        with open(os.path.join(HERE, "originals", k + ext), "wb") as f:
            f.write(data[k])
    seq1 = [
        entry("000001", "D1", "smpc.pdf", "1008", "new", "", "*.pdf", data["D1"]),
        entry("000001", "D2", "limits", "3041", "new", "", "*.docx", data["D2"]),
        entry("000001", "D3", "cover", "1001", "new", "", "*.pdf", data["D3"], wrap=True),
    ]
    seq2 = [
        entry("000002", "D4", "smpc-v2.pdf", "1008", "replace", "D1", "*.pdf", data["D4"]),
        entry("000002", "D5", "limits-add", "3041", "append", "D2", "*.docx", data["D5"]),
    ]
    write("app/2021/seq1.xml", dossier("R.022", "000001", seq1))
    write("app/2022/seq2.xml", dossier("R.022", "000002", seq2))
    write("app/2022/seq2-big.xml", dossier("R.022", "000002", seq2 + [
        entry("000002", "D6", "extra.pdf", "1001", "new", "", "*.pdf", data["D6"])]))
    write("app/other/r017.xml", dossier("R.017", "000009", seq1[:1]))
    write("app/other/seq1.XML.txt", dossier("R.022", "000003", seq1[:1]))


if __name__ == "__main__":
    main()
