// The Japanese regional reader: document identifier and the administrative
// content block into the sequence's JPHeader.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"

#include "core/model/envelopes.h"

namespace {

// Appends a text to a "| " joined text; an empty text adds nothing.
void AppendJoined(QString& joined, const QString& text)
{
    if (text.isEmpty())
        return;
    // The separator is put only between texts: "a", "" and "b" give "a| b".
    if (!joined.isEmpty())
        joined += QStringLiteral("| ");
    joined += text;
}

QString TextOf(const TXmlNode& node)
{
    // A missing element or attribute reads as an empty text, so callers can compare the result
    // without a null check.
    return node.IsNull() ? QString() : node.Text();
}

} // namespace

// Children are handled in document order. The identifier gives title and document ID, the admin
// blocks fill the header through ReadJPAdminBlock, and the header's filled fields are then copied
// to the submission.
void ReadJPRegional(TDmParse& P, const TXmlNode& R, TSubmissionInfo* S)
{
    if (!S || R.IsNull())
        return;
    // An existing header is reused, so a single field that this read does not set keeps its
    // earlier value.
    if (!S->JPHeader)
        S->JPHeader = std::make_unique<TJPHeader>();
    TJPHeader& H = *S->JPHeader;
    const QString appFolder = P.ApplicationInfo ? P.ApplicationInfo->AppFolderName : QString();
    const QString seqFolder = S->BackboneInfo ? S->BackboneInfo->seqFolderName : QString();
    // The default ID is built from the two folder names, such as "app" and "0001" to "app-0001".
    // It stands until a doc-id element replaces it.
    H.DocID = appFolder + QLatin1Char('-') + seqFolder;

    for (const TXmlNode& child : R.ChildElements()) {
        const QString name = child.NodeName();
        if (name == QLatin1String("document-identifier")) {
            for (const TXmlNode& D : child.ChildElements()) {
                if (D.NodeName().compare(QLatin1String("title"), Qt::CaseInsensitive) == 0)
                    H.DocTitle = D.Text();
                else if (D.NodeName().compare(QLatin1String("doc-id"), Qt::CaseInsensitive) == 0)
                    H.DocID = D.Text();
                // This runs after each child of the identifier, so the folder default serves until
                // doc-id is read, and a later doc-id corrects the number. "app-0001" gives "0001";
                // an ID shorter than four characters is taken whole.
                if (!H.DocID.isEmpty())
                    S->SequenceNumber = H.DocID.right(4);
            }
        } else if (name == QLatin1String("document")) {
            for (const TXmlNode& block : child.ChildElements(QStringLiteral("content-block")))
                if (block.HasAttribute(QStringLiteral("param"))
                    && block.Attribute(QStringLiteral("param")) == QLatin1String("admin"))
                    ReadJPAdminBlock(P, block, S);
            // The header is copied only after the admin blocks are read, and an empty header field
            // leaves the submission's value alone.
            if (!H.SubmissionNumber.isEmpty())
                S->ApplicationNumber = H.SubmissionNumber;
            if (!H.DocTitle.isEmpty())
                S->SubmissionIdentifier = H.DocTitle;
            if (!H.Applicant.isEmpty())
                S->Applicant = H.Applicant;
            if (!H.SubmissionDate.isEmpty())
                S->SubmissionDate = H.SubmissionDate;
            if (!H.SubmissionType.isEmpty())
                S->SubmissionType = H.SubmissionType;
        }
    }
}

// Fills the header from one admin block: its own title and doc-content first, then the nested
// blocks, told apart by their param attribute. It creates the header itself, so it does not depend
// on ReadJPRegional having run.
void ReadJPAdminBlock(TDmParse& P, const TXmlNode& C, TSubmissionInfo* S)
{
    Q_UNUSED(P);
    if (!S || C.IsNull())
        return;
    if (!S->JPHeader)
        S->JPHeader = std::make_unique<TJPHeader>();
    TJPHeader& H = *S->JPHeader;

    const TXmlNode title = C.SelectSingleNode(QStringLiteral("./block-title"));
    if (!title.IsNull())
        H.AdminCaption = title.Text();
    const TXmlNode doc = C.SelectSingleNode(QStringLiteral("./doc-content"));
    if (!doc.IsNull()) {
        // The caption is taken only under param "01", while the number below is taken under any
        // param and becomes empty when there is no property.
        if (TextOf(doc.SelectSingleNode(QStringLiteral("./@param"))) == QLatin1String("01"))
            H.SubmissionNumberCaption = TextOf(doc.SelectSingleNode(QStringLiteral("./title")));
        H.SubmissionNumber = TextOf(doc.SelectSingleNode(QStringLiteral("./property")));
    }

    for (const TXmlNode& B : C.SelectNodes(QStringLiteral("./content-block"))) {
        const TXmlNode p = B.SelectSingleNode(QStringLiteral("./@param"));
        const TXmlNode q = B.SelectSingleNode(QStringLiteral("./doc-content/property"));
        // A block needs both a param and a property inside a doc-content. This check lets the
        // branches below use q without testing it again.
        if (p.IsNull() || q.IsNull())
            continue;
        const QString param = p.Text();
        if (param == QLatin1String("02") || param == QLatin1String("03")) {
            const bool brand = param == QLatin1String("02");
            for (const TXmlNode& D : B.SelectNodes(QStringLiteral("./doc-content"))) {
                // Both texts start empty for each doc-content, so a value cannot carry over from
                // the previous item. An item is added even when one or both properties are
                // missing.
                QString number, value;
                for (const TXmlNode& prop : D.SelectNodes(QStringLiteral("./property"))) {
                    const QString propName = TextOf(prop.SelectSingleNode(QStringLiteral("./@name")));
                    if (propName == QLatin1String("sequencenumber"))
                        number = prop.Text();
                    else if (propName == (brand ? QLatin1String("brand-name") : QLatin1String("generic-name")))
                        value = prop.Text();
                }
                if (brand) {
                    TJPBrandName* item = H.BrandNameList.Emplace();
                    item->SequenceNumber = number;
                    item->BrandName = value;
                } else {
                    TJPCommonName* item = H.CommonNameList.Emplace();
                    item->SequenceNumber = number;
                    item->GenericName = value;
                }
            }
        } else if (param == QLatin1String("04")) {
            H.Applicant = q.Text();
        } else if (param == QLatin1String("05")) {
            H.SubmissionDate = q.Text();
        } else if (param == QLatin1String("06")) {
            // Sequence numbers and types are gathered into two separate texts: two entries with
            // types "a" and "b" give "a| b". AppendJoined drops empty texts, so the two need not
            // have the same number of parts.
            for (const TXmlNode& D : B.SelectNodes(QStringLiteral("./doc-content")))
                for (const TXmlNode& prop : D.SelectNodes(QStringLiteral("./property"))) {
                    const QString propName = TextOf(prop.SelectSingleNode(QStringLiteral("./@name")));
                    if (propName == QLatin1String("sequencenumber"))
                        AppendJoined(H.SubmTypeSequences, prop.Text());
                    else if (propName == QLatin1String("submission-type"))
                        AppendJoined(H.SubmissionType, prop.Text());
                }
        }
    }
}

void JPSequenceFixups(TDmParse& P, TSubmissionInfo* S, bool afterReader)
{
    Q_UNUSED(P);
    // Acts only on the call made with afterReader false, and only on a header that already exists;
    // it never creates one.
    if (afterReader || !S || !S->JPHeader)
        return;
    // An ID that is already set is kept. Otherwise application number "123" and sequence number
    // "0001" give "123-0001".
    if (S->JPHeader->DocID.isEmpty())
        S->JPHeader->DocID = S->ApplicationNumber + QLatin1Char('-') + S->SequenceNumber;
}
