"""Tiny hand-written PDF 1.4 documents for the sample applications.

Standard library only. Every document uses the standard Type1 font Helvetica,
has one or more pages with a few lines of text, and may carry link annotations:
either a go-to into another PDF file (GoToR, relative path) or a go-to to a page
of the same document (/Dest). The output is byte-for-byte deterministic: no
dates, no random identifiers.
"""

PAGE_WIDTH = 595
PAGE_HEIGHT = 842
LEFT = 72
TOP = 770
LINE_GAP = 20


def _pdf_string(text):
    """A PDF literal string in parentheses, ASCII only."""
    text.encode("ascii")  # fail early on characters Helvetica/WinAnsi would need mapping for
    escaped = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return "(" + escaped + ")"


def _line_y(index):
    return TOP - index * LINE_GAP


class Link:
    """A link annotation on a line of a page.

    page: index of the page (0-based) that carries the link.
    line: index of the text line on that page the link box surrounds.
    target_file: a relative path to another PDF (a GoToR action, at its first page unless
    target_page or target_name says otherwise), or
    target_page: alone, an index of a page of this document (a /Dest to that page);
    target_name: with target_file, a named destination of the other document;
    launch: a file for a Launch action;
    uri: an address for a URI action.
    """

    def __init__(self, page, line, target_file=None, target_page=None, target_name=None, launch=None, uri=None):
        kinds = [target_file is not None, target_page is not None and target_file is None,
                 launch is not None, uri is not None]
        if sum(kinds) != 1 or (target_name is not None and target_file is None):
            raise ValueError("a link needs exactly one target")
        self.page = page
        self.line = line
        self.target_file = target_file
        self.target_page = target_page
        self.target_name = target_name
        self.launch = launch
        self.uri = uri


def make_pdf(pages, title, links=(), dests=None):
    """Return the bytes of a PDF whose pages hold the given lines of text.

    pages: a list of pages, each a list of text lines (the first line is set larger).
    title: the document title of the information dictionary.
    links: Link objects.
    dests: named destinations, {name: page index}.
    """
    if not pages:
        raise ValueError("a PDF needs at least one page")

    # Object numbers: 1 catalog, 2 page tree, 3 font, 4 info, then per page its page
    # object and its content stream, then the annotations.
    page_obj = [5 + 2 * i for i in range(len(pages))]
    content_obj = [6 + 2 * i for i in range(len(pages))]
    next_obj = 5 + 2 * len(pages)
    annot_obj = []
    for _ in links:
        annot_obj.append(next_obj)
        next_obj += 1

    objects = {}
    named = ""
    if dests:
        for name, index in dests.items():
            if not 0 <= index < len(pages):
                raise ValueError("a destination on a missing page")
        named = " /Dests << %s >>" % " ".join(
            "/%s [%d 0 R /Fit]" % (name, page_obj[index]) for name, index in sorted(dests.items()))
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone%s >>" % named
    kids = " ".join("%d 0 R" % n for n in page_obj)
    objects[2] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(pages))
    objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objects[4] = "<< /Title %s /Producer (make-samples.py) >>" % _pdf_string(title)

    for i, lines in enumerate(pages):
        ops = ["BT"]
        for j, line in enumerate(lines):
            size = 14 if j == 0 else 11
            ops.append("/F1 %d Tf" % size)
            ops.append("1 0 0 1 %d %d Tm" % (LEFT, _line_y(j)))
            ops.append("%s Tj" % _pdf_string(line))
        ops.append("ET")
        stream = "\n".join(ops) + "\n"
        objects[content_obj[i]] = "<< /Length %d >>\nstream\n%sendstream" % (len(stream.encode("ascii")), stream)

        page_annots = [annot_obj[k] for k, link in enumerate(links) if link.page == i]
        annots = ""
        if page_annots:
            annots = " /Annots [%s]" % " ".join("%d 0 R" % n for n in page_annots)
        objects[page_obj[i]] = (
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] "
            "/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R%s >>"
            % (PAGE_WIDTH, PAGE_HEIGHT, content_obj[i], annots)
        )

    for k, link in enumerate(links):
        if not 0 <= link.page < len(pages) or not 0 <= link.line < len(pages[link.page]):
            raise ValueError("link on a missing page or line")
        y = _line_y(link.line)
        rect = "[%d %d %d %d]" % (LEFT - 2, y - 4, PAGE_WIDTH - LEFT, y + 14)
        if link.target_file is not None:
            if link.target_name is not None:
                dest = _pdf_string(link.target_name)
            else:
                dest = "[%d /Fit]" % (link.target_page or 0)
            action = "/A << /S /GoToR /F %s /D %s >>" % (_pdf_string(link.target_file), dest)
        elif link.launch is not None:
            action = "/A << /S /Launch /F %s >>" % _pdf_string(link.launch)
        elif link.uri is not None:
            action = "/A << /S /URI /URI %s >>" % _pdf_string(link.uri)
        else:
            if not 0 <= link.target_page < len(pages):
                raise ValueError("link to a missing page")
            action = "/Dest [%d 0 R /Fit]" % page_obj[link.target_page]
        objects[annot_obj[k]] = (
            "<< /Type /Annot /Subtype /Link /Rect %s /Border [0 0 1] /C [0 0 1] %s >>" % (rect, action)
        )

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in range(1, next_obj):
        offsets[number] = len(out)
        out += ("%d 0 obj\n%s\nendobj\n" % (number, objects[number])).encode("ascii")
    xref_at = len(out)
    out += ("xref\n0 %d\n" % next_obj).encode("ascii")
    out += b"0000000000 65535 f \n"
    for number in range(1, next_obj):
        out += ("%010d 00000 n \n" % offsets[number]).encode("ascii")
    out += ("trailer\n<< /Size %d /Root 1 0 R /Info 4 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (next_obj, xref_at)).encode(
        "ascii"
    )
    return bytes(out)
