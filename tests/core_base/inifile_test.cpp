/*
 * Exercises TIniFile on real files in a temporary directory: look-ups, number and truth
 * conversion, encodings, and writes that change a file in place. The fixture writes exact bytes
 * and returns their path, from which each test builds its reader. Written files are compared byte
 * by byte, so encoding marks, line ends, comments and order all count. Several tests also open the
 * path with a second object, to show that the change reached the disk.
 */
#include "core/base/inifile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// Lets GoogleTest show a QString as readable text instead of a list of characters. It stands
// outside the unnamed namespace because argument-dependent lookup searches the namespace of
// QString.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class IniFile : public ::testing::Test
{
protected:
    // Without a name it replaces the same test.ini, which the encoding loop relies on. EXPECT is
    // used because the fatal ASSERT form needs a function returning void.
    QString write(const QByteArray& bytes, const char* name = "test.ini")
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Opened without the Text flag, so "\r\n" and byte-order marks come back unchanged.
    QByteArray read(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir dir;
};

const QByteArray kSample = "ignored=before any section\n"
                           "[Setup]\n"
                           "  Language = 2052  \n"
                           "; comment=not a key\n"
                           "# also=a comment\n"
                           "language=1033\n"
                           "url=http://host/a?b=c\n"
                           "empty=\n"
                           "no equals sign\n"
                           "[TEU30Envelope]\n"
                           "SubType=envelope/submission/@type\n"
                           "[setup]\n"
                           "other=second section\n";

} // namespace

TEST_F(IniFile, ReadsWithWindowsSemantics)
{
    const TIniFile ini(write(kSample));
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"setup", "LANGUAGE", "2052"},            // case-insensitive, trimmed, first occurrence
        {"SETUP", "url", "http://host/a?b=c"},   // split at the first "="
        {"Setup", "empty", ""},
        {"Setup", "; comment", "<none>"},
        {"Setup", "# also", "<none>"},
        {"Setup", "ignored", "<none>"},          // before the first section
        {"Setup", "other", "<none>"},            // a repeated section is not read
        {"teu30envelope", "subtype", "envelope/submission/@type"},
        {"Missing", "SubType", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), c.expected);
    }
    EXPECT_EQ(ini.ReadString("Missing", "key"), "");
    // The later "[setup]" is not listed again, and the first spelling of the name is kept.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Setup", "TEU30Envelope"}));
    // The repeated "language", both comment lines and the line without an equals sign are left
    // out.
    EXPECT_EQ(ini.ReadSection("SETUP"), QStringList({"Language", "url", "empty"}));
    EXPECT_EQ(ini.ReadSectionValues("setup"), QStringList({"Language=2052", "url=http://host/a?b=c", "empty="}));
    EXPECT_TRUE(ini.SectionExists("teu30ENVELOPE"));
    EXPECT_TRUE(ini.ValueExists("setup", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("setup", "absent"));
    EXPECT_EQ(ini.ReadInteger("setup", "language", 1), 2052);
}

TEST_F(IniFile, ReadsIntegersLikeDelphi)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // An optional sign may come before decimal digits or before hex digits marked by "$" or "0x",
    // so "-$10" is -16. Values beyond 32 bits give the default: "$80000000" is 2147483648, one too
    // many. The smallest int is written as a subtraction because 2147483648 does not fit an int
    // literal.
    const Case cases[] = {
        {"1033", 1033}, {" 42 ", 42},     {"+7", 7},          {"-15", -15},       {"007", 7},
        {"$FF", 255},   {"0x1f", 31},     {"0X1F", 31},       {"-$10", -16},      {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"2147483648", -1}, {"$80000000", -1},  {"", -1},
        {"abc", -1},    {"12a", -1},      {"1 2", -1},        {"1.5", -1},        {"+", -1},
        {"-", -1},      {"$", -1},        {"0x", -1},         {"0x-1", -1},       {"--1", -1},
        {"$G", -1},     {"99999999999", -1},
    };
    QByteArray text = "[n]\n";
    // Each case gets a key from its index, k0, k1 and so on, so the second loop finds it again.
    for (int i = 0; i < int(std::size(cases)); ++i)
        text += "k" + QByteArray::number(i) + "=" + cases[i].text + "\n";
    const TIniFile ini(write(text));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(ini.ReadInteger("n", "k" + QString::number(i), -1), cases[i].expected);
    }
    EXPECT_EQ(ini.ReadInteger("n", "absent", 5), 5);
}

TEST_F(IniFile, ReadsBooleansAsNumbers)
{
    const TIniFile ini(write("[b]\nzero=0\none=1\nnum=-3\nword=true\n"));
    EXPECT_FALSE(ini.ReadBool("b", "zero", true));
    EXPECT_TRUE(ini.ReadBool("b", "one", false));
    EXPECT_TRUE(ini.ReadBool("b", "num", false));
    // "true" is not a number, so the default decides. Asking with both defaults shows that the
    // word itself has no effect.
    EXPECT_TRUE(ini.ReadBool("b", "word", true));
    EXPECT_FALSE(ini.ReadBool("b", "word", false));
    EXPECT_TRUE(ini.ReadBool("b", "absent", true));
}

TEST_F(IniFile, ReadsUnicodeEncodings)
{
    const QString text = QStringLiteral("[OINW]\r\nrelativepath=m1/\u00e9t\u00e9/\u6587\u4ef6.pdf\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    // size() counts UTF-16 units of two bytes each. utf16() gives them in the byte order of the
    // machine, which fits the little-endian mark only on a little-endian one.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const QByteArray encodings[] = {text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8(), utf16};
    for (const QByteArray& bytes : encodings) {
        const TIniFile ini(write(bytes));
        EXPECT_EQ(ini.ReadString("oinw", "RelativePath"), QStringLiteral("m1/\u00e9t\u00e9/\u6587\u4ef6.pdf"));
    }
}

TEST_F(IniFile, WritesBackInPlaceKeepingOrderCommentsAndCase)
{
    const QString path = write("; settings\n"
                               "[Setup]\n"
                               "Language=1033\n"
                               "; trailing comment\n"
                               "\n"
                               "[Other]\n"
                               "a=1\n"
                               "b=2\n");
    TIniFile ini(path);
    EXPECT_TRUE(ini.WriteInteger("SETUP", "language", 2052));
    // The new key goes after the last key of its section, before the trailing comment and the
    // blank line, and the value is trimmed.
    EXPECT_TRUE(ini.WriteString("setup", "Added", " spaced value "));
    EXPECT_TRUE(ini.WriteBool("New", "flag", true));
    EXPECT_TRUE(ini.DeleteKey("other", "A"));
    // A value has to stay on one line, so the line break becomes a space.
    EXPECT_TRUE(ini.WriteString("other", "multi", "line1\nline2"));
    EXPECT_EQ(read(path), "; settings\n"
                          "[Setup]\n"
                          "Language=2052\n"
                          "Added=spaced value\n"
                          "; trailing comment\n"
                          "\n"
                          "[Other]\n"
                          "b=2\n"
                          "multi=line1 line2\n"
                          "[New]\n"
                          "flag=1\n");

    // A fresh object reads from disk, so these values cannot come from the memory of the first
    // one.
    const TIniFile again(path);
    EXPECT_EQ(again.ReadInteger("setup", "LANGUAGE", 0), 2052);
    EXPECT_EQ(again.ReadString("setup", "added"), "spaced value");
    EXPECT_TRUE(again.ReadBool("new", "flag", false));

    EXPECT_TRUE(ini.EraseSection("SETUP"));
    EXPECT_FALSE(ini.SectionExists("setup"));
    EXPECT_EQ(TIniFile(path).ReadSections(), QStringList({"Other", "New"}));
}

TEST_F(IniFile, WritesKeepTheFileEncodingAndLineEnds)
{
    const QString text = QStringLiteral("[s]\r\nk=\u00e9\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const QString path = write(utf16);
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("s", "n", "\u6587"));
    // The added line must end in "\r\n" like the existing ones, and in UTF-16 as well.
    const QString expected = QStringLiteral("[s]\r\nk=\u00e9\r\nn=\u6587\r\n");
    QByteArray expectedBytes("\xFF\xFE", 2);
    expectedBytes.append(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2);
    EXPECT_EQ(read(path), expectedBytes);

    // Byte-order marks inside a UTF-16 file are text, not a switch of byte order.
    const QString marks = write(QByteArray("\xFF\xFE\xFF\xFE\xFE\xFF\xFE", 7), "marks.ini");
    {
        TIniFile first(marks);
        ASSERT_TRUE(first.WriteInteger("new", "n", 7));
    }
    EXPECT_EQ(TIniFile(marks).ReadInteger("new", "n", 0), 7);

    const QString bomPath = write("\xEF\xBB\xBF[s]\nk=1\n", "bom.ini");
    TIniFile bom(bomPath);
    ASSERT_TRUE(bom.WriteInteger("s", "k", 2));
    // Here the UTF-8 mark stays in front and the line ends remain a bare "\n".
    EXPECT_EQ(read(bomPath), "\xEF\xBB\xBF[s]\nk=2\n");
}

// A missing file reads as empty, and the first write creates it. Missing parent folders are not
// created: the write returns false and leaves nothing behind.
TEST_F(IniFile, MissingFileReadsEmptyAndIsCreatedOnWrite)
{
    const QString path = dir.filePath("new.ini");
    TIniFile ini(path);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.ReadString("a", "b", "def"), "def");
    EXPECT_TRUE(ini.WriteString("InstallSettings", "InstallLanguage", "en"));
    EXPECT_EQ(read(path), "[InstallSettings]\nInstallLanguage=en\n");

    TIniFile nowhere(dir.filePath("missing/folder/x.ini"));
    EXPECT_FALSE(nowhere.WriteString("a", "b", "c"));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/folder/x.ini")));
}
