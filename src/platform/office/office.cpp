/*
 * Gets a page count by reading one entry of the zip archive into memory and parsing it as XML.
 * Each failure on the way ends as empty bytes or 0, which GetWordPageCount turns into "1".
 */
#include "platform/office/office.h"

#include <QByteArray>
#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

namespace {

constexpr zip_int64_t kMaxAppXml = 1 << 20;

QByteArray ReadEntry(const QString& archive, const char* name)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray data;
    if (zip_file_t* f = zip_fopen(z, name, ZIP_FL_NOCASE)) {
        char buf[8192];
        zip_int64_t n;
        // The size is tested before each append, so the data can pass kMaxAppXml by less than one
        // buffer; the rest of a longer entry is not read.
        while ((n = zip_fread(f, buf, sizeof buf)) > 0 && data.size() < kMaxAppXml)
            data.append(buf, int(n));
        zip_fclose(f);
    }
    zip_close(z);
    return data;
}

int PagesOf(const QByteArray& xml)
{
    // No network, no DTD, no entities from outside.
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "app.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return 0;
    int pages = 0;
    if (xmlNodePtr root = xmlDocGetRootElement(doc)) {
        // Looks only at direct children of the root and stops at the first "Pages". Text that is
        // no number gives 0.
        for (xmlNodePtr c = root->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST "Pages") == 0) {
                xmlChar* text = xmlNodeGetContent(c);
                pages = QByteArray(reinterpret_cast<const char*>(text)).trimmed().toInt();
                xmlFree(text);
                break;
            }
        }
    }
    xmlFreeDoc(doc);
    return pages;
}

} // namespace

QString GetWordPageCount(const QString& fileName)
{
    if (!fileName.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive))
        return QStringLiteral("1");
    const int pages = PagesOf(ReadEntry(fileName, "docProps/app.xml"));
    return QString::number(pages > 0 ? pages : 1);
}
