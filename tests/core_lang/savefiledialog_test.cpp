/*
 * Checks the helpers around saving files and asking questions. One group completes a file name
 * from the chosen filter, remembers the last folder for each kind of file and words the refusal of
 * an unknown ending. TQuestionScope hides registered windows while at least one scope lives and
 * shows them again when the last one ends. Remembered folders and registered windows outlast the
 * single call, so the order of the steps matters.
 */
#include "core/lang/messagedlg.h"
#include "core/lang/savefiledialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

TEST(SaveFileDialog, ANameWithoutExtensionTakesTheFilters)
{
    struct Case
    {
        const char* name;
        const char* filter;
        const char* expected;
    };
    // A trailing dot is reused, not doubled. An extension already typed stays even if the filter
    // names another, and wildcard filters or an empty name add nothing.
    const Case cases[] = {
        {"/d/report", "HTML File (*.html)", "/d/report.html"},
        {"/d/report.", "Excel File (*.xls)", "/d/report.xls"},
        {"/d/report.txt", "HTML File (*.html)", "/d/report.txt"},
        {"/d/report", "All (*)", "/d/report"},
        {"/d/report", "All (*.*)", "/d/report"},
        {"", "HTML File (*.html)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithFilterExtension(QString::fromUtf8(c.name), QString::fromUtf8(c.filter)),
                  QString::fromUtf8(c.expected))
            << c.name << " " << c.filter;
}

TEST(SaveFileDialog, StartsInTheLastFolderOfItsKindElseHome)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(SaveDialogStartFolder(QStringLiteral("test-kind")), QDir::homePath());
    RememberSaveFolder(QStringLiteral("test-kind"), dir.filePath(QStringLiteral("a.html")));
    EXPECT_EQ(SaveDialogStartFolder(QStringLiteral("test-kind")), QDir(dir.path()).absolutePath());
    EXPECT_EQ(SaveDialogStartFolder(QStringLiteral("other-kind")), QDir::homePath());
    // The subfolder is never created. The answer is then the home folder, not the folder
    // remembered before, which still exists.
    RememberSaveFolder(QStringLiteral("test-kind"), dir.filePath(QStringLiteral("gone/a.html")));
    EXPECT_EQ(SaveDialogStartFolder(QStringLiteral("test-kind")), QDir::homePath()) << "a folder that is gone";
}

TEST(SaveFileDialog, OneWordingForRefusedNames)
{
    // Only the file name is quoted, without its folder. Two endings are joined by "or", and with
    // three a comma separates the first two.
    EXPECT_EQ(UnknownFileEndingText(QStringLiteral("/d/r.pdf"), {QStringLiteral(".html"), QStringLiteral(".xls")}),
              QStringLiteral("Nothing was written: \"r.pdf\" does not end in \".html\" or \".xls\"."));
    EXPECT_EQ(UnknownFileEndingText(QStringLiteral("r.htm"),
                                    {QStringLiteral(".html"), QStringLiteral(".txt"), QStringLiteral(".xls")}),
              QStringLiteral("Nothing was written: \"r.htm\" does not end in \".html\", \".txt\" or \".xls\"."));
}

TEST(QuestionScope, HidesTheWindowsThatAskForItWhileItLives)
{
    QWidget loading, other;
    // Only registered windows are hidden; "other" is left unregistered as the control.
    TQuestionScope::HideWhileAsking(&loading);
    loading.show();
    other.show();
    {
        TQuestionScope outer;
        EXPECT_TRUE(TQuestionScope::Asking());
        EXPECT_FALSE(loading.isVisible());
        EXPECT_TRUE(other.isVisible());
        {
            // Scopes nest: the end of the inner one must not bring the window back while the outer
            // one still lives.
            TQuestionScope inner;
            EXPECT_FALSE(loading.isVisible());
        }
        EXPECT_FALSE(loading.isVisible()) << "until the last scope ends";
    }
    EXPECT_FALSE(TQuestionScope::Asking());
    EXPECT_TRUE(loading.isVisible());
    // A window deleted while asking is no trouble.
    {
        auto* gone = new QWidget;
        TQuestionScope::HideWhileAsking(gone);
        gone->show();
        TQuestionScope asking;
        // The scope ends after this delete, so it must not touch the window it hid.
        delete gone;
    }
    EXPECT_TRUE(loading.isVisible());
}
