#pragma once

// Small PDF files written by the tests: pages of text lines and link
// annotations given as raw action or destination text.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

struct TTestLink
{
    int page = 0;
    // "/Dest [5 0 R /Fit]" style or "/A << ... >>" text; "%PAGE(n)%" is replaced
    // by the object reference of page n.
    QByteArray action;
};

// pages: lines of each page. names: named destinations (name -> page index).
inline QByteArray MakeTestPdf(const QList<QStringList>& pages, const QList<TTestLink>& links = {},
                              const QList<QPair<QByteArray, int>>& names = {})
{
    const int n = pages.size();
    // 1 catalog, 2 pages, 3 font, then page i = 4 + 2i, content = 5 + 2i, then links, then names.
    auto pageObj = [](int i) { return 4 + 2 * i; };
    const int firstLink = 4 + 2 * n;
    const int namesObj = firstLink + links.size();
    QList<QByteArray> objs;
    auto ref = [](int o) { return QByteArray::number(o) + " 0 R"; };
    auto fill = [&](QByteArray text) {
        for (int i = 0; i < n; ++i)
            text.replace("%PAGE(" + QByteArray::number(i) + ")%", ref(pageObj(i)));
        return text;
    };
    QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R";
    if (!names.isEmpty())
        catalog += " /Names << /Dests " + ref(namesObj) + " >>";
    catalog += " >>";
    objs.append(catalog);
    QByteArray kids;
    for (int i = 0; i < n; ++i)
        kids += ref(pageObj(i)) + " ";
    objs.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>");
    objs.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < n; ++i) {
        QByteArray annots;
        for (int l = 0; l < links.size(); ++l)
            if (links[l].page == i)
                annots += ref(firstLink + l) + " ";
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
                    " /Contents " + ref(5 + 2 * i) + (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") +
                    " >>");
        QByteArray stream = "BT /F1 14 Tf 72 720 Td 18 TL\n";
        for (const QString& line : pages[i])
            stream += "(" + line.toLatin1() + ") Tj T*\n";
        stream += "ET\n";
        objs.append("<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "endstream");
    }
    for (int l = 0; l < links.size(); ++l) {
        // The link box covers the first line of its page.
        objs.append("<< /Type /Annot /Subtype /Link /Rect [70 714 400 736] /Border [0 0 0] " +
                    fill(links[l].action) + " >>");
    }
    if (!names.isEmpty()) {
        QByteArray arr;
        for (const auto& nm : names)
            arr += "(" + nm.first + ") [" + ref(pageObj(nm.second)) + " /Fit] ";
        objs.append("<< /Names [" + arr + "] >>");
    }
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objs.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (int o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline bool WriteTestPdf(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}
