#pragma once

// The program's own message dialog: a caption chosen by the caller, an
// optional close box, button captions from the language module, Ctrl+C copies
// its text, centred on the screen.

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QString>

#include <initializer_list>

class QFontMetrics;
class QLabel;
class QPushButton;
class QWidget;

// The captions the two programs give their messages.
inline constexpr const char* MainProgramMessageTitle = "TESSARA Fyldo Viewer";
inline constexpr const char* PdfViewerMessageTitle = "TESSARA Corvane PDF Viewer";

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// In the order the buttons are laid out from left to right.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
inline constexpr int TMsgDlgBtnCount = mbClose + 1;

// A set of button kinds: TMsgDlgButtons{mbYes, mbNo}.
class TMsgDlgButtons
{
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
    {
        for (TMsgDlgBtn b : buttons)
            m_bits |= bit(b);
    }
    constexpr bool Contains(TMsgDlgBtn b) const { return (m_bits & bit(b)) != 0; }
    constexpr TMsgDlgButtons& operator<<(TMsgDlgBtn b)
    {
        m_bits |= bit(b);
        return *this;
    }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr int Count() const
    {
        int n = 0;
        for (int i = 0; i < TMsgDlgBtnCount; ++i)
            n += (m_bits >> i) & 1u;
        return n;
    }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    static constexpr unsigned bit(TMsgDlgBtn b) { return 1u << static_cast<unsigned>(b); }
    unsigned m_bits = 0;
};

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrClose = 8;
inline constexpr int mrAll = 12;
inline constexpr int mrNoToAll = 13;
inline constexpr int mrYesToAll = 14;

// While one lives, the windows that stay out of a question's way (the loading
// window) are hidden; they come back when the last one ends. Every message box
// makes one; a dialog shown while a long task runs makes its own:
//     TQuestionScope asking;
//     dialog.exec();
class TQuestionScope
{
public:
    TQuestionScope();
    ~TQuestionScope();
    TQuestionScope(const TQuestionScope&) = delete;
    TQuestionScope& operator=(const TQuestionScope&) = delete;

    // The window is hidden while any scope lives (it may be deleted any time).
    static void HideWhileAsking(QWidget* window);
    static bool Asking();
};

// The captions of the two programs: the main program's come from the
// language module ("str." + button name, the built-in ones while a key is
// missing), the PDF viewer's are the built-in ones.
enum class TMessageDlgCaptions { Language, BuiltIn };
void SetMessageDlgCaptions(TMessageDlgCaptions captions);
TMessageDlgCaptions MessageDlgCaptions();

// "Yes", "NoToAll", ...: the button's objectName and the end of its language key.
QString MessageButtonName(TMsgDlgBtn button);
int MessageButtonResult(TMsgDlgBtn button);
// "&Yes", "N&o to All", ...
QString MessageButtonBuiltInCaption(TMsgDlgBtn button);
// The caption the current build shows.
QString MessageButtonCaption(TMsgDlgBtn button);
// OK, else Yes, else Retry; false when none of them is requested.
bool MessageDefaultButton(TMsgDlgButtons buttons, TMsgDlgBtn& button);
// Cancel, else No, else OK; false when none of them is requested.
bool MessageCancelButton(TMsgDlgButtons buttons, TMsgDlgBtn& button);

// A message holding "http://" or "https://" (any case) cut into lines of
// screenWidth x 115 / 1280 characters; after a "}", from the second character
// on, the message stays as it is. Other messages are returned unchanged.
QString WrapMessageURLs(const QString& Msg, int screenWidth);

// Average width (of "A".."Z", "a".."z") and height of a font's characters.
QPoint GetAveCharSize(const QFontMetrics& metrics);

class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    // CreateNew: an empty form with the system's message font.
    explicit TMessageForm(QWidget* owner = nullptr);

    // The label that shows the message.
    QLabel* Message = nullptr;
    // The message as given (the label shows it with "&" access marks resolved).
    QString MessageText;
    QPushButton* DefaultButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Divider, caption, divider, message, divider, button captions (each with
    // three blanks, "&" removed), divider; lines end in CR LF.
    QString GetFormText() const;
    static void WriteToClipBoard(const QString& text);
    void HelpButtonClick();
    // Shows or hides the close box (with the system menu).
    void SetShowClose(bool show);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The close box answers 2.
    void reject() override;
};

// Builds the dialog, not yet shown; the caller frees it.
TMessageForm* CreateTESSARAMessageDialog(const QString& Msg, const QString& MsgTitle, TMsgDlgType DlgType,
                                         TMsgDlgButtons Buttons);
// Shows the dialog modally and returns the modal result.
int TESSARAMessageDlg(const QString& Msg, const QString& MsgTitle, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                      bool ShowClose);
