#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Windows-style INI file: sections and keys compared without regard to case,
// an absent key reads as the default (empty). Read whole at construction (a
// missing file reads as empty); each Write/Erase/Delete writes the file back
// at once, keeping the order of sections and keys and the letter case first seen.
class TIniFile
{
public:
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    // Integer in the Delphi way (optional blanks and sign, "$" or "0x" for hexadecimal); def when not a number.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // "0" is false, any other number true; def when absent or not a number.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);

    QStringList ReadSections() const;
    // The keys of a section, in file order.
    QStringList ReadSection(const QString& section) const;
    // "key=value" lines of a section, in file order.
    QStringList ReadSectionValues(const QString& section) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);

private:
    // A line of a section: a key, or (raw) a comment, blank or other line kept as written.
    struct Key
    {
        QString name;
        QString value;
        bool raw = false;
    };
    struct Section
    {
        QString name;
        std::vector<Key> keys;
    };
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    void load();
    bool save() const;

    enum class TextEncoding { Utf8, Utf8Bom, Utf16LE };

    QString m_fileName;
    std::vector<Section> m_sections;
    QStringList m_preamble; // lines before the first section, written back as read
    TextEncoding m_encoding = TextEncoding::Utf8;
    bool m_crlf = false;
};
