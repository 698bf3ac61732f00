/*
 * Builds the short texts shown for applications, envelopes and XML nodes, and passes the
 * display-format calls on to free functions. The EU caption calls gather the INNs of a
 * submission's envelopes, join them without repeats and write the result into the object returned
 * by App(). This also changes AppFolderName, which GetEUEnvelopECTDNumbers returns as its
 * fallback, so a caption call made earlier affects its answer. GetNodePropertiesText walks the
 * libxml2 attributes directly and filters them through a name set kept per thread.
 */
#include "parsing/dmparsetexts.h"

#include "core/common/textrules.h"
#include "core/model/configitem.h"
#include "core/model/envelopes_asia.h"
#include "core/model/envelopes_eu.h"
#include "core/model/stfmodel.h"
#include "core/settings/settings.h"
#include "parsing/displayformat.h"

#include <QVarLengthArray>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <libxml/tree.h>

// ---------------------------------------------------------------- EU application caption

QString TDmParseTexts::JoinUniqueTexts(const QStringList& texts)
{
    // The first spelling met is the one kept: "Abc", "ABC", "Def" gives "Abc, Def". An empty list
    // gives an empty text, which SetEUCaptionFromEnvelopes takes as "no caption".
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

// The INNs an EU envelope names (2.0 and 3.0 envelopes alike).
static QStringList EuEnvelopeInns(const TEnvelopeRecord* env)
{
    // The run-time type decides which Inns member is read. A dynamic_cast of null yields null, so
    // a null record falls through to the empty list like any other envelope type.
    if (const auto* e = dynamic_cast<const TEu20Envelope*>(env))
        return e->Inns;
    if (const auto* e = dynamic_cast<const TEU30Envelope*>(env))
        return e->Inns;
    return {};
}

static void SetEUCaptionFromEnvelopes(TApplicationInfo* app, const TSubmissionInfo* sub)
{
    if (!app || !sub)
        return;
    // The names of all envelopes are collected before joining, so that a name repeated in a second
    // envelope appears once: {"Abc"} and {"abc", "Def"} give "Abc, Def".
    QStringList inns;
    for (const TEnvelopeRecord* env : sub->EuEnvelopeList)
        inns += EuEnvelopeInns(env);
    const QString caption = TDmParseTexts::JoinUniqueTexts(inns);
    // Without any name the present caption and folder name stay, instead of being blanked.
    if (caption.isEmpty())
        return;
    app->Caption = caption;
    app->AppFolderName = caption;
}

void TDmParseTexts::SpecialBuildForEUApplicationRootCaption(TSubmissionInfo* validSubmInfo)
{
    if (!validSubmInfo)
        return;
    // Versions are compared as text. "2.0" and an empty version sort before "3.0" and take the
    // first branch, "3.0.1" takes the second, and "3.1" matches neither, which leaves the caption
    // as it was.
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

QString TDmParseTexts::GetTWINNS(const TTWEnvelope* TWEnvelope) const
{
    return TWEnvelope ? JoinUniqueTexts(TWEnvelope->Inns) : QString();
}

QString TDmParseTexts::GetEUEnvelopECTDNumbers(const TEnvelopeRecord* EuEnvelope) const
{
    const TApplicationInfo* app = App();
    const QString folder = app ? app->AppFolderName : QString();
    // Only a 2.0 envelope with numbers gives a text of its own. Each number is followed by a
    // space, so "A1" and "B2" give "A1 B2 " with the space at the end. A 3.0 envelope gives the
    // application's folder name, and other types or null give an empty text.
    if (const auto* e20 = dynamic_cast<const TEu20Envelope*>(EuEnvelope)) {
        if (e20->ApplicationNumbers.isEmpty())
            return folder;
        QString text;
        for (const QString& n : e20->ApplicationNumbers)
            text += n + QLatin1Char(' ');
        return text;
    }
    if (dynamic_cast<const TEU30Envelope*>(EuEnvelope))
        return folder;
    return QString();
}

QString TDmParseTexts::GetEUEnvelopSeqNumber(const TEnvelopeRecord* EuEnvelope) const
{
    if (const auto* e20 = dynamic_cast<const TEu20Envelope*>(EuEnvelope))
        return e20->SeqNumber;
    if (const auto* e30 = dynamic_cast<const TEU30Envelope*>(EuEnvelope))
        return e30->SeqNumber;
    return QString();
}

// ---------------------------------------------------------------- model texts

QStringList TDmParseTexts::GetAllSequences() const
{
    QStringList result;
    const TApplicationInfo* app = App();
    if (!app)
        return result;
    // Counting down turns the newest-first list round: 0002, 0001, 0000 comes out as 0000, 0001,
    // 0002. Null submissions are skipped, so the result can be shorter than GetSubmissionCount().
    for (int i = app->GetSubmissionCount() - 1; i >= 0; --i)
        if (const TSubmissionInfo* s = app->GetSubmissionByIndex(i))
            result.append(s->SequenceNumber);
    return result;
}

namespace {

// The names of a list, folded for comparisons without regard to case: ASCII
// names as lower-case bytes, any other as given. Kept per thread and built
// again when the list changes.
struct TFoldedNames
{
    // The list as it was at the last build; Update compares against it to see whether the folded
    // names are still valid.
    QStringList Source;
    std::vector<std::string> Ascii; // owns what AsciiSet points at
    std::unordered_set<std::string_view> AsciiSet;
    QStringList Other;

    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

    void Update(const TStringList& list)
    {
        bool same = Source.size() == list.Count();
        // Equal data pointers mean the two strings share their text, which spares the character
        // comparison in the usual case of an unchanged list.
        for (int k = 0; same && k < list.Count(); ++k)
            same = Source[k].constData() == list[k].constData() || Source[k] == list[k];
        if (same)
            return;
        Source = list.ToStringList();
        // The set goes first, because its views point into the strings that the next line
        // destroys.
        AsciiSet.clear();
        Ascii.clear();
        Other.clear();
        Ascii.reserve(size_t(Source.size()));
        for (const QString& entry : Source) {
            bool ascii = true;
            for (const QChar c : entry)
                ascii = ascii && c.unicode() < 0x80;
            if (!ascii) {
                Other.append(entry);
                continue;
            }
            // Nothing is lost in the Latin-1 conversion, since every character was found to be
            // below 0x80.
            std::string folded = entry.toLatin1().toStdString();
            for (char& c : folded)
                c = Lower(c);
            Ascii.push_back(std::move(folded));
        }
        // The views are taken only once Ascii is complete. A string that moved while the vector
        // was still filling could leave its view dangling.
        for (const std::string& entry : Ascii)
            AsciiSet.insert(entry);
    }
    bool Contains(const char* name, size_t length) const
    {
        // Folding on the stack avoids an allocation per attribute. A name of more than 64 bytes,
        // or one with a non-ASCII byte, clears `ascii` and is compared entry by entry below.
        char folded[64];
        bool ascii = length <= sizeof folded;
        for (size_t i = 0; i < length && ascii; ++i) {
            ascii = static_cast<unsigned char>(name[i]) < 0x80;
            folded[i] = Lower(name[i]);
        }
        if (ascii) {
            if (AsciiSet.count(std::string_view(folded, length)))
                return true;
            // An ASCII name must still be tried against the non-ASCII entries, because Unicode
            // case folding can join the two: the Kelvin sign folds to "k".
            if (Other.isEmpty())
                return false;
        }
        const QString text = QString::fromUtf8(name, qsizetype(length));
        for (const QString& entry : Other)
            if (entry.compare(text, Qt::CaseInsensitive) == 0)
                return true;
        // AsciiSet was not consulted for a long or non-ASCII name, so the ASCII entries are
        // compared here one by one.
        if (!ascii)
            for (const std::string& entry : Ascii)
                if (text.compare(QLatin1String(entry.data(), qsizetype(entry.size())), Qt::CaseInsensitive) == 0)
                    return true;
        return false;
    }
};

} // namespace

QString TDmParseTexts::GetNodePropertiesText(const TXmlNode& node) const
{
    const xmlNode* raw = node.Raw();
    if (!raw || raw->type != XML_ELEMENT_NODE)
        return QString();
    // libxml2 keeps attributes as a linked list in document order; the array lets the loop below
    // run from the last to the first. With a="1" b="2" the result is " [b: 2] [a: 1]".
    QVarLengthArray<const xmlAttr*, 16> attrs;
    for (const xmlAttr* a = raw->properties; a; a = a->next)
        attrs.append(a);
    const TSettings* settings = Settings();
    // Kept between calls, so that the names are folded again only after LeafAttrList changes.
    // Without settings the set is neither updated nor consulted, and no attribute is left out.
    thread_local TFoldedNames skippedNames;
    if (settings)
        skippedNames.Update(settings->LeafAttrList);
    QString result;
    QVarLengthArray<char, 64> written;
    for (qsizetype i = attrs.size() - 1; i >= 0; --i) {
        const xmlAttr* a = attrs[i];
        if (!a->name)
            continue;
        // The name as written: "prefix:name" while the attribute is still in a namespace.
        written.clear();
        if (a->ns && a->ns->prefix) {
            const char* prefix = reinterpret_cast<const char*>(a->ns->prefix);
            written.append(prefix, qsizetype(std::strlen(prefix)));
            written.append(':');
        }
        const char* local = reinterpret_cast<const char*>(a->name);
        written.append(local, qsizetype(std::strlen(local)));
        if (settings && skippedNames.Contains(written.constData(), size_t(written.size())))
            continue;
        const QString name = QString::fromUtf8(written.constData(), written.size());
        QString value = TXmlNode(reinterpret_cast<xmlNode*>(const_cast<xmlAttr*>(a))).Text();
        // Codes are turned into readable values for two attributes. "country" matches in any case,
        // while "xml:lang" must be written exactly so, with the prefix joined on above.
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
    // A blank name means that no particular element is asked for, so the node's text is returned
    // whatever its name.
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
    // Without rfReplaceAll only the first occurrence is replaced.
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
    // With ", >" replaced by ">", the text "a, , >b" becomes "a, >b" and then "a>b"; a single
    // forward pass would stop at "a, >b".
    while ((at = result.indexOf(OldPattern)) >= 0)
        result.replace(at, OldPattern.size(), NewPattern);
    return result;
}

bool TDmParseTexts::isCategoryExitsInCategoryList(const QList<TSTFCategory*>& ACategoryList,
                                                  const TSTFCategory* ACategory)
{
    if (!ACategory)
        return false;
    // Categories are equal when all three texts match exactly; the pointers themselves are not
    // compared, so a separate copy counts as present.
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
    // The leading "::" is needed here and in the functions below: the member hides the free
    // function of the same name, so without it the call would come back to this class.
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
