/*
 * Turns regional codes into display texts by a linear search of the code tables, and empties or
 * tests those tables as a group. The lookup methods all end in FindDisplay; two of the US ones go
 * through FindCompositeDisplay, which first cuts a comma list into codes with
 * SplitCommaDelimitedText. The lookups change nothing, but Clear frees the entries they read.
 */
#include "core/settings/featuretables.h"

namespace {

// T needs only Code and Display members, which lets the US, AU and TH entry classes share this
// search without a common base that declares them.
template <class T>
QString FindDisplay(const TObjectList<T>& list, const QString& code)
{
    for (const T* entry : list)
        if (entry->Code == code)
            return entry->Display;
    return code;
}

template <class T>
QString FindCompositeDisplay(const TObjectList<T>& list, const QString& code)
{
    // Blanks alone do not make a list: "a b" is looked up whole, while in "a b,c" the blank
    // separates too and three codes are looked up.
    if (!code.contains(QLatin1Char(',')))
        return FindDisplay(list, code);
    QString result;
    for (const QString& item : SplitCommaDelimitedText(code))
        result += FindDisplay(list, item) + QLatin1Char(',');
    // Each item added one comma, so exactly one is taken off. With 1 shown as A and 9 unknown,
    // "1,9" builds "A,9," and gives "A,9". An empty last item keeps its own comma.
    if (result.endsWith(QLatin1Char(',')))
        result.chop(1);
    return result;
}

// Code 0 is left out on purpose: the splitter treats a null character as the end of the text, not
// as a blank to skip.
bool IsBlankChar(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

QStringList SplitCommaDelimitedText(const QString& text)
{
    QStringList items;
    const int n = static_cast<int>(text.size());
    int p = 0;
    // Reading past the end yields a null character, so the look-ahead at p + 1 below needs no
    // bounds check of its own.
    auto at = [&](int i) { return i < n ? text.at(i) : QChar(); };
    while (p < n && IsBlankChar(at(p)))
        ++p;
    while (p < n && !at(p).isNull()) {
        QString item;
        if (at(p) == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (at(p) == QLatin1Char('"')) {
                    // A doubled quote adds one quote and stays inside the item; a single one
                    // closes it. A missing closing quote makes the item run to the end of the
                    // text.
                    if (at(p + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += at(p++);
            }
        } else {
            const int start = p;
            // On a comma this loop does not move, so "a,,b" gives an empty middle item; the comma
            // step below then moves p on.
            while (p < n && !IsBlankChar(at(p)) && at(p) != QLatin1Char(',') && !at(p).isNull())
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (p < n && IsBlankChar(at(p)))
            ++p;
        if (p < n && at(p) == QLatin1Char(',')) {
            // Only a comma that is the last character adds the empty item: "a," gives two items,
            // but "a, " with a trailing blank gives one.
            if (p + 1 >= n)
                items << QString();
            do
                ++p;
            while (p < n && IsBlankChar(at(p)));
        }
    }
    return items;
}

// ---------------------------------------------------------------- US 3.3 --

void TUS33Features::Clear()
{
    ApplicantContactTypes.Clear();
    ApplicationTypes.Clear();
    FormTypes.Clear();
    PromotionalMaterialAudienceTypes.Clear();
    PromotionalMaterialDocTypes.Clear();
    PromotionalMaterialTypes.Clear();
    SubmissionSubTypes.Clear();
    SubmissionTypes.Clear();
    SupplementEffectiveDateTypes.Clear();
    TelephoneNumberTypes.Clear();
}

bool TUS33Features::IsEmpty() const
{
    // A list added to the class must be named both here and in Clear, or old entries survive a
    // reload or go unnoticed.
    return ApplicantContactTypes.IsEmpty() && ApplicationTypes.IsEmpty() && FormTypes.IsEmpty()
        && PromotionalMaterialAudienceTypes.IsEmpty() && PromotionalMaterialDocTypes.IsEmpty()
        && PromotionalMaterialTypes.IsEmpty() && SubmissionSubTypes.IsEmpty() && SubmissionTypes.IsEmpty()
        && SupplementEffectiveDateTypes.IsEmpty() && TelephoneNumberTypes.IsEmpty();
}

QString TUS33Features::GetUS33ApplicantContactTypeDisp(const QString& code) const
{
    return FindDisplay(ApplicantContactTypes, code);
}

QString TUS33Features::GetUS33ApplicationTypeDisp(const QString& code) const
{
    return FindCompositeDisplay(ApplicationTypes, code);
}

QString TUS33Features::GetUS33FormTypeDisp(const QString& code) const
{
    return FindDisplay(FormTypes, code);
}

QString TUS33Features::GetUS33PromotionalMaterialAudienceTypeDisp(const QString& code) const
{
    return FindDisplay(PromotionalMaterialAudienceTypes, code);
}

QString TUS33Features::GetUS33PromotionalMaterialDocTypeDisp(const QString& code) const
{
    return FindDisplay(PromotionalMaterialDocTypes, code);
}

QString TUS33Features::GetUS33PromotionalMaterialTypeDisp(const QString& code) const
{
    return FindDisplay(PromotionalMaterialTypes, code);
}

QString TUS33Features::GetUS33SubmissionSubTypeDisp(const QString& code) const
{
    return FindDisplay(SubmissionSubTypes, code);
}

QString TUS33Features::GetUS33SubmissionTypeDisp(const QString& code) const
{
    return FindCompositeDisplay(SubmissionTypes, code);
}

QString TUS33Features::GetUS33SupplementEffectiveDateTypeDisp(const QString& code) const
{
    return FindDisplay(SupplementEffectiveDateTypes, code);
}

QString TUS33Features::GetUS33TelephoneNumberTypeDisp(const QString& code) const
{
    return FindDisplay(TelephoneNumberTypes, code);
}

// ---------------------------------------------------------------- AU -----

void TAU30Features::Clear()
{
    RegActivityLeads.Clear();
    SequenceDescriptions.Clear();
}

bool TAU30Features::IsEmpty() const
{
    return RegActivityLeads.IsEmpty() && SequenceDescriptions.IsEmpty();
}

QString TAU30Features::GetRegAcitvityLeadDisplay(const QString& code) const
{
    return FindDisplay(RegActivityLeads, code);
}

QString TAU30Features::GetSeqDescDisplay(const QString& code) const
{
    return FindDisplay(SequenceDescriptions, code);
}

// ---------------------------------------------------------------- TH -----

void TTH092Features::Clear()
{
    RegActivityLeads.Clear();
}

QString TTH092Features::GetRegAcitvityLeadDisplay(const QString& code) const
{
    return FindDisplay(RegActivityLeads, code);
}

void TTHFeatures::Clear()
{
    TH092Features.Clear();
    TH10Features.Clear();
}
