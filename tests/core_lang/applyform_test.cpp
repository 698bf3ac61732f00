/*
 * Runs the language module over a window built in memory and checks which widget texts it
 * replaces. The fixture loads the English test file before each test. TestWindow then supplies
 * design texts that differ from those in the file, so a check can tell an applied text from one
 * left alone. Texts and controls meet through object names, which must therefore match the
 * component names in the language file. The window is never shown; its properties are read
 * directly after ChangeFormDisplayStrings returns.
 */
#include "langtestsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

// Stands for the content page control with its two arrow hints.
class TestPageControl : public QTabWidget
{
    Q_OBJECT
    Q_PROPERTY(QString BackButtonHint MEMBER BackButtonHint)
    Q_PROPERTY(QString ForwardButtonHint MEMBER ForwardButtonHint)
public:
    using QTabWidget::QTabWidget;
    // MEMBER makes the field readable and writable by name through QObject::property and
    // setProperty, so code that does not know this class can still reach it.
    QString BackButtonHint = "old back";
    QString ForwardButtonHint = "old forward";
};

namespace {

// The parent owns the new widget and deletes it, so callers keep a plain pointer. It fits widget
// classes that can be constructed from a parent alone.
template <class W>
W* make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A window named FrmTest with one control of every kind the texts apply to.
struct TestWindow
{
    // The one widget held by value. The pointers below belong to it through their Qt parents and
    // become invalid when it is destroyed.
    QWidget form;
    QLabel* lblName;
    QLabel* lblEmpty;
    QLineEdit* edtName;
    QCheckBox* chkFlag;
    QPushButton* btnOk;
    QToolButton* tbGo;
    QAction* actOpen;
    QMenu* miFile;
    QListWidget* lbItems;
    QListWidget* lbTrail;
    QComboBox* cbChoice;
    QComboBox* cbKeep;
    QTreeWidget* lvCols;
    QTreeView* vstCols;
    // No rows, two columns: only the header matters here. The view does not take ownership of a
    // model, so the model is a member of its own.
    QStandardItemModel vstModel{0, 2};
    QTableWidget* vleProps;
    QPlainTextEdit* memNotes;
    QTabWidget* tabs;
    QWidget* tsPage;
    QGroupBox* gbChoice;
    QRadioButton* rb1;
    QRadioButton* rb2;
    QToolBar* tbMain;
    QFrame* pnlTop;
    TestPageControl* pcContent;
    QWidget* frame;
    QLabel* lblInFrame;

    TestWindow()
    {
        // The object name selects the category in the language file; the title set next is only
        // there to be overwritten.
        form.setObjectName("FrmTest");
        form.setWindowTitle("design caption");
        lblName = make<QLabel>(&form, "lblName");
        lblName->setText("design");
        lblEmpty = make<QLabel>(&form, "lblEmpty");
        lblEmpty->setText("kept");
        edtName = make<QLineEdit>(&form, "edtName");
        chkFlag = make<QCheckBox>(&form, "chkFlag");
        btnOk = make<QPushButton>(&form, "btnOk");
        tbGo = make<QToolButton>(&form, "tbGo");
        actOpen = new QAction(&form);
        actOpen->setObjectName("actOpen");
        auto* bar = make<QMenuBar>(&form, "mainMenu");
        // addMenu creates the menu as a child of the bar, so the object name has to be set
        // separately.
        miFile = bar->addMenu("design file");
        miFile->setObjectName("miFile");
        miFile->addAction(actOpen);
        lbItems = make<QListWidget>(&form, "lbItems");
        lbItems->addItems({"x", "y", "z"});
        lbTrail = make<QListWidget>(&form, "lbTrail");
        cbChoice = make<QComboBox>(&form, "cbChoice");
        cbKeep = make<QComboBox>(&form, "cbKeep");
        cbKeep->addItems({"r", "g", "b"});
        // The last item is selected, so a kept index (2) differs from one reset to 0.
        cbKeep->setCurrentIndex(2);
        lvCols = make<QTreeWidget>(&form, "lvCols");
        // Four columns, two more than the file has texts for.
        lvCols->setHeaderLabels({"c0", "c1", "c2", "c3"});
        vstCols = make<QTreeView>(&form, "vstCols");
        vstModel.setHorizontalHeaderLabels({"h0", "h1"});
        vstCols->setModel(&vstModel);
        vleProps = make<QTableWidget>(&form, "vleProps");
        vleProps->setColumnCount(2);
        memNotes = make<QPlainTextEdit>(&form, "memNotes");
        tabs = make<QTabWidget>(&form, "tabs");
        // Created without a parent because addTab hands the page to the tab widget. The visible
        // caption is stored in the tab widget, not in the page.
        tsPage = new QWidget;
        tsPage->setObjectName("tsPage");
        tabs->addTab(tsPage, "design page");
        gbChoice = make<QGroupBox>(&form, "gbChoice");
        // The group box, not the form, is the parent, so both buttons are nested one level deeper
        // and rb1 comes first among them.
        rb1 = make<QRadioButton>(gbChoice, "rb1");
        rb2 = make<QRadioButton>(gbChoice, "rb2");
        tbMain = make<QToolBar>(&form, "tbMain");
        pnlTop = make<QFrame>(&form, "pnlTop");
        pcContent = make<TestPageControl>(&form, "pcContent");
        frame = make<QWidget>(&form, "FrameTest");
        // This dynamic property is what marks a child widget as a frame, with texts under its own
        // object name.
        frame->setProperty("isFrame", true);
        lblInFrame = make<QLabel>(frame, "lblInFrame");
        lblInFrame->setText("frame design");
    }
};

// Returns the rows in display order, so one comparison covers their number, order and text.
QStringList listTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList comboTexts(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

class ApplyFormTest : public LangFixture
{
protected:
    void SetUp() override
    {
        // The base class creates lang, so it has to run before the file can be loaded.
        LangFixture::SetUp();
        lang->LoadLangFile(TestAppDir() + "languages/language_en.xml");
    }
};

// One pass over the window, checked per kind of control: the same caption entry ends up in a
// different Qt property depending on the widget, such as text, title, tab text or window title.
TEST_F(ApplyFormTest, CaptionAndPlainTexts)
{
    TestWindow w;
    lang->ChangeFormDisplayStrings(&w.form);
    EXPECT_EQ(w.form.windowTitle(), "Test Window");
    EXPECT_EQ(w.lblName->text(), "Name:");
    EXPECT_EQ(w.lblName->toolTip(), "The name label"); // every widget's "Hint"
    EXPECT_EQ(w.lblEmpty->text(), "kept");             // an empty text is not applied
    // The edit was created empty, so the text can only come from the file.
    EXPECT_EQ(w.edtName->text(), "typed");
    EXPECT_EQ(w.chkFlag->text(), "Flag");
    EXPECT_EQ(w.btnOk->text(), "Apply");
    EXPECT_EQ(w.btnOk->toolTip(), "Apply the change");
    EXPECT_EQ(w.tbGo->text(), "Go");
    EXPECT_EQ(w.tbGo->toolTip(), "Go there");
    EXPECT_EQ(w.actOpen->text(), "&Open");
    EXPECT_EQ(w.actOpen->toolTip(), "Open a file");
    // An action gets its hint twice, as tool tip and as status tip.
    EXPECT_EQ(w.actOpen->statusTip(), "Open a file");
    EXPECT_EQ(w.miFile->title(), "&File");
    // Index 0 is tsPage, the only page added.
    EXPECT_EQ(w.tabs->tabText(0), "Details");
    EXPECT_EQ(w.tbMain->windowTitle(), "Main tools");
    EXPECT_EQ(w.pnlTop->toolTip(), "Panel hint");
}

TEST_F(ApplyFormTest, ListsAndColumns)
{
    TestWindow w;
    lang->ChangeFormDisplayStrings(&w.form);
    // The entries replace the old rows instead of being appended: x, y, z become one, two.
    EXPECT_EQ(listTexts(w.lbItems), QStringList({"one", "two"}));
    EXPECT_EQ(listTexts(w.lbTrail), QStringList({"only"}));
    EXPECT_EQ(w.memNotes->toPlainText(), "line 1\nline 2");

    // An unset combo index becomes 0; a set one is kept.
    EXPECT_EQ(comboTexts(w.cbChoice), QStringList({"alpha", "beta", "gamma"}));
    EXPECT_EQ(w.cbChoice->currentIndex(), 0);
    EXPECT_EQ(comboTexts(w.cbKeep), QStringList({"red", "green", "blue"}));
    // The position is kept, not the text: "b" at index 2 turns into "blue" at index 2.
    EXPECT_EQ(w.cbKeep->currentIndex(), 2);

    // Columns by position: surplus columns keep theirs, surplus entries are dropped.
    const QTreeWidgetItem* header = w.lvCols->headerItem();
    EXPECT_EQ(header->text(0), "First");
    EXPECT_EQ(header->text(1), "Second");
    EXPECT_EQ(header->text(2), "c2");
    EXPECT_EQ(header->text(3), "c3");
    EXPECT_EQ(w.vstModel.headerData(0, Qt::Horizontal).toString(), "Title");
    EXPECT_EQ(w.vstModel.headerData(1, Qt::Horizontal).toString(), "Kind");
    EXPECT_EQ(w.vstModel.columnCount(), 2);
    // No header items were set on the table, so Qt would otherwise answer with the column numbers
    // 1 and 2.
    EXPECT_EQ(w.vleProps->model()->headerData(0, Qt::Horizontal).toString(), "Key");
    EXPECT_EQ(w.vleProps->model()->headerData(1, Qt::Horizontal).toString(), "Value");

    EXPECT_EQ(w.gbChoice->title(), "Choice");
    EXPECT_EQ(w.rb1->text(), "left");
    EXPECT_EQ(w.rb2->text(), "right");
}

TEST_F(ApplyFormTest, PageControlHintsAreCommonTexts)
{
    TestWindow w;
    lang->ChangeFormDisplayStrings(&w.form);
    EXPECT_EQ(w.pcContent->BackButtonHint, "Go back");
    EXPECT_EQ(w.pcContent->ForwardButtonHint, "Go on");

    // Also when empty.
    lang->LoadLangFile(TestAppDir() + "languages/language_de.xml");
    lang->ChangeFormDisplayStrings(&w.form);
    // Unlike a label, whose text stays when the entry is empty, the hints are overwritten: "Go
    // back" becomes "".
    EXPECT_EQ(w.pcContent->BackButtonHint, "");
    EXPECT_EQ(w.pcContent->ForwardButtonHint, "");
}

TEST_F(ApplyFormTest, FramesApplyTheirOwnCategory)
{
    TestWindow w;
    lang->ChangeFormDisplayStrings(&w.form);
    // The pass over the window does not reach the label inside the frame; it changes only when the
    // frame itself is passed.
    EXPECT_EQ(w.lblInFrame->text(), "frame design");
    lang->ChangeFormDisplayStrings(w.frame);
    EXPECT_EQ(w.lblInFrame->text(), "Frame label");
}

TEST_F(ApplyFormTest, OnlyWindowsAndFrames)
{
    TestWindow w;
    // A plain child widget is neither a window nor a frame.
    w.pnlTop->setObjectName("FrmTest");
    lang->ChangeFormDisplayStrings(w.pnlTop);
    EXPECT_EQ(w.lblName->text(), "design");
    // Null is accepted and ignored; returning normally is the whole check.
    lang->ChangeFormDisplayStrings(nullptr);
}

TEST_F(ApplyFormTest, WithoutTextsNothingChanges)
{
    // Drops the texts the fixture has just loaded, so the pass runs with an empty table.
    lang->ClearLangStringItems();
    TestWindow w;
    lang->ChangeFormDisplayStrings(&w.form);
    EXPECT_EQ(w.form.windowTitle(), "design caption");
    EXPECT_EQ(w.lblName->text(), "design");
    EXPECT_EQ(listTexts(w.lbItems), QStringList({"x", "y", "z"}));
    // -1 is Qt's index for no selection. The rule that an unset index becomes 0 applies only once
    // the combo has items.
    EXPECT_EQ(w.cbChoice->currentIndex(), -1); // no items to select
}

#include "applyform_test.moc"
