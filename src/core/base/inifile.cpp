/*
 * Keeps a whole INI file in memory as ordered sections of key lines and raw lines, and rebuilds
 * the text from them on each change. The constructor runs load(), which also notes the encoding
 * and line ends so that save() can write them the same way. Reads look only at memory, through
 * findSection(), and the typed reads and writes go through ReadString() and WriteString(). Where a
 * section or key name occurs twice, the first one answers. Changes made to the file by others
 * after construction are not seen, and the next save overwrites them.
 */
#include "core/base/inifile.h"
#include "core/base/savefile.h"

#include <QFile>

#include <limits>

namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Delphi StrToInt: blanks around, an optional sign, decimal or "$"/"0x" hexadecimal.
bool parseDelphiInt(const QString& text, int& out)
{
    const QString s = text.trimmed();
    int i = 0;
    const int n = int(s.size());
    bool negative = false;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && s[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == QLatin1Char('0') && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digit after it, such as "-" or "$", is no number, and neither is a
    // blank text.
    if (i >= n)
        return false;
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not. The check
    // after each digit keeps value at or below 2^31 before the next multiplication by at most 16,
    // so the qint64 cannot overflow however long the text is.
    const qint64 limit = negative ? qint64(std::numeric_limits<int>::max()) + 1 : std::numeric_limits<int>::max();
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t ch = s[i].unicode();
        int digit = -1;
        if (ch >= u'0' && ch <= u'9')
            digit = ch - u'0';
        else if (base == 16 && ch >= u'a' && ch <= u'f')
            digit = ch - u'a' + 10;
        else if (base == 16 && ch >= u'A' && ch <= u'F')
            digit = ch - u'A' + 10;
        if (digit < 0)
            return false;
        value = value * base + digit;
        if (value > limit)
            return false;
    }
    out = int(negative ? -value : value);
    return true;
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : m_fileName(fileName) { load(); }

const TIniFile::Section* TIniFile::findSection(const QString& name) const
{
    // Names are stored trimmed, so the wanted one is trimmed too. With duplicate sections only the
    // first is found; the keys of later ones are kept and saved but not read.
    const QString wanted = name.trimmed();
    for (const Section& s : m_sections)
        if (sameName(s.name, wanted))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::findSection(const QString& name)
{
    return const_cast<Section*>(static_cast<const TIniFile*>(this)->findSection(name));
}

void TIniFile::load()
{
    m_sections.clear();
    m_preamble.clear();
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        m_encoding = TextEncoding::Utf16LE;
        const QByteArray body = bytes.mid(2);
        // Code units as they stand: a second byte-order mark inside the text
        // must not switch the byte order of what follows.
        text.resize(body.size() / 2);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(uchar(body[2 * i]) | (uchar(body[2 * i + 1]) << 8)));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_encoding = TextEncoding::Utf8Bom;
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        m_encoding = TextEncoding::Utf8;
        text = QString::fromUtf8(bytes);
    }
    // One CRLF anywhere makes save() end every line with CRLF; a missing file keeps the default,
    // plain LF.
    m_crlf = text.contains(QLatin1String("\r\n"));

    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line end
    // Points into m_sections and is set again after each push_back, which may move the sections.
    Section* current = nullptr;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.indexOf(QLatin1Char(']')) > 0) {
            m_sections.push_back(Section{t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed(), {}});
            current = &m_sections.back();
            continue;
        }
        if (!current) {
            m_preamble.append(line);
            continue;
        }
        // Only the first "=" divides: "a = b=c" gives key "a" with value "b=c", saved as "a=b=c".
        // A line without "=", or with nothing before it, stays raw with its blanks.
        const int eq = t.indexOf(QLatin1Char('='));
        const bool comment = t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
        if (comment || eq <= 0 || t.left(eq).trimmed().isEmpty())
            current->keys.push_back(Key{QString(), line, true});
        else
            current->keys.push_back(Key{t.left(eq).trimmed(), t.mid(eq + 1).trimmed(), false});
    }
}

bool TIniFile::save() const
{
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const QString& line : m_preamble)
        text += line + eol;
    for (const Section& s : m_sections) {
        text += QLatin1Char('[') + s.name + QLatin1Char(']') + eol;
        for (const Key& k : s.keys)
            text += (k.raw ? k.value : k.name + QLatin1Char('=') + k.value) + eol;
    }
    QByteArray bytes;
    switch (m_encoding) {
    case TextEncoding::Utf16LE:
        bytes = QByteArray("\xFF\xFE", 2);
        for (QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        break;
    case TextEncoding::Utf8Bom:
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        break;
    case TextEncoding::Utf8:
        bytes = text.toUtf8();
        break;
    }
    return WriteWholeFile(m_fileName, bytes);
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    if (const Section* s = findSection(section)) {
        const QString wanted = key.trimmed();
        for (const Key& k : s->keys)
            if (!k.raw && sameName(k.name, wanted))
                return k.value;
    }
    return def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    // An absent key reads as an empty text, which parseDelphiInt() refuses, so absent and
    // malformed values both end at def.
    int value = 0;
    return parseDelphiInt(ReadString(section, key), value) ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // def travels as 1 or 0, so that it survives the comparison with zero.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // An empty name is refused before anything changes: load() would take "=value" for a raw line
    // and the key could not be found again.
    const QString name = key.trimmed();
    if (name.isEmpty())
        return false;
    // A value is stored on one line, trimmed as it would be read back.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    v = v.trimmed();
    Section* s = findSection(section);
    if (!s) {
        m_sections.push_back(Section{section.trimmed(), {}});
        s = &m_sections.back();
    }
    // end() stands for no key seen yet; the new key then goes first, ahead of any raw lines. With
    // a=1, b=2, a comment and a blank line, it goes to index 2.
    auto lastKey = s->keys.end();
    for (auto it = s->keys.begin(); it != s->keys.end(); ++it) {
        if (it->raw)
            continue;
        if (sameName(it->name, name)) {
            it->value = v;
            return save();
        }
        lastKey = it;
    }
    // New keys go after the section's last key, before trailing comments and blank lines.
    const auto at = lastKey == s->keys.end() ? s->keys.begin() : lastKey + 1;
    s->keys.insert(at, Key{name, v, false});
    return save();
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const Section& s : m_sections)
        if (!names.contains(s.name, Qt::CaseInsensitive))
            names.append(s.name);
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const Section* s = findSection(section))
        for (const Key& k : s->keys)
            if (!k.raw && !keys.contains(k.name, Qt::CaseInsensitive))
                keys.append(k.name);
    return keys;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    QStringList lines;
    // ReadSection() lists a repeated key once and ReadString() gives its first value, so a=1 and
    // A=2 yield just "a=1".
    for (const QString& key : ReadSection(section))
        lines.append(key + QLatin1Char('=') + ReadString(section, key));
    return lines;
}

bool TIniFile::SectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    // A key with an empty value exists, which ReadString() with an empty default cannot tell from
    // an absent one.
    return ReadSection(section).contains(key.trimmed(), Qt::CaseInsensitive);
}

bool TIniFile::EraseSection(const QString& section)
{
    const QString wanted = section.trimmed();
    const auto before = m_sections.size();
    // Every section of that name goes, not just the first, or a later duplicate would come into
    // view.
    std::erase_if(m_sections, [&](const Section& s) { return sameName(s.name, wanted); });
    // Nothing to erase counts as success and leaves the file untouched.
    return before == m_sections.size() ? true : save();
}

bool TIniFile::DeleteKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return true;
    const QString wanted = key.trimmed();
    const auto before = s->keys.size();
    // All duplicates of the key go, within the first matching section only; raw lines stay.
    std::erase_if(s->keys, [&](const Key& k) { return !k.raw && sameName(k.name, wanted); });
    return before == s->keys.size() ? true : save();
}
