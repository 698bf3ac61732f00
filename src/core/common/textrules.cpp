/*
 * Converts texts to numbers and compares, trims and folds them by fixed rules that, apart from the
 * float conversion, do not depend on the locale. Integers beyond 32 bits are held as a sign and a
 * string of digits, so comparing them cannot overflow. The conversions report failure by their
 * result and leave the output value untouched.
 */
#include "core/common/textrules.h"

#include <cmath>
#include <limits>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int hexValue(QChar c)
{
    if (isAsciiDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

QChar upperAZ(QChar c)
{
    // Folding to upper case also decides where the characters between "Z" and "a" sort: "_" (95)
    // comes after every letter in CompareText, since "a" counts as 65.
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

QChar lowerAZ(QChar c)
{
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
}

// Sign and magnitude (decimal digits, no leading zeros) of an integer text.
struct TLongInt
{
    bool negative = false;
    QString digits;
};

// TryStrToInt goes first because it also takes hexadecimal. What it refuses may still be a long
// decimal number: " -0012345678901" gives negative and "12345678901".
bool toLongInt(const QString& text, TLongInt& out)
{
    int v = 0;
    if (TryStrToInt(text, v)) {
        out.negative = v < 0;
        // Widened first, since the magnitude of -2147483648 does not fit in an int.
        out.digits = QString::number(std::llabs(static_cast<long long>(v)));
        return true;
    }
    int i = 0;
    const int n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= n)
        return false;
    for (int k = i; k < n; ++k)
        if (!isAsciiDigit(text[k]))
            return false;
    // Stops before the last digit, so a text of zeros keeps one "0".
    while (i < n - 1 && text[i] == u'0')
        ++i;
    out.digits = text.mid(i);
    out.negative = negative && out.digits != QLatin1String("0");
    return true;
}

} // namespace

bool TryStrToInt(const QString& text, int& value)
{
    const int n = text.size();
    int i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A sign or a hexadecimal prefix without digits is no number.
    if (i >= n)
        return false;

    quint64 acc = 0;
    const quint64 limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (; i < n; ++i) {
        const int d = hex ? hexValue(text[i]) : (isAsciiDigit(text[i]) ? text[i].unicode() - u'0' : -1);
        if (d < 0)
            return false;
        // The limit is checked after each digit, so acc is at most 0xFFFFFFFF here and the product
        // fits in 64 bits however long the text is.
        acc = acc * (hex ? 16 : 10) + static_cast<quint64>(d);
        if (acc > limit)
            return false;
    }
    if (hex) {
        const auto bits = static_cast<qint32>(static_cast<quint32>(acc));
        // The 32 bits are read as a signed number: "$FFFFFFFF" is -1. Negating in unsigned
        // arithmetic avoids overflow for "$80000000".
        value = negative ? static_cast<int>(0u - static_cast<quint32>(bits)) : bits;
    } else {
        const qint64 v = negative ? -static_cast<qint64>(acc) : static_cast<qint64>(acc);
        value = static_cast<int>(v);
    }
    return true;
}

int StrToIntDef(const QString& text, int def)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : def;
}

bool TryStrToFloat(const QString& text, double& value, const QLocale& locale)
{
    const QString t = TrimText(text);
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = locale.toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool IsLongIntegerText(const QString& text)
{
    TLongInt v;
    return toLongInt(text, v);
}

// 0 means equal only when both texts are integers; check with IsLongIntegerText where the
// difference matters.
int CompareLongIntegerTexts(const QString& a, const QString& b)
{
    TLongInt x, y;
    if (!toLongInt(a, x) || !toLongInt(b, y))
        return 0;
    return CompareLongIntegerKeys(x.negative, x.digits, y.negative, y.digits);
}

bool LongIntegerKey(const QString& text, bool& negative, QString& digits)
{
    TLongInt v;
    if (!toLongInt(text, v))
        return false;
    negative = v.negative;
    digits = v.digits;
    return true;
}

// The digits must have no leading zeros, because the longer string counts as the larger number.
// For -12 and -5 the lengths 2 and 1 give 1, and the sign turns that into -1: -12 comes first.
int CompareLongIntegerKeys(bool negativeA, const QString& digitsA, bool negativeB, const QString& digitsB)
{
    if (negativeA != negativeB)
        return negativeA ? -1 : 1;
    int r = 0;
    if (digitsA.size() != digitsB.size())
        r = digitsA.size() < digitsB.size() ? -1 : 1;
    else
        r = digitsA.compare(digitsB);
    r = r < 0 ? -1 : (r > 0 ? 1 : 0);
    return negativeA ? -r : r;
}

// Unlike QString::trimmed, this keeps a no-break space, whose code lies above the blank.
QString TrimText(const QString& text)
{
    return TrimRightText(TrimLeftText(text));
}

QString TrimLeftText(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i].unicode() <= u' ')
        ++i;
    return text.mid(i);
}

QString TrimRightText(const QString& text)
{
    int n = text.size();
    while (n > 0 && text[n - 1].unicode() <= u' ')
        --n;
    return text.left(n);
}

QString UpperCaseAZ(const QString& text)
{
    QString r = text;
    for (QChar& c : r)
        c = upperAZ(c);
    return r;
}

QString LowerCaseAZ(const QString& text)
{
    QString r = text;
    for (QChar& c : r)
        c = lowerAZ(c);
    return r;
}

int CompareText(const QString& a, const QString& b)
{
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const int d = upperAZ(a[i]).unicode() - upperAZ(b[i]).unicode();
        if (d != 0)
            return d;
    }
    // With equal beginnings the shorter text comes first: "ab" against "ABC" gives 2 - 3 = -1. The
    // size of the result has no meaning, just its sign.
    return a.size() - b.size();
}

int Pos(const QString& sub, const QString& text)
{
    // indexOf finds an empty text at 0, which would come out as position 1.
    if (sub.isEmpty())
        return 0;
    return static_cast<int>(text.indexOf(sub)) + 1;
}
