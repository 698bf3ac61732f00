/*
 * Two reader threads query the global DmLang while the test thread switches the language 300
 * times. A text that belongs to neither language counts as wrong, and the atomic total is checked
 * after both threads have ended.
 */
#include "langtestsupport.h"

#include <QThread>

#include <atomic>

// Workers look texts up while the UI thread changes the language.
TEST_F(LangFixture, LanguageSwapWhileAnotherThreadReads)
{
    lang->ChangeApplicationLanguage("en");
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> wrong{0};

    const auto reader = [&] {
        // Ends only when the switching is over and both threads together have made 5000 reads, so
        // a fast switching loop cannot leave the test without reads.
        while (!stop.load() || reads.load() < 5000) {
            const QString yes = DmLang->GetCommonStr("str.Yes");
            if (yes != "&Sure" && yes != "&Ja")
                ++wrong;
            const QString caption = DmLang->GetFormStr("FrmTest", "lblName", "Caption");
            if (!caption.isEmpty() && caption != "Name:")
                ++wrong;
            const auto table = DmLang->LangStringItems();
            for (const TLangStringItem& item : table->Items())
                if (item.Category.isEmpty())
                    ++wrong;
            ++reads;
        }
    };
    std::unique_ptr<QThread> t1(QThread::create(reader));
    std::unique_ptr<QThread> t2(QThread::create(reader));
    t1->start();
    t2->start();
    for (int i = 0; i < 300; ++i)
        lang->ChangeApplicationLanguage(i % 2 ? "en" : "de");
    stop = true;
    ASSERT_TRUE(t1->wait(60000));
    ASSERT_TRUE(t2->wait(60000));
    EXPECT_GE(reads.load(), 5000);
    EXPECT_EQ(wrong.load(), 0);
}
