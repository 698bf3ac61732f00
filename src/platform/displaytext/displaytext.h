#pragma once

// Text as the windows show it. Bidirectional embedding, override and isolate
// controls (U+202A..U+202E, U+2066..U+2069) would reorder what follows them,
// so that "abc\u202Eevil.pdf" reads "abcfdp.live": shown text has a visible
// mark such as "[U+202E]" in their place. Only what is shown changes; the
// text kept, compared and exported stays as it came.

#include <QString>

inline bool IsBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

inline QString ShownText(const QString& text)
{
    qsizetype first = 0;
    while (first < text.size() && !IsBidiControl(text[first]))
        ++first;
    if (first == text.size())
        return text;
    QString shown = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        if (IsBidiControl(text[i]))
            shown += QStringLiteral("[U+") + QString::number(text[i].unicode(), 16).toUpper() + u']';
        else
            shown += text[i];
    }
    return shown;
}
