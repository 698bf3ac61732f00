// The US regional readers: the 2.x element reader and the 3.3 reader over
// the XPath mapper.

#include "parsing/regionalreaders.h"

#include "core/model/applicationinfo.h"
#include "parsing/dmparse.h"
#include "parsing/xpathmapping.h"

#include <QRegularExpression>

// Reads the US admin element into both the submission's own fields and a version-specific record
// under USAdmin. ReadUSRegional turns the version text into a number and sends values below 3.3 to
// ReadUS20Admin, which walks the elements by name, and the rest to ReadUS33Admin, which maps the
// element by XPath. A 3.3 record can hold several applications, so ChooseApplication picks the one
// that gives the sequence and application numbers, while the types are gathered from the whole
// set.
double USVersionNumber(const QString& version)
{
    bool ok = false;
    const double v = version.trimmed().toDouble(&ok); // QString::toDouble always uses "." as decimal point
    // A text that is not one plain number, such as "3.3.1" or an empty one, gives 0.0 and so leads
    // to the 2.x reader. " 2.01 " gives 2.01.
    return ok ? v : 0.0;
}

void ReadUSRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    // The text "3.3" parses to the same double as this literal, so 3.3 itself goes to the newer
    // reader.
    if (USVersionNumber(S->M1DTDVersion) < 3.3)
        ReadUS20Admin(P, E, S);
    else
        ReadUS33Admin(P, E, S);
}

void ReadUS20Admin(TDmParse&, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S || E.IsNull())
        return;
    // USAdmin and its US20Admin must exist before this call. The records nested inside are
    // optional and are tested before each use, while the submission's fields are filled either
    // way.
    TUS20Admin& admin = *S->USAdmin->US20Admin;
    for (const TXmlNode& part : E.ChildElements()) {
        const QString name = part.NodeName();
        if (name == QLatin1String("applicant-info")) {
            for (const TXmlNode& C : part.ChildElements()) {
                if (C.NodeName() == QLatin1String("company-name")) {
                    S->CompanyName = C.Text();
                    if (admin.ApplicantInfo)
                        admin.ApplicantInfo->CompanyName = S->CompanyName;
                } else if (C.NodeName() == QLatin1String("date-of-submission")) {
                    // Cleared first, so that without a date element as the one child node both
                    // date and format end up empty, in the record as well.
                    S->SubmissionDate.clear();
                    QString format;
                    if (C.ChildCount() == 1 && C.FirstChild().NodeName() == QLatin1String("date")) {
                        const TXmlNode date = C.FirstChild();
                        S->SubmissionDate = date.Text();
                        format = date.Attribute(QStringLiteral("format"));
                    }
                    if (admin.ApplicantInfo && admin.ApplicantInfo->SubmissionDate) {
                        admin.ApplicantInfo->SubmissionDate->DateValue = S->SubmissionDate;
                        admin.ApplicantInfo->SubmissionDate->DateFormat = format;
                    }
                }
            }
        } else if (name == QLatin1String("product-description")) {
            for (const TXmlNode& C : part.ChildElements()) {
                if (C.NodeName() == QLatin1String("application-number")) {
                    S->ApplicationNumber = C.Text();
                    if (admin.ProductDescription)
                        admin.ProductDescription->ApplicationNumber = S->ApplicationNumber;
                } else if (C.NodeName() == QLatin1String("prod-name")) {
                    // The product is added to the submission's list even when there is no
                    // ProductDescription to take the second copy.
                    TProductName* product = S->ProductNameList.Emplace();
                    product->ProdName = C.Text();
                    product->ProdType = C.Attribute(QStringLiteral("type"));
                    if (admin.ProductDescription) {
                        TUSProd* prod = admin.ProductDescription->ProdNames.Emplace();
                        prod->ProdName = product->ProdName;
                        prod->ProdType = product->ProdType;
                    }
                }
            }
        } else if (name == QLatin1String("application-information")) {
            TUSApplicationInformation* info = admin.ApplicationInformation.get();
            for (const TXmlNode& C : part.ChildElements()) {
                S->ApplicationType = part.Attribute(QStringLiteral("application-type"));
                if (info)
                    info->ApplicationType = S->ApplicationType;
                if (C.NodeName() != QLatin1String("submission"))
                    continue;
                // A missing application record leaves sub null, and the values below then reach
                // the submission alone.
                TUSSubmission* sub = info ? info->Submission.get() : nullptr;
                S->SubmissionType = C.Attribute(QStringLiteral("submission-type"));
                if (sub)
                    sub->SubmissionType = S->SubmissionType;
                // With several sequence numbers the last one stays, while related numbers pile up
                // in document order.
                for (const TXmlNode& N : C.ChildElements()) {
                    if (N.NodeName() == QLatin1String("sequence-number")) {
                        S->SequenceNumber = N.Text();
                        if (sub)
                            sub->SequenceNumber = S->SequenceNumber;
                    } else if (N.NodeName() == QLatin1String("related-sequence-number")) {
                        S->RelatedSeqNumberList.append(N.Text());
                        if (sub)
                            sub->RelatedSequenceNumbers.append(N.Text());
                    }
                }
            }
        }
    }
}

std::unique_ptr<TUS33Admin> ReadUS33AdminXPath(TDmParse&, const TXmlNode& E, const QString&)
{
    // The version is not used: one US mapping file serves whatever ReadUSRegional sends here.
    return MapRecordXPath<TUS33Admin>(E, XPathMappingFile(QStringLiteral("us")));
}

namespace {

QString AppNumberOf(const TUS33Application* A)
{
    return A->ApplicationInfo ? A->ApplicationInfo->AppNumber : QString();
}

bool HasComponent(const QString& path, const QString& name)
{
    // Splits at both slash kinds and compares whole components: "C:\subs\123456/0001" has the
    // component "123456" but not "1234". The name is trimmed first, so blanks around a number do
    // no harm.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& c : path.split(separators, Qt::SkipEmptyParts))
        if (c.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The application of the set the sequence belongs to: for a sequence taken
// from another application's folder, the one named by the primary
// application's folder. Else three tests, each over the set in order before
// the next: a folder of the backbone's path is the number (ignoring case); the
// path holds the number (case-sensitive); the application holds the files.
// None chosen: the last. An empty number names nothing.
const TUS33Application* ChooseApplication(const TUS33Admin& admin, const TBackboneInfo* B)
{
    const TObjectList<TUS33Application>& set = admin.ApplicationSet;
    // Blank numbers must be kept out because an empty text is contained in any path and would
    // match at once in the substring test.
    auto numbered = [](const TUS33Application* A) { return !AppNumberOf(A).trimmed().isEmpty(); };
    // When no number matches a folder of the primary root, the search goes on with the tests on
    // the backbone's path.
    if (B && !B->SequenceNumDescInPrimary.isEmpty()) {
        for (const TUS33Application* A : set)
            if (numbered(A) && HasComponent(B->PrimaryApplicationRoot, AppNumberOf(A)))
                return A;
    }
    // Without backbone information the path is empty, neither path test can match, and
    // ContainingFiles decides.
    const QString path = B ? B->BackboneUrl : QString();
    for (const TUS33Application* A : set)
        if (numbered(A) && HasComponent(path, AppNumberOf(A)))
            return A;
    // This finds a number that is only part of a folder name, such as "123456" in
    // "/subs/nda123456/0001", which the component test passes over.
    for (const TUS33Application* A : set)
        if (numbered(A) && path.contains(AppNumberOf(A), Qt::CaseSensitive))
            return A;
    for (const TUS33Application* A : set)
        if (A->ContainingFiles == QLatin1String("true"))
            return A;
    // ReadUS33Admin returns early on an empty set, so there is a last application here.
    return set.Last();
}

} // namespace

void ReadUS33Admin(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S || E.IsNull() || E.NodeName().toLower() != QLatin1String("admin"))
        return;
    std::unique_ptr<TUS33Admin> mapped = ReadUS33AdminXPath(P, E, S->M1DTDVersion);
    if (!mapped)
        return;
    // The record is stored before the set is checked, so it is kept even without applications; the
    // submission's fields then stay unchanged.
    S->USAdmin->US33Admin = std::move(mapped);
    const TUS33Admin& admin = *S->USAdmin->US33Admin;
    if (admin.ApplicationSet.IsEmpty())
        return;

    // Submission types of every application, empty ones included, so that the
    // items stand in set order.
    QStringList submissionTypes, applicationTypes;
    // Submission types "a", "" and "b" join to "a, , b", one place for each application.
    // Application types drop empty and repeated values, so "X", "" and "X" give "X".
    for (const TUS33Application* A : admin.ApplicationSet) {
        submissionTypes << (A->SubmissionInfo ? A->SubmissionInfo->SubmissionType : QString());
        const QString appType = A->ApplicationInfo ? A->ApplicationInfo->AppType : QString();
        if (!appType.isEmpty() && !applicationTypes.contains(appType))
            applicationTypes << appType;
    }

    const TUS33Application* A = ChooseApplication(admin, S->BackboneInfo);
    // The chosen application's numbers overwrite the earlier ones, even when its info records are
    // missing and the texts are empty.
    S->SequenceNumber = A->SubmissionInfo ? A->SubmissionInfo->SequenceNumber : QString();
    S->ApplicationNumber = AppNumberOf(A);
    S->SubmissionType = submissionTypes.join(QStringLiteral(", "));
    S->ApplicationType = applicationTypes.join(QStringLiteral(", "));

    // Without applicant information these three fields keep their earlier values.
    if (const TUS33ApplicantInfo* applicant = admin.ApplicantInfo.get()) {
        S->Applicant = applicant->ID;
        S->CompanyName = applicant->CompanyName;
        S->SequenceDescription = applicant->SubmissionDesc;
    }
}
