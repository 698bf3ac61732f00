#pragma once

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

// The test program folder: tests/data/lang/app (languages, positions).
inline QString TestAppDir()
{
    return QStringLiteral(CORVANE_TEST_DATA "/lang/app/");
}

inline QString ShippedLanguageFile()
{
    return QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml");
}

// A language module over the test program folder, interface language "en".
class LangFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppDirOverride(TestAppDir());
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        lang = std::make_unique<TDmLang>();
        ASSERT_EQ(DmLang, lang.get());
    }
    void TearDown() override
    {
        lang.reset();
        SetAppDirOverride(QString());
        FolderContext().InterfaceLanguage.clear();
    }

    std::unique_ptr<TDmLang> lang;
};
