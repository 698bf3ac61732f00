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
    target_file: a relative path to another PDF (a GoToR action opening its first page), or
    target_page: an index of a page of this document (a /Dest to that page).
    """

    def __init__(self, page, line, target_file=None, target_page=None):
        if (target_file is None) == (target_page is None):
            raise ValueError("a link needs exactly one of target_file and target_page")
        self.page = page
        self.line = line
        self.target_file = target_file
        self.target_page = target_page


def make_pdf(pages, title, links=()):
    """Return the bytes of a PDF whose pages hold the given lines of text.

    pages: a list of pages, each a list of text lines (the first line is set larger).
    title: the document title of the information dictionary.
    links: Link objects.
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
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>"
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
            action = "/A << /S /GoToR /F %s /D [0 /Fit] >>" % _pdf_string(link.target_file)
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
