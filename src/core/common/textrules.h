#pragma once

// The text and number rules the common functions share: integer and float
// conversion in the Delphi way, trimming of blanks and control characters, and
// case folding of the letters A to Z only.

#include <QLocale>
#include <QString>

// Integer conversion: leading blanks, an optional sign, "$" or "0x" for
// hexadecimal, then digits only (no trailing blanks). Decimal values must fit
// in 32 bits; hexadecimal ones may use all 32 bits (so "$FFFFFFFF" is -1).
bool TryStrToInt(const QString& text, int& value);
int StrToIntDef(const QString& text, int def);

// Floating-point conversion with the locale's decimal point (and its thousands
// separator). Blanks around the number are allowed; infinities and NaN are not.
bool TryStrToFloat(const QString& text, double& value, const QLocale& locale = QLocale());

// An integer text of any length: everything TryStrToInt accepts, and also
// decimal digit runs beyond 32 bits (leading blanks and a sign allowed).
bool IsLongIntegerText(const QString& text);
// Compares two texts that IsLongIntegerText accepts by value (-1, 0, 1).
// Texts it does not accept compare as 0.
int CompareLongIntegerTexts(const QString& a, const QString& b);
// What CompareLongIntegerTexts compares of a text: its sign and its digits
// without leading zeros (false: not an integer text).
bool LongIntegerKey(const QString& text, bool& negative, QString& digits);
int CompareLongIntegerKeys(bool negativeA, const QString& digitsA, bool negativeB, const QString& digitsB);

// Removes characters up to and including the blank (control characters too)
// from both ends, one end or the other.
QString TrimText(const QString& text);
QString TrimLeftText(const QString& text);
QString TrimRightText(const QString& text);

// Upper or lower case of the letters A to Z only.
QString UpperCaseAZ(const QString& text);
QString LowerCaseAZ(const QString& text);

// Comparison that ignores the case of A to Z only, by character codes.
int CompareText(const QString& a, const QString& b);
inline bool SameText(const QString& a, const QString& b)
{
    return CompareText(a, b) == 0;
}

// Position (1-based) of sub in text, 0 when absent; an empty sub is never found.
int Pos(const QString& sub, const QString& text);
