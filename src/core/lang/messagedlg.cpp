/*
 * Builds and runs modal message boxes whose size follows the font and whose captions come from the
 * language table or from built-in texts. TESSARAMessageDlg opens a TQuestionScope, which hides the
 * registered windows, has CreateTESSARAMessageDialog measure and lay out the form, and returns
 * what exec yields. A button ends the form with its own result code, while closing the window ends
 * it with mrCancel. The caption mode is one process-wide setting that also decides whether long
 * addresses are wrapped.
 */
#include "core/lang/messagedlg.h"

#include "core/base/log.h"
#include "core/lang/dmlang.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

struct TButtonInfo
{
    const char* name;
    const char* builtInCaption;
    int result;
};

// Indexed directly by TMsgDlgBtn, so the rows must stay in the order of that enumeration. Help
// carries mrNone because its button does not end the dialog.
constexpr TButtonInfo kButtons[TMsgDlgBtnCount] = {
    {"Yes", "&Yes", mrYes},           {"No", "&No", mrNo},
    {"OK", "OK", mrOk},               {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},     {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore},  {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll}, {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", mrNone},        {"Close", "&Close", mrClose},
};

std::atomic<TMessageDlgCaptions> g_captions{TMessageDlgCaptions::Language};

// Computes a * b / c rounded to nearest, halves away from zero, for positive c. MulDiv(10, 7, 4)
// is (70 + 2) / 4 = 18, and with -10 it is -18. The product is 64-bit so that it cannot overflow.
int MulDiv(int a, int b, int c)
{
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p + (p >= 0 ? c / 2 : -c / 2)) / c);
}

// The text a label shows for a caption with "&" access marks: "&&" is one "&".
QString withoutAccessMarks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // A pair gives one "&" and skips its second half; a single mark is dropped, even at
            // the end. "A && B &C" becomes "A & B C".
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

QRect screenRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// Breaks a message holding a web address into pieces of equal character count, since word wrap
// finds few places to break a long address. The piece length scales with the screen: 1920 pixels
// give 1920 * 115 / 1280 = 172 characters. Other messages, and screens too narrow for even one
// character, return the text unchanged.
QString WrapMessageURLs(const QString& Msg, int screenWidth)
{
    const QString lower = Msg.toLower();
    const int width = screenWidth * 115 / 1280;
    if (width <= 0 || (!lower.contains(QLatin1String("http://")) && !lower.contains(QLatin1String("https://"))))
        return Msg;
    // The part up to the character after the first "}" is cut; the rest stays.
    QString left = Msg, right;
    const qsizetype brace = Msg.indexOf(QLatin1Char('}'));
    if (brace >= 0) {
        // When "}" is the last character, the cut lies past the end: left takes the whole text and
        // right is empty.
        left = Msg.left(brace + 2);
        right = Msg.mid(brace + 2);
    }
    QString out;
    const qsizetype whole = left.size() / width;
    for (qsizetype g = 0; g < whole; ++g)
        out += left.mid(g * width, width) + QLatin1Char('\n');
    // Adds the remainder: 400 characters at width 172 give two full lines and a last one of 56.
    // With an exact multiple the remainder is empty and the piece ends in a line break.
    out += left.right(left.size() % width);
    return out + right;
}

namespace {

// Types without a case of their own get the question icon; the dialog builder never asks for
// mtCustom, which has no icon.
QStyle::StandardPixmap iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStyle::SP_MessageBoxWarning;
    case mtError: return QStyle::SP_MessageBoxCritical;
    case mtInformation: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_MessageBoxQuestion;
    }
}

} // namespace

void SetMessageDlgCaptions(TMessageDlgCaptions captions)
{
    g_captions.store(captions);
}

TMessageDlgCaptions MessageDlgCaptions()
{
    return g_captions.load();
}

QString MessageButtonName(TMsgDlgBtn button)
{
    return QString::fromLatin1(kButtons[button].name);
}

int MessageButtonResult(TMsgDlgBtn button)
{
    return kButtons[button].result;
}

QString MessageButtonBuiltInCaption(TMsgDlgBtn button)
{
    return QString::fromLatin1(kButtons[button].builtInCaption);
}

// Looks up "str." plus the button name, such as "str.Yes", and falls back to the built-in caption
// when there is no language module or the text is empty.
QString MessageButtonCaption(TMsgDlgBtn button)
{
    if (MessageDlgCaptions() == TMessageDlgCaptions::Language && DmLang) {
        const QString caption = DmLang->GetCommonStr(QStringLiteral("str.") + MessageButtonName(button));
        if (!caption.isEmpty())
            return caption;
    }
    return MessageButtonBuiltInCaption(button);
}

// Takes the first button present in the order OK, Yes, Retry. Returns false and leaves the
// argument untouched when there is none.
bool MessageDefaultButton(TMsgDlgButtons buttons, TMsgDlgBtn& button)
{
    for (TMsgDlgBtn b : {mbOK, mbYes, mbRetry})
        if (buttons.Contains(b)) {
            button = b;
            return true;
        }
    return false;
}

// The order here is Cancel, No, OK. With Yes and No, Enter means Yes and Escape means No; a lone
// OK serves as both.
bool MessageCancelButton(TMsgDlgButtons buttons, TMsgDlgBtn& button)
{
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK})
        if (buttons.Contains(b)) {
            button = b;
            return true;
        }
    return false;
}

// Average letter width over the 52 Latin letters, rounded down, and the font height. These are the
// units for all distances in the dialog.
QPoint GetAveCharSize(const QFontMetrics& metrics)
{
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += QLatin1Char(c);
    for (char c = 'a'; c <= 'z'; ++c)
        letters += QLatin1Char(c);
    return QPoint(metrics.horizontalAdvance(letters) / 52, metrics.height());
}

// --- the form ---

TMessageForm::TMessageForm(QWidget* owner) : QDialog(owner)
{
    setFont(QApplication::font("QMessageBox"));
    SetShowClose(true);
}

// Replaces the whole flag set. Qt hides a visible window when its flags change, so call this
// before the form is shown.
void TMessageForm::SetShowClose(bool show)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (show)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
}

// Uses the unwrapped message text and lists the buttons in creation order, without their access
// marks.
QString TMessageForm::GetFormText() const
{
    const QString crlf = QStringLiteral("\r\n");
    const QString divider = QString(27, QLatin1Char('-')) + crlf;
    QString buttons;
    for (const QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        buttons += b->text() + QStringLiteral("   ");
    buttons.remove(QLatin1Char('&'));
    return divider + windowTitle() + crlf + divider + MessageText + crlf + divider + buttons + crlf + divider;
}

void TMessageForm::WriteToClipBoard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw std::runtime_error("Cannot open clipboard");
    clipboard->setText(text);
}

void TMessageForm::HelpButtonClick()
{
    // No help topics are set for message dialogs.
}

void TMessageForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        QApplication::beep();
        try {
            WriteToClipBoard(GetFormText());
        } catch (const std::exception& e) {
            LogRoutineError("TMessageForm", "CustomKeyDown", e);
        }
        event->accept();
        return;
    }
    // Escape acts as a click on the cancel button. Without such a button the key is swallowed, so
    // it never reaches QDialog, which would reject the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (CancelButton)
            CancelButton->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closing the window by its title bar arrives here, so exec returns mrCancel even when the dialog
// has no Cancel button.
void TMessageForm::reject()
{
    done(mrCancel);
}

// The returned form has no parent, so the caller owns it. Distances scale from quarters of the
// average letter width and eighths of the font height: at 6 by 16 pixels the side margin is 8 * 6
// / 4 = 12 and the button height 14 * 16 / 8 = 28.
TMessageForm* CreateTESSARAMessageDialog(const QString& Msg, const QString& MsgTitle, TMsgDlgType DlgType,
                                         TMsgDlgButtons Buttons)
{
    auto* form = new TMessageForm(nullptr);
    form->setLayoutDirection(QApplication::layoutDirection());
    form->setWindowIcon(QApplication::windowIcon());

    const QFontMetrics fm(form->font());
    const QPoint ave = GetAveCharSize(fm);
    const int horzMargin = MulDiv(8, ave.x(), 4);
    const int vertMargin = MulDiv(8, ave.y(), 8);
    const int horzSpacing = MulDiv(10, ave.x(), 4);
    const int vertSpacing = MulDiv(10, ave.y(), 8);
    // A minimum only: the widest caption plus 8 pixels sets one common width for the whole row.
    int buttonWidth = MulDiv(50, ave.x(), 4);
    for (int b = 0; b < TMsgDlgBtnCount; ++b) {
        if (!Buttons.Contains(static_cast<TMsgDlgBtn>(b)))
            continue;
        const QRect r = fm.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic,
                                        MessageButtonCaption(static_cast<TMsgDlgBtn>(b)));
        buttonWidth = std::max(buttonWidth, r.width() + 8);
    }
    const int buttonHeight = MulDiv(14, ave.y(), 8);
    const int buttonSpacing = MulDiv(4, ave.x(), 4);

    const QRect screen = screenRect();
    // The PDF viewer's messages cut a long address into lines a fixed share of the screen wide.
    const QString shown = withoutAccessMarks(
        MessageDlgCaptions() == TMessageDlgCaptions::BuiltIn ? WrapMessageURLs(Msg, screen.width()) : Msg);
    const QRect textRect =
        fm.boundingRect(QRect(0, 0, screen.width() / 2, 0), Qt::TextWordWrap | Qt::TextExpandTabs, shown);
    const int textWidth = textRect.right() + 1;
    const int textHeight = textRect.bottom() + 1;

    const bool hasIcon = DlgType != mtCustom;
    const int iconTextWidth = hasIcon ? textWidth + horzSpacing + 32 : textWidth;
    const int iconTextHeight = hasIcon ? std::max(textHeight, 32) : textHeight;

    const int n = Buttons.Count();
    // Two buttons 75 wide with a gap of 6 take 156. No buttons must give 0, as the formula would
    // otherwise yield a negative gap.
    const int buttonGroupWidth = n > 0 ? n * buttonWidth + (n - 1) * buttonSpacing : 0;
    const int clientWidth = std::max(buttonGroupWidth, iconTextWidth) + 2 * horzMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vertSpacing + 2 * vertMargin;
    form->setFixedSize(clientWidth, clientHeight);
    form->move(screen.x() + screen.width() / 2 - clientWidth / 2, screen.y() + screen.height() / 2 - clientHeight / 2);
    form->setWindowTitle(MsgTitle);

    if (hasIcon) {
        auto* image = new QLabel(form);
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(horzMargin, vertMargin, 48, 48);
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        image->setPixmap(form->style()->standardIcon(iconOf(DlgType), nullptr, form).pixmap(32, 32));
    }

    auto* label = new QLabel(form);
    label->setObjectName(QStringLiteral("Message"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(shown);
    label->setLayoutDirection(form->layoutDirection());
    // Text 100 wide beside an icon with spacing 15 gives 147 - 100 + 12 = 59. In a right-to-left
    // layout this is mirrored: in a client width of 180 it becomes 180 - 59 - 100 = 21.
    int labelLeft = iconTextWidth - textWidth + horzMargin;
    if (form->layoutDirection() == Qt::RightToLeft)
        labelLeft = clientWidth - labelLeft - textWidth;
    label->setGeometry(labelLeft, vertMargin, textWidth, textHeight);
    form->Message = label;
    form->MessageText = Msg;

    TMsgDlgBtn defaultKind = mbOK;
    TMsgDlgBtn cancelKind = mbCancel;
    const bool hasDefault = MessageDefaultButton(Buttons, defaultKind);
    const bool hasCancel = MessageCancelButton(Buttons, cancelKind);

    int x = (clientWidth - buttonGroupWidth) / 2;
    const int y = iconTextHeight + vertMargin + vertSpacing;
    for (int b = 0; b < TMsgDlgBtnCount; ++b) {
        const auto kind = static_cast<TMsgDlgBtn>(b);
        if (!Buttons.Contains(kind))
            continue;
        auto* button = new QPushButton(MessageButtonCaption(kind), form);
        button->setObjectName(MessageButtonName(kind));
        button->setGeometry(x, y, buttonWidth, buttonHeight);
        // Copied into the handler by value, since the click comes long after this loop has ended.
        const int result = MessageButtonResult(kind);
        if (kind == mbHelp)
            QObject::connect(button, &QPushButton::clicked, form, &TMessageForm::HelpButtonClick);
        else
            QObject::connect(button, &QPushButton::clicked, form, [form, result] { form->done(result); });
        if (hasDefault && kind == defaultKind) {
            button->setDefault(true);
            form->DefaultButton = button;
        }
        if (hasCancel && kind == cancelKind)
            form->CancelButton = button;
        x += buttonWidth + buttonSpacing;
    }
    if (form->DefaultButton)
        form->DefaultButton->setFocus();
    // Hints of the dialog's own language category.
    form->setObjectName(QStringLiteral("MessageForm"));
    // Must come after the widgets are created and named, because texts are matched by objectName.
    if (MessageDlgCaptions() == TMessageDlgCaptions::Language && DmLang)
        DmLang->ChangeFormDisplayStrings(form);
    return form;
}

namespace {

// Shared by all scopes. The guarded pointers turn null when a window is destroyed, so neither list
// keeps it alive or dangles.
struct TQuestionScopeState
{
    int Depth = 0;
    QList<QPointer<QWidget>> Windows; // hidden while asking
    QList<QPointer<QWidget>> Hidden;  // hidden by the outermost scope
};

TQuestionScopeState& QuestionScopeState()
{
    static TQuestionScopeState state;
    return state;
}

} // namespace

TQuestionScope::TQuestionScope()
{
    TQuestionScopeState& s = QuestionScopeState();
    // Only the outermost scope hides windows; a question asked from within another just raises the
    // depth.
    if (s.Depth++ > 0)
        return;
    s.Windows.removeAll(QPointer<QWidget>());
    // Windows that were already hidden are not recorded, so the end of the scope does not show
    // them by mistake.
    for (const QPointer<QWidget>& w : std::as_const(s.Windows))
        if (w && w->isVisible()) {
            s.Hidden.append(w);
            w->hide();
        }
}

TQuestionScope::~TQuestionScope()
{
    TQuestionScopeState& s = QuestionScopeState();
    if (--s.Depth > 0)
        return;
    // The list is emptied before any window is shown, so a scope opened by a show handler starts
    // with a clean list.
    const QList<QPointer<QWidget>> hidden = std::exchange(s.Hidden, {});
    for (const QPointer<QWidget>& w : hidden)
        if (w)
            w->show();
}

// Registers a window once, for later questions too. During an open question it stays visible until
// the next outermost scope begins.
void TQuestionScope::HideWhileAsking(QWidget* window)
{
    TQuestionScopeState& s = QuestionScopeState();
    if (window && !s.Windows.contains(window))
        s.Windows.append(window);
}

bool TQuestionScope::Asking()
{
    return QuestionScopeState().Depth > 0;
}

int TESSARAMessageDlg(const QString& Msg, const QString& MsgTitle, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                      bool ShowClose)
{
    // Declared before the form so that it is destroyed after it: the dialog is gone before the
    // hidden windows return.
    TQuestionScope asking;
    std::unique_ptr<TMessageForm> form(CreateTESSARAMessageDialog(Msg, MsgTitle, DlgType, Buttons));
    form->SetShowClose(ShowClose);
    form->setModal(true);
    return form->exec();
}
