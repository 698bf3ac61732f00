/*
 * Decides from a node record which properties view applies and then opens it. The decision is kept
 * apart from the opening: PropertiesTargetOf only fills a TPropertiesTarget, and
 * ShowNodeProperties switches on its Kind to call the host or a page function. For sequences,
 * SubmissionPropertiesPage maps region and module-1 version to an envelope page;
 * ShowSubmissionProperties asks it again, so both steps agree on what can be opened.
 */
#include "properties/propertiesdispatch.h"

#include "core/model/applicationinfo.h"
#include "core/model/stfmodel.h"
#include "properties/frmdetail.h"
#include "properties/propertieshost.h"

TEnvelopePage SubmissionPropertiesPage(const TSubmissionInfo* subm)
{
    if (!subm)
        return TEnvelopePage::None;
    const QString& r = subm->Region;
    const QString& v = subm->M1DTDVersion;
    const auto is = [&](const char* s) { return v == QLatin1String(s); };
    if (r == QLatin1String("us"))
        return TEnvelopePage::US;
    if (r == QLatin1String("tw"))
        return TEnvelopePage::TW;
    if (r == QLatin1String("eu")) {
        // Text order, not numeric: "1.4" and also an empty version sort below "3.0" and take the
        // EU20 page.
        if (v < QLatin1String("3.0"))
            return TEnvelopePage::EU20;
        if (is("3.0") || is("3.0.1") || is("3.0.2"))
            return TEnvelopePage::EU30;
        return TEnvelopePage::None;
    }
    if (r == QLatin1String("ch"))
        return TEnvelopePage::CH;
    if (r == QLatin1String("ca"))
        return TEnvelopePage::CA;
    if (r == QLatin1String("jp"))
        return TEnvelopePage::JP;
    if (r == QLatin1String("gc"))
        return is("1.0") ? TEnvelopePage::GC10 : is("1.1") ? TEnvelopePage::GC11 : TEnvelopePage::None;
    // Version text that sorts at or after "1.0" is accepted, so "1.1" opens the same page, while
    // an empty version opens none.
    if (r == QLatin1String("jo"))
        return v >= QLatin1String("1.0") ? TEnvelopePage::JO10 : TEnvelopePage::None;
    if (r == QLatin1String("cn"))
        return TEnvelopePage::CN;
    if (r == QLatin1String("za"))
        return is("1.0") ? TEnvelopePage::ZA10 : is("2.1") ? TEnvelopePage::ZA21 : TEnvelopePage::None;
    if (r == QLatin1String("au"))
        return TEnvelopePage::AU;
    if (r == QLatin1String("th"))
        return (is("0.91") || is("0.92")) ? TEnvelopePage::TH092 : is("1.0") ? TEnvelopePage::TH10 : TEnvelopePage::None;
    if (r == QLatin1String("kr"))
        return TEnvelopePage::KR;
    return TEnvelopePage::None;
}

TPropertiesTarget PropertiesTargetOf(const TItemNodeInfo* node)
{
    TPropertiesTarget t;
    if (!node)
        return t;
    // Kind and Subm are set only when a page exists, so an unlisted region or version leaves the
    // kind at None and the command does nothing.
    const auto submission = [&](TSubmissionInfo* s) {
        t.Page = SubmissionPropertiesPage(s);
        if (t.Page != TEnvelopePage::None) {
            t.Kind = TPropertiesKind::Submission;
            t.Subm = s;
        }
    };
    switch (node->NodeType) {
    case ntApplication:
        t.Kind = TPropertiesKind::Chronology;
        t.App = node->AppInfo;
        break;
    case ntSubmission:
        submission(node->SubmInfo);
        break;
    case ntSection:
        if (!node->SectionInfo)
            break;
        // A module-1 section stands for its sequence and opens the envelope; other sections open
        // their attributes.
        if (node->SectionInfo->IsM1SectionNode) {
            submission(node->SectionInfo->SubmInfo);
        } else {
            t.Kind = TPropertiesKind::SectionAttributes;
            t.Section = node->SectionInfo;
        }
        break;
    case ntLeaf:
        t.Kind = TPropertiesKind::Leaf;
        // LeafInfo may be null here. The kind is Leaf all the same, and NotLeafInfo goes along as
        // the path.
        t.Leaf = node->LeafInfo;
        t.FilePath = node->NotLeafInfo;
        break;
    case ntPhysicsFile:
        if (node->PhysicsFileInfo) {
            t.Kind = TPropertiesKind::Leaf;
            t.Leaf = node->LeafInfo;
            t.FilePath = node->PhysicsFileInfo->LongFileName;
        }
        break;
    case ntSTFCompositeSection:
        t.Kind = TPropertiesKind::CompositeStudy;
        t.StudyLeaf = node->STFLeafInfo;
        break;
    case ntSTFLeaf: {
        const int i = node->STFDocContentIndex;
        // The kind stays None unless the index points into the content list, so this check has to
        // come before the element is read.
        if (i == -1 || !node->STFLeafInfo || i < 0 || i >= node->STFLeafInfo->STFDocContentList.size())
            break;
        t.Kind = TPropertiesKind::Leaf;
        t.StudyLeaf = node->STFLeafInfo;
        t.Content = node->STFLeafInfo->STFDocContentList[i];
        // A null content entry gives a null Leaf, but StudyLeaf is still set and the kind remains
        // Leaf.
        t.Leaf = t.Content ? t.Content->LinkLeafInfo : nullptr;
        break;
    }
    case ntStudySection:
        t.Kind = TPropertiesKind::StudySection;
        t.Study = node->StudySection;
        break;
    default:
        break;
    }
    return t;
}

void ShowNodeProperties(PItemNodeInfo node, const QString& displayText)
{
    // A null node yields kind None, so the Leaf case below can read node->BelongTovstTree without
    // a check of its own.
    const TPropertiesTarget t = PropertiesTargetOf(node);
    IPropertiesHost* host = PropertiesHost();
    switch (t.Kind) {
    case TPropertiesKind::Chronology:
        ShowChronologyReport(t.App, displayText);
        break;
    case TPropertiesKind::Submission:
        ShowSubmissionProperties(t.Subm);
        break;
    case TPropertiesKind::SectionAttributes:
        host->ShowSectionAttributes(t.Section);
        break;
    case TPropertiesKind::Leaf:
        ShowLeafProperties(node->BelongTovstTree, t.Leaf, t.FilePath, t.StudyLeaf, t.Content);
        break;
    case TPropertiesKind::CompositeStudy:
        host->ShowCompositeStudyProperties(t.StudyLeaf);
        break;
    case TPropertiesKind::StudySection:
        host->ShowStudyProperties(t.Study);
        break;
    case TPropertiesKind::None:
        break;
    }
}

void ShowSubmissionProperties(TSubmissionInfo* subm)
{
    // The page is worked out again because this can be called with a sequence alone. Versions of
    // eu, gc, za and th that have separate page values share one page function per region, which
    // receives only the sequence.
    switch (SubmissionPropertiesPage(subm)) {
    case TEnvelopePage::US: ShowUSPage(subm); break;
    case TEnvelopePage::TW: ShowTWPage(subm); break;
    case TEnvelopePage::EU20:
    case TEnvelopePage::EU30: ShowEUPage(subm); break;
    case TEnvelopePage::CH: ShowCHPage(subm); break;
    case TEnvelopePage::CA: ShowCAPage(subm); break;
    case TEnvelopePage::JP: ShowJPPage(subm); break;
    case TEnvelopePage::GC10:
    case TEnvelopePage::GC11: ShowGCPage(subm); break;
    case TEnvelopePage::JO10: ShowJOPage(subm); break;
    case TEnvelopePage::CN: ShowCNPage(subm); break;
    case TEnvelopePage::ZA10:
    case TEnvelopePage::ZA21: ShowZAPage(subm); break;
    case TEnvelopePage::AU: ShowAUPage(subm); break;
    case TEnvelopePage::TH092:
    case TEnvelopePage::TH10: ShowTHPage(subm); break;
    case TEnvelopePage::KR: ShowKRPage(subm); break;
    case TEnvelopePage::None: break;
    }
}

void ShowChronologyReport(TApplicationInfo* app, const QString& displayText)
{
    PropertiesHost()->ShowChronologyReport(app, displayText);
}
