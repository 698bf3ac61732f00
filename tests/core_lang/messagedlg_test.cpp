/*
 * Tests the program's message dialog at three levels: the pure functions that pick buttons and
 * result numbers, the form built but not shown, and the modal call that blocks until an answer is
 * given. For the modal tests WhenShown must be called first, because it leaves a timer behind that
 * acts on the dialog from inside its event loop. The caption mode is global, so MessageDlgTest
 * sets it back after each test. Several tests also depend on the width of the primary screen.
 */
#include "langtestsupport.h"

#include "core/lang/messagedlg.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs action on the message dialog once it is shown modally.
void WhenShown(std::function<void(TMessageForm*)> action)
{
    // Polls every 5 ms, since the dialog does not exist yet when this is called and the caller
    // will be blocked once it does.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible())
            return;
        // Stopped before the action runs, so that events processed by the action cannot start it a
        // second time.
        timer->stop();
        // Deletion is deferred because this code is running inside the timer's own signal.
        timer->deleteLater();
        action(form);
    });
    timer->start();
}

void Click(TMessageForm* form, const char* name)
{
    auto* b = form->findChild<QPushButton*>(QString::fromLatin1(name));
    // Leaves only this helper when the button is missing; the calling test goes on.
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

QStringList ButtonNames(const TMessageForm* form)
{
    QStringList names;
    // Direct children come in creation order, so the list also shows the order in which the
    // buttons were made.
    for (const QPushButton* b : form->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        names << b->objectName();
    return names;
}

QString Caption(const TMessageForm* form, const char* name)
{
    const auto* b = form->findChild<QPushButton*>(QString::fromLatin1(name));
    // The marker tells a missing button from one with an empty caption.
    return b ? b->text() : QStringLiteral("<none>");
}

} // namespace

TEST(MessageDlgButtons, DefaultAndCancelButtons)
{
    struct Case
    {
        TMsgDlgButtons buttons;
        bool hasDefault;
        TMsgDlgBtn def;
        bool hasCancel;
        TMsgDlgBtn cancel;
    };
    // OK is preferred as default, then Yes, then Retry: Yes, OK and No give OK. For cancel the
    // order is Cancel, No, OK, so a lone OK serves as both. Abort with Ignore has neither.
    const Case cases[] = {
        {{mbYes, mbNo}, true, mbYes, true, mbNo},
        {{mbOK}, true, mbOK, true, mbOK},
        {{mbYes, mbNo, mbCancel}, true, mbYes, true, mbCancel},
        {{mbOK, mbCancel}, true, mbOK, true, mbCancel},
        {{mbRetry, mbCancel}, true, mbRetry, true, mbCancel},
        {{mbYes, mbOK, mbNo}, true, mbOK, true, mbNo},
        {{mbAbort, mbIgnore}, false, mbOK, false, mbOK},
        {{}, false, mbOK, false, mbOK},
    };
    for (const Case& c : cases) {
        // Help is not an expected answer in any row, so a function that returns true without
        // setting its output is noticed.
        TMsgDlgBtn def = mbHelp, cancel = mbHelp;
        EXPECT_EQ(MessageDefaultButton(c.buttons, def), c.hasDefault);
        EXPECT_EQ(MessageCancelButton(c.buttons, cancel), c.hasCancel);
        // The output is compared only when a button was found; otherwise the row's value is just a
        // filler.
        if (c.hasDefault) {
            EXPECT_EQ(def, c.def);
        }
        if (c.hasCancel) {
            EXPECT_EQ(cancel, c.cancel);
        }
    }
}

TEST(MessageDlgButtons, NamesAndResults)
{
    const struct
    {
        TMsgDlgBtn b;
        const char* name;
        int result;
    } table[] = {{mbYes, "Yes", 6},     {mbNo, "No", 7},         {mbOK, "OK", 1},          {mbCancel, "Cancel", 2},
                 {mbAbort, "Abort", 3}, {mbRetry, "Retry", 4},   {mbIgnore, "Ignore", 5},  {mbAll, "All", 12},
                 {mbNoToAll, "NoToAll", 13}, {mbYesToAll, "YesToAll", 14}, {mbHelp, "Help", 0}, {mbClose, "Close", 8}};
    // The name serves as the button's object name and, after "str.", as its language key. The
    // result is what the modal call returns; Help has 0 because it leaves the dialog open.
    for (const auto& row : table) {
        EXPECT_EQ(MessageButtonName(row.b), row.name);
        EXPECT_EQ(MessageButtonResult(row.b), row.result) << row.name;
    }
}

class MessageDlgTest : public LangFixture
{
protected:
    void TearDown() override
    {
        // The mode outlives the dialog and the module, so a test that chose BuiltIn would
        // otherwise affect the following ones.
        SetMessageDlgCaptions(TMessageDlgCaptions::Language);
        LangFixture::TearDown();
    }
};

TEST_F(MessageDlgTest, CaptionsBeforeAndAfterLoading)
{
    // Before a language file is loaded: the built-in captions.
    std::unique_ptr<TMessageForm> before(CreateTESSARAMessageDialog("m", "t", mtConfirmation, {mbYes, mbNo, mbOK}));
    EXPECT_EQ(Caption(before.get(), "Yes"), "&Yes");
    EXPECT_EQ(Caption(before.get(), "No"), "&No");
    EXPECT_EQ(Caption(before.get(), "OK"), "OK");

    lang->LoadLangFile(TestAppDir() + "languages/language_en.xml");
    std::unique_ptr<TMessageForm> after(CreateTESSARAMessageDialog("m", "t", mtConfirmation, {mbYes, mbNo, mbOK}));
    // The captions are looked up when a dialog is created, so only dialogs made after loading show
    // the new texts.
    EXPECT_EQ(Caption(after.get(), "Yes"), "&Sure");
    EXPECT_EQ(Caption(after.get(), "No"), "No &way");
    EXPECT_EQ(Caption(after.get(), "OK"), "OK"); // a missing key keeps the built-in one

    // The PDF viewer's build always shows the built-in captions.
    SetMessageDlgCaptions(TMessageDlgCaptions::BuiltIn);
    std::unique_ptr<TMessageForm> builtIn(CreateTESSARAMessageDialog("m", "t", mtConfirmation, {mbYes, mbNoToAll}));
    EXPECT_EQ(Caption(builtIn.get(), "Yes"), "&Yes");
    EXPECT_EQ(Caption(builtIn.get(), "NoToAll"), "N&o to All");
}

TEST_F(MessageDlgTest, ShippedCaptions)
{
    lang->LoadLangFile(ShippedLanguageFile());
    std::unique_ptr<TMessageForm> form(CreateTESSARAMessageDialog(
        "m", "t", mtWarning, {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
                              mbHelp, mbClose}));
    // Relies on the button kinds being numbered from 0 without gaps up to TMsgDlgBtnCount.
    for (int b = 0; b < TMsgDlgBtnCount; ++b) {
        const auto kind = static_cast<TMsgDlgBtn>(b);
        EXPECT_EQ(Caption(form.get(), MessageButtonName(kind).toLatin1().constData()),
                  lang->GetCommonStr("str." + MessageButtonName(kind)));
    }
}

TEST_F(MessageDlgTest, LayoutOfControls)
{
    std::unique_ptr<TMessageForm> form(CreateTESSARAMessageDialog("Hello", "Title", mtWarning,
                                                                  {mbCancel, mbNo, mbYes}));
    EXPECT_EQ(form->windowTitle(), "Title");
    // The order is fixed by kind, not by the caller: Cancel, No, Yes was passed in.
    EXPECT_EQ(ButtonNames(form.get()), QStringList({"Yes", "No", "Cancel"}));
    const auto* yes = form->findChild<QPushButton*>("Yes");
    const auto* no = form->findChild<QPushButton*>("No");
    const auto* cancel = form->findChild<QPushButton*>("Cancel");
    EXPECT_EQ(yes->y(), cancel->y());
    EXPECT_LT(yes->x(), no->x());
    EXPECT_LT(no->x(), cancel->x());
    // Buttons share one width, although their captions differ in length.
    EXPECT_EQ(yes->width(), cancel->width());
    EXPECT_TRUE(yes->isDefault());
    EXPECT_EQ(form->CancelButton, cancel);

    auto* image = form->findChild<QLabel*>("Image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(48, 48));
    ASSERT_NE(form->Message, nullptr);
    EXPECT_EQ(form->Message->objectName(), "Message");
    EXPECT_GT(form->Message->x(), image->x() + 32);
    EXPECT_GE(yes->y(), form->Message->y() + form->Message->height());

    // Custom: no image, the text starts at the left margin.
    std::unique_ptr<TMessageForm> custom(CreateTESSARAMessageDialog("Hello", "Title", mtCustom, {mbOK}));
    EXPECT_EQ(custom->findChild<QLabel*>("Image"), nullptr);
    // Without an image the text moves to the position the image would have had.
    EXPECT_EQ(custom->Message->x(), image->x());
}

TEST_F(MessageDlgTest, LongMessageWrapsAtHalfTheScreen)
{
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    QString words;
    for (int i = 0; i < 200; ++i)
        words += "word ";
    std::unique_ptr<TMessageForm> wrapped(CreateTESSARAMessageDialog(words, "t", mtInformation, {mbOK}));
    EXPECT_LE(wrapped->Message->width(), half);
    // Taller than two lines of text, so the words were really wrapped and not cut off.
    EXPECT_GT(wrapped->Message->height(), wrapped->Message->fontMetrics().height() * 2);

    // One unbroken word widens the text.
    std::unique_ptr<TMessageForm> wide(
        CreateTESSARAMessageDialog(QString(400, QLatin1Char('W')), "t", mtInformation, {mbOK}));
    // Half the screen is therefore a target for wrapping, not a hard limit.
    EXPECT_GT(wide->Message->width(), half);
}

// The PDF viewer cuts a message with an address into lines of screen width x
// 115 / 1280 characters; the main program leaves it to the word wrap.
TEST_F(MessageDlgTest, PdfViewerCutsMessagesWithAnAddress)
{
    // 12 characters plus 288 make 300. The capitals show that the address is recognised in any
    // case.
    const QString url = QStringLiteral("see HTTPS://") + QString(288, QLatin1Char('u'));
    ASSERT_EQ(url.size(), 300);
    const QStringList lines = WrapMessageURLs(url, 1280).split(QLatin1Char('\n'));
    // At width 1280 a line holds 115 characters, so 300 splits into 115, 115 and 70.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 115);
    EXPECT_EQ(lines[1].size(), 115);
    EXPECT_EQ(lines[2].size(), 70);
    // Only line breaks are inserted; no character is lost.
    EXPECT_EQ(lines.join(QString()), url);
    // After the first "}" and the character that follows it, the message stays whole.
    const QString braced = QStringLiteral("http://") + QString(120, QLatin1Char('a')) + QStringLiteral("}x")
        + QString(200, QLatin1Char('b'));
    // The brace is at index 127 and the "x" at 128. The first cut comes after 115 characters; the
    // next 14 reach through the "x", and the 200 letters after it follow on the same line.
    EXPECT_EQ(WrapMessageURLs(braced, 1280),
              braced.left(115) + QLatin1Char('\n') + braced.mid(115, 14) + QString(200, QLatin1Char('b')));
    // Without an address even 300 characters stay on one line.
    EXPECT_EQ(WrapMessageURLs(QString(300, QLatin1Char('x')), 1280), QString(300, QLatin1Char('x')));

    const int width = QGuiApplication::primaryScreen()->geometry().width();
    const QString address = QStringLiteral("http://portal.example/") + QString(400, QLatin1Char('p'));
    std::unique_ptr<TMessageForm> main(CreateTESSARAMessageDialog(address, "t", mtWarning, {mbOK}));
    EXPECT_EQ(main->Message->text(), address);
    // The same switch that selects the built-in captions also turns on the cutting of addresses.
    SetMessageDlgCaptions(TMessageDlgCaptions::BuiltIn);
    std::unique_ptr<TMessageForm> viewer(CreateTESSARAMessageDialog(address, "t", mtWarning, {mbOK}));
    EXPECT_EQ(viewer->Message->text(), WrapMessageURLs(address, width));
    EXPECT_LT(viewer->Message->width(), main->Message->width());
}

TEST_F(MessageDlgTest, CloseBox)
{
    std::unique_ptr<TMessageForm> form(CreateTESSARAMessageDialog("m", "t", mtWarning, {mbOK}));
    form->SetShowClose(false);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    form->SetShowClose(true);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(MessageDlgTest, ResultsOfButtons)
{
    const struct
    {
        TMsgDlgButtons buttons;
        const char* click;
        int result;
    } cases[] = {
        {{mbYes, mbNo}, "Yes", 6},         {{mbYes, mbNo}, "No", 7},
        {{mbOK}, "OK", 1},                 {{mbYes, mbNo, mbCancel}, "Cancel", 2},
        {{mbAbort, mbRetry, mbIgnore}, "Abort", 3}, {{mbAbort, mbRetry, mbIgnore}, "Retry", 4},
        {{mbAbort, mbRetry, mbIgnore}, "Ignore", 5}, {{mbAll, mbNoToAll, mbYesToAll}, "All", 12},
        {{mbAll, mbNoToAll, mbYesToAll}, "NoToAll", 13}, {{mbAll, mbNoToAll, mbYesToAll}, "YesToAll", 14},
        {{mbClose}, "Close", 8},
    };
    for (const auto& c : cases) {
        const char* name = c.click;
        // Has to be set up before the call below, which does not return until a button is clicked.
        WhenShown([name](TMessageForm* form) { Click(form, name); });
        EXPECT_EQ(TESSARAMessageDlg("Question?", MainProgramMessageTitle, mtConfirmation, c.buttons, true), c.result)
            << name;
    }
}

TEST_F(MessageDlgTest, EscapeCloseBoxAndHelp)
{
    // Escape presses the cancel button.
    WhenShown([](TMessageForm* form) { QTest::keyClick(form, Qt::Key_Escape); });
    // 7 is the result of No, which acts as the cancel button here.
    EXPECT_EQ(TESSARAMessageDlg("q", "t", mtConfirmation, {mbYes, mbNo}, true), 7);
    WhenShown([](TMessageForm* form) { QTest::keyClick(form, Qt::Key_Escape); });
    // With OK alone, Escape counts as OK and gives 1.
    EXPECT_EQ(TESSARAMessageDlg("q", "t", mtWarning, {mbOK}, true), 1);
    WhenShown([](TMessageForm* form) { QTest::keyClick(form, Qt::Key_Escape); });
    EXPECT_EQ(TESSARAMessageDlg("q", "t", mtConfirmation, {mbYes, mbNo, mbCancel}, true), 2);

    // The close box answers 2, also when the cancel button is "No".
    WhenShown([](TMessageForm* form) { form->close(); });
    // Closing the window is not the same as Escape, which gives 7 for these buttons.
    EXPECT_EQ(TESSARAMessageDlg("q", "t", mtConfirmation, {mbYes, mbNo}, true), 2);

    // Without a cancel button Escape does nothing; Help does not close.
    WhenShown([](TMessageForm* form) {
        QTest::keyClick(form, Qt::Key_Escape);
        Click(form, "Help");
        EXPECT_TRUE(form->isVisible());
        Click(form, "Yes");
    });
    // 6 shows that the dialog was still waiting for Yes after Escape and Help.
    EXPECT_EQ(TESSARAMessageDlg("q", "t", mtConfirmation, {mbYes, mbHelp}, true), 6);

    // Enter presses the default button.
    WhenShown([](TMessageForm* form) { QTest::keyClick(form->DefaultButton, Qt::Key_Return); });
    EXPECT_EQ(TESSARAMessageDlg("q", "t", mtConfirmation, {mbYes, mbNo}, true), 6);
}

TEST_F(MessageDlgTest, FormTextAndCopy)
{
    lang->LoadLangFile(TestAppDir() + "languages/language_en.xml");
    std::unique_ptr<TMessageForm> form(CreateTESSARAMessageDialog("Saved a && b.", "Title", mtInformation, {mbYes, mbOK}));
    // A rule of 27 dashes with a Windows line end separates the parts of the copied text.
    const QString d = QString(27, QLatin1Char('-')) + "\r\n";
    // The message appears as the caller passed it, "&&" included. Captions lose their access mark,
    // so "&Sure" becomes "Sure", and each is followed by three spaces.
    const QString expected = d + "Title\r\n" + d + "Saved a && b.\r\n" + d + "Sure   OK   \r\n" + d;
    EXPECT_EQ(form->GetFormText(), expected);
    // The label shows "&&" as one "&".
    EXPECT_EQ(form->Message->text(), "Saved a & b.");

    // Emptied first, so the comparison cannot succeed on an earlier copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST_F(MessageDlgTest, DialogCategoryGivesHints)
{
    lang->LoadLangFile(ShippedLanguageFile());
    std::unique_ptr<TMessageForm> form(CreateTESSARAMessageDialog("m", "caller's title", mtWarning, {mbOK}));
    EXPECT_EQ(form->windowTitle(), "caller's title");
    // The tool tip comes from the language file, while the title passed by the caller is left as
    // it is.
    EXPECT_FALSE(form->Message->toolTip().isEmpty());
}
