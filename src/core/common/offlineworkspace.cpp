#include "core/common/offlineworkspace.h"

#include "core/base/log.h"
#include "core/base/savefile.h"
#include "core/common/textrules.h"
#include "core/xml/xmldom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

const QString kRoot = QStringLiteral("workspace");
const QString kItem = QStringLiteral("workspace-item");

enum class TFileState { Missing, Read, Broken };

TFileState loadWorkspace(const QString& file, TXmlDocument& doc)
{
    QFile f(file);
    if (!f.exists())
        return TFileState::Missing;
    bool wellFormed = false;
    if (!f.open(QIODevice::ReadOnly) || !doc.LoadFromBytes(f.readAll(), file, &wellFormed) || !wellFormed
        || doc.DocumentElement().IsNull()) {
        LogError(QStringLiteral("LoadOfflineNodeInfoListFromXml() error message: \"%1\" is not a readable bookmarks file")
                     .arg(file));
        return TFileState::Broken;
    }
    return TFileState::Read;
}

bool saveWorkspace(const TXmlDocument& doc, const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (WriteWholeFile(file, doc.DocumentElement().Xml().toUtf8()))
        return true;
    LogError(QStringLiteral("SaveOfflineWorkspace() error message: cannot write \"%1\"").arg(file));
    return false;
}

void addChild(TXmlDocument& doc, TXmlNode& item, const QString& name, const QString& value)
{
    TXmlNode e = doc.CreateElement(name);
    if (!value.isEmpty())
        e.SetText(value);
    item.AppendChild(e);
}

QString childText(const TXmlNode& item, const QString& name)
{
    const TXmlNode e = item.FirstChildElement(name);
    return e.IsNull() ? QString() : e.Text();
}

int intOr(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

bool sameItem(const TXmlNode& item, const TOfflineNodeInfo& info)
{
    return childText(item, QStringLiteral("section-name")) == info.SectionName
        && childText(item, QStringLiteral("sequence-number")) == info.SequenceNumber
        && childText(item, QStringLiteral("document-title")) == info.DocumentTitle
        && childText(item, QStringLiteral("local-file-name")) == info.LocalFileName
        && childText(item, QStringLiteral("file-size")) == info.FileSize
        && intOr(childText(item, QStringLiteral("lifecycle-status")), -2) == info.LifecycleStatus
        && intOr(childText(item, QStringLiteral("doc-image-index")), -1) == info.DocImageIndex
        && childText(item, QStringLiteral("Leaf-OrginalURL")).trimmed() == info.OriginalURL.trimmed();
}

bool toNumber(const QString& text, double& value)
{
    return TryStrToFloat(text.trimmed(), value, QLocale::c()) || TryStrToFloat(text.trimmed(), value);
}

// The size in kilobytes; false when the text is no size text.
bool sizeInKB(const QString& text, double& kb)
{
    if (!ParseSizeText(text))
        return false;
    const QString upper = text.toUpper();
    double v = 0;
    if (upper.endsWith(QLatin1String("KB")) && toNumber(text.left(text.size() - 2), v))
        kb = v;
    else if (upper.endsWith(QLatin1String("MB")) && toNumber(text.left(text.size() - 2), v))
        kb = v * 1024.0;
    else if (text.endsWith(QLatin1String("Bytes")) && toNumber(text.left(text.size() - 5), v))
        kb = v / 1024.0;
    else
        kb = 0;
    return true;
}

} // namespace

QString OfflineNodeInfoKey(const TOfflineNodeInfo& info)
{
    const QChar sep(0x1f);
    return info.SequenceNumber + sep + info.SectionName + sep + info.DocumentTitle + sep + info.OriginalURL;
}

bool AppendOfflineWorkspaceItems(const QString& file, const QList<const TOfflineNodeInfo*>& items)
{
    if (file.isEmpty())
        return false;
    TXmlDocument doc;
    const TFileState state = loadWorkspace(file, doc);
    if (state == TFileState::Broken)
        return false;
    if (state == TFileState::Missing)
        doc.CreateNew(kRoot);
    TXmlNode root = doc.DocumentElement();
    for (const TOfflineNodeInfo* info : items) {
        TXmlNode item = doc.CreateElement(kItem);
        addChild(doc, item, QStringLiteral("section-name"), info->SectionName);
        addChild(doc, item, QStringLiteral("sequence-number"), info->SequenceNumber);
        addChild(doc, item, QStringLiteral("document-title"), info->DocumentTitle);
        addChild(doc, item, QStringLiteral("local-file-name"), info->LocalFileName);
        addChild(doc, item, QStringLiteral("file-size"), info->FileSize);
        addChild(doc, item, QStringLiteral("lifecycle-status"), QString::number(info->LifecycleStatus));
        addChild(doc, item, QStringLiteral("doc-image-index"), QString::number(info->DocImageIndex));
        addChild(doc, item, QStringLiteral("file-location"), QString());
        addChild(doc, item, QStringLiteral("Leaf-OrginalURL"), info->OriginalURL);
        root.AppendChild(item);
    }
    return saveWorkspace(doc, file);
}

std::vector<std::unique_ptr<TOfflineNodeInfo>> ReadOfflineWorkspace(const QString& file, bool* broken)
{
    std::vector<std::unique_ptr<TOfflineNodeInfo>> result;
    TXmlDocument doc;
    const TFileState state = file.isEmpty() ? TFileState::Missing : loadWorkspace(file, doc);
    if (broken)
        *broken = state == TFileState::Broken;
    if (state != TFileState::Read)
        return result;
    for (const TXmlNode& item : doc.DocumentElement().ChildElements()) {
        auto info = std::make_unique<TOfflineNodeInfo>();
        info->LifecycleStatus = -2;
        info->DocImageIndex = -1;
        for (const TXmlNode& e : item.ChildElements()) {
            const QString name = e.NodeName();
            if (name == QLatin1String("section-name"))
                info->SectionName = e.Text();
            else if (name == QLatin1String("sequence-number"))
                info->SequenceNumber = e.Text();
            else if (name == QLatin1String("document-title"))
                info->DocumentTitle = e.Text();
            else if (name == QLatin1String("local-file-name"))
                info->LocalFileName = e.Text();
            else if (name == QLatin1String("file-location"))
                info->Location = e.Text();
            else if (name == QLatin1String("file-size"))
                info->FileSize = e.Text();
            else if (name == QLatin1String("lifecycle-status"))
                info->LifecycleStatus = intOr(e.Text(), -2);
            else if (name == QLatin1String("doc-image-index"))
                info->DocImageIndex = intOr(e.Text(), -1);
            else if (name == QLatin1String("Leaf-OrginalURL"))
                info->OriginalURL = e.Text().trimmed();
        }
        result.push_back(std::move(info));
    }
    return result;
}

bool RemoveOfflineWorkspaceItem(const QString& file, const TOfflineNodeInfo& info)
{
    TXmlDocument doc;
    if (file.isEmpty() || loadWorkspace(file, doc) != TFileState::Read)
        return false;
    TXmlNode root = doc.DocumentElement();
    for (const TXmlNode& item : root.ChildElements())
        if (sameItem(item, info)) {
            root.RemoveChild(item);
            return saveWorkspace(doc, file);
        }
    return false;
}

bool ClearOfflineWorkspaceFile(const QString& file)
{
    TXmlDocument doc;
    const TFileState state = file.isEmpty() ? TFileState::Missing : loadWorkspace(file, doc);
    if (state == TFileState::Missing)
        return false;
    if (state == TFileState::Broken) {
        doc.CreateNew(kRoot);
    } else {
        TXmlNode root = doc.DocumentElement();
        const QList<TXmlNode> children = root.ChildNodes();
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            root.RemoveChild(children[i]);
    }
    return saveWorkspace(doc, file);
}

bool ParseSizeText(const QString& text)
{
    double v = 0;
    if (text.toUpper().endsWith(u'B'))
        return toNumber(text.left(text.size() - 2), v);
    if (text.endsWith(QLatin1String("Bytes")))
        return toNumber(text.left(text.size() - 5), v);
    return false;
}

int CompareOfflineListTexts(const QStringList& item1, const QStringList& item2, int column, int descOrAsc)
{
    const QString a = item1.value(column);
    const QString b = item2.value(column);
    int r = 0;
    double ka = 0;
    double kb = 0;
    if (column != 0 && sizeInKB(a, ka) && sizeInKB(b, kb))
        r = ka == kb ? 0 : (ka < kb ? -1 : 1);
    else {
        const int c = CompareText(a, b);
        r = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return r * descOrAsc;
}
