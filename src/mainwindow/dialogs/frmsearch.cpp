/*
 * Collects the user's search choices and starts a background search, either over the table of
 * contents or over the studies. Showing the dialog prepares the lists from the application, the
 * settings and the valid values; the first time it also checks everything, and later shows keep
 * the earlier choices. A search copies the controls into a TSearchCriteria, hides the dialog,
 * prepares the main window's result pane and hands a TSearchThread to the main window. Each "All"
 * box mirrors its list in three states, and a partly checked box is what turns the sequence and
 * type filters on.
 */
#include "mainwindow/dialogs/frmsearch.h"

#include "core/base/log.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/model/applicationinfo.h"
#include "core/model/modelentries.h"
#include "core/online/handshake.h"
#include "core/settings/featuretables.h"
#include "core/settings/settings.h"
#include "core/common/commontext.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "parsing/validvalues.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"
#include "treeviews/searchthread.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

// Sets the object name and returns the same pointer with its own type, so a control can be
// created, named and stored in one expression.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Extra data kept on the rows: kind and code for submission types, level, category and value for
// the study tree. File tags use the value role as well.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kCodeRole = Qt::UserRole + 2;
constexpr int kLevelRole = Qt::UserRole + 3;
constexpr int kCategoryRole = Qt::UserRole + 4;
constexpr int kValueRole = Qt::UserRole + 5;

// The list owns the new row. Setting flags and check state makes the list emit itemChanged, so the
// callers that fill a list block its signals first.
QListWidgetItem* checkRow(QListWidget* list, const QString& text, bool checked = true)
{
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// The "All" box's state from its list's rows.
void SyncAllBox(QCheckBox* box, const QListWidget* list)
{
    // With five rows, five checked gives Checked, three gives PartiallyChecked and none gives
    // Unchecked. An empty list also gives Unchecked.
    int checked = 0;
    for (int i = 0; i < list->count(); ++i)
        checked += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    const QSignalBlocker block(box);
    box->setCheckState(list->count() > 0 && checked == list->count() ? Qt::Checked
                       : checked == 0                               ? Qt::Unchecked
                                                                    : Qt::PartiallyChecked);
}

void SetAllRows(QListWidget* list, Qt::CheckState state)
{
    // Without the block each changed row would run the list's handler and recount the "All" box
    // halfway through. The box is therefore left to the caller.
    const QSignalBlocker block(list);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(state);
}

double VersionNumber(const QString& text)
{
    // Reads with a decimal point whatever the user's locale is. Text that is no plain number gives
    // 0.0: " 3.3 " gives 3.3, but "3.2.2" gives 0.0 and so counts as older than 3.3.
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? v : 0.0;
}

} // namespace

void TAllCheckBox::nextCheckState()
{
    if (checkState() == Qt::PartiallyChecked)
        return; // a click on the grayed state changes nothing
    // A normal tristate box would step through the grayed state. Here clicks just switch between
    // on and off, and the grayed state is set by code alone.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

TfrmSearch::TfrmSearch(TFrmMain* main, QWidget* parent) : QDialog(parent), m_main(main)
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Search"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(484, 505);
    // Owned by the dialog and lent to the worker of a full-text search as a plain pointer.
    FullTextSearchResult = std::make_unique<TFullTextSearchResult>();

    auto* root = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    root->addWidget(PageControl1, 1);

    // ---- table of contents
    tsTOC = named(new QWidget(PageControl1), "tsTOC");
    PageControl1->addTab(tsTOC, QStringLiteral("Table of Contents Search"));
    auto* tl = new QVBoxLayout(tsTOC);
    gbSearchString = named(new QGroupBox(QStringLiteral(" Search String  "), tsTOC), "gbSearchString");
    auto* sl = new QVBoxLayout(gbSearchString);
    edtSearch = named(new QLineEdit(gbSearchString), "edtSearch");
    chkSections = named(new QCheckBox(QStringLiteral("Include section headings"), gbSearchString), "chkSections");
    cbReplaceOrDel = named(new QCheckBox(QStringLiteral("Include replaced or deleted documents"), gbSearchString),
                           "cbReplaceOrDel");
    cbReplaceOrDel->setChecked(true);
    cbSearchInPDF = named(new QCheckBox(QStringLiteral("Full-text search (This will take a long time)"), gbSearchString),
                          "cbSearchInPDF");
    // Off until FormShow has found out whether a full-text function is available.
    cbSearchInPDF->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(edtSearch), static_cast<QWidget*>(chkSections),
                       static_cast<QWidget*>(cbReplaceOrDel), static_cast<QWidget*>(cbSearchInPDF)})
        sl->addWidget(w);
    tl->addWidget(gbSearchString);
    auto* lists = new QHBoxLayout;
    gbSearchInM = named(new QGroupBox(QStringLiteral(" Modules "), tsTOC), "gbSearchInM");
    auto* ml = new QVBoxLayout(gbSearchInM);
    const char* moduleNames[] = {"cbM1", "cbM2", "cbM3", "cbM4", "cbM5"};
    const char* moduleTexts[] = {"1. Regional Administrative Information", "2. Summaries", "3. Quality",
                                 "4. Nonclinical Study Reports", "5. Clinical Study Reports"};
    // The addresses of the members let one loop create the five boxes and store each in its own
    // field.
    QCheckBox** modules[] = {&cbM1, &cbM2, &cbM3, &cbM4, &cbM5};
    for (int i = 0; i < 5; ++i) {
        *modules[i] = named(new QCheckBox(QString::fromLatin1(moduleTexts[i]), gbSearchInM), moduleNames[i]);
        (*modules[i])->setChecked(true);
        ml->addWidget(*modules[i]);
    }
    tl->addWidget(gbSearchInM);
    gbSubmType = named(new QGroupBox(QStringLiteral(" Submission Types "), tsTOC), "gbSubmType");
    auto* stl = new QVBoxLayout(gbSubmType);
    cbCheckAllST = named(new TAllCheckBox(QStringLiteral("All"), gbSubmType), "cbCheckAllST");
    // Needed so that the box can show the grayed state for a partly checked list.
    cbCheckAllST->setTristate(true);
    clbST = named(new QListWidget(gbSubmType), "clbST");
    stl->addWidget(cbCheckAllST);
    stl->addWidget(clbST);
    rgbSearchInSubm = named(new QGroupBox(QStringLiteral("Sequences"), tsTOC), "rgbSearchInSubm");
    auto* sql = new QVBoxLayout(rgbSearchInSubm);
    ckbAll = named(new TAllCheckBox(QStringLiteral("All"), rgbSearchInSubm), "ckbAll");
    ckbAll->setTristate(true);
    clbSubmissions = named(new QListWidget(rgbSearchInSubm), "clbSubmissions");
    sql->addWidget(ckbAll);
    sql->addWidget(clbSubmissions);
    lists->addWidget(gbSubmType, 3);
    lists->addWidget(rgbSearchInSubm, 2);
    tl->addLayout(lists, 1);

    // ---- study
    tsSS = named(new QWidget(PageControl1), "tsSS");
    PageControl1->addTab(tsSS, QStringLiteral("Study Search"));
    auto* ssl = new QVBoxLayout(tsSS);
    gbSSS = named(new QGroupBox(QStringLiteral(" Search String (Study Number/Study Title)"), tsSS), "gbSSS");
    auto* gl = new QVBoxLayout(gbSSS);
    EdtSearchSTF = named(new QLineEdit(gbSSS), "EdtSearchSTF");
    gl->addWidget(EdtSearchSTF);
    auto* kinds = new QHBoxLayout;
    CBNonClinical = named(new QCheckBox(QStringLiteral("Non-clinical"), gbSSS), "CBNonClinical");
    CBClinical = named(new QCheckBox(QStringLiteral("Clinical"), gbSSS), "CBClinical");
    CBNonClinical->setChecked(true);
    CBClinical->setChecked(true);
    kinds->addWidget(CBNonClinical);
    kinds->addWidget(CBClinical);
    gl->addLayout(kinds);
    ssl->addWidget(gbSSS);
    gbStudyIC = named(new QGroupBox(QStringLiteral("Study Category"), tsSS), "gbStudyIC");
    auto* icl = new QVBoxLayout(gbStudyIC);
    VSTCategory = named(new QTreeWidget(gbStudyIC), "VSTCategory");
    VSTCategory->setHeaderHidden(true);
    icl->addWidget(VSTCategory);
    ssl->addWidget(gbStudyIC, 1);
    gbStudyDFT = named(new QGroupBox(QStringLiteral("Study Document File Tag"), tsSS), "gbStudyDFT");
    auto* dfl = new QVBoxLayout(gbStudyDFT);
    cbAllFileTag = named(new TAllCheckBox(QStringLiteral("All"), gbStudyDFT), "cbAllFileTag");
    cbAllFileTag->setTristate(true);
    cbAllFileTag->setCheckState(Qt::Checked);
    clbFileTag = named(new QListWidget(gbStudyDFT), "clbFileTag");
    // Rows go to their sorted place as they are added, unlike the submission types, which are
    // sorted once at the end.
    clbFileTag->setSortingEnabled(true);
    dfl->addWidget(cbAllFileTag);
    dfl->addWidget(clbFileTag);
    ssl->addWidget(gbStudyDFT, 1);

    auto* bottom = new QHBoxLayout;
    lblWait = named(new QLabel(QStringLiteral("Preparing search, please wait..."), this), "lblWait");
    lblWait->setVisible(false);
    btnSearch = named(new QPushButton(QStringLiteral("Search"), this), "btnSearch");
    btnSearch->setDefault(true);
    btnCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    bottom->addWidget(lblWait);
    bottom->addStretch();
    bottom->addWidget(btnSearch);
    bottom->addWidget(btnCancel);
    root->addLayout(bottom);

    // The boxes react to clicks and not to state changes, so a state set by SyncAllBox does not
    // run back into the rows.
    connect(ckbAll, &QCheckBox::clicked, this, [this] { ckbAllClick(); });
    connect(cbCheckAllST, &QCheckBox::clicked, this, [this] { cbCheckAllSTClick(); });
    connect(cbAllFileTag, &QCheckBox::clicked, this, [this] { cbAllFileTagClick(); });
    connect(clbSubmissions, &QListWidget::itemChanged, this, [this] { clbSubmissionsClickCheck(); });
    connect(clbST, &QListWidget::itemChanged, this, [this] { clbSTClickCheck(); });
    connect(clbFileTag, &QListWidget::itemChanged, this, [this] { clbFileTagClickCheck(); });
    connect(VSTCategory, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { VSTCategoryChecked(item); });
    // Runs for a click on a tab, not for a page change made by code. The index is set first
    // because PageControl1Change looks at the current page.
    connect(PageControl1, &QTabWidget::tabBarClicked, this, [this](int index) {
        PageControl1->setCurrentIndex(index);
        PageControl1Change();
    });
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TfrmSearch::~TfrmSearch() = default;

void TfrmSearch::showEvent(QShowEvent* event)
{
    // Prepares the lists and the visible groups before the dialog appears.
    FormShow();
    QDialog::showEvent(event);
}

void TfrmSearch::FormShow()
{
    // Prefers the main window's parser and falls back to the global one; either may be null, and
    // the steps below check for that.
    TDmParse* p = m_main ? m_main->Parser() : DmParse;
    // 1.-2.
    PageControl1->setTabVisible(PageControl1->indexOf(tsSS), true);
    // Full-text search is offered just when the handshake supplied a function for it.
    const bool fullText = m_main && m_main->HandshakeMsg() && m_main->HandshakeMsg()->FnGetFullTextSearch;
    cbSearchInPDF->setVisible(fullText);
    cbSearchInPDF->setEnabled(fullText);
    (PageControl1->currentWidget() == tsSS ? EdtSearchSTF : edtSearch)->setFocus();
    // 3.
    if (!ValidValueObject && p) {
        // The valid values are read once and kept. If parsing throws, the error is logged and
        // nothing is assigned, so the study lists stay unfilled and the next show tries again.
        try {
            ValidValueObject = m_main && m_main->Is33() ? p->ParseValidValueObject33() : p->ParseValidValueObject();
        } catch (const std::exception& e) {
            LogRoutineError("TfrmSearch", "FormShow", e);
        }
    }
    // 4.
    if (m_main && !m_main->IsPreviousSearched) {
        // Runs until IsPreviousSearched is set further down, so defaults are restored on the first
        // show and the user's choices survive the later ones.
        cbReplaceOrDel->setChecked(true);
        for (QCheckBox* b : {cbM1, cbM2, cbM3, cbM4, cbM5})
            b->setChecked(true);
        FillSubmissionTypes();
        cbCheckAllST->setCheckState(Qt::Checked);
        // Setting the state by code sends no click, so the handler is called by hand to carry the
        // state to the rows. The same goes for ckbAll below.
        cbCheckAllSTClick();
        ckbAll->setCheckState(Qt::Checked);
        ckbAllClick();
        if (ValidValueObject)
            FillStudyValues();
    }
    // 7.
    IsStudy = false;
    // Set after the defaults were filled in; set any earlier, it would skip them.
    if (m_main)
        m_main->IsPreviousSearched = true;
    // 8.
    const QString appRegion = p && p->ApplicationInfo ? p->ApplicationInfo->Region : QString();
    if (appRegion == QLatin1String("jp"))
        PageControl1->setTabVisible(PageControl1->indexOf(tsSS), false);
    // These regions have neither the study page nor the submission type group. The group is shown
    // again in the other branch because the dialog is reused.
    if (appRegion == QLatin1String("kr") || appRegion == QLatin1String("eaeu")) {
        PageControl1->setTabVisible(PageControl1->indexOf(tsSS), false);
        gbSubmType->setVisible(false);
    } else {
        gbSubmType->setVisible(true);
    }
    // 9.
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    // 10.
    const bool noStudyGroups =
        QStringList{"eu", "ca", "au", "za", "gc", "ch", "th", "jo"}.contains(appRegion);
    // In these regions a study search is left with the text field and the two kind boxes. The
    // title is replaced after the language texts were applied, so that it stays.
    gbStudyIC->setVisible(!noStudyGroups);
    gbStudyDFT->setVisible(!noStudyGroups);
    if (noStudyGroups)
        gbSSS->setTitle(T("str.search.node.extension"));
}

// Fills the type list from the application's own entries, or from the settings when it has none.
// Rows come out checked; the "All" box is set by the caller.
void TfrmSearch::FillSubmissionTypes()
{
    // Keeps clbSTClickCheck from running for each row that is added.
    const QSignalBlocker block(clbST);
    clbST->clear();
    clbST->setSortingEnabled(false);
    TDmParse* p = m_main ? m_main->Parser() : DmParse;
    if (!p || !p->ApplicationInfo)
        return;
    TApplicationInfo& app = *p->ApplicationInfo;
    const QString appRegion = app.Region;
    // Besides the text, the row keeps what kind of entry it is and its code, which TocCriteria
    // reads back.
    const auto addEntry = [&](const QString& text, TSearchTypeRow::TKind kind, const QString& code) {
        QListWidgetItem* item = checkRow(clbST, text);
        item->setData(kKindRole, static_cast<int>(kind));
        item->setData(kCodeRole, code);
    };
    // The source depends on the region: activity types in "cn", unit types in "tw", "au" and "th",
    // and submission types elsewhere. Entries of an unexpected class are skipped.
    if (appRegion == QLatin1String("cn")) {
        TStringList& l = app.GetAllRegulatoryActivityTypes();
        for (int i = 0; i < l.Count(); ++i)
            if (const auto* e = l.ObjectAs<TCodeDisplay>(i))
                addEntry(e->Display, TSearchTypeRow::CodeEntry, e->Code);
    } else {
        const bool units = QStringList{"tw", "au", "th"}.contains(appRegion);
        TStringList& l = units ? app.GetAllSubmissionUnitTypes() : app.GetAllSubmissionTypes();
        for (int i = 0; i < l.Count(); ++i)
            if (const auto* e = l.ObjectAs<TSubmissionType>(i))
                addEntry(e->Display, TSearchTypeRow::SubmissionTypeEntry, e->Code);
    }
    // Without entries in the application, the list of the dialog's Region is taken from the
    // settings. Rows added by "plain" have no kind or code, so TocCriteria reads 0 and an empty
    // code for them.
    if (clbST->count() == 0) {
        const TSettings* st = p->UserSettings.get();
        const auto plain = [&](const TStringList& l) {
            for (int i = 0; i < l.Count(); ++i)
                checkRow(clbST, l[i]);
        };
        // Without settings the list stays empty.
        if (!st) {
        } else if (Region == QLatin1String("eu")) {
            plain(st->EUSubmTpesDisp);
        } else if (Region == QLatin1String("ch")) {
            plain(st->CHSubmTypesDisp);
        } else if (Region == QLatin1String("za")) {
            plain(st->ZASubmTypesDisp);
        } else if (Region == QLatin1String("gc")) {
            plain(st->GCSubmTypesDisp);
        } else if (Region == QLatin1String("us")) {
            // Below 3.3 the fixed list is used, and an unreadable version counts as 0.0 and lands
            // here too. From 3.3 on the entries come from US33Feature, with their codes.
            if (VersionNumber(app.RegionDtdVersion) < 3.3) {
                plain(st->USSubmTpesDisp);
            } else if (st->US33Feature) {
                for (const TUS33SubmissionType* e : st->US33Feature->SubmissionTypes)
                    if (e)
                        addEntry(e->Display, TSearchTypeRow::CodeEntry, e->Code);
            }
        } else if (Region == QLatin1String("ca")) {
            plain(st->CASubmTpesDisp);
        } else if (Region == QLatin1String("jp")) {
            TStringList types;
            GetSubmissionTypeList(types);
            plain(types);
        }
    }
    // Sorted by text once all rows are in; "tw" keeps the order of its source.
    if (Region != QLatin1String("tw"))
        clbST->sortItems();
}

// Needs a ValidValueObject, which FormShow checks before the call. Everything starts out checked.
void TfrmSearch::FillStudyValues()
{
    {
        // The block is limited to this scope and keeps VSTCategoryChecked from running while the
        // tree is half built.
        const QSignalBlocker block(VSTCategory);
        VSTCategory->clear();
        for (const TValidValueCategory* cat : ValidValueObject->ValidValueCategoryList) {
            if (!cat)
                continue;
            auto* node = new QTreeWidgetItem(VSTCategory, {cat->name});
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            node->setCheckState(0, Qt::Checked);
            // The level tells VSTCategoryChecked which way to carry a check: 1 for a category, 2
            // for a value below it.
            node->setData(0, kLevelRole, 1);
            node->setData(0, kCategoryRole, cat->name);
            for (const TValidValueItem* v : cat->ValidValueItemList) {
                // The label has the realm in front, so the bare value is stored separately for the
                // criteria. A realm "r" and a value "v" show as "[r]v" and store "v".
                auto* child = new QTreeWidgetItem(node, {QStringLiteral("[") + v->Realm + QStringLiteral("]") + v->Value});
                child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
                child->setCheckState(0, Qt::Checked);
                child->setData(0, kLevelRole, 2);
                child->setData(0, kCategoryRole, cat->name);
                child->setData(0, kValueRole, v->Value);
            }
            // Values are sorted within their category, and the categories themselves after the
            // loop.
            node->sortChildren(0, Qt::AscendingOrder);
        }
        VSTCategory->sortItems(0, Qt::AscendingOrder);
    }
    const QSignalBlocker block(clbFileTag);
    clbFileTag->clear();
    if (ValidValueObject->ValidValueFileTag)
        for (const TValidValueItem* v : ValidValueObject->ValidValueFileTag->ValidValueItemList) {
            // As in the tree, the label carries the realm and the role data carries the bare
            // value.
            QListWidgetItem* item = checkRow(clbFileTag, QStringLiteral("[") + v->Realm + QStringLiteral("] ") + v->Value);
            item->setData(kValueRole, v->Value);
        }
    cbAllFileTag->setCheckState(Qt::Checked);
}

// Replaces the sequence rows with unchecked ones. A single sequence leaves nothing to choose and
// is checked at once, while three start with nothing checked and the "All" box off.
void TfrmSearch::InitSubmissionList(const QStringList& list)
{
    {
        const QSignalBlocker block(clbSubmissions);
        clbSubmissions->clear();
        for (const QString& s : list)
            checkRow(clbSubmissions, s, false);
    }
    if (clbSubmissions->count() == 1)
        CheckAllSubmissions();
    SyncAllBox(ckbAll, clbSubmissions);
}

void TfrmSearch::CheckAllSubmissions()
{
    SetAllRows(clbSubmissions, Qt::Checked);
    // SetAllRows suppresses the list's signal, so the box has to be brought in line here.
    SyncAllBox(ckbAll, clbSubmissions);
}

// Appends in row order and does not clear the list passed in.
void TfrmSearch::GetCheckedSubmissions(QStringList& list) const
{
    for (int i = 0; i < clbSubmissions->count(); ++i)
        if (clbSubmissions->item(i)->checkState() == Qt::Checked)
            list << clbSubmissions->item(i)->text();
}

void TfrmSearch::ckbAllClick()
{
    // A click on a grayed box leaves it grayed but still arrives here; the user's own selection
    // must then stay. The two handlers below follow the same rule.
    if (ckbAll->checkState() != Qt::PartiallyChecked)
        SetAllRows(clbSubmissions, ckbAll->checkState());
}

void TfrmSearch::cbCheckAllSTClick()
{
    if (cbCheckAllST->checkState() != Qt::PartiallyChecked)
        SetAllRows(clbST, cbCheckAllST->checkState());
}

void TfrmSearch::cbAllFileTagClick()
{
    if (cbAllFileTag->checkState() != Qt::PartiallyChecked)
        SetAllRows(clbFileTag, cbAllFileTag->checkState());
}

// A change to one row recounts its whole list, so the box always follows from the rows.
void TfrmSearch::clbSubmissionsClickCheck() { SyncAllBox(ckbAll, clbSubmissions); }
void TfrmSearch::clbSTClickCheck() { SyncAllBox(cbCheckAllST, clbST); }
void TfrmSearch::clbFileTagClickCheck() { SyncAllBox(cbAllFileTag, clbFileTag); }

// Carries a check down from a category to its values, and up from a value to its category.
void TfrmSearch::VSTCategoryChecked(QTreeWidgetItem* item)
{
    if (m_updating || !item)
        return;
    // The check states set below emit itemChanged again; the flag makes those nested calls return
    // at once. No path below returns before it is reset.
    m_updating = true;
    if (item->data(0, kLevelRole).toInt() == 1) {
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setCheckState(0, item->checkState(0));
    } else if (QTreeWidgetItem* cat = item->parent()) {
        // One checked value is enough to check the category, so a checked category does not mean
        // that all its values are.
        if (item->checkState(0) == Qt::Checked) {
            cat->setCheckState(0, Qt::Checked);
        } else {
            // The category is cleared with its last value: of three values, clearing two leaves it
            // checked and clearing the third unchecks it.
            bool any = false;
            for (int i = 0; i < cat->childCount(); ++i)
                any = any || cat->child(i)->checkState(0) == Qt::Checked;
            if (!any)
                cat->setCheckState(0, Qt::Unchecked);
        }
    }
    m_updating = false;
}

// Keeps the main window's left pane in step with the chosen search page.
void TfrmSearch::PageControl1Change()
{
    if (PageControl1->currentWidget() == tsTOC) {
        IsStudy = false;
        setWindowTitle(T("msg.searchunit.toc.search"));
        if (m_main)
            m_main->pcLeft->setCurrentWidget(m_main->tsTOC);
        return;
    }
    IsStudy = true;
    setWindowTitle(T("msg.searchunit.study.search"));
    lblWait->setVisible(true);
    if (m_main) {
        m_main->ShowStatusText(T("msg.searchunit.building.study.view"));
        const int idx = m_main->pcLeft->indexOf(m_main->tsStudyView);
        // The study page may be missing or hidden in the main window; the switch is then skipped.
        if (idx >= 0 && m_main->pcLeft->isTabVisible(idx)) {
            const bool byCode = m_main->PageSetByCode;
            // Marks the page switch as made by code while it happens, then puts back the earlier
            // value instead of a plain false, in case a caller had already set it. pcLeftChange is
            // then called directly for the new page.
            m_main->PageSetByCode = true;
            m_main->pcLeft->setCurrentWidget(m_main->tsStudyView);
            m_main->PageSetByCode = byCode;
            m_main->pcLeftChange();
        }
        m_main->ShowStatusText(QString());
    }
    lblWait->setVisible(false);
}

// The current page decides which search runs. Standard exceptions are logged here and do not reach
// the event loop.
void TfrmSearch::btnSearchClick()
{
    try {
        if (PageControl1->currentWidget() != tsSS) {
            // Set again from the page itself, because the page can change without
            // PageControl1Change having run.
            IsStudy = false;
            // The two result lists take turns; the one that belongs to this kind of search is
            // shown before it starts.
            m_main->lvSearchResult->setVisible(true);
            m_main->lvSearchResultSTF->setVisible(false);
            GeneralSearch();
            m_main->lvSearchResult->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            m_main->lvSearchResult->setFocus();
        } else {
            IsStudy = true;
            m_main->lvSearchResult->setVisible(false);
            m_main->lvSearchResultSTF->setVisible(true);
            StudySearch();
            m_main->lvSearchResultSTF->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            m_main->lvSearchResultSTF->setFocus();
        }
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TfrmSearch.btnSearchClick(), error msg: ") + QString::fromUtf8(e.what()));
    }
}

void TfrmSearch::btnCancelClick()
{
    reject();
}

// Copies the table of contents choices into a plain structure, so the worker gets values and need
// not read the dialog's controls.
TSearchCriteria TfrmSearch::TocCriteria() const
{
    TSearchCriteria c;
    TDmParse* p = m_main ? m_main->Parser() : DmParse;
    c.searchCriteria = edtSearch->text();
    c.SearcheRepOrDel = cbReplaceOrDel->isChecked();
    c.IncludeSections = chkSections->isChecked();
    c.IsTocView = IsTocView;
    c.Region = Region;
    c.AppRegion = p && p->ApplicationInfo ? p->ApplicationInfo->Region : QString();
    // A borrowed pointer: the parser keeps the settings, so they must last as long as the criteria
    // are used.
    c.Settings = p ? p->UserSettings.get() : nullptr;
    // With two of five sequences checked the filter is on. All or none checked leaves it off,
    // though the checked names are still collected below.
    c.SequenceFilterOn = ckbAll->checkState() == Qt::PartiallyChecked;
    GetCheckedSubmissions(c.CheckedSequences);
    int checkedModules = 0;
    const char* codes[] = {"m1", "m2", "m3", "m4", "m5"};
    QCheckBox* boxes[] = {cbM1, cbM2, cbM3, cbM4, cbM5};
    for (int i = 0; i < 5; ++i) {
        if (!boxes[i]->isChecked())
            continue;
        ++checkedModules;
        // Module 1 goes by the code "cn" in that region: with modules 1 and 3 checked, the codes
        // are "cn" and "m3" there, and "m1" and "m3" elsewhere.
        c.CheckedModuleCodes += i == 0 && c.AppRegion == QLatin1String("cn") ? QStringLiteral("cn")
                                                                              : QString::fromLatin1(codes[i]);
    }
    // No module checked counts the same as all five, so clearing every box does not narrow the
    // search.
    c.CheckAllMoudles = checkedModules == 0 || checkedModules == 5;
    // The same rule as for sequences: a filter exists just when some types are checked and some
    // are not.
    c.TypeFilterOn = cbCheckAllST->checkState() == Qt::PartiallyChecked;
    for (int i = 0; i < clbST->count(); ++i) {
        const QListWidgetItem* item = clbST->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        TSearchTypeRow row;
        row.Text = item->text();
        // Rows without stored data give 0 for the kind and an empty code; their text is then what
        // identifies them.
        row.Kind = static_cast<TSearchTypeRow::TKind>(item->data(kKindRole).toInt());
        row.Code = item->data(kCodeRole).toString();
        c.CheckedTypes << row;
    }
    return c;
}

// Copies the study page in the same way. The totals are counted beside the checked entries, so
// that a full selection can be told from a partial one.
TSearchCriteria TfrmSearch::StudyCriteria() const
{
    TSearchCriteria c;
    TDmParse* p = m_main ? m_main->Parser() : DmParse;
    c.AppRegion = p && p->ApplicationInfo ? p->ApplicationInfo->Region : QString();
    c.Region = Region;
    c.StudyCriteria = EdtSearchSTF->text();
    c.NonClinical = CBNonClinical->isChecked();
    c.Clinical = CBClinical->isChecked();
    for (int i = 0; i < VSTCategory->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* cat = VSTCategory->topLevelItem(i);
        for (int j = 0; j < cat->childCount(); ++j) {
            const QTreeWidgetItem* v = cat->child(j);
            // The loop reads the values and not the categories' own check states. Twelve values
            // with three checked give allAttr 12, checkedAttr 3 and three category and value
            // pairs.
            ++c.allAttr;
            if (v->checkState(0) == Qt::Checked) {
                ++c.checkedAttr;
                c.CheckedValues << TSearchCategoryValue{v->data(0, kCategoryRole).toString(), v->data(0, kValueRole).toString()};
            }
        }
    }
    for (int i = 0; i < clbFileTag->count(); ++i) {
        ++c.allFT;
        if (clbFileTag->item(i)->checkState() == Qt::Checked) {
            ++c.checkedFT;
            // Takes the stored value, since the visible text begins with the realm in brackets.
            c.CheckedFileTags << clbFileTag->item(i)->data(kValueRole).toString();
        }
    }
    return c;
}

namespace {

// The result pane made ready for a search (both kinds).
void PrepareResultPane(TFrmMain& m)
{
    m.ShowStatusText(T("msg.searchunit.preparing.search"));
    m.SearchResult1Click(); // first page, export button, the pane shown
    m.lvSearchResult->clear();
    m.AlignAppPnlHeightBaseOnSRPnl();
    m.SetSearchingLabelVisible(true);
    // Paints at once instead of waiting for the event loop, so the searching label shows before
    // the work below begins.
    m.repaint();
    m.ShowStatusText(T("msg.searchthread.search.running"));
    // Switched off before the worker starts, so those controls can't be used during the search.
    m.EnableSearchRelatedControls(false);
}

} // namespace

// Runs a table of contents search. Blank text ends it with a message while the dialog is still
// open and the result pane untouched.
void TfrmSearch::GeneralSearch()
{
    if (edtSearch->text().trimmed().isEmpty()) {
        MainMessageDlg(T("msg.searchunit.input.searchstring"), mtWarning, TMsgDlgButtons{mbOK});
        edtSearch->setFocus();
        return;
    }
    TSearchCriteria c = TocCriteria();
    hide();
    PrepareResultPane(*m_main);
    // Created without a parent and passed to StartSearchWorker, after which this code no longer
    // touches it.
    auto* w = new TSearchThread();
    TDmParse* p = m_main->Parser();
    // When the sequence tree is searched, its top-level nodes are expanded here, before the worker
    // starts.
    if (!IsTocView) {
        bool expanding = false;
        ExpandTopLevelNodes(myVSTSequence, expanding);
    }
    w->IsTocView = IsTocView;
    w->myVSTeCTD = myVSTeCTD;
    w->myVSTSequence = myVSTSequence;
    w->SearcheRepOrDel = cbReplaceOrDel->isChecked();
    w->searchCriteria = edtSearch->text();
    w->Criteria = c;
    // Needs support from the parser as well as the handshake function. Otherwise the worker's
    // full-text fields keep their initial values.
    if (p && p->SupportsFullTextSearch && m_main->HandshakeMsg() && m_main->HandshakeMsg()->FnGetFullTextSearch) {
        w->isFullTextSearch = cbSearchInPDF->isChecked();
        // The dialog still owns the result object, so it must outlive the worker.
        w->FullTextSearchResult = FullTextSearchResult.get();
        TFnGetFullTextSearch* fn = m_main->HandshakeMsg()->FnGetFullTextSearch;
        // Encoding keeps the text from breaking the address: "a b&c" becomes "a%20b%26c". The
        // value has to be set before the address is built from the parameter list.
        fn->SetParamsValue(QString::fromLatin1(QUrl::toPercentEncoding(edtSearch->text())));
        const QString url = fn->FormatCallbackFnURL(*fn->GetParamValueList());
        p->FulltextSearchCallbackFnURL = url;
        w->fullTextSearchCallbackURL = url;
    }
    m_main->StartSearchWorker(w);
    // The dialog is already hidden; this gives it the accepted result.
    accept();
}

// Runs a study search in the same order of steps, but without the full-text part.
void TfrmSearch::StudySearch()
{
    if (EdtSearchSTF->text().trimmed().isEmpty()) {
        MainMessageDlg(T("msg.searchunit.input.searchstring"), mtWarning, TMsgDlgButtons{mbOK});
        EdtSearchSTF->setFocus();
        return;
    }
    // With both kinds off no study could match, so the user is asked to choose before anything is
    // hidden or cleared.
    if (!CBNonClinical->isChecked() && !CBClinical->isChecked()) {
        MainMessageDlg(T("msg.searchunit.must.choose.clinical.option"), mtWarning, TMsgDlgButtons{mbOK});
        return;
    }
    TSearchCriteria c = StudyCriteria();
    hide();
    PrepareResultPane(*m_main);
    auto* w = new TSearchThread();
    w->IsStudy = true;
    w->myVSTeCTD = myVSTeCTD;
    w->myVSTSequence = myVSTSequence;
    // The study tree is passed along here in addition to the two trees that a table of contents
    // search gets.
    w->myVSTSTF = m_main->VSTSTF->Tree();
    w->Criteria = c;
    m_main->StartSearchWorker(w);
    accept();
}

void TfrmSearch::StopSearch()
{
    // The search is run by the main window, so stopping it goes through the main window's own stop
    // command.
    if (m_main)
        m_main->btnStopSearchExClick();
}

TSearchThread* TfrmSearch::LastWorker() const
{
    // Asks the main window each time instead of keeping a pointer here, which could outlast the
    // worker.
    return m_main ? m_main->RunningSearch() : nullptr;
}
