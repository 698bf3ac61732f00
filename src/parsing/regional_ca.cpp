// The Canadian regional reader: the envelope's fields into the sequence and
// its CAAdmin holder.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"

#include "core/model/envelopes.h"

// Reads the envelope into the sequence in the form its version uses, then copies those fields to
// CAAdmin, the record shown in the metadata branch.
void ReadCARegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    Q_UNUSED(P);
    if (!S)
        return;
    const TXmlNode root = E.Parent();
    // The version stands on the parent element, where schema-version wins over dtd-version.
    // Without a parent the version already in the sequence is kept.
    if (!root.IsNull())
        S->M1DTDVersion = root.HasAttribute(QStringLiteral("schema-version"))
            ? root.Attribute(QStringLiteral("schema-version"))
            : root.Attribute(QStringLiteral("dtd-version"));
    const QString V = S->M1DTDVersion;
    const QString v22 = QStringLiteral("2.2");

    if (V == v22) {
        // Copies the text of the first match into the field; when the element is missing, the
        // field keeps its earlier value.
        auto take = [&E](const char* path, QString& field) {
            const TXmlNode n = E.SelectSingleNode(QString::fromLatin1(path));
            if (!n.IsNull())
                field = n.Text();
        };
        take("./applicant", S->Applicant);
        take("./product-name", S->ProductNameString);
        take("./dossier-identifier", S->SubmissionIdentifier);
        take("./dossier-type", S->dossierType);
        take("./regulatory-activity-type", S->SubmissionType);
        take("./regulatory-activity-lead", S->regulatoryActivityLead);
        take("./sequence-number", S->SequenceNumber);
        take("./sequence-description", S->SequenceDescription);
        // Appends to the list, so entries already there stay.
        for (const TXmlNode& n : E.SelectNodes(QStringLiteral("./related-sequence-number")))
            S->RelatedSeqNumberList.append(n.Text());
    } else if (V.compare(v22) < 0) {
        // The older form, for versions sorting before "2.2" as text, an empty one included.
        // Versions sorting after it match neither branch, so no fields are read from the envelope.
        for (const TXmlNode& child : E.ChildElements()) {
            const QString name = child.NodeName();
            if (name == QLatin1String("applicant")) {
                S->Applicant = child.Text();
            } else if (name == QLatin1String("product-name")) {
                S->ProductNameString = child.Text();
            } else if (name == QLatin1String("ectd-submission-info")) {
                S->SubmissionType = child.Attribute(QStringLiteral("submission-type"));
                // The sequence's identifier, date and numbers sit one level deeper in this form,
                // inside ectd-submission-info.
                for (const TXmlNode& info : child.ChildElements()) {
                    const QString n = info.NodeName();
                    if (n == QLatin1String("submission-identifier"))
                        S->SubmissionIdentifier = info.Text();
                    else if (n == QLatin1String("submission-date"))
                        S->SubmissionDate = info.Text();
                    else if (n == QLatin1String("sequence-number"))
                        S->SequenceNumber = info.Text();
                    else if (n == QLatin1String("related-sequence-number"))
                        S->RelatedSeqNumberList.append(info.Text());
                }
            }
        }
    }

    // An existing holder is reused, so pointers to it stay valid; every field set below is
    // overwritten.
    if (!S->CAAdmin)
        S->CAAdmin = std::make_unique<TCAAdmin>();
    TCAAdmin& A = *S->CAAdmin;
    // Copied from the sequence, not the XML, so both forms end up the same here. A field that
    // wasn't read carries whatever the sequence already held.
    A.Applicant = S->Applicant;
    A.ProductName = S->ProductNameString;
    A.DossierIdentifier = S->SubmissionIdentifier;
    A.DossierType = S->dossierType;
    A.SubmissionType = S->SubmissionType;
    A.RegulatoryActivityLead = S->regulatoryActivityLead;
    A.SequenceNumber = S->SequenceNumber;
    A.SequenceDescription = S->SequenceDescription;
    A.RelatedSequenceNumber = S->RelatedSeqNumberList;
    A.SubmissionDate = S->SubmissionDate;
}
