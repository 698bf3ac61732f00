// Reading one sequence: index.xml, the module-1 regional file, region and
// structure check, and the sequence's item list.

#include "parsing/dmparse.h"

#include "core/base/log.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/configitem.h"
#include "parsing/readqueue.h"
#include "parsing/removexmlcomments.h"
#include "parsing/sequenceprefetch.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {

// One row ties a regional root element name to its region code and to the element names that can
// hold module 1. RegionOfRootName searches the rows by root name, Module1ElementNames by region
// code.
struct TRegionRoot
{
    const char* rootName;
    const char* region;
    const char* module1;
    // A second accepted element name, or nullptr where the region has one name; test it before
    // converting it to a string.
    const char* module1Alt;
};

// Rows may share a region: "hcsc:ectd" and "hcsc_ectd" both give "ca". Such rows must carry the
// same module-1 names, because Module1ElementNames stops at the first row of the region. "us" has
// no row; both lookups handle it in code.
const TRegionRoot kRegionRoots[] = {
    {"eu:eu-backbone", "eu", "m1-eu", nullptr},
    {"hcsc:ectd", "ca", "m1-administrative-information-and-prescribing-information",
     "m1-administrative-and-product-information"},
    {"hcsc_ectd", "ca", "m1-administrative-information-and-prescribing-information",
     "m1-administrative-and-product-information"},
    {"universal", "jp", "document", nullptr},
    {"ch:ch-backbone", "ch", "m1-ch", nullptr},
    {"tw:tw-backbone", "tw", "m1-tw", nullptr},
    {"mcc:za-backbone", "za", "m1-za", nullptr},
    {"gc:gc-backbone", "gc", "m1-gc", nullptr},
    {"jo:jo-backbone", "jo", "m1-jo", nullptr},
    {"th_ectd", "th", "m1-th", nullptr},
    {"tga_ectd", "au", "m1-au", nullptr},
    {"cn_ectd", "cn", "cn-content", nullptr},
    {"kr:kr-backbone", "kr", "m1-kr", nullptr},
};

// Used when the regional file does not exist: the ending of its expected path selects the region
// and the root element to create in its place.
struct TEmptyRoot
{
    const char* ending;
    const char* region;
    const char* rootName;
};

// Endings use forward slashes and are compared case-sensitively. The root names must agree with
// kRegionRoots, since the region is later derived from the created root again; the us root has no
// row there and reaches "us" through the fallback.
const TEmptyRoot kEmptyRoots[] = {
    {"m1/us/us-regional.xml", "us", "fda-regional:fda-regional"},
    {"m1/eu/eu-regional.xml", "eu", "eu:eu-backbone"},
    {"m1/ca/ca-regional.xml", "ca", "hcsc:ectd"},
    {"m1/ch/ch-regional.xml", "ch", "ch:ch-backbone"},
    {"m1/za/za-regional.xml", "za", "mcc:za-backbone"},
    {"m1/gc/gc-regional.xml", "gc", "gc:gc-backbone"},
    {"m1/jo/jo-regional.xml", "jo", "jo:jo-backbone"},
    {"m1/tw/tw-regional.xml", "tw", "tw:tw-backbone"},
    {"m1/jp/jp-regional-index.xml", "jp", "universal"},
    {"m1/th/th-regional.xml", "th", "th_ectd"},
    {"m1/au/au-regional.xml", "au", "tga_ectd"},
    {"m1/cn/cn-regional.xml", "cn", "cn_ectd"},
    {"m1/kr/kr-regional.xml", "kr", "kr:kr-backbone"},
};


} // namespace

// Compares the whole name, case-sensitively. Any name without a row, an empty one included, yields
// "us", so the result cannot tell an unknown root from a US one.
QString TDmParse::RegionOfRootName(const QString& rootName)
{
    for (const auto& r : kRegionRoots)
        if (rootName == QLatin1String(r.rootName))
            return QString::fromLatin1(r.region);
    return QStringLiteral("us");
}

// "ca" gives two names, "eu" one, and a region without a row an empty list, which makes the
// module-1 test in CheckRegionalStructure fail.
QStringList TDmParse::Module1ElementNames(const QString& region)
{
    if (region == QLatin1String("us"))
        return {QStringLiteral("m1-regional")};
    for (const auto& r : kRegionRoots)
        if (region == QLatin1String(r.region)) {
            QStringList names{QString::fromLatin1(r.module1)};
            if (r.module1Alt)
                names << QString::fromLatin1(r.module1Alt);
            return names;
        }
    return {};
}

// Finds where module 1 sits among the root's child elements. Callers must test HasModule1 before
// they use Module1Index to pick the child.
TRegionalShape TDmParse::CheckRegionalStructure(const TXmlNode& regionalRoot)
{
    TRegionalShape shape;
    if (regionalRoot.IsNull())
        return shape;
    shape.Region = RegionOfRootName(regionalRoot.NodeName());
    const QList<TXmlNode> children = regionalRoot.ChildElements();
    shape.ChildCount = children.size();
    const QStringList names = Module1ElementNames(shape.Region);
    // A single child must be module 1 itself, at index 0. With more children the second one is
    // tested and Module1Index keeps its initial value: a root "eu:eu-backbone" whose second child
    // is "m1-eu" passes, whatever the first child is called.
    if (shape.ChildCount == 1) {
        if (names.contains(children[0].NodeName())) {
            shape.HasModule1 = true;
            shape.Module1Index = 0;
        }
    } else if (shape.ChildCount >= 2) {
        shape.HasModule1 = names.contains(children[1].NodeName());
    }
    return shape;
}

void TDmParse::CreateEmptyRegionalRoot(const QString& path, QString& region, TXmlNode& root, TXmlDocument& doc)
{
    // Both results are cleared first, so a path that matches no ending leaves the region empty,
    // the root null and the document untouched. The caller tests the root for this.
    region.clear();
    root = TXmlNode();
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const auto& e : kEmptyRoots)
        if (p.endsWith(QLatin1String(e.ending))) {
            region = QString::fromLatin1(e.region);
            doc.CreateNew(QString::fromLatin1(e.rootName));
            root = doc.DocumentElement();
            return;
        }
}

// Follows the first leaf under the index's first element to the regional file. An empty string
// means that the index has no such leaf. As a side effect the leaf's checksum is stored in the
// sequence, so a later tree fill that calls this sets it again.
QString TDmParse::getModule1FileName(const TXmlNode& rootNode, TSubmissionInfo* SubmInfo)
{
    if (rootNode.IsNull())
        return QString();
    const TXmlNode first = rootNode.FirstChildElement();
    if (first.IsNull() || !first.NodeName().startsWith(QLatin1String("m1")))
        return QString();
    const TXmlNode leafNode = first.FirstChildElement();
    if (leafNode.IsNull())
        return QString();
    // This leaf is not adopted by the sequence: its checksum and link are taken, and it is freed
    // on return.
    const std::unique_ptr<TLeafInfo> leaf = ReadLeafInfo(leafNode, SubmInfo);
    if (SubmInfo)
        SubmInfo->RegionXmlCheckSum = leaf->checksum;
    QString href = leaf->xlink_href;
    href.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Removes "../" wherever it occurs in the link, not just at the start.
    href.remove(QStringLiteral("../"));
    QString base = (SubmInfo && SubmInfo->BackboneInfo) ? SubmInfo->BackboneInfo->BackboneRootUrl : QString();
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString result;
    // Keeps a sequence folder named in both parts from being doubled. With a base ending in
    // "/0000/" and the link "0000/m1/us/us-regional.xml", both five-character pieces are "0000/",
    // so "m1/us/us-regional.xml" is appended. For the link "m1/us/us-regional.xml" the pieces
    // differ and the whole link is appended. No slash is inserted between the parts.
    if (base.size() >= 5 && href.size() >= 5 && base.right(5) == href.left(5))
        result = base + href.mid(5);
    else
        result = base + href;
    return ResolveExistingPath(result);
}

// Gathers the submission forms from the admin part under m1-1-forms, where the section reader
// meets them as ordinary content. It changes the document, so it must run before module 1 is read,
// and leaves read ahead no longer fit afterwards.
void TDmParse::USFormsStep(TXmlNode& G, bool onlyMatchingApplication)
{
    if (G.Attribute(QStringLiteral("dtd-version")) != QLatin1String("3.3"))
        return;
    TXmlNode forms = G.SelectSingleNode(QStringLiteral("./m1-regional/m1-1-forms"));
    TXmlNode regional = G.SelectSingleNode(QStringLiteral("./m1-regional"));
    // A missing forms section is created as the first child of m1-regional, which puts it ahead of
    // the other sections.
    if (forms.IsNull() && !regional.IsNull()) {
        TXmlNode created = G.OwnerDocument()->CreateElement(QStringLiteral("m1-1-forms"));
        forms = regional.InsertBefore(created, regional.FirstChild());
    }
    if (forms.IsNull())
        return;
    const QString folder = ApplicationInfo->AppFolderName;
    for (const TXmlNode& app : G.SelectNodes(QStringLiteral("./admin/application-set/application"))) {
        const TXmlNode info = app.SelectSingleNode(QStringLiteral("./submission-information"));
        if (info.IsNull())
            continue;
        const TXmlNode form = info.SelectSingleNode(QStringLiteral("./form"));
        if (form.IsNull())
            continue;
        if (onlyMatchingApplication) {
            const TXmlNode number =
                app.SelectSingleNode(QStringLiteral("./application-information/application-number"));
            // The number may be any part of the folder name, in either case: "123456" matches a
            // folder "nda123456".
            if (number.IsNull() || !folder.contains(number.Text(), Qt::CaseInsensitive))
                continue;
        }
        // Appending moves the form out of submission-information instead of copying it. The loop
        // walks a list of applications selected beforehand, so the move does not disturb it.
        forms.AppendChild(form);
    }
}

// Returns null when the index is missing, or when the index or an existing regional file is
// unreadable or nested too deeply. Otherwise the caller owns the result, which can be incomplete:
// partly readable files are reported and still used, and an exception while building the items
// keeps what was read before it.
std::unique_ptr<TSubmissionInfo> TDmParse::GetSubmissionInfoByBackboneInfo(TBackboneInfo* BackboneInfo)
{
    if (!BackboneInfo || !QFileInfo(BackboneInfo->BackboneUrl).isFile())
        return nullptr;

    auto S = std::make_unique<TSubmissionInfo>();
    QString seq = BackboneInfo->seqFolderName;
    while (seq.endsWith(QLatin1Char('/')) || seq.endsWith(QLatin1Char('\\')))
        seq.chop(1);
    S->SequenceNumber = seq;
    S->BackboneInfo = BackboneInfo;
    S->InProcessType = BackboneInfo->InProcessType;

    // The files read ahead for this backbone, if any; the documents are freed on
    // the reading workers once the sequence is read.
    TSequencePrefetch::TFiles ahead;
    if (m_prefetch)
        ahead = m_prefetch->Take(BackboneInfo->BackboneUrl, [this] { ProcessPendingEvents(); });
    struct TDocuments
    {
        TSequencePrefetch* prefetch;
        std::unique_ptr<TXmlDocument> index;
        std::unique_ptr<TXmlDocument> regional;
        ~TDocuments()
        {
            if (prefetch) {
                prefetch->Dispose(std::move(regional));
                prefetch->Dispose(std::move(index));
            }
        }
    } docs{m_prefetch, std::move(ahead.Index), nullptr};
    // Puts the outer set back on every return. It is declared after the files read ahead, so it is
    // destroyed before them and the member never points at a freed set.
    struct TExistingScope
    {
        const QSet<QString>*& slot;
        const QSet<QString>* outer;
        ~TExistingScope() { slot = outer; }
    } existingScope{m_existingFiles, m_existingFiles};
    if (docs.index)
        m_existingFiles = ahead.ExistingFiles.get();
    // The documents found to exist go to the application's set for the view
    // builds, on the read's own thread.
    if (docs.index && ahead.ExistingFiles && m_readQueue && m_prefetch && m_readExistingTag == m_prefetch) {
        // The shared pointer is copied into the task, which keeps the set alive if the task runs
        // after this method has returned.
        std::shared_ptr<const QSet<QString>> found = ahead.ExistingFiles;
        // Used for the size estimate: 500 files and 40 sequences reserve 20,000 entries, while
        // 5,000 files and 300 sequences would give 1,500,000 and are held to 1,048,576.
        const qsizetype sequences = BackboneInfoManager ? BackboneInfoManager->GetBackboneInfoCount() : 1;
        m_readQueue->Add([this, found, sequences] {
            if (m_readExistingFiles.isEmpty())
                // About as many as every sequence's files: one growth instead of many.
                m_readExistingFiles.reserve(std::min<qsizetype>(found->size() * sequences, 1 << 20));
            for (const QString& path : *found)
                m_readExistingFiles.insert(path);
        });
    }
    const bool indexRead = docs.index != nullptr;
    if (!docs.index)
        docs.index = std::make_unique<TXmlDocument>();
    TXmlDocument& index = *docs.index;
    // A file nested beyond the parse policy's limit is broken: nothing of the sequence is kept.
    const auto refusedAhead = [&ahead](const QString& file) {
        return !ahead.TooDeepFile.isEmpty() && ahead.TooDeepFile == file;
    };
    // A file already refused while reading ahead is not parsed a second time. A load that fails
    // for another reason falls through to the next two checks: an empty document ends the read, a
    // partial one is reported and used.
    if (!indexRead
        && (refusedAhead(BackboneInfo->BackboneUrl)
            || (!index.LoadFromFile(BackboneInfo->BackboneUrl) && index.TooDeep()))) {
        ReportBrokenSequence(LangText(QStringLiteral("msg.open.xml.too.deep")), BackboneInfo->BackboneUrl);
        return nullptr;
    }
    if (!indexRead && index.IsEmpty()) {
        LogError(QStringLiteral("An error occured when opening the index backbone file."));
        LogError(QStringLiteral("EXmlReadError") + LangText(QStringLiteral("log.error.raised"))
                 + QStringLiteral("the file cannot be read: ") + BackboneInfo->BackboneUrl);
        ReportBrokenSequence(LangText(QStringLiteral("msg.open.index.xml.failed")), BackboneInfo->BackboneUrl);
        return nullptr;
    }
    if (!index.WellFormed())
        ReportBrokenSequence(LangText(QStringLiteral("log.xml.read.in.part")), BackboneInfo->BackboneUrl);
    TXmlNode I = index.DocumentElement();
    // The workers that read the files ahead removed their comments already.
    if (!ahead.Drafts)
        RemoveXMLComments(I);
    S->DTDVersion = I.Attribute(QStringLiteral("dtd-version"));
    S->VVVersion = I.Attribute(QStringLiteral("vv-version"));

    // Needs S->BackboneInfo, set above, for the folder the link is joined to.
    const QString R = getModule1FileName(I, S.get());
    const bool regionalExists = !R.isEmpty() && QFileInfo(R).isFile();
    if (!regionalExists) {
        LogError(QStringLiteral("regional backbone file does not exist. filename: ") + R);
        if (!R.isEmpty())
            ReportBrokenSequence(LangText(QStringLiteral("log.regional.not.exist")), R);
    }

    // The regional document read ahead counts only if its path equals the one resolved here;
    // otherwise the file is loaded afresh.
    const bool regionalRead = regionalExists && ahead.Regional && ahead.RegionalPath == R;
    docs.regional = regionalRead ? std::move(ahead.Regional) : std::make_unique<TXmlDocument>();
    TXmlDocument& regional = *docs.regional;
    TXmlNode G;
    S->RegionXmlFileName = R;
    if (regionalExists) {
        if (!regionalRead && (refusedAhead(R) || (!regional.LoadFromFile(R) && regional.TooDeep()))) {
            ReportBrokenSequence(LangText(QStringLiteral("msg.open.xml.too.deep")), R);
            return nullptr;
        }
        if (!regionalRead && regional.IsEmpty()) {
            LogError(LangText(QStringLiteral("log.open.main.bb.error")));
            LogError(QStringLiteral("EXmlReadError") + LangText(QStringLiteral("log.error.raised"))
                     + QStringLiteral("the file cannot be read: ") + R);
            ReportBrokenSequence(LangText(QStringLiteral("log.open.main.bb.error")), R);
            return nullptr;
        }
        if (!regional.WellFormed())
            ReportBrokenSequence(LangText(QStringLiteral("log.xml.read.in.part")), R);
        BackboneInfoManager->BackboneEncoding = QStringLiteral("UTF-8");
        G = regional.DocumentElement();
        if (!(regionalRead && ahead.Drafts))
            RemoveXMLComments(G);
    } else {
        BackboneInfoManager->BackboneEncoding = QStringLiteral("UTF-8");
        QString emptyRegion;
        // A path ending in "m1/eu/eu-regional.xml" gets a new root "eu:eu-backbone", so the region
        // is still known and the modules of the index are still read below. If no ending matches,
        // the root stays null and the sequence is returned with its header fields alone.
        CreateEmptyRegionalRoot(R, emptyRegion, G, regional);
        RemoveXMLComments(G);
        if (G.IsNull())
            return S;
    }

    const TConfigItem* config = Config();
    const bool logical = config && config->ShowSectionInLogical;
    // m_leafDrafts may point into the drafts held by this call, so the outer pointer is restored
    // on every exit.
    struct TDraftScope
    {
        TLeafDrafts*& slot;
        TLeafDrafts* outer;
        ~TDraftScope() { slot = outer; }
    } draftScope{m_leafDrafts, m_leafDrafts};
    try {
        const TXmlNode F = G.FirstChildElement();
        // This value also decides later whether the tree fillers add envelope nodes.
        S->M1DTDVersion = G.HasAttribute(QStringLiteral("dtd-version")) ? G.Attribute(QStringLiteral("dtd-version"))
                                                                         : G.Attribute(QStringLiteral("schema-version"));
        const QString region = RegionOfRootName(G.NodeName());
        if (region == QLatin1String("us"))
            USFormsStep(G, false);
        if (!F.IsNull() && !S->M1DTDVersion.trimmed().isEmpty()) {
            // The envelopes read ahead hold when the file read ahead is the one read.
            struct TEnvelopeScope
            {
                std::vector<TEnvelopeAhead>*& slot;
                std::vector<TEnvelopeAhead>* outer;
                ~TEnvelopeScope() { slot = outer; }
            } envelopeScope{m_envelopesAhead, m_envelopesAhead};
            if (regionalRead && ahead.Drafts)
                m_envelopesAhead = &ahead.Envelopes;
            // For jp the envelope is read from the root, for other regions from the root's first
            // child.
            ReadRegionalEnvelope(region, region == QLatin1String("jp") ? G : F, G, S.get());
        }
        S->Region = region;
        // Called twice: with true after the envelope and before any item is built, with false once
        // all items and the jp application number are in place.
        RegionalSequenceFixups(S.get(), true);

        const TRegionalShape shape = CheckRegionalStructure(G);
        if (shape.HasModule1) {
            if (region != QLatin1String("jp")) {
                if (shape.Module1Index < shape.ChildCount) {
                    if (logical)
                        RestructureSectionLogical(G);
                    // The regional leaves read ahead hold when the file read ahead is the
                    // one read, unchanged since (the US forms step moves leaves).
                    if (ahead.Drafts && regionalRead && !logical && region != QLatin1String("us"))
                        m_leafDrafts = ahead.Drafts.get();
                    const TXmlNode X = G.ChildElements().value(shape.Module1Index);
                    if (!X.IsNull()) {
                        // The sequence adopts the section, so the record and SectionsList can
                        // share the plain pointer.
                        TSectionInfo* section = S->AdoptSectionInfo(ReadSectionInfo(X, S.get()));
                        PItemNodeInfo record = S->AddItemNodeInfo();
                        record->NodeType = ntSection;
                        record->docType = dtOTHER;
                        record->SectionInfo = section;
                        S->SectionsList.Emplace(ntSection, section);
                        BuildSectionItemList(X, record, section, S.get());
                    }
                    // Ends the use of the regional drafts before the index, a different document,
                    // is read.
                    m_leafDrafts = draftScope.outer;
                }
            } else {
                // QList::value returns a null node for an index out of range, so a document
                // without a second child is caught by the test below.
                const TXmlNode content = G.ChildElements().value(shape.Module1Index).ChildElements().value(1);
                if (!content.IsNull())
                    BuildJPModule1Items(content, S.get());
            }
        }

        if (logical)
            RestructureSectionLogical(I);
        // The backbone's leaves read ahead hold as long as their sections stay where they were.
        m_leafDrafts = ahead.Drafts && !logical ? ahead.Drafts.get() : draftScope.outer;

        const QList<TXmlNode> modules = I.ChildElements();
        // Starts at 1 because the first child is the module-1 element, which serves as the link to
        // the regional file.
        for (int i = 1; i < modules.size(); ++i) {
            const TXmlNode& child = modules[i];
            TSectionInfo* section = S->AdoptSectionInfo(ReadSectionInfo(child, S.get()));
            PItemNodeInfo record = S->AddItemNodeInfo();
            record->NodeType = ntSection;
            record->docType = dtOTHER;
            record->SectionInfo = section;
            S->SectionsList.Emplace(ntSection, section);
            BuildSectionItemList(child, record, section, S.get());
        }
    } catch (const std::exception& e) {
        LogError(QStringLiteral("GetSubmissionInfoByBackboneInfo Error message: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        LogError(QStringLiteral("GetSubmissionInfoByBackboneInfo Error message: unknown error"));
    }

    if (S->Region == QLatin1String("jp") && S->ApplicationNumber.isEmpty())
        S->ApplicationNumber = ApplicationInfo->PhysicalFolderName;
    RegionalSequenceFixups(S.get(), false);
    return S;
}
