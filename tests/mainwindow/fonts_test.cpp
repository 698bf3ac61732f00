// Section titles in Chinese, Japanese, Korean and Thai need fonts that hold
// their scripts, or they are drawn as boxes.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

TEST(Fonts, FamiliesForTheAsianScriptsOfSectionTitles)
{
    const struct
    {
        QFontDatabase::WritingSystem system;
        const char* name;
        QString sample;
    } cases[] = {
        {QFontDatabase::SimplifiedChinese, "Simplified Chinese", QString::fromUtf8("药品说明书")},
        {QFontDatabase::TraditionalChinese, "Traditional Chinese", QString::fromUtf8("藥品說明書")},
        {QFontDatabase::Japanese, "Japanese", QString::fromUtf8("添付文書の案")},
        {QFontDatabase::Korean, "Korean", QString::fromUtf8("허가 신청서")},
        {QFontDatabase::Thai, "Thai", QString::fromUtf8("เอกสารกำกับยา")},
    };
    for (const auto& c : cases) {
        const QStringList families = QFontDatabase::families(c.system);
        ASSERT_FALSE(families.isEmpty()) << "no font family for " << c.name;
        // A family of that script draws the sample without missing glyphs.
        const QFont font(families.first());
        const QFontMetrics metrics(font);
        for (const QChar ch : c.sample)
            EXPECT_TRUE(metrics.inFont(ch)) << c.name << " U+" << std::hex << int(ch.unicode()) << " in "
                                            << families.first().toStdString();
    }
}
