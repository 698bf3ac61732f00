// Runs by hand: a picture of the opened sample (CORVANE_TOC_SCREENSHOT=file.png,
// under a real display), the README's pictures (CORVANE_README_PICTURES=folder,
// scripts/screenshots.sh) and the open and expansion times of a large
// application (CORVANE_TOC_BENCH=folder). Skipped otherwise.
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/documents/contentpagecontrol.h"
#include "mainwindow/mainwindow.h"
#include "properties/frmdetail.h"
#include "properties/toplineinfo.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/toctree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {

struct TManualWindow
{
    TManualWindow()
    {
        SetMainMessageDlgHook([](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, bool) { return mrOk; });
        // The program folder beside the test holds the copied program data.
        SetAppDirOverride(QCoreApplication::applicationDirPath());
        Lang = std::make_unique<TDmLang>();
        Frm = std::make_unique<TFrmMain>(QStringList{});
    }
    ~TManualWindow()
    {
        Frm.reset();
        Lang.reset();
        SetAppDirOverride(QString());
        SetMainMessageDlgHook({});
    }
    std::unique_ptr<TDmLang> Lang;
    std::unique_ptr<TFrmMain> Frm;
};

TEST(Manual, Screenshot)
{
    const QString file = qEnvironmentVariable("CORVANE_TOC_SCREENSHOT");
    if (file.isEmpty())
        GTEST_SKIP();
    TManualWindow w;
    TFrmMain& frm = *w.Frm;
    frm.resize(1400, 900);
    frm.SetAllLeftWidth(640);
    frm.show();
    QTest::qWait(500);
    frm.OpenApp(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    TVirtualStringTree* tree = frm.VSTeCTDTOC->Tree();
    // Expand the current view's modules 1 and 3 and sequence 0002's module 3 fully.
    const PVirtualNode root = tree->GetFirst();
    const PVirtualNode current = tree->GetFirstChild(root);
    for (PVirtualNode m = tree->GetFirstChild(current); m; m = tree->GetNextSibling(m)) {
        const QString text = frm.TocHandlers->NodeText(tree, m);
        if (text.startsWith(QLatin1Char('3')) || text.startsWith(QLatin1Char('1')))
            tree->FullExpand(m);
    }
    for (PVirtualNode s = tree->GetNextSibling(current); s; s = tree->GetNextSibling(s))
        if (frm.TocHandlers->NodeText(tree, s).startsWith(QLatin1String("0002")))
            tree->FullExpand(s);
        else
            tree->SetExpanded(s, false);
    frm.VSTeCTDTOC->setFocus();
    QTest::qWait(800);
    QApplication::processEvents();
    frm.grab().save(file);
}

namespace {

// The first node below `under` whose text starts with `text`.
PVirtualNode FindNode(TFrmMain& frm, TVirtualStringTree* tree, PVirtualNode under, const QString& text)
{
    for (PVirtualNode n = tree->GetFirstChild(under); n; n = tree->GetNextSibling(n)) {
        if (frm.TocHandlers->NodeText(tree, n).startsWith(text))
            return n;
        if (const PVirtualNode deeper = FindNode(frm, tree, n, text))
            return deeper;
    }
    return nullptr;
}

void Settle(int ms)
{
    QTest::qWait(ms);
    QApplication::processEvents();
}

// Opens the document of a tree node in a tab, as a double click does.
void OpenDocument(TFrmMain& frm, TVirtualStringTree* tree, PVirtualNode node)
{
    ASSERT_NE(node, nullptr);
    for (PVirtualNode a = tree->GetParent(node); a; a = tree->GetParent(a))
        tree->SetExpanded(a, true);
    tree->SetFocusedNode(node);
    tree->ScrollIntoView(node, true);
    frm.miOpenNewTabClick(true);
    Settle(1500);
}

} // namespace

// The README's pictures, taken from the samples (scripts/screenshots.sh).
TEST(Manual, ReadmePictures)
{
    const QString folder = qEnvironmentVariable("CORVANE_README_PICTURES");
    if (folder.isEmpty())
        GTEST_SKIP();
    TManualWindow w;
    TFrmMain& frm = *w.Frm;
    frm.resize(1400, 900);
    frm.SetAllLeftWidth(560);
    frm.show();
    Settle(500);
    frm.OpenApp(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    Settle(800);
    TVirtualStringTree* toc = frm.VSTeCTDTOC->Tree();
    const PVirtualNode root = toc->GetFirst();
    ASSERT_NE(root, nullptr);
    const PVirtualNode current = toc->GetFirstChild(root);

    // Table of contents: the current view's modules 1 and 3, sequence 0002 in full.
    for (PVirtualNode m = toc->GetFirstChild(current); m; m = toc->GetNextSibling(m)) {
        const QString text = frm.TocHandlers->NodeText(toc, m);
        if (text.startsWith(QLatin1Char('3')) || text.startsWith(QLatin1Char('1')))
            toc->FullExpand(m);
    }
    for (PVirtualNode s = toc->GetNextSibling(current); s; s = toc->GetNextSibling(s))
        if (frm.TocHandlers->NodeText(toc, s).startsWith(QLatin1String("0002")))
            toc->FullExpand(s);
        else
            toc->SetExpanded(s, false);
    frm.VSTeCTDTOC->setFocus();
    Settle(800);
    ASSERT_TRUE(frm.grab().save(folder + QStringLiteral("/screenshot-toc.png")));

    // A PDF tab with its top line, the window at 1280 x 800: a German mock-up of
    // sequence 0000 (one EMA envelope, no country list).
    frm.resize(1280, 800);
    Settle(300);
    const PVirtualNode mockup = FindNode(frm, toc, current, QStringLiteral("Mock-up outer carton - Germany"));
    OpenDocument(frm, toc, mockup);
    ASSERT_GT(frm.pcContent->count(), 0);
    ASSERT_FALSE(frm.LblTop01->isHidden());
    ASSERT_TRUE(frm.CbCountryList->isHidden());
    ASSERT_TRUE(frm.grab().save(folder + QStringLiteral("/screenshot-pdf.png")));

    // The Sequences tab with a document of sequence 0002 open.
    frm.resize(1400, 900);
    frm.pcLeft->setCurrentWidget(frm.tsSequenceView);
    Settle(800);
    TVirtualStringTree* sv = frm.VSTeCTDSV->Tree();
    PVirtualNode seq = nullptr;
    for (PVirtualNode n = sv->GetFirst(); n && !seq; n = sv->GetNext(n))
        if (frm.TocHandlers->NodeText(sv, n).startsWith(QLatin1String("0002")))
            seq = n;
    ASSERT_NE(seq, nullptr);
    sv->FullExpand(seq);
    Settle(500);
    PVirtualNode doc = nullptr;
    for (PVirtualNode n = sv->GetFirstChild(seq); n && !doc; n = sv->GetNext(n)) {
        const TItemNodeInfo* r = sv->GetNodeData<TItemNodeInfo>(n);
        if (r && r->NodeType == ntLeaf && r->LeafInfo && r->LeafInfo->operation == QLatin1String("replace"))
            doc = n;
    }
    OpenDocument(frm, sv, doc);
    frm.VSTeCTDSV->setFocus();
    Settle(500);
    ASSERT_TRUE(frm.grab().save(folder + QStringLiteral("/screenshot-sequences.png")));

    // The Properties window of that document.
    bool shown = false;
    FrmDetailShowHook() = [&](TFrmDetail& detail) {
        detail.show();
        Settle(500);
        shown = detail.grab().save(folder + QStringLiteral("/screenshot-properties.png"));
        detail.hide();
    };
    frm.miPropertiesClick();
    FrmDetailShowHook() = nullptr;
    EXPECT_TRUE(shown);
}

TEST(Manual, LargeApplication)
{
    const QString folder = qEnvironmentVariable("CORVANE_TOC_BENCH");
    if (folder.isEmpty())
        GTEST_SKIP();
    TManualWindow w;
    TFrmMain& frm = *w.Frm;
    frm.show();
    // The longest gap between two event-loop turns while opening.
    qint64 longestGap = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, gap.elapsed());
        gap.restart();
    });
    probe.start(0);
    QElapsedTimer t;
    t.start();
    frm.OpenApp(folder);
    const qint64 openMs = t.elapsed();
    probe.stop();
    TVirtualStringTree* tree = frm.VSTeCTDTOC->Tree();
    // Collapse and expand every node of the first levels and of one sequence, timing each.
    qint64 worst = 0;
    int timed = 0;
    QString worstText;
    const PVirtualNode root = tree->GetFirst();
    QList<PVirtualNode> nodes;
    for (PVirtualNode c = tree->GetFirstChild(root); c; c = tree->GetNextSibling(c))
        nodes.append(c);
    const PVirtualNode current = nodes.value(0);
    for (PVirtualNode c = tree->GetFirstChild(current); c; c = tree->GetNextSibling(c))
        nodes.append(c);
    for (PVirtualNode n : nodes) {
        tree->SetExpanded(n, false);
        QApplication::processEvents();
        t.restart();
        tree->SetExpanded(n, true);
        QApplication::processEvents();
        const qint64 ms = t.elapsed();
        ++timed;
        if (ms > worst) {
            worst = ms;
            worstText = frm.TocHandlers->NodeText(tree, n);
        }
    }
    // A full expansion of the current view's largest module.
    t.restart();
    PVirtualNode big = nullptr;
    int bigCount = -1;
    for (PVirtualNode c = tree->GetFirstChild(current); c; c = tree->GetNextSibling(c))
        if (tree->ChildCount(c) > bigCount)
            big = c, bigCount = tree->ChildCount(c);
    tree->FullExpand(big);
    QApplication::processEvents();
    const qint64 fullMs = t.elapsed();
    std::printf("open %lld ms, longest event-loop gap %lld ms, nodes %d, expansions %d, slowest %lld ms (%s), "
                "full expansion of the largest module %lld ms\n",
                static_cast<long long>(openMs), static_cast<long long>(longestGap), tree->TotalCount(), timed,
                static_cast<long long>(worst), qPrintable(worstText), static_cast<long long>(fullMs));
}

} // namespace
