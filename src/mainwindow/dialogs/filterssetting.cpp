/*
 * Builds a filter dialog, fills it from the filter object in its context and turns the user's
 * choices back into results. The constructor creates and connects the widgets, then runs
 * FormCreate for the file paths and FormShow for the contents, so the dialog is ready before it is
 * opened. The section tree comes from a per-user XML file, and it and the module boxes mirror each
 * other. Two flags, isProcessing for the tree and isOnClickingCheck for the lists, keep changes
 * made by code from being handled as user edits. OK checks the dates, writes the tree's flags back
 * to the file, rebuilds the list of hidden section names and accepts; the result methods then read
 * the check states from the lists.
 */
#include "mainwindow/dialogs/filterssetting.h"

#include "core/base/log.h"
#include "core/base/savefile.h"
#include "core/base/writefailures.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/lang/messagedlg.h"
#include "mainwindow/mainmessages.h"
#include "core/model/applicationinfo.h"
#include "core/xml/xmldom.h"
#include "parsing/displayformat.h"
#include "parsing/dmparse.h"
#include "parsing/removexmlcomments.h"
#include "treeviews/filterengine.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("TESSARA Fyldo Viewer");

QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

// Returns the same pointer with its own type, so a widget can be created, named and assigned to
// its member in one expression.
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Qt::PartiallyChecked counts as not checked here.
bool Checked(const QListWidgetItem* item)
{
    return item->checkState() == Qt::Checked;
}

// The regions whose filter hides the date range.
bool DateRangeHidden(const QString& region)
{
    // Built once, on the first call. The comparison is exact, so region codes have to arrive in
    // lower case.
    static const QStringList hidden = {"eu", "ch", "gc", "za", "au", "th", "cn", "eaeu", "tw"};
    return hidden.contains(region);
}

} // namespace

// Returns the path of the user's own copy of the section file and creates it from programFile when
// there is none yet. A copy that exists is returned as it is, so later changes to programFile do
// not reach it. The result is empty when the region is empty, when there is nothing to copy from
// or when the copy fails, and callers have to test for that.
QString UserSectionFilterCopy(const QString& region, const QString& programFile)
{
    if (region.isEmpty())
        return QString();
    // The two strings are joined as they stand, so the folder has to bring its own trailing
    // separator.
    const QString user = GetDataFolder() + GetSectionFilterSettingsFile(region);
    if (QFileInfo::exists(user))
        return user;
    if (programFile.isEmpty() || !QFileInfo::exists(programFile))
        return QString();
    if (!QFile::copy(programFile, user)) {
        LogWarn(QStringLiteral("The section filter file could not be copied to ") + user);
        NoteWriteFailure(user);
        return QString();
    }
    // QFile::copy carries the source's permissions over, so a read-only program file would give a
    // read-only copy that SaveSectionFilterFile could not write. Adding owner write to the
    // existing bits prevents that.
    QFile::setPermissions(user, QFile::permissions(user) | QFileDevice::WriteOwner);
    return user;
}

// The widgets and connections come first because FormCreate and FormShow work on them. FormCreate
// has to precede FormShow, which needs the UserFile and ProgramFile it sets.
TFrmFiltersSetting::TFrmFiltersSetting(const TFiltersSettingContext& context, QWidget* parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("FrmFiltersSetting"));
    setWindowTitle(QStringLiteral("Filter Settings"));
    resize(640, 610);

    auto* main = new QVBoxLayout(this);
    pnlNote = Named(new QLabel(QStringLiteral("The sections and module switches chosen here are kept when you leave "
                                              "the program; the other choices last until then."),
                               this),
                    "pnlNote");
    pnlNote->setWordWrap(true);
    main->addWidget(pnlNote);
    auto* columns = new QHBoxLayout;
    main->addLayout(columns, 1);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // Makes a group with an "All" box above a checkable list. Both widgets are handed back through
    // the reference parameters, so the members passed in are set by the time the call returns.
    const auto listGroup = [this](const char* name, const QString& caption, const char* allName, QCheckBox*& all,
                                  const char* listName, QListWidget*& list) {
        auto* g = Named(new QGroupBox(caption, this), name);
        auto* l = new QVBoxLayout(g);
        all = Named(new QCheckBox(QStringLiteral("All"), g), allName);
        // The third state shows a mixed list. It also means that a user's click can land on the
        // gray state, which AllBoxTarget filters out.
        all->setTristate(true);
        list = Named(new QListWidget(g), listName);
        l->addWidget(all);
        l->addWidget(list, 1);
        return g;
    };
    gbSequencesToDisp = listGroup("gbSequencesToDisp", QStringLiteral("Sequence(s) to display"), "cbAll2", cbAll2,
                                  "clbSequencesFilter", clbSequencesFilter);
    left->addWidget(gbSequencesToDisp, 1);

    gbSubmissionDateRange = Named(new QGroupBox(QStringLiteral("Submission Date Range"), this), "gbSubmissionDateRange");
    auto* dl = new QHBoxLayout(gbSubmissionDateRange);
    cbDateFrom = Named(new QCheckBox(QStringLiteral("From:"), gbSubmissionDateRange), "cbDateFrom");
    dtpDateFrom = Named(new QDateEdit(gbSubmissionDateRange), "dtpDateFrom");
    cbDateTo = Named(new QCheckBox(QStringLiteral("To:"), gbSubmissionDateRange), "cbDateTo");
    dtpDateTo = Named(new QDateEdit(gbSubmissionDateRange), "dtpDateTo");
    // Today is a starting value; FormShow replaces it where the filter or the context has a valid
    // date.
    for (QDateEdit* d : {dtpDateFrom, dtpDateTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setDate(QDate::currentDate());
    }
    dl->addWidget(cbDateFrom);
    dl->addWidget(dtpDateFrom, 1);
    dl->addWidget(cbDateTo);
    dl->addWidget(dtpDateTo, 1);
    left->addWidget(gbSubmissionDateRange);

    gbSubmType = listGroup("gbSubmType", QStringLiteral("Submission type(s) to display"), "cbAll3", cbAll3, "clbST", clbST);
    left->addWidget(gbSubmType, 1);

    GBModules = Named(new QGroupBox(QStringLiteral("Module(s) to display"), this), "GBModules");
    auto* ml = new QVBoxLayout(GBModules);
    const char* moduleNames[] = {"cbM1", "cbM2", "cbM3", "cbM4", "cbM5"};
    const QString moduleCaptions[] = {QStringLiteral("1. Regional Administrative Information"),
                                      QStringLiteral("2. Summaries"), QStringLiteral("3. Quality"),
                                      QStringLiteral("4. Non-clinical Study Reports"),
                                      QStringLiteral("5. Clinical Study Reports")};
    // Pointers to the members, so that the loop below can store each new box in its own member.
    QCheckBox** modules[] = {&cbM1, &cbM2, &cbM3, &cbM4, &cbM5};
    for (int i = 0; i < 5; ++i) {
        *modules[i] = Named(new QCheckBox(moduleCaptions[i], GBModules), moduleNames[i]);
        (*modules[i])->setChecked(true);
        ml->addWidget(*modules[i]);
        QCheckBox* box = *modules[i];
        // The signal is clicked rather than toggled: it is sent for user clicks but not for
        // setChecked. SyncModuleCheckBoxes can therefore set the boxes without starting cbM1Click.
        // The pointer is captured by value because the array it comes from is local.
        connect(box, &QCheckBox::clicked, this, [this, box] { cbM1Click(box); });
    }
    left->addWidget(GBModules);

    GBOperations = Named(new QGroupBox(QStringLiteral("Choose Operation Attribute to Show"), this), "GBOperations");
    auto* ol = new QVBoxLayout(GBOperations);
    cbNew = Named(new QCheckBox(QStringLiteral("New"), GBOperations), "cbNew");
    cbAppend = Named(new QCheckBox(QStringLiteral("Append"), GBOperations), "cbAppend");
    cbReplace = Named(new QCheckBox(QStringLiteral("Replace"), GBOperations), "cbReplace");
    cbDelete = Named(new QCheckBox(QStringLiteral("Delete"), GBOperations), "cbDelete");
    for (QCheckBox* b : {cbNew, cbAppend, cbReplace, cbDelete}) {
        b->setChecked(true);
        ol->addWidget(b);
    }
    ol->addWidget(new QLabel(QStringLiteral("Lifecycle operation filter settings are not applied to the current and "
                                            "cumulative views."),
                             GBOperations));
    GBOperations->setVisible(false);
    left->addWidget(GBOperations);

    GBEUCountry = listGroup("GBEUCountry", QStringLiteral("Countries to display"), "cbAll1", cbAll1, "clbCountries",
                            clbCountries);
    right->addWidget(GBEUCountry, 1);
    gbSection = Named(new QGroupBox(QStringLiteral("Section(s) to display"), this), "gbSection");
    auto* sl = new QVBoxLayout(gbSection);
    VSTSectionSet = Named(new QTreeWidget(gbSection), "VSTSectionSet");
    VSTSectionSet->setHeaderHidden(true);
    // Without this policy the tree would not send customContextMenuRequested, on which the menu
    // below depends.
    VSTSectionSet->setContextMenuPolicy(Qt::CustomContextMenu);
    sl->addWidget(VSTSectionSet);
    right->addWidget(gbSection, 2);
    PMSection = Named(new QMenu(this), "PMSection");
    QAction* expand = Named(PMSection->addAction(QStringLiteral("&Expand All")), "ExpandAll1");
    QAction* collapse = Named(PMSection->addAction(QStringLiteral("Co&llapse All")), "CollapseAll1");
    connect(expand, &QAction::triggered, this, [this] { ExpandAll1Click(); });
    connect(collapse, &QAction::triggered, this, [this] { CollapseAll1Click(); });
    // The item under the pointer is made current before the menu opens, because both menu actions
    // work on the current item. The position is in viewport coordinates, so it is mapped through
    // the viewport and not through the tree itself.
    connect(VSTSectionSet, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        VSTSectionSetMouseDown(pos);
        PMSection->popup(VSTSectionSet->viewport()->mapToGlobal(pos));
    });

    auto* buttons = new QHBoxLayout;
    btnReset = Named(new QPushButton(QStringLiteral("&Reset"), this), "btnReset");
    btnOk = Named(new QPushButton(QStringLiteral("&OK"), this), "btnOk");
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnOk->setDefault(true);
    buttons->addWidget(btnReset);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);

    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbAll1, &QCheckBox::clicked, this, [this] { cbAll1Click(); });
    connect(cbAll2, &QCheckBox::clicked, this, [this] { cbAll2Click(); });
    connect(cbAll3, &QCheckBox::clicked, this, [this] { cbAll3Click(); });
    // Unlike clicked, itemChanged is also sent when code changes an item. The three list handlers
    // therefore return at once while isOnClickingCheck is set.
    connect(clbCountries, &QListWidget::itemChanged, this, [this] { clbCountriesClickCheck(); });
    connect(clbSequencesFilter, &QListWidget::itemChanged, this, [this] { clbSequencesFilterClickCheck(); });
    connect(clbST, &QListWidget::itemChanged, this, [this] { clbSTClickCheck(); });
    // VSTSectionSetChecked changes the states of other items, and each such change sends
    // itemChanged again. The test of isProcessing stops that from recursing.
    connect(VSTSectionSet, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!isProcessing)
            VSTSectionSetChecked(item);
    });
    FormCreate();
    FormShow();
}

TFrmFiltersSetting::~TFrmFiltersSetting()
{
    FormDestroy();
}

// Resets the working state and takes over the two section file paths. UserFile may still be empty
// afterwards; LoadSectionFilterFile then looks for the user's copy or makes one.
void TFrmFiltersSetting::FormCreate()
{
    InternalSTList.clear();
    isOnClickingCheck = isProcessing = false;
    strCountries.clear();
    UserFile = m_context.UserFile;
    ProgramFile = m_context.ProgramFile;
    // A path given in the context wins; the parser is asked when there is none.
    if (ProgramFile.isEmpty() && m_context.Parser)
        ProgramFile = m_context.Parser->GetSectionFilterSettingsFileFullName();
}

void TFrmFiltersSetting::FormDestroy()
{
    EuCountryList.clear();
    InternalSTList.clear();
}

// ---------------------------------------------------------------- show

void TFrmFiltersSetting::FormShow()
{
    // The filling runs once. A second call returns here and leaves the user's edits alone.
    if (m_shown)
        return;
    m_shown = true;
    TGlobalFilter* f = m_context.Filter;
    const QString& region = m_context.Region;
    // Stays null without a parser. The submission type rows then show the bare code.
    const TApplicationInfo* app = m_context.Parser ? m_context.Parser->ApplicationInfo.get() : nullptr;
    // 1.
    ApplyPositionItems(this);
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    if (region == QLatin1String("tw")) {
        // The two families with Chinese glyphs go in front, and the tree's previous family stays
        // as the last fallback.
        QFont font = VSTSectionSet->font();
        font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"), font.family()});
        VSTSectionSet->setFont(font);
    }
    // Held while the three lists are filled. Otherwise each setCheckState would run a list handler
    // and set SequenceFilter, SubmissionTypeFilter or CountryFilter although the user had changed
    // nothing.
    isOnClickingCheck = true;
    // 2. Submission types.
    clbST->clear();
    for (const QString& code : m_context.SubmissionTypes) {
        QString display;
        if (region == QLatin1String("cn") && app)
            display = app->GetRegActivityTypeDisplay(code);
        else if ((region == QLatin1String("tw") || region == QLatin1String("au")) && app)
            display = app->GetSubmissionUnitTypeDisplay(code);
        else if (m_context.Parser)
            display = m_context.Parser->getFormatedSubmissionType(code, region);
        if (display.isEmpty())
            display = code;
        auto* item = new QListWidgetItem(display, clbST);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The type filter holds the types to show, so a type found in it is checked. The sequence
        // filter below works the other way round. Without a filter object the types start
        // unchecked and the sequences checked.
        item->setCheckState(f && f->SubmissionTypeFilters.contains(code, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
        // Row i of clbST belongs to entry i of this list, and CheckedTypeCodes depends on it.
        // Sorting clbST or adding rows elsewhere would break the pairing.
        InternalSTList.append(code);
    }
    SetAllBox(cbAll3, clbST);
    // 3. Sequences.
    clbSequencesFilter->clear();
    for (const QString& seq : m_context.Sequences) {
        auto* item = new QListWidgetItem(seq, clbSequencesFilter);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The sequence filter names what is hidden: if it contains "0002", the row 0002 starts
        // unchecked and the others checked.
        item->setCheckState(f && f->SequenceFilters.contains(seq, Qt::CaseInsensitive) ? Qt::Unchecked : Qt::Checked);
    }
    SetAllBox(cbAll2, clbSequencesFilter);
    // 4. Countries: hidden names compared whole, without regard to case.
    EuCountryList = m_context.Countries;
    std::sort(EuCountryList.begin(), EuCountryList.end());
    // A missing filter gives an empty string and thus no hidden names, so the countries start
    // checked.
    const QSet<QString> hidden = SplitCountryNames(f ? f->CountryFilterStr : QString());
    for (const QString& code : std::as_const(EuCountryList)) {
        QString display = GetDestinationCodeValue(code);
        if (display.isEmpty())
            display = code;
        auto* item = new QListWidgetItem(display, clbCountries);
        // The code is kept with the row because the text shows the display name, and sorting moves
        // the rows.
        item->setData(Qt::UserRole, code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The lookup uses the shown name and not the code, which matches btnOkClick, where the
        // item texts are collected. A country whose display name changes no longer matches a
        // stored name.
        item->setCheckState(hidden.contains(display.toCaseFolded()) ? Qt::Unchecked : Qt::Checked);
    }
    SetAllBox(cbAll1, clbCountries);
    // From here on the rows follow the shown names, so a row number is not an index into
    // EuCountryList.
    clbCountries->sortItems();
    isOnClickingCheck = false;
    // 5. Module and operation boxes.
    isProcessing = true;
    // A module or operation flag set in the filter means "hide", hence the negations. Without a
    // filter the boxes keep the checked state from the constructor.
    if (f) {
        cbM1->setChecked(!f->Module1Filter);
        cbM2->setChecked(!f->Module2Filter);
        cbM3->setChecked(!f->Module3Filter);
        cbM4->setChecked(!f->Module4Filter);
        cbM5->setChecked(!f->Module5Filter);
        cbNew->setChecked(!f->OperationNewFilter);
        cbAppend->setChecked(!f->OperationAppendFilter);
        cbReplace->setChecked(!f->OperationReplaceFilter);
        cbDelete->setChecked(!f->OperationDeleteFilter);
    }
    isProcessing = false;
    // 6. Date range.
    if (!DateRangeHidden(region)) {
        // A stored range counts while SubmissionDateFilter is set, and its two ends are
        // independent: an invalid end leaves its box as it was, so a range can be open on one
        // side.
        if (f && f->SubmissionDateFilter) {
            if (f->SubmDateFrom.isValid()) {
                dtpDateFrom->setDate(f->SubmDateFrom.date());
                cbDateFrom->setChecked(true);
            }
            if (f->SubmDateTo.isValid()) {
                dtpDateTo->setDate(f->SubmDateTo.date());
                cbDateTo->setChecked(true);
            }
        } else {
            // With no active range the editors are preset to the earliest and latest dates of the
            // context while both boxes stay off, so ticking one starts from a limit that fits the
            // data.
            if (m_context.MinSubmissionDate.isValid())
                dtpDateFrom->setDate(m_context.MinSubmissionDate.date());
            if (m_context.MaxSubmissionDate.isValid())
                dtpDateTo->setDate(m_context.MaxSubmissionDate.date());
            cbDateFrom->setChecked(false);
            cbDateTo->setChecked(false);
            // Clears both stored limits, so that they agree with the two unchecked boxes.
            if (f)
                f->SubmDateFrom = f->SubmDateTo = QDateTime();
        }
    } else {
        cbDateFrom->setChecked(false);
        cbDateTo->setChecked(false);
        if (f)
            f->SubmDateFrom = f->SubmDateTo = QDateTime();
        gbSubmissionDateRange->setVisible(false);
        // The sequence group takes over the height that the hidden date group would have used.
        gbSequencesToDisp->setMinimumHeight(gbSequencesToDisp->sizeHint().height() + gbSubmissionDateRange->sizeHint().height() + 6);
    }
    // 7. Sections.
    LoadSectionFilterFile();
    // Has to follow the loading, since it changes items of the tree. It also brings the module
    // boxes into line for each module it touches.
    ApplyModuleSwitchesToSections();
    // 8.
    if (region == QLatin1String("jp")) {
        DisableGroupBox(gbSequencesToDisp);
        DisableGroupBox(gbSubmissionDateRange);
        DisableGroupBox(gbSubmType);
    } else if (region == QLatin1String("kr") || region == QLatin1String("eaeu")) {
        DisableGroupBox(gbSubmType);
    }
}

// The list stays filled, so btnOkClick and AnyCountryUnchecked still take its check states into
// account.
void TFrmFiltersSetting::HideCountries()
{
    GBEUCountry->setVisible(false);
}

// Disabling the group already blocks its children. Disabling each child explicitly as well means
// that enabling the group alone would not bring them back.
void TFrmFiltersSetting::DisableGroupBox(QGroupBox* box)
{
    box->setEnabled(false);
    for (QWidget* w : box->findChildren<QWidget*>())
        w->setEnabled(false);
}

// ---------------------------------------------------------------- section file

void TFrmFiltersSetting::LoadSectionFilterFile()
{
    // Starts from an empty tree, and each early return below leaves it empty. The dialog still
    // works then, but clicks on the module boxes have no sections to change.
    VSTSectionSet->clear();
    // Stays false until the file has been parsed. btnOkClick relies on this to refuse writing over
    // an existing file that could not be read.
    SectionFileParsed = false;
    // Two cases create the user's file: with no path given, the standard place for the region is
    // used; with a path whose file is missing, the program file is copied there.
    if (UserFile.isEmpty())
        UserFile = UserSectionFilterCopy(m_context.Region, ProgramFile);
    else if (!QFileInfo::exists(UserFile) && QFileInfo::exists(ProgramFile))
        QFile::copy(ProgramFile, UserFile);
    // SectionFileParsed is false here too, but with no file on disk btnOkClick skips both the
    // refusal and the saving, so OK remains possible.
    if (UserFile.isEmpty() || !QFileInfo::exists(UserFile)) {
        LogWarn(QStringLiteral("No section filter file for region ") + m_context.Region);
        return;
    }
    TXmlDocument doc;
    QFile file(UserFile);
    // The return value and this flag are both tested; a document reported as not well formed is
    // rejected even if loading returned true.
    bool wellFormed = false;
    if (!file.open(QIODevice::ReadOnly) || !doc.LoadFromBytes(file.readAll(), UserFile, &wellFormed) || !wellFormed
        || !doc.DocumentElement()) {
        LogWarn(QStringLiteral("The section filter file does not parse: ") + UserFile);
        return;
    }
    SectionFileParsed = true;
    TXmlNode root = doc.DocumentElement();
    RemoveXMLComments(root);
    isProcessing = true;
    // The root itself gets no item. Its child elements become the top-level items at level 1, and
    // the rest of the tree follows by recursion.
    for (const TXmlNode& c : root.ChildElements())
        AddSectionFilterNode(c, nullptr, 1);
    isProcessing = false;
    if (VSTSectionSet->topLevelItemCount() == 0)
        LogWarn(QStringLiteral("The section filter file has no sections: ") + UserFile);
}

// Adds one element and, depth first, its descendants in document order. The order must be kept,
// because WriteSectionFilterFlags pairs items with elements by position.
void TFrmFiltersSetting::AddSectionFilterNode(const TXmlNode& element, QTreeWidgetItem* parent, int level)
{
    // The tree owns the item once it has been added under a parent or at the top, and deletes it
    // on clear().
    auto* item = new TSectionFilterItem;
    TSectionFilterNode& n = item->Node;
    // An exact "0" is what unchecks a section; other values leave it checked.
    n.Checked = element.Attribute(QStringLiteral("filtered")) != QLatin1String("0");
    n.Level = level;
    n.Title = element.Attribute(QStringLiteral("title"));
    n.ElementName = element.NodeName();
    // A second name for the same section. BuildFilteredSectionsNameList lists it along with the
    // element name when the section is hidden.
    n.ChangeFrom = element.HasAttribute(QStringLiteral("changefrom")) ? element.Attribute(QStringLiteral("changefrom"))
                                                                      : QString();
    item->setText(0, VSTSectionSetGetText(item));
    // With ItemIsAutoTristate, Qt would work out a parent's state from its children and could show
    // it as partial. The flag is removed because UpdateParentCheckStates applies a rule of its
    // own.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
    item->setCheckState(0, n.Checked ? Qt::Checked : Qt::Unchecked);
    if (parent)
        parent->addChild(item);
    else
        VSTSectionSet->addTopLevelItem(item);
    for (const TXmlNode& c : element.ChildElements())
        AddSectionFilterNode(c, item, level + 1);
}

// Reads the file again and changes the "filtered" attributes in it, so that the data the tree does
// not hold is carried over from the file. Returns true when there is no file to save, which lets
// OK go on, and false when the file cannot be read, parsed or written.
bool TFrmFiltersSetting::SaveSectionFilterFile()
{
    if (UserFile.isEmpty() || !QFileInfo::exists(UserFile))
        return true;
    TXmlDocument doc;
    QFile file(UserFile);
    bool wellFormed = false;
    if (!file.open(QIODevice::ReadOnly) || !doc.LoadFromBytes(file.readAll(), UserFile, &wellFormed) || !wellFormed
        || !doc.DocumentElement())
        return false;
    // The same path is written below, so the read handle is released first.
    file.close();
    TXmlNode root = doc.DocumentElement();
    // The same step as in LoadSectionFilterFile, so that the pairing by position starts from the
    // same structure.
    RemoveXMLComments(root);
    const QList<TXmlNode> tops = root.ChildElements();
    // Stops at the shorter side, so a file that has gained or lost sections since loading does not
    // cause an access past the end.
    for (int i = 0; i < tops.size() && i < VSTSectionSet->topLevelItemCount(); ++i) {
        TXmlNode e = tops[i];
        WriteSectionFilterFlags(e, VSTSectionSet->topLevelItem(i));
    }
    return WriteWholeFile(UserFile, doc.Xml(true).toUtf8());
}

// Writes the flag of one element and descends through both structures in step. The test is for
// Unchecked, as in BuildFilteredSectionsNameList, so the file and the name list agree on what is
// hidden. A section unchecked together with its two children gives "0" on all three elements.
void TFrmFiltersSetting::WriteSectionFilterFlags(TXmlNode& element, QTreeWidgetItem* node)
{
    element.SetAttribute(QStringLiteral("filtered"),
                         node->checkState(0) == Qt::Unchecked ? QStringLiteral("0") : QStringLiteral("1"));
    const QList<TXmlNode> children = element.ChildElements();
    for (int i = 0; i < children.size() && i < node->childCount(); ++i) {
        TXmlNode c = children[i];
        WriteSectionFilterFlags(c, node->child(i));
    }
}

// ---------------------------------------------------------------- check states

TSectionFilterNode* TFrmFiltersSetting::NodeOf(QTreeWidgetItem* item)
{
    // Gives null for a null item or an item of another class, which is why callers test the
    // result.
    auto* s = dynamic_cast<TSectionFilterItem*>(item);
    return s ? &s->Node : nullptr;
}

QString TFrmFiltersSetting::VSTSectionSetGetText(QTreeWidgetItem* node) const
{
    const TSectionFilterNode* n = NodeOf(node);
    return n ? n->Title : QString();
}

// Finds a module by position: index 0 is module 1. The file's first five top-level sections
// therefore have to be in module order. Past the end the result is null.
QTreeWidgetItem* TFrmFiltersSetting::TopNode(int index) const
{
    return index < VSTSectionSet->topLevelItemCount() ? VSTSectionSet->topLevelItem(index) : nullptr;
}

// Reconciles the flags read from the file with the module switches of the filter. A module that is
// switched off is unchecked as a whole. One that is switched on and has no name in the hidden list
// is checked as a whole. One that is switched on but has listed names keeps the flags from the
// file.
void TFrmFiltersSetting::ApplyModuleSwitchesToSections()
{
    if (VSTSectionSet->topLevelItemCount() == 0 || !m_context.Filter)
        return;
    const TGlobalFilter& f = *m_context.Filter;
    const bool switches[] = {f.Module1Filter, f.Module2Filter, f.Module3Filter, f.Module4Filter, f.Module5Filter};
    const QStringList prefixes[] = {{"m1-", "cn-", "m1."}, {"m2-", "m2."}, {"m3-", "m3."}, {"m4-", "m4."}, {"m5-", "m5."}};
    const QStringList none;
    // A null list is treated like an empty one: nothing is listed, so modules that are switched on
    // become fully checked.
    const QStringList& names = m_context.FilteredSectionsNameList ? *m_context.FilteredSectionsNameList : none;
    for (int i = 0; i < 5; ++i) {
        QTreeWidgetItem* top = TopNode(i);
        if (!top)
            continue;
        // True when a hidden name starts with one of the module's prefixes. A name beginning with
        // "m2-" marks module 2, so with Module2Filter false its sections stay as loaded; without
        // such a name they would all be checked.
        bool listed = false;
        for (const QString& n : names)
            for (const QString& p : prefixes[i])
                listed = listed || n.startsWith(p);
        if (switches[i] || !listed) {
            isProcessing = true;
            top->setCheckState(0, switches[i] ? Qt::Unchecked : Qt::Checked);
            isProcessing = false;
            // Called directly, with the signal held back, because Qt sends no itemChanged when the
            // state stays the same. A module already checked but with unchecked children would
            // otherwise keep them.
            VSTSectionSetChecked(top);
        }
    }
}

// Carries a change upwards: a parent is checked as long as at least one child is. A checked node
// checks its parent at once; an unchecked one unchecks it when no sibling is checked either. With
// children A checked and B unchecked, unchecking A unchecks the parent, and the same test is
// repeated one level up. The caller must hold isProcessing, since each change sends itemChanged.
void TFrmFiltersSetting::UpdateParentCheckStates(QTreeWidgetItem* node)
{
    for (QTreeWidgetItem* n = node; n && n->parent(); n = n->parent()) {
        QTreeWidgetItem* parent = n->parent();
        const TSectionFilterNode* rec = NodeOf(n);
        if (n->checkState(0) == Qt::Checked) {
            parent->setCheckState(0, Qt::Checked);
        } else {
            bool any = false;
            for (int i = 0; i < parent->childCount() && !any; ++i)
                any = parent->child(i)->checkState(0) == Qt::Checked;
            if (!any)
                parent->setCheckState(0, Qt::Unchecked);
        }
        // The parent of a level 2 node is the module itself, so nothing is left above it.
        if (rec && rec->Level <= 2)
            break;
    }
}

// Changes the descendants and not the node itself. As in the upward walk, isProcessing must be set
// by the caller.
void TFrmFiltersSetting::SetSubtreeCheckState(QTreeWidgetItem* node, Qt::CheckState state)
{
    for (int i = 0; i < node->childCount(); ++i) {
        node->child(i)->setCheckState(0, state);
        SetSubtreeCheckState(node->child(i), state);
    }
}

// Sets the module boxes from the top-level items. Here the first character of the title picks the
// box, not the position: a title starting with "3" gives '3' - '1' = 2, which is cbM3. Titles that
// are empty or start with something outside 1 to 5 are skipped.
void TFrmFiltersSetting::SyncModuleCheckBoxes()
{
    QCheckBox* boxes[] = {cbM1, cbM2, cbM3, cbM4, cbM5};
    isProcessing = true;
    for (int i = 0; i < VSTSectionSet->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = VSTSectionSet->topLevelItem(i);
        const TSectionFilterNode* n = NodeOf(top);
        const QString title = n ? n->Title.trimmed() : QString();
        if (title.isEmpty() || title[0] < QLatin1Char('1') || title[0] > QLatin1Char('5'))
            continue;
        boxes[title[0].unicode() - '1']->setChecked(top->checkState(0) != Qt::Unchecked);
    }
    isProcessing = false;
}

// Spreads one node's new state upwards, then to its whole subtree, and finally to the module
// boxes. Unchecking a level 2 section thus unchecks all below it, while its module stays checked
// as long as another level 2 section is.
void TFrmFiltersSetting::VSTSectionSetChecked(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const bool was = isProcessing;
    isProcessing = true;
    if (TSectionFilterNode* n = NodeOf(node)) {
        // The record is updated for this node alone, not for the parents and children changed
        // below. Saving and the name list therefore read the items' check states and not this
        // field.
        n->Checked = node->checkState(0) == Qt::Checked;
        if (n->Level != 1)
            UpdateParentCheckStates(node);
    }
    SetSubtreeCheckState(node, node->checkState(0));
    isProcessing = was;
    SyncModuleCheckBoxes();
    VSTSectionSet->viewport()->update();
}

// Serves all five module boxes. With an empty tree it returns and the box simply keeps its new
// state.
void TFrmFiltersSetting::cbM1Click(QCheckBox* box)
{
    if (isProcessing || VSTSectionSet->topLevelItemCount() == 0)
        return;
    const QCheckBox* boxes[] = {cbM1, cbM2, cbM3, cbM4, cbM5};
    // The box's place in the array is also the index of its top-level item, so the array has to
    // stay in module order.
    const int index = static_cast<int>(std::find(std::begin(boxes), std::end(boxes), box) - std::begin(boxes));
    QTreeWidgetItem* top = TopNode(index);
    if (!top)
        return;
    isProcessing = true;
    top->setCheckState(0, box->isChecked() ? Qt::Checked : Qt::Unchecked);
    isProcessing = false;
    VSTSectionSetChecked(top);
}

void TFrmFiltersSetting::VSTSectionSetMouseDown(const QPoint& pos)
{
    if (QTreeWidgetItem* item = VSTSectionSet->itemAt(pos)) {
        VSTSectionSet->setCurrentItem(item);
        item->setSelected(true);
    }
}

// Opens the branch of the current item, not the whole tree; without a current item nothing
// happens.
void TFrmFiltersSetting::ExpandAll1Click()
{
    if (QTreeWidgetItem* item = VSTSectionSet->currentItem()) {
        item->setExpanded(true);
        VSTSectionSet->expandRecursively(VSTSectionSet->indexFromItem(item));
    }
}

void TFrmFiltersSetting::CollapseAll1Click()
{
    QTreeWidgetItem* item = VSTSectionSet->currentItem();
    if (!item)
        return;
    // A std::function, because the lambda has to call itself. The children are closed before their
    // parent, so reopening the branch shows them collapsed.
    std::function<void(QTreeWidgetItem*)> collapse = [&](QTreeWidgetItem* n) {
        for (int i = 0; i < n->childCount(); ++i)
            collapse(n->child(i));
        n->setExpanded(false);
    };
    collapse(item);
}

// ---------------------------------------------------------------- lists

void TFrmFiltersSetting::SetAllBox(QCheckBox* all, QListWidget* list)
{
    int checked = 0;
    for (int i = 0; i < list->count(); ++i)
        checked += Checked(list->item(i)) ? 1 : 0;
    // With three rows, three checked give Checked, none gives Unchecked, and one or two give
    // PartiallyChecked. The test for count() > 0 is needed because in an empty list 0 == 0 would
    // otherwise count as all checked.
    all->setCheckState(list->count() > 0 && checked == list->count() ? Qt::Checked
                       : checked == 0                                 ? Qt::Unchecked
                                                                      : Qt::PartiallyChecked);
}

// Holds the list handlers back while the rows change. They therefore do not set the filter's
// flags, and cbAll2Click and cbAll3Click do so themselves.
void TFrmFiltersSetting::CheckAll(QListWidget* list, bool checked)
{
    isOnClickingCheck = true;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    isOnClickingCheck = false;
}

// A click that leaves the box grayed changes nothing.
static bool AllBoxTarget(QCheckBox* all, bool& checked)
{
    // A tristate box goes from unchecked to gray to checked and back to unchecked. From an empty
    // box the first click thus has no effect on the list, and the second checks all the rows.
    if (all->checkState() == Qt::PartiallyChecked)
        return false;
    checked = all->checkState() == Qt::Checked;
    return true;
}

void TFrmFiltersSetting::cbAll1Click()
{
    bool checked = false;
    if (isOnClickingCheck || !AllBoxTarget(cbAll1, checked))
        return;
    CheckAll(clbCountries, checked);
}

void TFrmFiltersSetting::cbAll2Click()
{
    bool checked = false;
    if (isOnClickingCheck || !AllBoxTarget(cbAll2, checked))
        return;
    CheckAll(clbSequencesFilter, checked);
    // Tells the filter that the sequence choice was touched. This happens at the click and not at
    // OK.
    if (m_context.Filter)
        m_context.Filter->SequenceFilter = true;
}

void TFrmFiltersSetting::cbAll3Click()
{
    bool checked = false;
    if (isOnClickingCheck || !AllBoxTarget(cbAll3, checked))
        return;
    CheckAll(clbST, checked);
    if (m_context.Filter)
        m_context.Filter->SubmissionTypeFilter = true;
}

void TFrmFiltersSetting::clbCountriesClickCheck()
{
    if (isOnClickingCheck)
        return;
    isOnClickingCheck = true;
    // The "All" box is worked out again from all the rows: unchecking one of four countries turns
    // it from checked to gray.
    SetAllBox(cbAll1, clbCountries);
    isOnClickingCheck = false;
    if (m_context.Filter)
        m_context.Filter->CountryFilter = true;
}

void TFrmFiltersSetting::clbSequencesFilterClickCheck()
{
    if (isOnClickingCheck)
        return;
    isOnClickingCheck = true;
    SetAllBox(cbAll2, clbSequencesFilter);
    isOnClickingCheck = false;
    if (m_context.Filter)
        m_context.Filter->SequenceFilter = true;
}

void TFrmFiltersSetting::clbSTClickCheck()
{
    if (isOnClickingCheck)
        return;
    isOnClickingCheck = true;
    SetAllBox(cbAll3, clbST);
    isOnClickingCheck = false;
    if (m_context.Filter)
        m_context.Filter->SubmissionTypeFilter = true;
}

void TFrmFiltersSetting::SelectAll1Click()
{
    CheckAll(clbCountries, true);
}

void TFrmFiltersSetting::UnselectAll1Click()
{
    CheckAll(clbCountries, false);
}

// ---------------------------------------------------------------- buttons

void TFrmFiltersSetting::btnResetClick()
{
    // setCheckState sends no clicked, so the three handlers are called by hand below to carry the
    // state into the lists.
    for (QCheckBox* all : {cbAll1, cbAll2, cbAll3})
        all->setCheckState(Qt::Checked);
    cbAll1Click();
    cbAll2Click();
    cbAll3Click();
    cbDateFrom->setChecked(false);
    cbDateTo->setChecked(false);
    // Here too cbM1Click has to be called explicitly. Each module goes off and then on, which ends
    // with all its sections checked. The section file is not written until OK.
    for (QCheckBox* box : {cbM1, cbM2, cbM3, cbM4, cbM5}) {
        box->setChecked(false);
        cbM1Click(box);
        box->setChecked(true);
        cbM1Click(box);
    }
    for (QCheckBox* box : {cbNew, cbAppend, cbReplace, cbDelete})
        box->setChecked(true);
}

void TFrmFiltersSetting::Warn(const QString& text)
{
    // When a hook is set, it receives the text and no message box opens.
    if (WarningHook)
        WarningHook(text);
    else
        MainMessageDlg(text, kTitle, mtWarning, {mbOK}, true);
}

// Validates, saves and then builds the results. Each failure shows a warning and returns before
// accept(), so the dialog stays open with the user's choices.
void TFrmFiltersSetting::btnOkClick()
{
    // 1.
    if (cbDateFrom->isChecked() && cbDateTo->isChecked() && dtpDateTo->date() < dtpDateFrom->date()) {
        // Reached when both limits are in use and the end lies before the start; the same day in
        // both is accepted.
        Warn(T("str.filtertodate.before.filterfromdate"));
        dtpDateTo->setFocus();
        return;
    }
    // 2. A user copy that did not parse is not written over; a failed save keeps the old file.
    const bool haveFile = !UserFile.isEmpty() && QFileInfo::exists(UserFile);
    if (haveFile && !SectionFileParsed) {
        Warn(T("str.section.filter.file.unreadable") + QLatin1Char(' ') + UserFile);
        return;
    }
    if (haveFile) {
        bool saved = false;
        {
            // The inner block ends this object's life before the warning below is shown.
            TWriteFailures own; // said here, with the dialog kept open
            saved = SaveSectionFilterFile();
            own.Clear();
        }
        // Returning here leaves the hidden section names and strCountries as they were before OK
        // was pressed.
        if (!saved) {
            Warn(T("str.section.filter.file.not.saved") + QLatin1Char(' ') + UserFile);
            return;
        }
    }
    // 3.-4.
    BuildFilteredSectionsNameList();
    // Collects the shown names of the unchecked countries, the form in which FormShow compares
    // them.
    QStringList names;
    for (int i = 0; i < clbCountries->count(); ++i)
        if (!Checked(clbCountries->item(i)))
            names.append(clbCountries->item(i)->text());
    // Names are added after what strCountries already holds, with a comma between; two hidden
    // countries give "Austria,Belgium" when it was empty.
    if (!names.isEmpty())
        strCountries += (strCountries.isEmpty() ? QString() : QStringLiteral(",")) + names.join(QLatin1Char(','));
    // 5.
    accept();
}

void TFrmFiltersSetting::BuildFilteredSectionsNameList()
{
    if (!m_context.FilteredSectionsNameList)
        return;
    // This is the context's own list, changed in place. ApplyModuleSwitchesToSections reads it
    // through the same pointer.
    QStringList& list = *m_context.FilteredSectionsNameList;
    list.clear();
    // Visits parents before children and goes on below an unchecked item, so hidden sections at
    // all depths add their own names.
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        if (item->checkState(0) == Qt::Unchecked)
            if (const TSectionFilterNode* n = NodeOf(item)) {
                const QString name = n->ElementName.trimmed();
                // Several sections can share one element name, which is then entered once.
                if (!list.contains(name))
                    list.append(name);
                const QString from = n->ChangeFrom.trimmed();
                if (!from.isEmpty())
                    list.append(from);
            }
        for (int i = 0; i < item->childCount(); ++i)
            visit(item->child(i));
    };
    // The first five top-level sections, one for each module, supply names; any further ones are
    // left out.
    for (int i = 0; i < VSTSectionSet->topLevelItemCount() && i < 5; ++i)
        visit(VSTSectionSet->topLevelItem(i));
}

// ---------------------------------------------------------------- results

QStringList TFrmFiltersSetting::CheckedTypeCodes() const
{
    // Returns the codes from the context and not the display texts, using the row pairing set up
    // in FormShow.
    QStringList codes;
    for (int i = 0; i < clbST->count() && i < InternalSTList.size(); ++i)
        if (Checked(clbST->item(i)))
            codes.append(InternalSTList.at(i));
    return codes;
}

// Returns the hidden sequences, the same sense in which FormShow reads SequenceFilters. The row
// text is the sequence itself, so no separate list of codes is needed.
QStringList TFrmFiltersSetting::UncheckedSequences() const
{
    QStringList list;
    for (int i = 0; i < clbSequencesFilter->count(); ++i)
        if (!Checked(clbSequencesFilter->item(i)))
            list.append(clbSequencesFilter->item(i)->text());
    return list;
}

// An empty country list gives false, as nothing is hidden in it.
bool TFrmFiltersSetting::AnyCountryUnchecked() const
{
    for (int i = 0; i < clbCountries->count(); ++i)
        if (!Checked(clbCountries->item(i)))
            return true;
    return false;
}
