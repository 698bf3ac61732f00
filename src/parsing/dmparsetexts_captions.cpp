#include "parsing/dmparsetexts.h"

#include "core/common/textrules.h"
#include "core/model/configitem.h"
#include "core/model/stfmodel.h"
#include "core/settings/settings.h"
#include "parsing/displayformat.h"

// ---------------------------------------------------------------- EU application caption

QString TDmParseTexts::JoinUniqueTexts(const QStringList& texts)
{
    QStringList unique;
    for (const QString& t : texts) {
        bool seen = false;
        for (const QString& u : unique)
            if (u.compare(t, Qt::CaseInsensitive) == 0) {
                seen = true;
                break;
            }
        if (!seen)
            unique.append(t);
    }
    return unique.join(QStringLiteral(", "));
}

// The INNs an EU envelope names. The EU envelope records carry no INN list
// yet, so every envelope contributes none.
static QStringList EuEnvelopeInns(const TEnvelopeRecord*)
{
    return {};
}

static void SetEUCaptionFromEnvelopes(TApplicationInfo* app, const TSubmissionInfo* sub)
{
    if (!app || !sub)
        return;
    QStringList inns;
    for (const TEnvelopeRecord* env : sub->EuEnvelopeList)
        inns += EuEnvelopeInns(env);
    const QString caption = TDmParseTexts::JoinUniqueTexts(inns);
    if (caption.isEmpty())
        return;
    app->Caption = caption;
    app->AppFolderName = caption;
}

void TDmParseTexts::SpecialBuildForEUApplicationRootCaption(TSubmissionInfo* validSubmInfo)
{
    if (!validSubmInfo)
        return;
    const QString& v = validSubmInfo->M1DTDVersion;
    if (v.compare(QLatin1String("3.0")) < 0)
        SpecialBuildForEU20ApplicationRootCaption(validSubmInfo);
    else if (v == QLatin1String("3.0") || v == QLatin1String("3.0.1") || v == QLatin1String("3.0.2"))
        SpecialBuildForEU30ApplicationRootCaption(validSubmInfo);
}

void TDmParseTexts::SpecialBuildForEU20ApplicationRootCaption(TSubmissionInfo* validSubmInfo)
{
    SetEUCaptionFromEnvelopes(App(), validSubmInfo);
}

void TDmParseTexts::SpecialBuildForEU30ApplicationRootCaption(TSubmissionInfo* validSubmInfo)
{
    SetEUCaptionFromEnvelopes(App(), validSubmInfo);
}

// The Taiwanese envelope record carries no INN list yet: no INNs to join.
QString TDmParseTexts::GetTWINNS(const TTWEnvelope* TWEnvelope) const
{
    Q_UNUSED(TWEnvelope);
    return JoinUniqueTexts({});
}

// No EU 2.0 or 3.0 envelope record exists yet, so every object is "any other
// object": empty text.
QString TDmParseTexts::GetEUEnvelopECTDNumbers(const TEnvelopeRecord* EuEnvelope) const
{
    Q_UNUSED(EuEnvelope);
    return QString();
}

QString TDmParseTexts::GetEUEnvelopSeqNumber(const TEnvelopeRecord* EuEnvelope) const
{
    Q_UNUSED(EuEnvelope);
    return QString();
}

// ---------------------------------------------------------------- model texts

QStringList TDmParseTexts::GetAllSequences() const
{
    QStringList result;
    const TApplicationInfo* app = App();
    if (!app)
        return result;
    for (int i = app->GetSubmissionCount() - 1; i >= 0; --i)
        if (const TSubmissionInfo* s = app->GetSubmissionByIndex(i))
            result.append(s->SequenceNumber);
    return result;
}

QString TDmParseTexts::GetNodePropertiesText(const TXmlNode& node) const
{
    if (node.IsNull())
        return QString();
    const QList<TXmlNode> attrs = node.Attributes();
    const TSettings* settings = Settings();
    QString result;
    for (int i = attrs.size() - 1; i >= 0; --i) {
        const QString name = attrs[i].NodeName();
        bool skipped = false;
        // Names equal without regard to case have the same length (case folding
        // maps code unit to code unit): the length check spares most comparisons.
        if (settings)
            for (int k = 0; k < settings->LeafAttrList.Count() && !skipped; ++k) {
                const QString& entry = settings->LeafAttrList[k];
                skipped = entry.size() == name.size()
                    && (entry == name || entry.compare(name, Qt::CaseInsensitive) == 0);
            }
        if (skipped)
            continue;
        QString value = attrs[i].Text();
        if (name.compare(QLatin1String("country"), Qt::CaseInsensitive) == 0)
            value = GetDestinationCodeValue(value);
        else if (name == QLatin1String("xml:lang"))
            value = GetLanguageName(value);
        result += QStringLiteral(" [") + name + QStringLiteral(": ") + value + QLatin1Char(']');
    }
    return result;
}

QString TDmParseTexts::GetAttributeText(const TXmlNode& node, const QString& name)
{
    if (node.IsNull() || !node.IsElement() || !node.HasAttribute(name))
        return QString();
    return node.Attribute(name);
}

QString TDmParseTexts::GetNodeTextIfNamed(const TXmlNode& node, const QString& name)
{
    if (node.IsNull())
        return QString();
    if (TrimText(name).isEmpty())
        return node.Text();
    return node.NodeName().compare(name, Qt::CaseInsensitive) == 0 ? node.Text() : QString();
}

QString TDmParseTexts::GetStrFromOleVariant(const QVariant& OleValue)
{
    if (!OleValue.isValid() || OleValue.isNull())
        return QString();
    return OleValue.toString();
}

QString TDmParseTexts::GetStringFromOleVariant(const QVariant& OleValue)
{
    return GetStrFromOleVariant(OleValue);
}

QString TDmParseTexts::WideStrReplace(const QString& Str, const QString& OldPattern, const QString& NewPattern,
                                      TReplaceFlags Flags)
{
    QString result = Str;
    if (OldPattern.isEmpty())
        return result;
    if (!(Flags & rfReplaceAll)) {
        const qsizetype at = result.indexOf(OldPattern);
        if (at >= 0)
            result.replace(at, OldPattern.size(), NewPattern);
        return result;
    }
    if (NewPattern.contains(OldPattern)) {
        // Searching again from the start would never end: one forward pass.
        return result.replace(OldPattern, NewPattern);
    }
    // From the start again after every replacement, so that pieces joined by a
    // replacement are replaced as well (", , >" -> ">").
    qsizetype at;
    while ((at = result.indexOf(OldPattern)) >= 0)
        result.replace(at, OldPattern.size(), NewPattern);
    return result;
}

bool TDmParseTexts::isCategoryExitsInCategoryList(const QList<TSTFCategory*>& ACategoryList,
                                                  const TSTFCategory* ACategory)
{
    if (!ACategory)
        return false;
    for (const TSTFCategory* c : ACategoryList)
        if (c && c->Name == ACategory->Name && c->InfoType == ACategory->InfoType && c->Value == ACategory->Value)
            return true;
    return false;
}

void TDmParseTexts::SetPDFPageNum(int PageNum)
{
    Q_UNUSED(PageNum);
}

// ---------------------------------------------------------------- display formatting

QString TDmParseTexts::getFormatedSubmissionType(const QString& ATypeStr, const QString& ARegionStr) const
{
    return ::getFormatedSubmissionType(ATypeStr, ARegionStr);
}

QString TDmParseTexts::getFormatedSubmissionType(const QString& strType) const
{
    return ::getFormatedSubmissionType(strType);
}

QString TDmParseTexts::GetFormatEUSubmissionType(const TSubmissionInfo* aSubmInfo) const
{
    return ::GetFormatEUSubmissionType(aSubmInfo);
}

QString TDmParseTexts::GetFormatEUSubmissionDesc(const TSubmissionInfo* aSubmInfo) const
{
    return ::GetFormatEUSubmissionDesc(aSubmInfo);
}

QString TDmParseTexts::GetFormatSubmissionCaption(const TSubmissionInfo* SubmInfo) const
{
    return ::GetFormatSubmissionCaption(SubmInfo);
}

QString TDmParseTexts::GetFormattedLeafTitle(PItemNodeInfo ItemNodeInfo, const TConfigItem* ConfigItem) const
{
    return ::GetFormattedLeafTitle(ItemNodeInfo, ConfigItem);
}

QString TDmParseTexts::getFormattedSubmissionDate(const QString& dateStr) const
{
    return ::getFormattedSubmissionDate(dateStr);
}

int TDmParseTexts::GetImageIndex(const QString& url) const
{
    return ::GetImageIndex(url);
}

int TDmParseTexts::GetImageIndexForNotes(const QString& url) const
{
    return ::GetImageIndexForNotes(url);
}
