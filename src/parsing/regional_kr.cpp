// The Korean regional reader (the mapped admin element becomes the
// sequence's KRAdmin) and the EAEU metadata record's wrapper.

#include "parsing/regionalreaders_more.h"

#include "parsing/xpathmapping.h"

// Maps an admin element to a record the submission owns and copies date, company and product name
// from it. ReadKRRegional lets only version "1.0" through to ReadKRAdmin, which itself tests just
// the element name. The EAEU wrapper hands its record to the caller and touches no submission.
std::unique_ptr<TKRAdmin> ReadKRAdminXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(P);
    return MapRecordXPath<TKRAdmin>(E, XPathMappingFile(QStringLiteral("kr"), version));
}

void ReadKRRegional(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (S && S->M1DTDVersion == QLatin1String("1.0"))
        ReadKRAdmin(P, E, S);
}

void ReadKRAdmin(TDmParse& P, const TXmlNode& E, TSubmissionInfo* S)
{
    if (!S)
        return;
    // The lists are emptied before the element is checked, so an element with another name still
    // clears them.
    ClearEnvelopes(S);
    if (E.NodeName().toLower() != QLatin1String("admin"))
        return;
    std::unique_ptr<TKRAdmin> admin = ReadKRAdminXPath(P, E, S->M1DTDVersion);
    if (!admin)
        return;
    // The old KRAdmin is replaced only once mapping has succeeded.
    S->KRAdmin = std::move(admin);
    S->SubmissionDate = S->KRAdmin->SubmissionDate;
    S->CompanyName = S->KRAdmin->CompanyName;
    S->ProductNameString = S->KRAdmin->ProdName;
}

// ---------------------------------------------------------------- eaeu

std::unique_ptr<TEAEUEnvelope> ReadEAEUEnvelopeXPath(TDmParse& P, const TXmlNode& E, const QString& version)
{
    Q_UNUSED(version);
    Q_UNUSED(P);
    return MapRecordXPath<TEAEUEnvelope>(E, XPathMappingFile(QStringLiteral("eaeu")));
}

