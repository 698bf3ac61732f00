// The main window's parts working together offscreen: the top line and the
// Properties window for tree nodes and tabs, documents opened from the table
// of contents, the broken-sequence warning, the parser's lifecycle hooks and
// every hook of the shared layers that the program fills.
#include "mainwindow_fixture.h"
#include "copyfolder.h"

#include "core/appentry/providerapp.h"
#include "core/common/commoncontext.h"
#include "core/lang/dmlang.h"
#include "core/lifecycle/leaflifecycle.h"
#include "core/online/handshake.h"
#include "core/settings/settings.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "mainwindow/configfile.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/dialogs/eaeudialogs.h"
#include "mainwindow/dialogs/opensubmerrorinfo.h"
#include "mainwindow/downloadstf.h"
#include "parsing/dmparse.h"
#include "parsing/eaeu.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmdetail.h"
#include "properties/propertieshost.h"
#include "properties/toplineinfo.h"
#include "treeviews/toctree.h"
#include "treeviews/treeimages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {

class WiringTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Frm = std::make_unique<TFrmMain>(QStringList{});
        Frm->resize(1200, 800);
        Tree = Frm->VSTeCTDTOC->Tree();
    }
    void TearDown() override
    {
        FrmDetailShowHook() = {};
        Frm.reset();
        MainWindowTest::TearDown();
    }
    void Open(const QString& folder)
    {
        Frm->OpenApp(folder);
        ASSERT_NE(Tree->GetFirst(), nullptr);
        Frm->pcLeft->setCurrentWidget(Frm->tsTOC);
    }
    TItemNodeInfo* Rec(PVirtualNode n) const { return Tree->GetNodeData<TItemNodeInfo>(n); }
    // The first leaf of the tree whose document is a PDF.
    PVirtualNode FirstPdfLeaf()
    {
        for (PVirtualNode n = Tree->GetFirst(); n; n = Tree->GetNext(n)) {
            const TItemNodeInfo* r = Rec(n);
            if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation != QLatin1String("delete")
                && r->LeafInfo->url.toLower().endsWith(QLatin1String(".pdf")))
                return n;
        }
        return nullptr;
    }
    void DoubleClick(PVirtualNode n)
    {
        Tree->SetFocusedNode(n);
        Frm->isEmptyNodeAtXY = false;
        ASSERT_TRUE(Tree->OnDblClick);
        Tree->OnDblClick(Tree);
    }

    std::unique_ptr<TFrmMain> Frm;
    TVirtualStringTree* Tree = nullptr;
};

const QString kEuApp = QStringLiteral(CORVANE_SAMPLES "/eu-app");

} // namespace

TEST_F(WiringTest, WindowIsThePropertiesHostWhileItLives)
{
    EXPECT_EQ(PropertiesHost(), static_cast<IPropertiesHost*>(Frm.get()));
    const IPropertiesHost* host = Frm.get();
    EXPECT_EQ(host->VerifyLeafInfoList(), &Frm->VerifyLeafInfoList);
    EXPECT_FALSE(host->TreeImage(TreeImage::LcReplaced).isNull());
    EXPECT_TRUE(host->TreeImage(ImageListTreeCount).isNull());
    ASSERT_NE(Frm->TopLine, nullptr);
    EXPECT_EQ(Frm->TopLine->Controls().LblTop03, Frm->LblTop03);
    EXPECT_EQ(Frm->TopLine->Controls().rzmbTools, static_cast<QWidget*>(Frm->rzmbTools));
    EXPECT_EQ(Frm->pcContent->Images().size(), ImageListTreeCount);
    Frm.reset();
    EXPECT_NE(PropertiesHost(), nullptr);
    EXPECT_TRUE(PropertiesHost()->TreeImage(TreeImage::LcReplaced).isNull());
}

TEST_F(WiringTest, DoubleClickOnAPdfLeafOpensOneTabAndFillsTheTopLine)
{
    Open(kEuApp);
    const PVirtualNode leaf = FirstPdfLeaf();
    ASSERT_NE(leaf, nullptr);
    ASSERT_TRUE(Frm->LblTop03->isHidden());
    DoubleClick(leaf);
    ASSERT_EQ(Frm->pcContent->count(), 1);
    EXPECT_EQ(Frm->OpenedItemNodeInfoList.value(0), Rec(leaf));
    EXPECT_EQ(Rec(leaf)->BelongTovstTree, Tree);
    EXPECT_EQ(Frm->JumpToNode, leaf);
    EXPECT_EQ(Frm->pcContent->Pages(0)->ImageIndex(), TreeImage::Pdf);
    // The top line names the document of the tab.
    EXPECT_FALSE(Frm->LblTop03->isHidden());
    EXPECT_TRUE(Frm->LblTop03->text().contains(Rec(leaf)->LeafInfo->title)) << Frm->LblTop03->text().toStdString();
    EXPECT_FALSE(Frm->LblTop01->text().isEmpty());
    // Again: the open tab is activated, no second one.
    DoubleClick(leaf);
    EXPECT_EQ(Frm->pcContent->count(), 1);
    // A double-click that fell on empty space does nothing.
    Frm->CloseAllTabs1Click();
    Tree->SetFocusedNode(leaf);
    Frm->isEmptyNodeAtXY = true;
    Tree->OnDblClick(Tree);
    EXPECT_EQ(Frm->pcContent->count(), 0);
    EXPECT_TRUE(Frm->LblTop03->isHidden());
}

TEST_F(WiringTest, EnterOnAFocusedLeafOpensItThroughTheTreeHandlers)
{
    Open(kEuApp);
    const PVirtualNode leaf = FirstPdfLeaf();
    ASSERT_NE(leaf, nullptr);
    Tree->SetFocusedNode(leaf);
    QChar enter(13);
    Frm->TocHandlers->VSTeCTDTOCKeyPress(Tree, enter);
    ASSERT_EQ(Frm->pcContent->count(), 1);
    EXPECT_FALSE(Frm->LblTop03->text().isEmpty());
    // The second Enter activates the tab that shows it.
    Frm->TocHandlers->VSTeCTDTOCKeyPress(Tree, enter);
    EXPECT_EQ(Frm->pcContent->count(), 1);
    // A new open closes the tabs of the previous application.
    Answer = mrYes;
    Open(kEuApp);
    EXPECT_EQ(Frm->pcContent->count(), 0);
}

TEST_F(WiringTest, PropertiesOfTheFocusedLeafAndOfTheActiveTab)
{
    Open(kEuApp);
    const PVirtualNode leaf = FirstPdfLeaf();
    ASSERT_NE(leaf, nullptr);
    int shown = 0;
    TLeafInfo* shownLeaf = nullptr;
    QString sequence;
    FrmDetailShowHook() = [&](TFrmDetail& frm) {
        ++shown;
        shownLeaf = frm.LeafInfo;
        sequence = frm.EdtSequenceNumber->text();
    };
    Tree->SetFocusedNode(leaf);
    Frm->miPropertiesClick();
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(shownLeaf, Rec(leaf)->LeafInfo);
    EXPECT_EQ(sequence, Rec(leaf)->LeafInfo->SubmInfo->SequenceNumber);

    // Nothing without an active tab; the tab's record with one.
    Frm->MenuItem15Click();
    EXPECT_EQ(shown, 1);
    DoubleClick(leaf);
    ASSERT_EQ(Frm->pcContent->count(), 1);
    Frm->MenuItem15Click();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(shownLeaf, Rec(leaf)->LeafInfo);
    EXPECT_EQ(Rec(leaf)->BelongTovstTree, Tree);
}

TEST_F(WiringTest, BrokenSequenceReachesTheWarningStepNumbered)
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("eu-app"));
    const QString seq0 = app + QStringLiteral("/0000/");
    QDir().mkpath(seq0 + QStringLiteral("m1/eu"));
    for (const char* f : {"index.xml", "index-md5.txt", "m1/eu/eu-regional.xml"})
        ASSERT_TRUE(QFile::copy(kEuApp + QStringLiteral("/0000/") + QLatin1String(f), seq0 + QLatin1String(f)));
    // A sequence folder without its backbone.
    QDir().mkpath(app + QStringLiteral("/0001"));

    QStringList texts;
    Frm->OpenAppSteps.ShowWarningInfo = [&](const QString& text) { texts.append(text); };
    EXPECT_TRUE(Frm->ConfigItem()->ShowWarningInfo) << "shown until the user turns it off";
    Frm->OpenApp(app);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("[1]\n"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("0001"))) << texts[0].toStdString();
    EXPECT_FALSE(texts[0].contains(QStringLiteral("[2]")));
    EXPECT_TRUE(Frm->BrokenSubmissionsInfoList().isEmpty());

    // Turned off (and written, as the window's OK does): the next open shows no window.
    Frm->ConfigItem()->ShowWarningInfo = false;
    Frm->WriteConfigItemToXml();
    Frm->OpenApp(app);
    EXPECT_EQ(texts.size(), 1);
    EXPECT_TRUE(Frm->BrokenSubmissionsInfoList().isEmpty());
}

// Leaves that replace one another in a circle, or a leaf that replaces
// itself: the opening warnings name them; the sequences keep their titles.
TEST_F(WiringTest, CircularReferencesAreNamedInTheOpeningWarnings)
{
    struct Case
    {
        const char* target;
        QStringList ids;
    };
    const Case cases[] = {
        {"../0002/index.xml#vlz0002-m3-s44-batches", {"vlz0001-m3-s44-batches", "vlz0002-m3-s44-batches"}},
        {"../0001/index.xml#vlz0001-m3-s44-batches", {"vlz0001-m3-s44-batches"}}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString app = dir.filePath(QStringLiteral("eu-app"));
        ASSERT_TRUE(CopyFolder(kEuApp, app));
        const QString index = app + QStringLiteral("/0001/index.xml");
        QString text = ReadText(index);
        ASSERT_TRUE(text.contains(QStringLiteral("../0000/index.xml#vlz0000-m3-s44-batches")));
        text.replace(QStringLiteral("../0000/index.xml#vlz0000-m3-s44-batches"), QString::fromLatin1(c.target));
        QFile::remove(index);
        WriteText(index, text);

        QStringList texts;
        Frm->OpenAppSteps.ShowWarningInfo = [&](const QString& t) { texts.append(t); };
        Frm->OpenApp(app);
        ASSERT_EQ(texts.size(), 1) << c.target;
        for (const QString& id : c.ids)
            EXPECT_TRUE(texts[0].contains(id)) << texts[0].toStdString();
        EXPECT_EQ(texts[0].count(QStringLiteral("vlz0002-m3-s44-batches")), c.ids.size() == 2 ? 2 : 0)
            << texts[0].toStdString();
        // The sequences concerned show their titles and their metadata.
        TVirtualStringTree* toc = Frm->VSTeCTDTOC->Tree();
        int metadata = 0;
        for (PVirtualNode n = toc->GetFirst(); n; n = toc->GetNext(n)) {
            const TItemNodeInfo* r = toc->GetNodeData<TItemNodeInfo>(n);
            if (!r)
                continue;
            metadata += r->NodeType == ntMetaData;
            if (r->NodeType == ntSection && r->SectionInfo)
                EXPECT_FALSE(r->SectionInfo->CompositeName.startsWith(QStringLiteral("m2-")))
                    << r->SectionInfo->CompositeName.toStdString();
        }
        EXPECT_GE(metadata, 4);
    }
}

// The window's box shows whether the next open shows the window; OK stores
// it and the configuration file keeps it. The loading window hides meanwhile.
TEST_F(WiringTest, WarningWindowBoxIsTheSettingAndHidesTheLoadingWindow)
{
    int shown = 0;
    QString memo;
    bool ticked = false, loadingVisible = true, untick = false;
    Frm->WarningInfoShowHook = [&](TFrmOpenSubmErrorInfo& frm) {
        ++shown;
        frm.show();
        memo = frm.mmWarningInfo->toPlainText();
        ticked = frm.chkShowWarnInfo->isChecked();
        loadingVisible = Frm->LoadingWindowVisible();
        EXPECT_EQ(frm.windowTitle(), QStringLiteral("Warning Information"));
        if (untick)
            frm.chkShowWarnInfo->setChecked(false);
        frm.btnOK->click();
    };
    ASSERT_TRUE(Frm->OpenAppSteps.ShowWarningInfo);
    Frm->ShowLoading(true);
    ASSERT_TRUE(Frm->LoadingWindowVisible());
    Frm->ConfigItem()->ShowWarningInfo = true;
    Frm->OpenAppSteps.ShowWarningInfo(QStringLiteral("[1]\nsequence 0001\n\n[2]\nsequence 0002\n"));
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(memo, QStringLiteral("[1]\nsequence 0001\n\n[2]\nsequence 0002"));
    EXPECT_TRUE(ticked);
    EXPECT_FALSE(loadingVisible) << "hidden while the question is up";
    EXPECT_TRUE(Frm->LoadingWindowVisible()) << "back after it";
    EXPECT_TRUE(Frm->ConfigItem()->ShowWarningInfo);

    untick = true;
    Frm->OpenAppSteps.ShowWarningInfo(QStringLiteral("[1]\nsequence 0001\n"));
    ASSERT_EQ(shown, 2);
    EXPECT_FALSE(Frm->ConfigItem()->ShowWarningInfo);
    TConfigItem back;
    LoadConfigItemFromXml(back, nullptr, GetConfigXmlFile());
    EXPECT_FALSE(back.ShowWarningInfo);
    Frm->ConfigItem()->ShowWarningInfo = true;
    Frm->WriteConfigItemToXml();
    LoadConfigItemFromXml(back, nullptr, GetConfigXmlFile());
    EXPECT_TRUE(back.ShowWarningInfo);

    // A message box during the load hides it as well.
    bool visibleDuringMessage = true;
    SetMainMessageDlgHook([&](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) {
        visibleDuringMessage = Frm->LoadingWindowVisible();
        return mrOk;
    });
    MainMessageDlg(QStringLiteral("a question"), mtWarning, {mbOK});
    EXPECT_FALSE(visibleDuringMessage);
    EXPECT_TRUE(Frm->LoadingWindowVisible());
    Frm->SetLoadingClose(nullptr);
    EXPECT_FALSE(Frm->LoadingWindowVisible());
}

TEST_F(WiringTest, LifecycleFunctionsUseTheParsersSequenceTest)
{
    ASSERT_TRUE(LifecycleHooks().IsSequenceNum);
    // The parser's test takes any digit text in the range, not only four digits.
    EXPECT_TRUE(LifecycleHooks().IsSequenceNum(QStringLiteral("12")));
    EXPECT_TRUE(LifecycleHooks().IsSequenceNum(QStringLiteral("0003")));
    EXPECT_FALSE(LifecycleHooks().IsSequenceNum(QStringLiteral("00a3")));
}

// ---------------------------------------------------------------- the program's hooks

namespace {

// Hooks that wait for windows or engines not built yet; each is set by the
// issue that builds its part, which removes it here.
const QSet<QString> kNotBuiltYet = {};

} // namespace

// The run-long objects as main() makes them: every hook of the shared layers
// is filled, except those named above as waiting for their part.
TEST_F(MainWindowTest, ProgramFillsEveryHookOfItsSharedLayers)
{
    auto lang = std::make_unique<TDmLang>();
    auto frm = std::make_unique<TFrmMain>(QStringList{});
    QStringList unset, setButListed;
    for (const TSeam& s : frm->ProgramSeams()) {
        if (!s.Set && !kNotBuiltYet.contains(s.Name))
            unset << s.Name;
        if (s.Set && kNotBuiltYet.contains(s.Name))
            setButListed << s.Name;
    }
    EXPECT_TRUE(unset.isEmpty()) << "unset: " << unset.join(u' ').toStdString();
    EXPECT_TRUE(setButListed.isEmpty()) << "set now, remove from the list: " << setButListed.join(u' ').toStdString();
    // The language module reads the parser's interface languages.
    ASSERT_NE(DmLang->Settings(), nullptr);
    EXPECT_FALSE(DmLang->Settings()->LanguagesList.IsEmpty());
    // The hooks answer for this window: online state, document addresses, cache root.
    EXPECT_FALSE(ContextIsHandShakeProtocol());
    frm->HandshakeMsg()->HasHandshakeMsg = true;
    EXPECT_TRUE(ContextIsHandShakeProtocol());
    frm->HandshakeMsg()->HasHandshakeMsg = false;
    EXPECT_EQ(LifecycleHooks().GetRelativePathFromURL(QStringLiteral("https://portal/doc?relativepath=0001/m1/a.pdf")),
              QStringLiteral("0001/m1/a.pdf"));
    TLeafInfo leaf;
    leaf.url = QStringLiteral("/data/app/0001/m1/a.pdf");
    EXPECT_EQ(LifecycleHooks().GetLeafDocumentURL(&leaf), leaf.url);
    frm->OnlineCacheRoot = QStringLiteral("/cache/root");
    EXPECT_EQ(EAEUServices().CachedPath(), QStringLiteral("/cache/root"));
    // A completed build sets the lifecycle model.
    frm->LifecycleModel = lmCascade;
    frm->OpenApp(kEuApp);
    EXPECT_EQ(frm->LifecycleModel, lmDoNotCascade);

    // Closing the window leaves no hook pointing at it.
    frm.reset();
    EXPECT_FALSE(CommonContext().IsHandShakeProtocol);
    EXPECT_FALSE(EAEUServices().DupXMLPrompt);
    EXPECT_FALSE(LifecycleHooks().EAEUAllLeafList);
    EXPECT_EQ(DmLang->Settings(), nullptr);
}

// The EAEU open through its command: the folder-or-file picker, the choice of
// loading method for two files of one sequence, the loading-result list, and
// the trees: sequences with their own documents, a current view with all.
TEST_F(WiringTest, EAEUFolderOpensThroughItsDialogs)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("app"));
    for (const char* f : {"2021/seq1.xml", "2022/seq2.xml", "2022/seq2-big.xml"}) {
        const QString to = root + QLatin1Char('/') + QLatin1String(f);
        QDir().mkpath(QFileInfo(to).absolutePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_TEST_DATA "/eaeu/app/") + QLatin1String(f), to));
    }
    Frm->ConfigItem()->ShowEAEUDupXML = true;
    Frm->ConfigItem()->ShowEAEUXmlList = true;
    Frm->ConfigItem()->EAEUXmlLoadType = 0;
    QStringList shown;
    int listed = 0;
    ModalDialogHook() = [&](QDialog& dlg) {
        shown << dlg.objectName();
        if (auto* pick = dynamic_cast<TfrmSelFolderOrFile*>(&dlg)) {
            pick->edtPath->setText(root);
            return int(QDialog::Accepted);
        }
        if (auto* dup = dynamic_cast<TfrmEAEUDupXML*>(&dlg)) {
            EXPECT_EQ(dup->windowTitle(), QStringLiteral("Loading method selection"));
            EXPECT_EQ(dup->ItemIndex(), 0);
            dup->SetItemIndex(1); // the larger file, with the extra document
            dup->cbNoPro->setChecked(true);
            return int(QDialog::Accepted);
        }
        if (auto* list = dynamic_cast<TfrmEAEUXmlFileList*>(&dlg)) {
            list->FormShow();
            listed = list->lvXMLFileList->topLevelItemCount();
            list->cbNoPro->setChecked(true);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    Frm->actOpenEAEUExecute();
    ModalDialogHook() = nullptr;
    EXPECT_EQ(shown, (QStringList{"frmSelFolderOrFile", "frmEAEUDupXML", "frmEAEUXmlFileList"}));
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(Frm->ConfigItem()->EAEUXmlLoadType, 1);
    EXPECT_FALSE(Frm->ConfigItem()->ShowEAEUDupXML);
    EXPECT_FALSE(Frm->ConfigItem()->ShowEAEUXmlList);
    ASSERT_EQ(Frm->Parser()->ApplicationInfo->Region, QStringLiteral("eaeu"));

    // Every node expanded: each leaf node lies below the node of its own sequence,
    // or below the current view, which holds every document.
    Tree->FullExpand(nullptr);
    QSet<QString> current;
    for (PVirtualNode n = Tree->GetFirst(); n; n = Tree->GetNext(n)) {
        const TItemNodeInfo* r = Rec(n);
        if (!r || r->NodeType != ntLeaf || !r->LeafInfo)
            continue;
        const TItemNodeInfo* top = nullptr;
        for (PVirtualNode p = Tree->GetParent(n); p; p = Tree->GetParent(p))
            if (const TItemNodeInfo* pr = Rec(p); pr && (pr->NodeType == ntSubmission || pr->NodeType == ntCurrent))
                top = pr;
        ASSERT_NE(top, nullptr);
        if (top->NodeType == ntCurrent)
            current.insert(r->LeafInfo->EAEU().DocId);
        else
            EXPECT_EQ(r->LeafInfo->SubmInfo, top->SubmInfo) << r->LeafInfo->EAEU().DocId.toStdString();
    }
    EXPECT_EQ(current, (QSet<QString>{"D1", "D2", "D3", "D4", "D5", "D6"}));
}

// A US 3.3 application whose other sequences lie in another application's
// folder (as the application list knows them): they are read with it.
TEST_F(WiringTest, US33SequencesOfOtherApplicationFoldersAreLoaded)
{
    QTemporaryDir dir;
    const QString from = QStringLiteral(CORVANE_TEST_DATA "/regional/us-3.3/0000/");
    for (const QString& target : {dir.filePath(QStringLiteral("primary/0000/")), dir.filePath(QStringLiteral("other/0010/"))})
        for (const char* f : {"index.xml", "m1/us/us-regional.xml"}) {
            QDir().mkpath(QFileInfo(target + QLatin1String(f)).absolutePath());
            ASSERT_TRUE(QFile::copy(from + QLatin1String(f), target + QLatin1String(f)));
        }
    // The other folder's copy is sequence 0010 of the same application.
    const QString otherRegional = dir.filePath(QStringLiteral("other/0010/m1/us/us-regional.xml"));
    QFile::setPermissions(otherRegional, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    WriteText(otherRegional, ReadText(otherRegional).replace(QStringLiteral(">0003</sequence-number>"),
                                                             QStringLiteral(">0010</sequence-number>")));
    auto* row = new TProviderApp;
    row->ID = QStringLiteral(" 123456 ");
    row->Region = QStringLiteral("us");
    auto* other = new TSecondarySequence;
    other->ApplicationNum = QStringLiteral("123456");
    other->SequenceNum = QStringLiteral("0010");
    other->SequencePath = dir.filePath(QStringLiteral("other/0010"));
    row->MyOtherSequencesList.Add(std::unique_ptr<TSecondarySequence>(other));
    Frm->eCTDAppList.append(row);

    QStringList warnings;
    Frm->WarningInfoShowHook = [&](TFrmOpenSubmErrorInfo& w) { warnings << w.mmWarningInfo->toPlainText(); };
    Frm->OpenApp(dir.filePath(QStringLiteral("primary")));
    const TApplicationInfo& A = *Frm->Parser()->ApplicationInfo;
    ASSERT_EQ(A.SubmissionList.Count(), 2);
    const TSubmissionInfo* added = A.GetSubmissionBySequenceNum(QStringLiteral("0010"));
    ASSERT_TRUE(added && added->BackboneInfo);
    EXPECT_EQ(added->BackboneInfo->SequenceNumDescInPrimary, QStringLiteral("0010"));
    EXPECT_EQ(added->BackboneInfo->BackboneRootUrl, dir.filePath(QStringLiteral("other/0010/")));
    // Rows of other applications or regions add nothing.
    row->Region = QStringLiteral("EU");
    Answer = mrNo;
    Frm->OpenApp(dir.filePath(QStringLiteral("primary")));
    EXPECT_EQ(Frm->Parser()->ApplicationInfo->SubmissionList.Count(), 1);
}

// The popup's form and cover-letter commands open the region's sections'
// documents below the focused sequence; without any they say so.
TEST_F(WiringTest, ApplicationFormAndCoverLetterOfASequence)
{
    Open(kEuApp);
    TVirtualStringTree* sv = Frm->VSTeCTDSV->Tree();
    Frm->pcLeft->setCurrentWidget(Frm->tsSequenceView);
    PVirtualNode seq = nullptr;
    for (PVirtualNode n = sv->GetFirst(); n && !seq; n = sv->GetNext(n)) {
        const TItemNodeInfo* r = sv->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntSubmission && r->SubmInfo && r->SubmInfo->SequenceNumber == QLatin1String("0000"))
            seq = n;
    }
    ASSERT_NE(seq, nullptr);
    sv->SetFocusedNode(seq);
    const auto openedFiles = [&] {
        QStringList names;
        for (const TItemNodeInfo* r : Frm->OpenedItemNodeInfoList)
            names << (r && r->LeafInfo ? QFileInfo(r->LeafInfo->url).fileName() : QString());
        return names;
    };
    Frm->OpenCoverLetter1Click();
    EXPECT_EQ(openedFiles(), QStringList{"ema-cover.pdf"});
    Frm->OpenApplicationForm1Click();
    EXPECT_EQ(openedFiles(), (QStringList{"ema-cover.pdf", "ema-form.pdf"}));
    // Again: the tabs are activated, not opened twice.
    Frm->OpenCoverLetter1Click();
    EXPECT_EQ(Frm->pcContent->count(), 2);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();

    // Below a document there is no cover letter; after the tree's last node no form.
    PVirtualNode leaf = nullptr;
    for (PVirtualNode n = sv->GetNext(seq); n && !leaf; n = sv->GetNext(n))
        if (const TItemNodeInfo* r = sv->GetNodeData<TItemNodeInfo>(n); r && r->NodeType == ntLeaf)
            leaf = n;
    ASSERT_NE(leaf, nullptr);
    sv->SetFocusedNode(leaf);
    Frm->OpenCoverLetter1Click();
    sv->SetFocusedNode(sv->GetLast());
    Frm->OpenApplicationForm1Click();
    EXPECT_EQ(Messages, (QStringList{"msg.coverletter.node.not.exist", "msg.form.node.not.exist"}));
    EXPECT_EQ(Frm->pcContent->count(), 2);
    EXPECT_EQ(TFrmMain::FormSectionTag(QStringLiteral("kr"), true), QString());
}

// Online, a study file waits while the study archive is still being fetched.
TEST_F(WiringTest, StudyFileWaitsForItsArchiveOnline)
{
    Open(kEuApp);
    Messages.clear();
    const QString stf = kEuApp + QStringLiteral("/0000/index.xml"); // an XML document of the application
    TLeafInfo leaf;
    leaf.url = leaf.OriginalURL = stf;
    leaf.relativePath = QStringLiteral("0000/m5/stf-st-101.xml");
    leaf.operation = QStringLiteral("new");
    TItemNodeInfo rec;
    rec.NodeType = ntLeaf;
    rec.LeafInfo = &leaf;

    Frm->HandshakeMsg()->HasHandshakeMsg = true;
    auto* worker = new TDownloadSTF(Frm.get());
    Frm->DownloadSTFWorker = worker;
    Frm->Parser()->DownloadSTFFinished = false;
    Frm->TriedToOpenSTF = false;
    Frm->OpenDocFile(&rec, true);
    EXPECT_TRUE(Frm->TriedToOpenSTF);
    EXPECT_EQ(Messages, QStringList{"msg.mainunit.stf.unavailable"});
    EXPECT_EQ(Frm->pcContent->count(), 0);

    // Once the archive is in, the file is no longer held back.
    Frm->Parser()->DownloadSTFFinished = true;
    Frm->TriedToOpenSTF = false;
    Frm->OpenDocFile(&rec, false);
    EXPECT_FALSE(Frm->TriedToOpenSTF);
    Frm->HandshakeMsg()->HasHandshakeMsg = false;
    delete worker;
}

// A tab's hint names the document inside its application; a file outside
// the application is named with its folder in the Document menu; the
// Bookmarks page has no export.
TEST_F(WiringTest, TabHintsDocumentMenuAndBottomPages)
{
    Open(kEuApp);
    const PVirtualNode leaf = FirstPdfLeaf();
    ASSERT_NE(leaf, nullptr);
    DoubleClick(leaf);
    ASSERT_EQ(Frm->pcContent->count(), 1);
    const TLeafInfo* L = Rec(leaf)->LeafInfo;
    const QStringList lines = Frm->ContentTabHint(0).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << Frm->ContentTabHint(0).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Title: ") + L->title);
    const QString seqFolder = QFileInfo(QDir::cleanPath(L->SubmInfo->BackboneInfo->BackboneRootUrl)).fileName();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Path: ") + seqFolder + u'/')) << lines[1].toStdString();
    EXPECT_TRUE(L->url.endsWith(lines[1].mid(6)));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Status: ")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Size: ")));
    // Over the tab strip hints stay up a minute; leaving gives the time back.
    const int before = Frm->HintHidePause;
    Frm->pcContentMouseEnter();
    EXPECT_EQ(Frm->HintHidePause, 60000);
    Frm->pcContentMouseLeave();
    EXPECT_EQ(Frm->HintHidePause, before);

    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("letters/extra.pdf"));
    QDir().mkpath(QFileInfo(outside).absolutePath());
    ASSERT_TRUE(QFile::copy(QFileInfo(L->url).absoluteFilePath(), outside));
    // (Such a file is refused by the document open; the menu text still names its folder.)
    EXPECT_EQ(Frm->WithOwnFolderPrefix(outside, QStringLiteral("extra.pdf")), QStringLiteral("letters\\extra.pdf"));
    EXPECT_EQ(Frm->WithOwnFolderPrefix(L->url, QStringLiteral("x.pdf")), QStringLiteral("x.pdf"));
    Frm->CloseAllTabs1Click();

    Frm->pcBottom->setCurrentWidget(Frm->tsMyBriefcase);
    EXPECT_TRUE(Frm->sbtnExportSR->isHidden());
    Frm->pcBottom->setCurrentWidget(Frm->tsSearchResults);
    EXPECT_FALSE(Frm->sbtnExportSR->isHidden());
}

// The region layout: jp and kr items, the view buttons' images, the tw title font.
TEST_F(WiringTest, RegionLayoutItemsImagesAndFont)
{
    Open(kEuApp);
    EXPECT_EQ(Frm->tbnCumulativeView->property("ImageIndex").toInt(), 18);
    QAction* n1 = Frm->findChild<QAction*>(QStringLiteral("N1"));
    ASSERT_TRUE(n1);
    QAction* activity = Frm->findChild<QAction*>(QStringLiteral("ActivityView1"));
    ASSERT_TRUE(activity);
    Frm->ApplyRegionLayout(QStringLiteral("jp"));
    EXPECT_FALSE(n1->isVisible());
    EXPECT_FALSE(Frm->SequenceView->isVisible());
    Frm->ApplyRegionLayout(QStringLiteral("kr"));
    EXPECT_TRUE(n1->isVisible());
    EXPECT_FALSE(activity->isVisible());
    Frm->ApplyRegionLayout(QStringLiteral("tw"));
    EXPECT_TRUE(activity->isVisible());
    EXPECT_TRUE(Frm->VSTeCTDTOC->font().families().contains(QStringLiteral("Noto Sans CJK SC")));
    EXPECT_TRUE(Frm->lvSearchResult->font().families().contains(QStringLiteral("Noto Sans CJK SC")));
    Frm->ApplyRegionLayout(QStringLiteral("eu"));
    EXPECT_FALSE(Frm->VSTeCTDTOC->font().families().contains(QStringLiteral("Noto Sans CJK SC")));
}

// "Prev" opens the document before the active tab's in its tree.
TEST_F(WiringTest, PrevOpensTheDocumentBeforeTheActiveOne)
{
    Open(kEuApp);
    Tree->FullExpand(nullptr);
    QList<PVirtualNode> leaves;
    for (PVirtualNode n = Tree->GetFirst(); n; n = Tree->GetNext(n))
        if (const TItemNodeInfo* r = Rec(n); r && r->NodeType == ntLeaf && Tree->IsVisible(n) && r->LeafInfo
            && r->LeafInfo->url.endsWith(QLatin1String(".pdf")) && r->LeafInfo->operation != QLatin1String("delete"))
            leaves << n;
    ASSERT_GE(leaves.size(), 2);
    // The second document whose predecessor in the tree is the first.
    PVirtualNode second = nullptr, first = nullptr;
    for (int i = 1; i < leaves.size() && !second; ++i) {
        PVirtualNode p = Tree->GetPrevious(leaves[i]);
        while (p && !(Rec(p) && (Rec(p)->NodeType == ntLeaf) && Tree->IsVisible(p)))
            p = Tree->GetPrevious(p);
        if (p == leaves[i - 1]) {
            second = leaves[i];
            first = leaves[i - 1];
        }
    }
    ASSERT_TRUE(second && first);
    DoubleClick(second);
    ASSERT_EQ(Frm->pcContent->count(), 1);
    Frm->JumpToNode = nullptr;
    EXPECT_EQ(Frm->GetActiveDocNodeInfo(), Rec(first));
    Frm->JumpToNode = nullptr;
    Frm->tbtnDocPreClick();
    ASSERT_EQ(Frm->pcContent->count(), 2);
    EXPECT_EQ(Frm->OpenedItemNodeInfoList.value(Frm->pcContent->currentIndex()), Rec(first));
    EXPECT_TRUE(Frm->tbtnDocPre->isEnabled());
    Frm->CloseAllTabs1Click();
    EXPECT_EQ(Frm->GetActiveDocNodeInfo(), nullptr);
}

// "Next" opens the document after the active tab's; after the last one it opens nothing.
TEST_F(WiringTest, NextOpensTheDocumentAfterTheActiveOne)
{
    Open(kEuApp);
    Tree->FullExpand(nullptr);
    QList<PVirtualNode> docs;
    for (PVirtualNode n = Tree->GetFirst(); n; n = Tree->GetNext(n))
        if (const TItemNodeInfo* r = Rec(n); r && r->NodeType == ntLeaf && Tree->IsVisible(n) && r->LeafInfo
            && r->LeafInfo->url.endsWith(QLatin1String(".pdf")) && r->LeafInfo->operation != QLatin1String("delete"))
            docs << n;
    ASSERT_GE(docs.size(), 2);
    // A document directly followed by another PDF leaf.
    PVirtualNode first = nullptr, second = nullptr;
    for (int i = 0; i + 1 < docs.size() && !first; ++i) {
        PVirtualNode n = Tree->GetNext(docs[i]);
        while (n && !(Rec(n) && Rec(n)->NodeType == ntLeaf && Tree->IsVisible(n)))
            n = Tree->GetNext(n);
        if (n == docs[i + 1]) {
            first = docs[i];
            second = docs[i + 1];
        }
    }
    ASSERT_TRUE(first && second);
    DoubleClick(first);
    ASSERT_EQ(Frm->pcContent->count(), 1);
    Frm->JumpToNode = nullptr;
    Frm->tbtnDocNextClick();
    ASSERT_EQ(Frm->pcContent->count(), 2);
    EXPECT_EQ(Frm->OpenedItemNodeInfoList.value(Frm->pcContent->currentIndex()), Rec(second));
    EXPECT_TRUE(Frm->tbtnDocNext->isEnabled());
    Frm->CloseAllTabs1Click();

    // The last visible document of the tree: Next opens nothing.
    PVirtualNode last = nullptr;
    for (PVirtualNode n = Tree->GetFirst(); n; n = Tree->GetNext(n))
        if (const TItemNodeInfo* r = Rec(n); r && Tree->IsVisible(n) &&
            (r->NodeType == ntLeaf || r->NodeType == ntSTFLeaf || r->NodeType == ntPhysicsFile))
            last = n;
    ASSERT_TRUE(last);
    if (last != docs.last())
        GTEST_SKIP() << "the tree's last document is not a PDF leaf";
    DoubleClick(last);
    ASSERT_EQ(Frm->pcContent->count(), 1);
    Frm->JumpToNode = nullptr;
    Frm->tbtnDocNextClick();
    EXPECT_EQ(Frm->pcContent->count(), 1);
    EXPECT_EQ(Frm->OpenedItemNodeInfoList.value(Frm->pcContent->currentIndex()), Rec(last));
}

namespace {

// "Bookmarks" (tool button, File and View items) shows the bottom pane on its Bookmarks page.
TEST_F(WiringTest, BookmarksCommandsShowTheBookmarksPage)
{
    for (const char* how : {"BtnOW", "OfflineWorkspace1", "MyBriefcase1"}) {
        SCOPED_TRACE(how);
        Frm->pcBottom->setCurrentIndex(0);
        Frm->pnlSR->setVisible(false);
        if (QString::fromLatin1(how) == QLatin1String("BtnOW"))
            Frm->BtnOW->click();
        else
            Frm->findChild<QAction*>(QString::fromLatin1(how))->trigger();
        EXPECT_EQ(Frm->pcBottom->currentWidget(), Frm->tsMyBriefcase);
        EXPECT_FALSE(Frm->pnlSR->isHidden());
        EXPECT_FALSE(Frm->sbtnExportSR->isVisible());
        EXPECT_TRUE(Frm->OfflineWorkspace1->isChecked());
    }
    // Without a NeeS application "CTD TOC" opens nothing.
    Frm->OC1->trigger();
    EXPECT_EQ(Frm->pcContent->count(), 0);
}

} // namespace
