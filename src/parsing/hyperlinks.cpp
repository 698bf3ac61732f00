// Links between documents and the parser's small path operations.

#include "parsing/hyperlinks.h"

#include "core/folders/folders.h"
#include "core/model/applicationinfo.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"

#include <QDir>

namespace {

// The submissions a link may resolve in: the one sequence, or the application's list.
QList<TSubmissionInfo*> CandidateSubmissions(const TDmParse& parser)
{
    QList<TSubmissionInfo*> list;
    // Without a backbone manager the parser counts as holding an application. The list stays empty
    // when the chosen source is null.
    const bool application =
        !parser.BackboneInfoManager || parser.BackboneInfoManager->BackboneType == btApplication;
    if (!application) {
        if (parser.SubmissionInfo)
            list << parser.SubmissionInfo;
    } else if (parser.ApplicationInfo) {
        for (TSubmissionInfo* s : parser.ApplicationInfo->SubmissionList)
            list << s;
    }
    return list;
}

// ownerPath must already be in LinkComparePath form, as only the stored paths are converted here.
bool OwnsFile(const TSubmissionInfo* s, const QString& ownerPath)
{
    if (s->BackboneInfo && LinkComparePath(s->BackboneInfo->BackboneUrl) == ownerPath)
        return true;
    if (LinkComparePath(s->RegionXmlFileName) == ownerPath)
        return true;
    for (const TItemNodeInfo* r : s->ItemNodeInfoList)
        if (r && r->NodeType == ntLeaf && r->LeafInfo && LinkComparePath(r->LeafInfo->url) == ownerPath)
            return true;
    return false;
}

// The first leaf record of the sequence that satisfies the test.
template <class Test>
TLeafInfo* FirstLeaf(const TSubmissionInfo* s, Test test)
{
    for (const TItemNodeInfo* r : s->ItemNodeInfoList)
        if (r && r->NodeType == ntLeaf && r->LeafInfo && test(r->LeafInfo))
            return r->LeafInfo;
    return nullptr;
}

} // namespace

QString LinkComparePath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.trimmed();
}

QString SequenceNumberOfLink(const QString& link)
{
    const int hash = link.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return QString();
    // The window moves one character at a time and ends before the "#". In "../0001/index.xml#a1"
    // the runs "../0", "./00" and "/000" fail and "0001" at index 3 is returned.
    for (int i = 0; i + 4 <= hash; ++i) {
        const QString run = link.mid(i, 4);
        if (TDmParse::IsSequenceNum(run))
            return run;
    }
    return QString();
}

bool TDmParse::IsSequenceNum(const QString& strSeqNum)
{
    if (strSeqNum.isEmpty())
        return false;
    // Compared with the ASCII digits, as QChar::isDigit would also accept the digits of other
    // scripts.
    for (const QChar c : strSeqNum)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return QString::compare(strSeqNum, QLatin1String("0000")) >= 0
        && QString::compare(strSeqNum, QLatin1String("9999")) <= 0;
}

// First finds the sequence that owns the file, then searches the candidates that have the wanted
// sequence number: by document path without a "#", by leaf ID with one. Null means a blank link, a
// file no candidate owns, or no match. The result is the record's own leaf, not a copy.
TLeafInfo* TDmParse::GetLeafInfoByHref(const QString& OwnerFileName, const QString& LinkHref) const
{
    if (LinkHref.trimmed().isEmpty())
        return nullptr;

    // The sequence that holds the link.
    const QString ownerPath = LinkComparePath(OwnerFileName);
    const QList<TSubmissionInfo*> candidates = CandidateSubmissions(*this);
    const TSubmissionInfo* owner = nullptr;
    for (const TSubmissionInfo* s : candidates)
        if (s && OwnsFile(s, ownerPath)) {
            owner = s;
            break;
        }
    if (!owner)
        return nullptr;

    QString link = LinkHref;
    link.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int hash = link.indexOf(QLatin1Char('#'));

    if (hash < 0) {
        // A file link: the owner's folder and the link, resolved like every
        // other reference ("." and ".." folded, letter case as on disk), so
        // that it meets the leaves' document paths.
        const int slash = ownerPath.lastIndexOf(QLatin1Char('/'));
        // Without a slash the owner has no folder to resolve the link against.
        if (slash < 0)
            return nullptr;
        const QString target =
            LinkComparePath(ResolveExistingPath(GetAbsolutePathEx(ownerPath.left(slash + 1), link)));
        TLeafInfo* result = nullptr;
        for (const TSubmissionInfo* s : candidates) {
            // Several candidates may share the owner's number. The loop does not stop at a match,
            // so the last such sequence with a match wins, though within a sequence the first leaf
            // does.
            if (!s || s->SequenceNumber != owner->SequenceNumber)
                continue;
            if (TLeafInfo* L = FirstLeaf(s, [&](const TLeafInfo* l) { return LinkComparePath(l->url) == target; }))
                result = L;
        }
        return result;
    }

    // A leaf link: the sequence named before "#" (else the owner's) and the leaf's ID.
    const QString fragment = link.mid(hash + 1);
    QString target = SequenceNumberOfLink(link);
    // For region "us" from DTD version 3.3 on, a number in the link is ignored:
    // "../0001/index.xml#a1" in a file of sequence 0002 is looked up in 0002.
    if (target.isEmpty()
        || (owner->Region == QLatin1String("us") && VersionNumber(owner->M1DTDVersion) >= 3.3))
        target = owner->SequenceNumber;
    const bool linkIndex = link.contains(QLatin1String("index.xml"));
    const bool linkRegional = link.contains(QLatin1String("regional.xml"));
    // The ID must be equal, letter case included, and link and leaf must agree on the kind of
    // backbone file. A link with "#" that names neither "index.xml" nor "regional.xml" matches
    // nothing.
    auto matches = [&](const TLeafInfo* l) {
        if (l->ID != fragment)
            return false;
        return (linkIndex && l->OwnerFileName.contains(QLatin1String("index.xml")))
            || (linkRegional && l->OwnerFileName.contains(QLatin1String("regional.xml")));
    };
    TLeafInfo* result = nullptr;
    for (const TSubmissionInfo* s : candidates) {
        if (!s || s->SequenceNumber != target)
            continue;
        if (TLeafInfo* L = FirstLeaf(s, matches))
            result = L;
    }
    return result;
}

QString TDmParse::GetFullPathNameEx(const QString& FileName)
{
    QString name = FileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty name stays empty; joined to the current directory it would become that directory.
    if (name.isEmpty())
        return QString();
    // Works on the text alone, so the file need not exist: with "/data" current, "a\..\b.xml"
    // becomes "/data/b.xml".
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

QString TDmParse::GetSectionFilterSettingsFileFullName() const
{
    // Without an application the file is chosen for an empty region.
    const QString region = ApplicationInfo ? ApplicationInfo->Region : QString();
    return GetSectionFilterSettingsDir() + GetSectionFilterSettingsFile(region);
}
