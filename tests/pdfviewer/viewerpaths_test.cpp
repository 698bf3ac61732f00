// The viewer's path and URL rules and the type of a downloaded file.
#include "pdfviewer/viewerpaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// ectdNum and relativeSequence describe the open viewer and go into the fields that
// GetRelativePath consults; expected is compared exactly, separators included.
struct TRelativeCase
{
    const char* path;
    const char* ectdNum;
    const char* relativeSequence;
    const char* expected;
};

} // namespace

// A result found by folders uses backslashes even for a path with slashes: /home/r/app/0003/m2/...
// gives 0003\m2\.... The relativepath value of a URL keeps its own separators but loses the
// closing brace.
TEST(ViewerPaths, SequenceRelativePaths)
{
    const TRelativeCase cases[] = {
        {R"(C:\data\APP1\0002\m1\us\a.pdf)", "", "", R"(0002\m1\us\a.pdf)"},
        // 0002 is tried before 0005
        {R"(C:\0005\x\0002\m1\a.pdf)", "", "", R"(0002\m1\a.pdf)"},
        {"/home/r/app/0003/m2/23-qos/x.pdf", "", "", R"(0003\m2\23-qos\x.pdf)"},
        // the URL's value with its own separators
        {"https://portal/getDocumentServlet?path=APP||relativepath=0001/m1/a.pdf}", "", "", "0001/m1/a.pdf"},
        // no sequence, number or module folder: unchanged
        {R"(C:\docs\letter.pdf)", "EU123", "0001", R"(C:\docs\letter.pdf)"},
        // after the submission number's folder, only when a sequence folder follows
        {R"(C:\cache\EU123\0004\x.pdf)", "EU123", "", R"(0004\x.pdf)"},
        {R"(C:\cache\EU123\misc\x.pdf)", "EU123", "", R"(C:\cache\EU123\misc\x.pdf)"},
        // by module folder with the open document's sequence
        {R"(C:\cache\m1\us\a.pdf)", "", "0002", R"(0002\m1\us\a.pdf)"},
        {R"(C:\cache\0002\x\m1\us\a.pdf)", "", "0002", R"(0002\x\m1\us\a.pdf)"},
        // the first occurrence of a number counts; "00012" is no sequence folder
        {R"(C:\00012\m1\a.pdf)", "", "", R"(C:\00012\m1\a.pdf)"},
    };
    for (const TRelativeCase& c : cases) {
        TViewerPathFields f;
        f.eCTDNum = QString::fromLatin1(c.ectdNum);
        f.RelativeSequence = QString::fromLatin1(c.relativeSequence);
        EXPECT_EQ(GetRelativePath(f, QString::fromLatin1(c.path)), QString::fromLatin1(c.expected)) << c.path;
    }
    EXPECT_TRUE(IsSequenceNum(QStringLiteral("0000")));
    EXPECT_TRUE(IsSequenceNum(QStringLiteral("9999")));
    // Too short, too long, a letter, empty, and four characters outside ASCII: the length alone
    // does not make a sequence number.
    for (const char* no : {"000", "00000", "00a1", "", "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4"})
        EXPECT_FALSE(IsSequenceNum(QString::fromUtf8(no))) << no;
    // The module folder is matched in either case, and m6 is not one of them.
    EXPECT_TRUE(IsRelativePathContainMoudle(QStringLiteral("0001/M3/x.pdf")));
    EXPECT_FALSE(IsRelativePathContainMoudle(QStringLiteral("0001/m6/x.pdf")));
}

// A URL under the template's root is resolved against the open document.
TEST(ViewerPaths, UrlUnderTheTemplateRoot)
{
    TViewerPathFields f;
    f.CallbackFnURL = QStringLiteral("https://portal/app/getDocumentServlet?relativepath={1}");
    f.RelativePath = QStringLiteral("/cache/APP/0001/m1/eu/cover.pdf");
    // GetRelativePath does not turn away another host; a caller that must refuse one has to check
    // it separately.
    EXPECT_EQ(GetRelativePath(f, QStringLiteral("https://portal/app/0002/m2/x.pdf")), QStringLiteral(R"(0002\m2\x.pdf)"));
    // another server: by sequence number
    EXPECT_EQ(GetRelativePath(f, QStringLiteral("https://other/0003/m1/y.pdf")), QStringLiteral(R"(0003\m1\y.pdf)"));
}

TEST(ViewerPaths, JoiningAFolderAndARelativePath)
{
    struct
    {
        const char* base;
        const char* rel;
        const char* expected;
        bool climbed;
    } cases[] = {
        {R"(C:\sub\0001\m1\us\)", "../../m2/x.pdf", "C:/sub/0001/m2/x.pdf", false},
        {R"(C:\a\)", "../../../../x.pdf", "C:/x.pdf", true},
        // ".." inside the path removes only its own folder
        {"/app/0001/", "m2/../m3/x.pdf", "/app/0001/m3/x.pdf", false},
        // a name ending in "." stays whole
        {"/app/0001/", "v1./x.pdf", "/app/0001/v1./x.pdf", false},
        {"/app/0001/m1", R"(.\x.pdf)", "/app/0001/m1/x.pdf", false},
        {"/0001/m1/", "../../../m2/x.pdf", "/m2/x.pdf", true},
        // an absolute path is joined below the base
        {"/app/0001/", "/etc/x.pdf", "/app/0001/etc/x.pdf", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes it fails.
        bool climbed = !c.climbed;
        EXPECT_EQ(GetAbsolutePathEx(QString::fromLatin1(c.base), QString::fromLatin1(c.rel), &climbed),
                  QString::fromLatin1(c.expected))
            << c.base << " + " << c.rel;
        EXPECT_EQ(climbed, c.climbed) << c.base << " + " << c.rel;
    }
}

TEST(ViewerPaths, TemplateFillAndPathParameter)
{
    TViewerPathFields f;
    // A name's position in this list decides its placeholder: the first belongs to {1}, the next
    // to {2}.
    f.CallbackParamList = {QStringLiteral("relativepath")};
    const QString base = QStringLiteral("https://portal/corvane/getDocumentServlet?");
    // the value unencoded; the path parameter ending in a sequence folder cut back
    EXPECT_EQ(TransformURL(f, base + QStringLiteral("path=APP%2F0003||relativepath={1}"), {QStringLiteral(R"(0001\m1\x.pdf)")}),
              base + QStringLiteral(R"(path=APP||relativepath=0001\m1\x.pdf)"));
    // unencoded path parameter: left alone; placeholder in other letters
    EXPECT_EQ(TransformURL(f, base + QStringLiteral("path=APP/0003||RelativePath={1}"), {QStringLiteral("a.pdf")}),
              base + QStringLiteral("path=APP/0003||relativepath=a.pdf"));
    // a second parameter without a value keeps its placeholder
    f.CallbackParamList << QStringLiteral("uuid");
    EXPECT_EQ(TransformURL(f, base + QStringLiteral("relativepath={1}&uuid={2}"), {QStringLiteral("a.pdf")}),
              base + QStringLiteral("relativepath=a.pdf&uuid={2}"));
    // A complete URL is returned as it stands; the scheme is recognised in capitals too.
    EXPECT_EQ(GetJumpToURL(f, base, QStringLiteral("HTTP://h/x.pdf")), QStringLiteral("HTTP://h/x.pdf"));

    // The parameter ends at the first "||", plain or encoded as %7C%7C. The separator has to
    // follow the parameter, and "path=" is matched in lower case only; otherwise the result is
    // empty.
    EXPECT_EQ(GetPathStr(QStringLiteral("x?path=A%2FB%7C%7Crelativepath=1")), QStringLiteral("path=A%2FB"));
    EXPECT_EQ(GetPathStr(QStringLiteral("x?path=A||b||c")), QStringLiteral("path=A"));
    EXPECT_EQ(GetPathStr(QStringLiteral("x?||path=A")), QString());
    EXPECT_EQ(GetPathStr(QStringLiteral("x?Path=A||")), QString());
}

TEST(ViewerPaths, Encodings)
{
    // Form encoding: a space becomes "+" and "~" is escaped, unlike usual URL path encoding, while
    // ' * - . _ stay. Other characters are escaped as their UTF-8 bytes.
    EXPECT_EQ(EncodeRelativePath(QStringLiteral("a b(1).pdf")), QStringLiteral("a+b%281%29.pdf"));
    EXPECT_EQ(EncodeRelativePath(QStringLiteral("!$@'*-._~")), QStringLiteral("%21%24%40'*-._%7E"));
    EXPECT_EQ(EncodeRelativePath(QString::fromUtf8("\xc3\xa9tude \xe2\x82\xac.pdf")),
              QStringLiteral("%C3%A9tude+%E2%82%AC.pdf"));
    // Unlike GetPathStr, this accepts the name in capitals and writes it in lower case.
    EXPECT_EQ(EncodePathStr(QStringLiteral("PATH=APP/0003")), QStringLiteral("path=APP%2F0003"));
    // Only the backslash separates folders here and comes out as "/". A slash counts as part of a
    // name and is escaped, so the input's separators matter.
    EXPECT_EQ(EncodeDocumentPath(QStringLiteral(R"(0001\m1/a b.pdf)")), QStringLiteral("0001/m1%2Fa+b.pdf"));
    // "%%" stands for a single percent sign; "+" becomes a space, and the escaped bytes are read
    // as UTF-8.
    EXPECT_EQ(DecodeViewerURLText(QStringLiteral("100%% a+b%281%29%C3%A9")), QString::fromUtf8("100% a b(1)\xc3\xa9"));
}

// ":n" is cut from the target only for "gotor", in any case. The page index depends on the data
// alone, so "att.pdf:2" keeps its text yet gives 1. The colons of a drive or of "http:" are no
// page mark and give -1.
TEST(ViewerPaths, LinkTargetsAndPages)
{
    struct
    {
        const char* type;
        const char* data;
        const char* target;
        int page;
    } cases[] = {
        {"gotor", R"(C:\docs\a.pdf:3)", R"(C:\docs\a.pdf)", 2},
        {"GoToR", "x.pdf:1", "x.pdf", 0},
        {"gotor", R"(C:\a\b.pdf)", R"(C:\a\b.pdf)", -1},
        {"gotor", "http://h/x.pdf", "http://h/x.pdf", -1},
        {"gotoe", "att.pdf:2", "att.pdf:2", 1},
        {"launch", "../b/c.pdf", "../b/c.pdf", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetLinkTarget(QString::fromLatin1(c.type), QString::fromLatin1(c.data)), QString::fromLatin1(c.target))
            << c.data;
        EXPECT_EQ(GetLinkDataPageIndex(QString::fromLatin1(c.data)), c.page) << c.data;
    }
}

// Line breaks before the signature are skipped. Formats sharing a signature share one answer, such
// as .docx/.xlsx/.zip. Content too short to judge gives "IsOpening", an empty file an empty type.
TEST(ViewerPaths, FileTypeByItsFirstBytes)
{
    QTemporaryDir dir;
    struct
    {
        QByteArray bytes;
        const char* type;
    } cases[] = {
        {QByteArray("\r\n\r\n%PDF-1.4"), ".pdf"},
        {QByteArray("<!DOCTYPE html>"), ".db404html"},
        {QByteArray("<?xml"), ".xml"},
        {QByteArray("PK\x03\x04", 4), ".docx/.xlsx/.zip"},
        {QByteArray("\xD0\xCF\x11\xE0", 4), ".doc/.xls"},
        {QByteArray("\x89PNG", 4), ".png"},
        {QByteArray("\xFF\xD8\xFF", 3), ".jpg/.jpeg"},
        {QByteArray("#!/bin/sh"), "unknown"},
        {QByteArray("x"), "IsOpening"},
        {QByteArray("\r\n"), "IsOpening"},
        {QByteArray(""), ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        // The names are bare numbers without an extension, so only the content can decide the
        // type.
        const QString path = dir.filePath(QString::number(i++));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closed first, so the bytes are on disk when GetFileType reads them.
        f.close();
        EXPECT_EQ(GetFileType(path), QString::fromLatin1(c.type)) << c.bytes.toStdString();
    }
    // A missing file answers like one that is too short, not like an empty one.
    EXPECT_EQ(GetFileType(dir.filePath(QStringLiteral("missing"))), QStringLiteral("IsOpening"));
}
