#include "langtestsupport.h"

#include "core/lang/mainwindowservices.h"

#include <QTimer>

class ServicesTest : public LangFixture
{
protected:
    void SetUp() override
    {
        LangFixture::SetUp();
        SetMainWindowServices(&services);
    }
    void TearDown() override
    {
        // Withdrawn before the language module goes, in reverse order of SetUp.
        SetMainWindowServices(nullptr);
        LangFixture::TearDown();
    }
    THeadlessMainWindowServices services;
};

TEST(MainWindowServicesAccess, HeadlessDefaultAndInstalled)
{
    // With nothing installed a built-in default answers, so callers need not test for null.
    IMainWindowServices* fallback = MainWindowServices();
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(fallback->ConfigItem(), nullptr);
    EXPECT_NE(fallback->GlobalFilter(), nullptr);
    {
        THeadlessMainWindowServices mine;
        SetMainWindowServices(&mine);
        EXPECT_EQ(MainWindowServices(), &mine);
    }
    // Destroying the installed services uninstalls them.
    EXPECT_EQ(MainWindowServices(), fallback);
}

TEST_F(ServicesTest, LanguageChangeClearsTheCountryFilter)
{
    services.GlobalFilter()->CountryFilterStr = "us,eu";
    // Even a reload of the current language clears the filter.
    lang->ChangeApplicationLanguage("");
    EXPECT_TRUE(services.GlobalFilter()->CountryFilterStr.isEmpty());
}

TEST_F(ServicesTest, LoadingWindow)
{
    services.SetLoadingProgress(5); // no window yet: nothing kept
    EXPECT_EQ(services.LoadingPosition, 0);
    services.SetLoadingClose(); // nothing to close
    EXPECT_EQ(services.LoadingClosedCount, 0);

    services.ShowLoading(true);
    EXPECT_TRUE(services.LoadingShowing);
    EXPECT_TRUE(services.LoadingProBar);
    services.SetLoadingProgressMax(10);
    services.SetLoadingProgress(3);
    EXPECT_EQ(services.LoadingMax, 10);
    EXPECT_EQ(services.LoadingPosition, 3);

    // An export keeps the window open.
    services.SetExportingContent(true);
    services.SetLoadingClose();
    EXPECT_TRUE(services.LoadingShowing);
    services.SetExportingContent(false);
    services.SetLoadingClose();
    EXPECT_FALSE(services.LoadingShowing);
    EXPECT_FALSE(services.LoadingExists);
    EXPECT_EQ(services.LoadingClosedCount, 1);
    // All three calls count, including the one without a window and the one held back by the
    // export; only the last closed anything.
    EXPECT_EQ(services.SetLoadingCloseCount, 3);
    EXPECT_EQ(services.ShowLoadingCount, 1);
    // The call made before the window existed is counted too, although its position was dropped.
    EXPECT_EQ(services.SetLoadingProgressCount, 2);
}

TEST_F(ServicesTest, ProgressProcessesEvents)
{
    bool fired = false;
    // A zero timer fires only when events are processed. No event loop runs here, so the progress
    // call itself has to do it.
    QTimer::singleShot(0, [&] { fired = true; });
    services.SetLoadingProgress(1);
    EXPECT_TRUE(fired);
}

TEST_F(ServicesTest, FieldsAndCounters)
{
    // The same object as services, seen through the interface the program uses.
    IMainWindowServices& s = *MainWindowServices();
    EXPECT_FALSE(s.IsHandShakeProtocol());
    services.HandShakeProtocol = true;
    EXPECT_TRUE(s.IsHandShakeProtocol());

    s.BrokenSubmissionsInfoList() << "text\r/path" << "";
    EXPECT_EQ(services.BrokenSubmissionsInfoList().size(), 2);
    s.STFFileNameList() << "a.xml" << "a.xml";
    // Equal names are kept; the list is not a set.
    EXPECT_EQ(services.STFFileNameList().size(), 2);
    s.SetAppDisplayInfo("App 1");
    EXPECT_EQ(s.AppDisplayInfo(), "App 1");
    s.SetIs33(true);
    EXPECT_TRUE(s.Is33());
    EXPECT_EQ(s.TOCViewType(), vtCurrentView);
    s.SetTOCViewType(vtCumulativeView);
    EXPECT_EQ(s.TOCViewType(), vtCumulativeView);

    s.SetStatusText("msg");
    s.SetStatusText("");
    EXPECT_EQ(s.StatusText(), "");
    // StatusText holds the latest text only, while StatusTexts keeps the whole sequence, empty
    // texts included.
    EXPECT_EQ(services.StatusTexts, QStringList({"msg", ""}));
    s.WriteConfigItemToXml();
    EXPECT_EQ(services.WriteConfigCount, 1);
}
