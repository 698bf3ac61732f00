/*
 * Lets the user edit the program's options and carries them between the dialog's controls and the
 * shared configuration item. The constructor builds the fixed controls; FormShow then fills them
 * from m_config, records the preview positions and clears the change flags. While it runs,
 * isFormShowing mutes the change handlers; later they set flags that tell btnOKClick how much of
 * the main window to refresh. btnOKClick checks the start page, stores the values, writes the
 * configuration and updates the trees. The log settings and a language chosen with Apply reach the
 * configuration item at once, without waiting for OK.
 */
#include "mainwindow/dialogs/frmconfig.h"

#include "core/base/log.h"
#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/positions.h"
#include "core/lang/programlog.h"
#include "core/model/applicationinfo.h"
#include "core/model/configitem.h"
#include "core/online/portalhttp.h"
#include "core/settings/settings.h"
#include "core/settings/settingsentries.h"
#include "mainwindow/mainmessages.h"
#include "mainwindow/mainwindow.h"
#include "parsing/dmparse.h"
#include "platform/shell/shell.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "treeviews/nodetests.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <curl/curl.h>

namespace {

// Returns the widget with its own type, so a control can be created, named and assigned in one
// statement. The names matter at run time: SaveNodeTitleLangs and SelectNodeTitleLang, for
// instance, find their combo boxes by object name.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QString T(const char* key)
{
    return TDmParse::LangText(QString::fromLatin1(key));
}

// Colours are stored as 0xBBGGRR, with red in the lowest byte, while QColor takes red first.
// 0x000080 gives red 128 and no green or blue, which is Maroon; reading it as RGB would give Navy.
QColor BgrColor(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

struct TNamedColor
{
    const char* Name;
    int Bgr;
};
// The values follow the BGR order that BgrColor expects. They also become the item data of
// TColorBox, so they are what gets compared with, and stored in, the configuration item.
constexpr TNamedColor kColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
};

// The outline is given as 15 by 11 because a one-pixel pen draws one pixel beyond the stated width
// and height. That puts the border exactly on the edge of the 16 by 12 pixmap and keeps a white
// swatch visible on a white list.
QIcon Swatch(int bgr)
{
    QPixmap pm(16, 12);
    pm.fill(BgrColor(bgr));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 11);
    return QIcon(pm);
}

const char* const kRegionsOfLifecycle[] = {"US", "EU", "CA", "JP", "AU", "CH", "TW"};

// libcurl takes a return value other than the number of bytes offered as a write error and aborts
// the transfer. Claiming the full size drops the data and lets the request succeed; without a
// callback, libcurl would write to standard output.
size_t DiscardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace

// ------------------------------------------------------------------ rules

TExampleLayout LayoutExampleLabels(const TExamplePosition& pos, const std::array<int, exCount>& widths, bool sequence,
                                   bool date, bool type)
{
    // Starts from the recorded positions, which suit the case where all three parts are shown. The
    // other branches show fewer labels and move some of them left to close the gaps. When no part
    // is selected, no branch applies and no label is marked visible here.
    TExampleLayout l;
    l.Left = {pos.epLeft, pos.epSequenceLeft, pos.epSlash1Left, pos.epSDateLeft, pos.epSlash2Left, pos.epSTypeLeft,
              pos.epRightLeft};
    // Left edge for a label that follows another one, with a gap of one pixel. If the previous
    // label starts at 20 and is 60 wide, the next starts at 81. It reads l.Left, so the previous
    // label must have received its final position before this is called.
    const auto after = [&](TExampleLabel previous) { return l.Left[previous] + widths[previous] + 1; };
    const auto show = [&](std::initializer_list<TExampleLabel> labels) {
        for (TExampleLabel e : labels)
            l.Visible[e] = true;
    };
    if (sequence && date && type) {
        show({exLeft, exSequence, exSlash1, exSDate, exSlash2, exSType, exRight});
    } else if (!sequence && !date && type) {
        // A single part takes the place of the sequence label, directly behind the opening
        // bracket, and the closing bracket follows its real width. The recorded position of the
        // bracket would leave the gap of the two hidden parts.
        show({exLeft, exSType, exRight});
        l.Left[exSType] = pos.epSequenceLeft;
        l.Left[exRight] = after(exSType);
    } else if (!sequence && date && !type) {
        show({exLeft, exSDate, exRight});
        l.Left[exSDate] = pos.epSequenceLeft;
        l.Left[exRight] = after(exSDate);
    } else if (sequence && !date && !type) {
        show({exLeft, exSequence, exRight});
        l.Left[exRight] = after(exSequence);
    } else if (!sequence && date && type) {
        // The first slash serves as the separator here although it normally stands between
        // sequence and date. The positions form a chain, date, slash, type, bracket, so each
        // assignment depends on the one before it and the order must stay.
        show({exLeft, exSDate, exSlash1, exSType, exRight});
        l.Left[exSDate] = pos.epSequenceLeft;
        l.Left[exSlash1] = after(exSDate);
        l.Left[exSType] = after(exSlash1);
        l.Left[exRight] = after(exSType);
    } else if (sequence && !date && type) {
        // Sequence and first slash keep their recorded places. The type moves to where the date
        // would begin, and only the closing bracket has to be measured.
        show({exLeft, exSequence, exSlash1, exSType, exRight});
        l.Left[exSType] = pos.epSDateLeft;
        l.Left[exRight] = after(exSType);
    } else if (sequence && date && !type) {
        show({exLeft, exSequence, exSlash1, exSDate, exRight});
        // With only the type missing, the closing bracket goes where the second slash would have
        // been, so no width is needed.
        l.Left[exRight] = pos.epSlash2Left;
    }
    return l;
}

// Reads a typed magnification with or without the percent sign: "150%" and " 150 " give 150. Text
// that is no whole number, or a number outside 11 to 1599, gives 0, which is also the index of the
// "Default" entry. The lower bound keeps percentages apart from the list indexes 0 to 8, because
// both are stored in PdfZoomLevel.
int ParseTypedZoom(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char('%'));
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    if (!ok || n < 11 || n > 1599)
        return 0;
    return n;
}

QString NormalizeStartPage(const QString& text)
{
    return text.startsWith(QLatin1String("www.")) ? QStringLiteral("http://") + text : text;
}

// Decides how btnOKClick checks a start page: by a request over the network or by looking for a
// file. The comparison is case-sensitive, so only lower-case schemes count as web pages.
bool IsWebStartPage(const QString& page)
{
    return page.startsWith(QLatin1String("http://")) || page.startsWith(QLatin1String("https://"));
}

// Asks the server for the headers only and blocks the calling thread until it answers or the time
// is up. A completed exchange counts as reachable whatever the HTTP status is, so a redirect or a
// 404 answer also gives true. Name lookup, connection, TLS and timeout errors give false.
bool IsWebPageReachable(const QString& url, long timeoutSeconds)
{
    if (!IsWebStartPage(url))
        return false;
    // The static local makes curl_global_init run on the first call only. Later calls reuse the
    // result.
    static const bool init = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)init;
    CURL* c = curl_easy_init();
    if (!c)
        return false;
    const QByteArray target = url.toUtf8();
    const THttpSettings settings = GetHttpSettings();
    const QByteArray caInfo = settings.CAInfoFile.toLocal8Bit();
    curl_easy_setopt(c, CURLOPT_URL, target.constData());
    // Limits the handle to the two schemes accepted above, whatever else the installed libcurl
    // supports.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "TESSARA Fyldo Viewer");
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // The certificate must chain to a trusted authority, and with the value 2 below it must also
    // match the host name. A server that fails either check is reported as not reachable.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty setting leaves libcurl's default certificate store in use. Passing an empty path
    // instead would name a file that cannot be loaded, and https pages would fail.
    if (!caInfo.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caInfo.constData());
    // CURLOPT_TIMEOUT covers the whole transfer including the connection phase, so both together
    // still wait no longer than timeoutSeconds, not twice that. For libcurl, 0 in CURLOPT_TIMEOUT
    // means no limit at all.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
    // Keeps libcurl from using signals for its timeouts, which would be a problem in a program
    // with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &DiscardBody);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    return rc == CURLE_OK;
}

// The list holds lower-case codes and the comparison is case-sensitive, so "eu" matches and "EU"
// does not. FormShow applies the result only to application and submission backbones.
bool IsSubmissionDateHiddenForRegion(const QString& region)
{
    static const QStringList regions = {QStringLiteral("eu"), QStringLiteral("ch"), QStringLiteral("gc"),
                                        QStringLiteral("za"), QStringLiteral("au"), QStringLiteral("th"),
                                        QStringLiteral("cn"), QStringLiteral("tw")};
    return regions.contains(region);
}

// The file name is appended without a separator, so the folder from GetHelpDir has to end with
// one.
QString DefaultStartPage(const QString& langCode)
{
    return GetHelpDir(langCode) + QStringLiteral("index.html");
}

// Decides whether the start page follows the language. An empty page, or one that equals the
// default of the previous language, becomes the default of the new language; any other page was
// chosen by the user and is returned untouched. Paths are compared after cleanPath, so
// "help//en/index.html" and "help/en/index.html" count as equal.
QString StartPageAfterLanguageChange(const QString& page, const QString& previousLang, const QString& newLang)
{
    const QString home = page.trimmed();
    if (home.isEmpty() || QDir::cleanPath(home) == QDir::cleanPath(DefaultStartPage(previousLang)))
        return DefaultStartPage(newLang);
    return page;
}

// ------------------------------------------------------------------ colour box

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent)
{
    // Each item carries its BGR value as item data. Selected and SetSelected work with that value
    // and not with the item's text or position.
    for (const TNamedColor& c : kColors)
        addItem(Swatch(c.Bgr), QString::fromLatin1(c.Name), c.Bgr);
}

// With no current item the result is 0, which is the same value as black.
int TColorBox::Selected() const
{
    return currentIndex() < 0 ? 0 : currentData().toInt();
}

// A colour outside the fixed table gets its own "Custom" item instead of being replaced by a
// similar one, so that OK stores the same value again. Setting the same colour twice finds the
// item added the first time. Changing the index emits currentIndexChanged, which is why FormShow
// raises isFormShowing before it calls this.
void TColorBox::SetSelected(int bgr)
{
    int i = findData(bgr);
    if (i < 0) {
        addItem(Swatch(bgr), QStringLiteral("Custom"), bgr);
        i = count() - 1;
    }
    setCurrentIndex(i);
}

// ------------------------------------------------------------------ the dialog

TFrmConfig::TFrmConfig(TFrmMain* main, TConfigItem* config, QWidget* parent)
    : QDialog(parent ? parent : main), m_main(main), m_config(config ? config : main ? main->ConfigItem() : nullptr)
{
    // Either main or config has to be given: when both are null, m_config stays null, and FormShow
    // and btnOKClick use it without a check. With a config but no main window the dialog can still
    // be filled and its values stored, but nothing outside it is refreshed.
    setObjectName(QStringLiteral("FrmConfig"));
    setWindowTitle(QStringLiteral("Options"));
    setFixedSize(640, 429);
    // Region, Backbone and Online are read once here and later decide which groups are visible and
    // which values OK stores. They stay as they are if another application is opened while the
    // dialog object exists.
    if (main) {
        TDmParse* p = main->Parser();
        Region = p && p->ApplicationInfo ? p->ApplicationInfo->Region : QString();
        Backbone = p && p->BackboneInfoManager ? p->BackboneInfoManager->BackboneType : btNone;
        Online = main->IsHandShakeProtocol();
    }
    CreateControls();
    FormCreate();
}

TFrmConfig::~TFrmConfig()
{
    FormDestroy();
}

void TFrmConfig::FormCreate()
{
    aExample = std::make_unique<TExamplePosition>();
}

void TFrmConfig::FormDestroy()
{
    aExample.reset();
}

void TFrmConfig::CreateControls()
{
    auto* root = new QVBoxLayout(this);
    pcConfig = named(new QTabWidget(this), "pcConfig");
    root->addWidget(pcConfig, 1);
    const auto page = [this](const char* name, const QString& caption) {
        QWidget* w = named(new QWidget(pcConfig), name);
        pcConfig->addTab(w, caption);
        return w;
    };
    const auto group = [](QWidget* parent, const char* name, const QString& title) {
        auto* g = named(new QGroupBox(title, parent), name);
        return g;
    };

    // General
    tsGeneral = page("tsGeneral", QStringLiteral("General"));
    auto* general = new QVBoxLayout(tsGeneral);
    gbStartupPage = group(tsGeneral, "gbStartupPage", QStringLiteral("Startup page"));
    auto* startup = new QHBoxLayout(gbStartupPage);
    EdtHome = named(new QLineEdit(gbStartupPage), "EdtHome");
    BtnRestoreDefault = named(new QPushButton(QStringLiteral("&Restore Default"), gbStartupPage), "BtnRestoreDefault");
    startup->addWidget(EdtHome, 1);
    startup->addWidget(BtnRestoreDefault);
    general->addWidget(gbStartupPage);
    gbShowWarnInfo = group(tsGeneral, "gbShowWarnInfo", QStringLiteral("Show warning information"));
    auto* warn = new QHBoxLayout(gbShowWarnInfo);
    chkShowWarnInfo = named(new QCheckBox(QStringLiteral("Show warning information"), gbShowWarnInfo), "chkShowWarnInfo");
    warn->addWidget(chkShowWarnInfo);
    gbShowWarnInfo->setVisible(false);
    general->addWidget(gbShowWarnInfo);
    gbLanguages = group(tsGeneral, "gbLanguages", QStringLiteral("Languages"));
    auto* langs = new QHBoxLayout(gbLanguages);
    CBLanguages = named(new QComboBox(gbLanguages), "CBLanguages");
    BtnApplyLang = named(new QPushButton(QStringLiteral("&Apply"), gbLanguages), "BtnApplyLang");
    BtnApplyLang->setEnabled(false);
    langs->addWidget(CBLanguages, 1);
    langs->addWidget(BtnApplyLang);
    general->addWidget(gbLanguages);
    gbNodeTitleLang = group(tsGeneral, "gbNodeTitleLang", QStringLiteral("Node Title Language"));
    auto* titles = new QVBoxLayout(gbNodeTitleLang);
    grdpnlTOCLang = named(new QWidget(gbNodeTitleLang), "grdpnlTOCLang");
    grdpnlTOCLangLayout = new QGridLayout(grdpnlTOCLang);
    grdpnlTOCLangLayout->setContentsMargins(0, 0, 0, 0);
    // Ten columns hold five pairs of label and combo box, the label columns with stretch 6 and the
    // combo columns with stretch 14. FormShow relies on this when it wraps after five languages.
    for (int c = 0; c < 10; ++c)
        grdpnlTOCLangLayout->setColumnStretch(c, c % 2 == 0 ? 6 : 14);
    titles->addWidget(grdpnlTOCLang);
    general->addWidget(gbNodeTitleLang, 1);

    // Display
    tsDisplay = page("tsDisplay", QStringLiteral("Display"));
    auto* display = new QGridLayout(tsDisplay);
    display->setVerticalSpacing(4);
    gbAdditionalInfo = group(tsDisplay, "gbAdditionalInfo", QStringLiteral("Display additional information for documents"));
    auto* info = new QGridLayout(gbAdditionalInfo);
    info->setVerticalSpacing(2);
    CBShowSequence = named(new QCheckBox(QStringLiteral("Sequence"), gbAdditionalInfo), "CBShowSequence");
    CBShowSubmissionDate = named(new QCheckBox(QStringLiteral("Submission Date"), gbAdditionalInfo), "CBShowSubmissionDate");
    CBShowSubmissionType = named(new QCheckBox(QStringLiteral("Submission Type"), gbAdditionalInfo), "CBShowSubmissionType");
    colorSequence = named(new TColorBox(gbAdditionalInfo), "colorSequence");
    colorDate = named(new TColorBox(gbAdditionalInfo), "colorDate");
    colorType = named(new TColorBox(gbAdditionalInfo), "colorType");
    info->addWidget(CBShowSequence, 0, 0);
    info->addWidget(colorSequence, 0, 1);
    info->addWidget(CBShowSubmissionDate, 1, 0);
    info->addWidget(colorDate, 1, 1);
    info->addWidget(CBShowSubmissionType, 2, 0);
    info->addWidget(colorType, 2, 1);
    // The preview line: labels placed by position, not by the layout.
    auto* preview = named(new QWidget(gbAdditionalInfo), "pnlExample");
    preview->setMinimumHeight(20);
    const char* exNames[exCount] = {"lblExLeft", "lblExSequence", "lblExSlash1", "lblExSDate", "lblExSlash2",
                                    "lblExSType", "lblExRight"};
    const char* exTexts[exCount] = {"<", "0001", "/", "2006-06-18", "/", "Amendment", ">"};
    // Lines the labels up by hand, each one pixel behind the text before it. FormShow records the
    // resulting positions in aExample, and LayoutExampleLabels works from them, so this row has to
    // contain all seven labels in display order.
    int x = 8;
    for (int i = 0; i < exCount; ++i) {
        lblExample[i] = named(new QLabel(QString::fromLatin1(exTexts[i]), preview), exNames[i]);
        lblExample[i]->adjustSize();
        lblExample[i]->move(x, 2);
        x += lblExample[i]->fontMetrics().horizontalAdvance(lblExample[i]->text()) + 1;
    }
    info->addWidget(preview, 3, 0, 1, 2);
    lblDocMainLang = named(new QLabel(QStringLiteral("Main document language:"), gbAdditionalInfo), "lblDocMainLang");
    cbbDocMainLang = named(new QComboBox(gbAdditionalInfo), "cbbDocMainLang");
    cbbDocMainLang->setEditable(true);
    cbbDocMainLang->addItems({QStringLiteral("af"), QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("fr"),
                              QStringLiteral("ja"), QStringLiteral("th"), QStringLiteral("zh")});
    ColorDocMainLang = named(new TColorBox(gbAdditionalInfo), "ColorDocMainLang");
    ColorDocOtherLang = named(new TColorBox(gbAdditionalInfo), "ColorDocOtherLang");
    auto* docLang = new QHBoxLayout;
    docLang->addWidget(lblDocMainLang);
    docLang->addWidget(cbbDocMainLang);
    docLang->addWidget(ColorDocMainLang);
    docLang->addWidget(ColorDocOtherLang);
    info->addLayout(docLang, 4, 0, 1, 2);
    for (QWidget* w : std::initializer_list<QWidget*>{lblDocMainLang, cbbDocMainLang, ColorDocMainLang, ColorDocOtherLang})
        w->setVisible(false); // outside the box's height but for "cn"
    display->addWidget(gbAdditionalInfo, 0, 0, 3, 1);
    gbRepeatSects = group(tsDisplay, "gbRepeatSects", QStringLiteral("Display repeating sections"));
    auto* repeat = new QHBoxLayout(gbRepeatSects);
    cbSectionLogicalOrder = named(new QCheckBox(QStringLiteral("In logical order"), gbRepeatSects), "cbSectionLogicalOrder");
    colorRepeatSects = named(new TColorBox(gbRepeatSects), "colorRepeatSects");
    repeat->addWidget(cbSectionLogicalOrder);
    repeat->addWidget(colorRepeatSects);
    display->addWidget(gbRepeatSects, 0, 1);
    gbEmptySections = group(tsDisplay, "gbEmptySections", QStringLiteral("Empty sections"));
    auto* empty = new QHBoxLayout(gbEmptySections);
    cbShowEmptySections = named(new QCheckBox(QStringLiteral("Show empty sections"), gbEmptySections), "cbShowEmptySections");
    empty->addWidget(cbShowEmptySections);
    display->addWidget(gbEmptySections, 1, 1);
    gbWorkingDocs = group(tsDisplay, "gbWorkingDocs", QStringLiteral("Working-documents Directory"));
    auto* working = new QHBoxLayout(gbWorkingDocs);
    chkShowWorkingdocs = named(new QCheckBox(QStringLiteral("Show"), gbWorkingDocs), "chkShowWorkingdocs");
    working->addWidget(chkShowWorkingdocs);
    display->addWidget(gbWorkingDocs, 2, 1);
    rgEAEUXMLLoadType = group(tsDisplay, "rgEAEUXMLLoadType", QStringLiteral("EAEU loading"));
    auto* load = new QHBoxLayout(rgEAEUXMLLoadType);
    rbEAEULatest = named(new QRadioButton(QStringLiteral("Load the latest version (by timestamp)"), rgEAEUXMLLoadType), "rbEAEULatest");
    rbEAEULargest = named(new QRadioButton(QStringLiteral("Load the XML with the most contents (by file size)"),
                                           rgEAEUXMLLoadType), "rbEAEULargest");
    load->addWidget(rbEAEULatest);
    load->addWidget(rbEAEULargest);
    display->addWidget(rgEAEUXMLLoadType, 3, 0, 1, 2);
    gbEAEUInfo = group(tsDisplay, "gbEAEUInfo", QStringLiteral("Display EAEU loading options information"));
    auto* eaeuInfo = new QHBoxLayout(gbEAEUInfo);
    cbShowEAEUDup = named(new QCheckBox(QStringLiteral("Loading method selection"), gbEAEUInfo), "cbShowEAEUDup");
    cbShowEAEUXMLList = named(new QCheckBox(QStringLiteral("Loading result information"), gbEAEUInfo), "cbShowEAEUXMLList");
    eaeuInfo->addWidget(cbShowEAEUDup);
    eaeuInfo->addWidget(cbShowEAEUXMLList);
    display->addWidget(gbEAEUInfo, 4, 0, 1, 2);
    display->setRowStretch(5, 1);

    // Ordering
    tsOrdering = page("tsOrdering", QStringLiteral("Ordering"));
    auto* ordering = new QGridLayout(tsOrdering);
    // Each entry carries the address of the member pointer, so the new button ends up in its
    // field. Radio buttons with the same parent exclude each other in Qt; one group box per choice
    // therefore keeps, for example, study order and direction independent.
    const auto radios = [&](QGroupBox* g, std::initializer_list<std::pair<QRadioButton**, std::pair<const char*, const char*>>> items) {
        auto* l = new QVBoxLayout(g);
        for (const auto& item : items) {
            *item.first = named(new QRadioButton(QString::fromUtf8(item.second.second), g), item.second.first);
            l->addWidget(*item.first);
        }
    };
    gbLeafOrder = group(tsOrdering, "gbLeafOrder", QStringLiteral("Order of leaves"));
    radios(gbLeafOrder, {{&rbOrderDefault, {"rbOrderDefault", "Default"}},
                         {&rbOrderbyFileName, {"rbOrderbyFileName", "By file name"}},
                         {&rbOrderbyLeafTitle, {"rbOrderbyLeafTitle", "By leaf title"}}});
    gbStudyOrder = group(tsOrdering, "gbStudyOrder", QStringLiteral("Order of studies"));
    radios(gbStudyOrder, {{&rbStudyID, {"rbStudyID", "Study ID"}}, {&rbStudyTitle, {"rbStudyTitle", "Study Title"}}});
    gbStudyDirection = group(tsOrdering, "gbStudyDirection", QStringLiteral("Direction"));
    radios(gbStudyDirection,
           {{&rbAscending, {"rbAscending", "Ascending"}}, {&rbDescending, {"rbDescending", "Descending"}}});
    gbFileTagOrder = group(tsOrdering, "gbFileTagOrder", QStringLiteral("Order of file-tags"));
    radios(gbFileTagOrder, {{&rbSTFDefault, {"rbSTFDefault", "Default"}},
                            {&rbByFileTagName, {"rbByFileTagName", "Sort file-tags by names"}}});
    gbGroupingRevisions = group(tsOrdering, "gbGroupingRevisions", QStringLiteral("Grouping of Revisions"));
    gbGroupingRevisions->setVisible(false);
    ordering->addWidget(gbLeafOrder, 0, 0);
    ordering->addWidget(gbFileTagOrder, 0, 1);
    ordering->addWidget(gbStudyOrder, 1, 0);
    ordering->addWidget(gbStudyDirection, 1, 1);
    ordering->addWidget(gbGroupingRevisions, 2, 0);
    ordering->setRowStretch(3, 1);

    // PDF Window
    tsPDFWindow = page("tsPDFWindow", QStringLiteral("PDF Window"));
    auto* pdf = new QVBoxLayout(tsPDFWindow);
    gbOpenLinked = group(tsPDFWindow, "gbOpenLinked", QStringLiteral("Open linked documents in PDF document"));
    radios(gbOpenLinked, {{&rbInCurrentTab, {"rbInCurrentTab", "In the current tab"}},
                          {&rbInNewTab, {"rbInNewTab", "In a new tab"}},
                          {&rbInNewWindow, {"rbInNewWindow", "In a new window"}},
                          {&rbInDefaultPDFReader, {"rbInDefaultPDFReader", "In the default PDF reader"}},
                          {&rbInIEBrowser, {"rbInIEBrowser", "In the web browser"}}});
    rbInIEBrowser->setVisible(false);
    pdf->addWidget(gbOpenLinked);
    gbPDFInitialView = group(tsPDFWindow, "gbPDFInitialView", QStringLiteral("PDF Initial View"));
    auto* view = new QGridLayout(gbPDFInitialView);
    rbPDFDefView = named(new QRadioButton(QStringLiteral("Honor original settings"), gbPDFInitialView), "rbPDFDefView");
    rbPDFCustomView = named(new QRadioButton(QStringLiteral("Override original settings"), gbPDFInitialView), "rbPDFCustomView");
    lblPageLayout = named(new QLabel(QStringLiteral("Page Layout:"), gbPDFInitialView), "lblPageLayout");
    lblZoomLevel = named(new QLabel(QStringLiteral("Magnification:"), gbPDFInitialView), "lblZoomLevel");
    lblNavigationTab = named(new QLabel(QStringLiteral("Navigation Tab:"), gbPDFInitialView), "lblNavigationTab");
    cbbPageLayout = named(new QComboBox(gbPDFInitialView), "cbbPageLayout");
    // The position in the list is what is stored as PdfPageLayout, and the same holds for the
    // navigation tabs below and PdfNavigationTab. Inserting or reordering entries would change the
    // meaning of saved configurations.
    cbbPageLayout->addItems({QStringLiteral("Default"), QStringLiteral("Single Page"), QStringLiteral("Continuous"),
                             QStringLiteral("Continuous-Facing"), QStringLiteral("Facing")});
    cbbZommLevel = named(new QComboBox(gbPDFInitialView), "cbbZommLevel");
    cbbZommLevel->setEditable(true);
    // Keeps Enter from adding the typed text as a new item. btnOKClick prefers a list match, so a
    // typed "150%" that had become item 9 would be stored as 9 and not as 150.
    cbbZommLevel->setInsertPolicy(QComboBox::NoInsert);
    // The nine entries have the indexes 0 to 8, and those are stored in PdfZoomLevel: "25%" is 4
    // and "100%" is 7. Larger values in that field are percentages, so a tenth or later entry
    // would need LoadPdfViewBoxes and ParseTypedZoom to change too.
    cbbZommLevel->addItems({QStringLiteral("Default"), QStringLiteral("Actual Size"), QStringLiteral("Fit Page"),
                            QStringLiteral("Fit Width"), QStringLiteral("25%"), QStringLiteral("50%"),
                            QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("200% ")});
    cbbNavigationTab = named(new QComboBox(gbPDFInitialView), "cbbNavigationTab");
    cbbNavigationTab->addItems({QStringLiteral("Default"), QStringLiteral("Page Only"),
                                QStringLiteral("Bookmark Panel and Page"), QStringLiteral("Pages and Page"),
                                QStringLiteral("Layer and Page"), QStringLiteral("Attachments and Page")});
    chkShowAttachments = named(new QCheckBox(QStringLiteral("Show Attachments"), gbPDFInitialView), "chkShowAttachments");
    view->addWidget(rbPDFDefView, 0, 0, 1, 2);
    view->addWidget(rbPDFCustomView, 1, 0, 1, 2);
    view->addWidget(lblPageLayout, 2, 0);
    view->addWidget(cbbPageLayout, 2, 1);
    view->addWidget(lblZoomLevel, 3, 0);
    view->addWidget(cbbZommLevel, 3, 1);
    view->addWidget(lblNavigationTab, 4, 0);
    view->addWidget(cbbNavigationTab, 4, 1);
    view->addWidget(chkShowAttachments, 5, 0, 1, 2);
    pdf->addWidget(gbPDFInitialView);
    pdf->addStretch(1);

    // Logger
    tsLogger = page("tsLogger", QStringLiteral("tsLogger"));
    auto* logger = new QGridLayout(tsLogger);
    lblLogPath = named(new QLabel(tsLogger), "lblLogPath");
    lblLogPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnOpenLogFoleder = named(new QPushButton(QStringLiteral("Open Log Folder"), tsLogger), "btnOpenLogFoleder");
    lblLogLevel = named(new QLabel(QStringLiteral("Log level:"), tsLogger), "lblLogLevel");
    cbbLogLevel = named(new QComboBox(tsLogger), "cbbLogLevel");
    // The index of the entry is stored as LogLevel, 0 for ERROR up to 4 for ALL, and FormShow
    // limits the stored value to this range.
    cbbLogLevel->addItems({QStringLiteral("ERROR"), QStringLiteral("WARN"), QStringLiteral("INFO"),
                           QStringLiteral("DEBUG"), QStringLiteral("ALL")});
    lblLogTerm = named(new QLabel(QStringLiteral("Keep log files for:"), tsLogger), "lblLogTerm");
    seLogTerm = named(new QSpinBox(tsLogger), "seLogTerm");
    seLogTerm->setRange(7, 60);
    lblDays = named(new QLabel(QStringLiteral("Days"), tsLogger), "lblDays");
    logger->addWidget(lblLogPath, 0, 0, 1, 2);
    logger->addWidget(btnOpenLogFoleder, 0, 2);
    logger->addWidget(lblLogLevel, 1, 0);
    logger->addWidget(cbbLogLevel, 1, 1);
    logger->addWidget(lblLogTerm, 2, 0);
    logger->addWidget(seLogTerm, 2, 1);
    logger->addWidget(lblDays, 2, 2);
    logger->setRowStretch(3, 1);

    // Hidden pages.
    tsArchive = page("tsArchive", QStringLiteral("Archive"));
    auto* archive = new QGridLayout(tsArchive);
    EdtSAAddress = named(new QLineEdit(tsArchive), "EdtSAAddress");
    cbSAOpenInNewWindow = named(new QCheckBox(QStringLiteral("Open in a new window"), tsArchive), "cbSAOpenInNewWindow");
    EdtSRAddress = named(new QLineEdit(tsArchive), "EdtSRAddress");
    archive->addWidget(EdtSAAddress, 0, 0);
    archive->addWidget(cbSAOpenInNewWindow, 1, 0);
    archive->addWidget(EdtSRAddress, 2, 0);
    tsLifecycleModel = page("tsLifecycleModel", QStringLiteral("Lifecycle Operation Model"));
    auto* lifecycle = new QGridLayout(tsLifecycleModel);
    // The boxes fill two columns row by row: the fourth region, JP, has r = 3 and lands in row 1,
    // column 1. The region code is also part of the object names, such as "gbLOMJP" and
    // "rbJPCascade".
    int r = 0;
    for (const char* region : kRegionsOfLifecycle) {
        const QString code = QString::fromLatin1(region);
        auto* box = new QGroupBox(code, tsLifecycleModel);
        box->setObjectName(QStringLiteral("gbLOM") + code);
        auto* l = new QHBoxLayout(box);
        auto* cascade = new QRadioButton(QStringLiteral("Cascade"), box);
        cascade->setObjectName(QStringLiteral("rb") + code + QStringLiteral("Cascade"));
        auto* notCascade = new QRadioButton(QStringLiteral("Do not cascade"), box);
        notCascade->setObjectName(QStringLiteral("rb") + code + QStringLiteral("NotCascade"));
        l->addWidget(cascade);
        l->addWidget(notCascade);
        lifecycle->addWidget(box, r / 2, r % 2);
        ++r;
    }
    tsUpdate = page("tsUpdate", QString());
    // The pages are hidden, not left out, because FormShow and btnOKClick still read and write the
    // archive controls on them. setTabVisible keeps the tab indexes, so hiding one page does not
    // disturb the next indexOf.
    for (QWidget* hidden : {tsArchive, tsLifecycleModel, tsUpdate})
        pcConfig->setTabVisible(pcConfig->indexOf(hidden), false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    btnOK->setDefault(true);
    btnCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    // The signals are connected last because building the controls already changes values. For
    // example, setRange above raises the spin box from 0 to 7, and a connected seLogTermChange
    // could write that into the configuration.
    connect(BtnRestoreDefault, &QPushButton::clicked, this, [this] { BtnRestoreDefaultClick(); });
    connect(CBLanguages, &QComboBox::currentIndexChanged, this, [this] { CBLanguagesChange(); });
    connect(BtnApplyLang, &QPushButton::clicked, this, [this] { BtnApplyLangClick(); });
    for (QCheckBox* b : {CBShowSequence, CBShowSubmissionDate, CBShowSubmissionType})
        connect(b, &QCheckBox::toggled, this, [this] { CBShowSequenceClick(); });
    for (TColorBox* b : {colorSequence, ColorDocMainLang, ColorDocOtherLang})
        connect(b, &QComboBox::currentIndexChanged, this, [this, b] { colorSequenceChange(b); });
    connect(colorDate, &QComboBox::currentIndexChanged, this, [this] { colorDateChange(); });
    connect(colorType, &QComboBox::currentIndexChanged, this, [this] { colorTypeChange(); });
    connect(colorRepeatSects, &QComboBox::currentIndexChanged, this, [this] { colorRepeatSectsChange(); });
    connect(rbPDFDefView, &QRadioButton::clicked, this, [this] { rbPDFDefViewClick(); });
    connect(rbPDFCustomView, &QRadioButton::clicked, this, [this] { rbPDFCustomViewClick(); });
    connect(cbbLogLevel, &QComboBox::currentIndexChanged, this, [this] { cbbLogLevelChange(); });
    connect(seLogTerm, &QSpinBox::valueChanged, this, [this] { seLogTermChange(); });
    connect(btnOpenLogFoleder, &QPushButton::clicked, this, [this] { btnOpenLogFolederClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    m_additionalInfoHeight = gbAdditionalInfo->sizeHint().height();
}

// ------------------------------------------------------------------ showing

void TFrmConfig::FormShow()
{
    // Raised while the controls are filled, because every setChecked, SetSelected or
    // setCurrentIndex below may fire a change handler. Without it, merely opening the dialog would
    // mark the tree for a rebuild, enable the Apply button and write the log settings back. It has
    // to be lowered again at the end, or the user's own changes would be ignored.
    isFormShowing = true;
    TConfigItem& c = *m_config;
    TDmParse* parser = m_main ? m_main->Parser() : nullptr;
    const bool nees = Backbone == btNeeSApp || Backbone == btNeeSSubm;
    // 1.
    pcConfig->setTabVisible(pcConfig->indexOf(tsDisplay), !nees);
    if (nees) {
        gbShowWarnInfo->setVisible(false);
        gbEmptySections->setVisible(false);
    }
    // 2.
    NodeTitleCombos.clear();
    // Removes the labels and combo boxes of an earlier showing. Deleting the layout item does not
    // delete its widget, so both are deleted. NodeTitleCombos is emptied beforehand, so it keeps
    // no pointers to the deleted boxes.
    while (QLayoutItem* item = grdpnlTOCLangLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (parser && parser->BackboneInfoManager) {
        int i = 0;
        for (TNodeTitleLanguage* lang : parser->BackboneInfoManager->NodeTitleLangList) {
            auto* label = new QLabel(lang->Region, grdpnlTOCLang);
            auto* combo = new QComboBox(grdpnlTOCLang);
            combo->setObjectName(QStringLiteral("CBBNodeTitleLang_") + lang->Region);
            for (int k = 0; k < lang->LangList.Count(); ++k)
                combo->addItem(parser->GetTocLangDisplay(lang->LangList[k]->LangCode));
            if (combo->count() > 0)
                combo->setCurrentIndex(0);
            // A region with fewer than two languages offers no choice, so its box is shown but
            // disabled.
            combo->setEnabled(combo->count() >= 2);
            // Five pairs fit in a row. The seventh language has i = 6 and goes to row 1 with its
            // label in column 2 and its box in column 3.
            const int row = i / 5, col = (i % 5) * 2;
            grdpnlTOCLangLayout->addWidget(label, row, col);
            grdpnlTOCLangLayout->addWidget(combo, row, col + 1);
            grdpnlTOCLangLayout->setRowMinimumHeight(row, row == 0 ? 40 : 35);
            NodeTitleCombos.append(combo);
            ++i;
        }
    }
    // 3.
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    ApplyPositionItems(this);
    // The preview positions are read after the texts and positions were applied and before the
    // LayoutExample call below moves the labels. Later layouts start from these values and not
    // from where the labels stand at that moment, so repeated clicks do not shift the preview step
    // by step.
    aExample->epLeft = lblExample[exLeft]->x();
    aExample->epSequenceLeft = lblExample[exSequence]->x();
    aExample->epSlash1Left = lblExample[exSlash1]->x();
    aExample->epSDateLeft = lblExample[exSDate]->x();
    aExample->epSlash2Left = lblExample[exSlash2]->x();
    aExample->epSTypeLeft = lblExample[exSType]->x();
    aExample->epRightLeft = lblExample[exRight]->x();
    // Starts with nothing to refresh. The handlers set these flags again only for changes made
    // after the filling is done.
    needToChangeLanguage = needToRefreshTree = needToRefreshColor = false;
    if (parser)
        parser->NeedRebuildToc = false;
    // 4.
    const QString home = c.Homepage.trimmed();
    // An empty setting is shown as the default page but not stored yet. If the user then presses
    // OK, btnOKClick sees a changed page, stores it and reloads the home pages.
    EdtHome->setText(home.isEmpty() ? DefaultStartPage(c.ApplicationLang) : c.Homepage);
    cbShowEmptySections->setChecked(c.ShowEmptySections);
    chkShowWorkingdocs->setChecked(c.ShowWorkingDocuments);
    CBShowSequence->setChecked(c.ShowSequence);
    CBShowSubmissionDate->setChecked(c.ShowSubmissionDate);
    CBShowSubmissionType->setChecked(c.ShowSubmissionType);
    if (!c.SubmissionArchiveAddress.trimmed().isEmpty())
        EdtSAAddress->setText(c.SubmissionArchiveAddress);
    cbSAOpenInNewWindow->setChecked(c.SubmissionArchiveOpenInNewWindow);
    EdtSRAddress->setText(c.SubmissionRegisterAddress);
    chkShowWarnInfo->setChecked(c.ShowWarningInfo);
    colorSequence->SetSelected(c.ColorSequence);
    colorDate->SetSelected(c.ColorSDate);
    colorType->SetSelected(c.ColorSType);
    colorRepeatSects->SetSelected(c.ColorRepeatSections);
    const auto paint = [](QLabel* l, int bgr) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, BgrColor(bgr));
        l->setPalette(p);
    };
    paint(lblExample[exSDate], c.ColorSDate);
    paint(lblExample[exSequence], c.ColorSequence);
    paint(lblExample[exSType], c.ColorSType);
    cbbDocMainLang->setCurrentIndex(cbbDocMainLang->findText(c.DocMainLangStr));
    if (cbbDocMainLang->currentIndex() < 0)
        cbbDocMainLang->setEditText(QString());
    ColorDocMainLang->SetSelected(c.ColorDocMainLang);
    ColorDocOtherLang->SetSelected(c.ColorDocOtherLang);
    // The values "0" to "3" select the matching button. Everything else selects rbInIEBrowser,
    // which CreateControls hides; in that case none of the visible buttons is checked, and OK
    // stores "4" unless the user picks one.
    const QString link = c.OpenDocInWhichTab;
    (link == QLatin1String("0")   ? rbInCurrentTab
     : link == QLatin1String("1") ? rbInNewTab
     : link == QLatin1String("2") ? rbInNewWindow
     : link == QLatin1String("3") ? rbInDefaultPDFReader
                                  : rbInIEBrowser)
        ->setChecked(true);
    (c.OrderItemOfStudies != 0 ? rbStudyTitle : rbStudyID)->setChecked(true);
    (c.OrderForStudies != 0 ? rbDescending : rbAscending)->setChecked(true);
    (c.IsCostomPdfView ? rbPDFCustomView : rbPDFDefView)->setChecked(true);
    LoadPdfViewBoxes(c.IsCostomPdfView);
    (c.OrderOfSTFFileTag == olsTagName ? rbByFileTagName : rbSTFDefault)->setChecked(true);
    cbShowEAEUDup->setChecked(c.ShowEAEUDupXML);
    cbShowEAEUXMLList->setChecked(c.ShowEAEUXmlList);
    (c.EAEUXmlLoadType == 0 ? rbEAEULatest : rbEAEULargest)->setChecked(true);
    // Has to come after the combo boxes were rebuilt above, since SelectNodeTitleLang searches
    // NodeTitleCombos. A saved region without a box is skipped there.
    for (TNodeTitleLanguage* saved : c.TocLangSettingList)
        if (saved)
            SelectNodeTitleLang(saved->Region, saved->SelectLangIndex);
    // 5.
    CBLanguages->clear();
    if (parser && parser->UserSettings)
        for (int i = 0; i < parser->UserSettings->LanguagesList.Count(); ++i)
            CBLanguages->addItem(parser->UserSettings->LanguagesList[i]->LanguageDisplay);
    if (DmLang)
        CBLanguages->setCurrentIndex(CBLanguages->findText(DmLang->GetLangDisplayStrFromCode(c.ApplicationLang)));
    // Clearing and filling CBLanguages is no choice by the user, so there is nothing to apply yet.
    // CBLanguagesChange enables the button on a real change.
    BtnApplyLang->setEnabled(false);
    // 6.
    cbSectionLogicalOrder->setChecked(c.ShowSectionInLogical);
    (c.OrderOfLeafType == oltFileName   ? rbOrderbyFileName
     : c.OrderOfLeafType == oltLeafTitle ? rbOrderbyLeafTitle
                                         : rbOrderDefault)
        ->setChecked(true);
    cbbLogLevel->setCurrentIndex(qBound(0, c.LogLevel, 4));
    seLogTerm->setValue(c.LogTerm);
    lblLogPath->setText(GetDataFolder() + QStringLiteral("logs/"));
    // 7.
    const bool application = Backbone == btApplication || Backbone == btSubmission;
    if (application && IsSubmissionDateHiddenForRegion(Region)) {
        // The unchecked box only reflects that the date is not offered for this region. Because it
        // is also disabled, btnOKClick leaves the stored ShowSubmissionDate alone, and the setting
        // still holds for applications of other regions.
        CBShowSubmissionDate->setChecked(false);
        CBShowSubmissionDate->setEnabled(false);
        colorDate->setEnabled(false);
    }
    const bool cn = Region == QLatin1String("cn");
    for (QWidget* w : std::initializer_list<QWidget*>{lblDocMainLang, cbbDocMainLang, ColorDocMainLang, ColorDocOtherLang})
        w->setVisible(cn);
    gbWorkingDocs->setVisible(Region == QLatin1String("eu"));
    // The EAEU options are hidden when Online is set. btnOKClick tests the same flag and then
    // keeps their stored values.
    if (Online) {
        gbShowWarnInfo->setVisible(false);
        gbEAEUInfo->setVisible(false);
        rgEAEUXMLLoadType->setVisible(false);
    }
    // Called directly because CBShowSequenceClick returns early while isFormShowing is set. It
    // comes after the date box may have been unchecked above, so that the preview leaves the date
    // out as well.
    LayoutExample(CBShowSequence->isChecked(), CBShowSubmissionDate->isChecked(), CBShowSubmissionType->isChecked());
    isFormShowing = false;
}

// With false, the boxes show their defaults and are disabled, while the configuration keeps its
// values. With true, they are loaded from the configuration again, so switching to the original
// settings and back restores the stored view and drops edits not yet confirmed with OK.
void TFrmConfig::LoadPdfViewBoxes(bool custom)
{
    const TConfigItem& c = *m_config;
    for (QWidget* w : std::initializer_list<QWidget*>{cbbPageLayout, cbbZommLevel, cbbNavigationTab, lblPageLayout,
                                                      lblZoomLevel, lblNavigationTab, chkShowAttachments})
        w->setEnabled(custom);
    if (!custom) {
        cbbPageLayout->setCurrentIndex(0);
        cbbZommLevel->setCurrentIndex(0);
        cbbNavigationTab->setCurrentIndex(0);
        chkShowAttachments->setChecked(false);
        return;
    }
    cbbPageLayout->setCurrentIndex(qBound(0, c.PdfPageLayout, cbbPageLayout->count() - 1));
    cbbNavigationTab->setCurrentIndex(qBound(0, c.PdfNavigationTab, cbbNavigationTab->count() - 1));
    // PdfZoomLevel has two meanings: 0 to 8 is an entry of the list, 11 to 1599 is a percentage. A
    // stored 7 selects "100%", while 150 selects no entry and shows "150%" as text.
    if (c.PdfZoomLevel >= 0 && c.PdfZoomLevel <= 8) {
        cbbZommLevel->setCurrentIndex(c.PdfZoomLevel);
    } else if (c.PdfZoomLevel >= 11 && c.PdfZoomLevel <= 1599) {
        // The index is cleared before the text is set, because changing the index also replaces
        // the text in the edit field. In the opposite order the percentage would be lost.
        cbbZommLevel->setCurrentIndex(-1);
        cbbZommLevel->setEditText(QString::number(c.PdfZoomLevel) + QLatin1Char('%'));
    } else {
        // No item and no text (9: the document's own zoom): OK keeps the stored value.
        cbbZommLevel->setCurrentIndex(-1);
        cbbZommLevel->setEditText(QString());
    }
    chkShowAttachments->setChecked(c.IsShowAttachments);
}

// The bounds check is needed because the saved index may come from a time when the region had more
// title languages. Such an index is ignored and the box keeps its first entry.
void TFrmConfig::SelectNodeTitleLang(const QString& region, int index)
{
    for (QComboBox* combo : NodeTitleCombos)
        if (combo->objectName().compare(QStringLiteral("CBBNodeTitleLang_") + region, Qt::CaseInsensitive) == 0
            && index >= 0 && index < combo->count())
            combo->setCurrentIndex(index);
}

// Copies the choice made for each available region into the configuration, creating an entry where
// none exists. Entries for regions that the open application does not offer are left as they are.
void TFrmConfig::SaveNodeTitleLangs()
{
    TDmParse* parser = m_main ? m_main->Parser() : nullptr;
    if (!parser || !parser->BackboneInfoManager)
        return;
    TConfigItem& c = *m_config;
    for (TNodeTitleLanguage* available : parser->BackboneInfoManager->NodeTitleLangList) {
        QComboBox* combo = nullptr;
        for (QComboBox* cb : NodeTitleCombos)
            if (cb->objectName() == QStringLiteral("CBBNodeTitleLang_") + available->Region)
                combo = cb;
        const int index = combo ? combo->currentIndex() : -1;
        // Skips a region that has no box or an empty one. The check also protects the LangList
        // accesses below, which use the same index.
        if (index < 0 || index >= available->LangList.Count())
            continue;
        TNodeTitleLanguage* saved = nullptr;
        for (TNodeTitleLanguage* s : c.TocLangSettingList)
            if (s && s->Region.compare(available->Region, Qt::CaseInsensitive) == 0)
                saved = s;
        if (!saved) {
            saved = c.NewTocLangSetting();
            saved->Region = available->Region;
        }
        // Besides the index, the language code and file of the chosen entry are stored, so the
        // saved entry describes the choice even without the list it was made from.
        saved->SelectLangIndex = index;
        saved->LanguageCode = available->LangList[index]->LangCode;
        saved->SelectLangFile = available->LangList[index]->LangFilePath;
        saved->LangListCount = available->LangList.Count();
    }
    // Runs once after the loop, when the entries for all regions are up to date, and also when no
    // selection has changed.
    parser->LoadNodeTitleFile();
}

// ------------------------------------------------------------------ changes

void TFrmConfig::LayoutExample(bool sequence, bool date, bool type)
{
    // Widths are measured from the current text and font each time, so a translated label text is
    // placed correctly too. Only the horizontal position changes; each label keeps its own height.
    std::array<int, exCount> widths{};
    for (int i = 0; i < exCount; ++i)
        widths[i] = lblExample[i]->fontMetrics().horizontalAdvance(lblExample[i]->text());
    const TExampleLayout l = LayoutExampleLabels(*aExample, widths, sequence, date, type);
    for (int i = 0; i < exCount; ++i) {
        lblExample[i]->move(l.Left[i], lblExample[i]->y());
        lblExample[i]->setVisible(l.Visible[i]);
    }
}

// Shared by the check boxes for sequence, date and type. The tree flag makes btnOKClick rebuild
// the current view, because these settings change the node texts, whereas a colour change only
// needs a repaint.
void TFrmConfig::CBShowSequenceClick()
{
    if (isFormShowing)
        return;
    needToRefreshTree = true;
    LayoutExample(CBShowSequence->isChecked(), CBShowSubmissionDate->isChecked(), CBShowSubmissionType->isChecked());
}

// Serves three colour boxes, but only colorSequence has a label in the preview. For the two
// language colours it just sets the flag.
void TFrmConfig::colorSequenceChange(TColorBox* sender)
{
    if (isFormShowing)
        return;
    if (sender == colorSequence) {
        QPalette p = lblExample[exSequence]->palette();
        p.setColor(QPalette::WindowText, BgrColor(colorSequence->Selected()));
        lblExample[exSequence]->setPalette(p);
    }
    needToRefreshColor = true;
}

void TFrmConfig::colorDateChange()
{
    if (isFormShowing)
        return;
    QPalette p = lblExample[exSDate]->palette();
    p.setColor(QPalette::WindowText, BgrColor(colorDate->Selected()));
    lblExample[exSDate]->setPalette(p);
    needToRefreshColor = true;
}

void TFrmConfig::colorTypeChange()
{
    if (isFormShowing)
        return;
    QPalette p = lblExample[exSType]->palette();
    p.setColor(QPalette::WindowText, BgrColor(colorType->Selected()));
    lblExample[exSType]->setPalette(p);
    needToRefreshColor = true;
}

void TFrmConfig::colorRepeatSectsChange()
{
    if (isFormShowing)
        return;
    needToRefreshColor = true;
}

// Connected to clicked, which Qt emits for user action but not for setChecked. That is why
// FormShow calls LoadPdfViewBoxes itself after it has checked one of the two buttons.
void TFrmConfig::rbPDFDefViewClick()
{
    LoadPdfViewBoxes(false);
}

void TFrmConfig::rbPDFCustomViewClick()
{
    LoadPdfViewBoxes(true);
}

// Takes effect at once: the level is written to the configuration item and the root logger is
// switched, without waiting for OK. An index of -1 means that nothing is selected and would not be
// a valid level.
void TFrmConfig::cbbLogLevelChange()
{
    if (isFormShowing || cbbLogLevel->currentIndex() < 0)
        return;
    m_config->LogLevel = cbbLogLevel->currentIndex();
    m_config->LogLevelStr = GetLogLevelName(m_config->LogLevel);
    SetRootLogLevel(m_config->LogLevelStr);
}

void TFrmConfig::seLogTermChange()
{
    if (isFormShowing)
        return;
    m_config->LogTerm = seLogTerm->value();
}

void TFrmConfig::btnOpenLogFolederClick()
{
    const QString folder = GetDataFolder() + QStringLiteral("logs/");
    // Creates the folder if it does not exist yet, so there is something to open even before the
    // first log file was written. mkpath does nothing when the folder is already there.
    QDir().mkpath(folder);
    const QString url = QUrl::fromLocalFile(folder).toString();
    if (OpenFolderHook)
        OpenFolderHook(url);
    else
        ShellOpen(url);
}

// The flag lets OK apply the new language even if the user did not press Apply. ApplyLanguage
// clears it, so the change is not made twice.
void TFrmConfig::CBLanguagesChange()
{
    if (isFormShowing)
        return;
    needToChangeLanguage = true;
    BtnApplyLang->setEnabled(true);
}

void TFrmConfig::BtnRestoreDefaultClick()
{
    EdtHome->setText(DefaultStartPage(m_config->ApplicationLang));
}

// Switches the running program to the selected language: texts first, then the start page, then
// the lists of the main window. When the selected text has no language code it returns before
// changing anything. It does not write the configuration file; both callers do that afterwards.
void TFrmConfig::ApplyLanguage()
{
    TConfigItem& c = *m_config;
    const QString code = DmLang ? DmLang->GetLangCodeFromDisplayStr(CBLanguages->currentText()) : QString();
    if (code.isEmpty())
        return;
    // Kept because c.ApplicationLang is overwritten below, while StartPageAfterLanguageChange
    // needs the old language to recognise its default page.
    const QString previous = c.ApplicationLang;
    // 1.
    QString count;
    if (m_main && m_main->pcBottom) {
        // Saves the part of the first tab's caption from the first bracket on, for example "[12]"
        // from "Results [12]". Retranslating the window sets the plain caption again, and the
        // saved part is appended afterwards.
        const QString caption = m_main->pcBottom->tabText(0);
        const qsizetype open = caption.indexOf(QLatin1Char('['));
        if (open >= 0)
            count = caption.mid(open);
    }
    // 2.
    FolderContext().InterfaceLanguage = code;
    if (DmLang) {
        DmLang->ChangeApplicationLanguage(code);
        if (m_main)
            DmLang->ChangeFormDisplayStrings(m_main);
    }
    if (m_main) {
        m_main->pcContentChange();
        if (m_main->pcBottom && !count.isEmpty())
            m_main->pcBottom->setTabText(0, m_main->pcBottom->tabText(0) + count);
    }
    if (DmLang)
        DmLang->ChangeFormDisplayStrings(this);
    BtnApplyLang->setEnabled(false);
    // 3. A start page the user chose stays.
    c.ApplicationLang = code;
    const QString page = StartPageAfterLanguageChange(c.Homepage, previous, code);
    if (page != c.Homepage) {
        c.Homepage = page;
        EdtHome->setText(page);
    }
    if (m_main) {
        m_main->LoadHomePages();
        // 4.
        m_main->lvOfflineList->clear();
        m_main->LoadOfflineNodeInfoListFromXml();
        ApplyPositionItems(m_main);
        m_main->SetPCLeftWidth();
        m_main->UpdateDocumentItems();
    }
    needToChangeLanguage = false;
}

void TFrmConfig::BtnApplyLangClick()
{
    // The language is changed and written to the configuration file immediately, so pressing
    // Cancel afterwards does not bring the old one back.
    ApplyLanguage();
    if (m_main)
        m_main->WriteConfigItemToXml();
    // Selects the language that is now in use. When ApplyLanguage found no code for the chosen
    // text, this returns the box to the previous language.
    if (DmLang)
        CBLanguages->setCurrentIndex(CBLanguages->findText(DmLang->GetLangDisplayStrFromCode(m_config->ApplicationLang)));
    // Retranslating the dialog may have changed the label texts, and the layout depends on their
    // widths.
    LayoutExample(CBShowSequence->isChecked(), CBShowSubmissionDate->isChecked(), CBShowSubmissionType->isChecked());
}

// Collapses and expands a node that is already open, so that the tree processes its expansion
// again under the new settings. For an application that is the first child of the first node,
// otherwise the first node itself. A node the user has collapsed stays collapsed.
void TFrmConfig::ReExpandFirstNode(TVirtualStringTree* tree)
{
    if (!tree || tree->TotalCount() < 2 || !m_main || !m_main->Parser() || !m_main->Parser()->BackboneInfoManager)
        return;
    PVirtualNode node = tree->GetFirst();
    if (m_main->Parser()->BackboneInfoManager->BackboneType == btApplication)
        node = node ? tree->GetFirstChild(node) : nullptr;
    if (!node || !tree->Expanded(node))
        return;
    tree->SetExpanded(node, false);
    tree->SetExpanded(node, true);
}

// ------------------------------------------------------------------ OK

namespace {

// Deletes what lies below the current-view node and expands it again, which fills it anew.
void RebuildCurrentView(TVirtualStringTree* tree, TDmParse* parser)
{
    const PVirtualNode first = tree ? tree->GetFirst() : nullptr;
    const PVirtualNode view = first ? tree->GetFirstChild(first) : nullptr;
    if (!view || !parser)
        return;
    // The order matters: the view is collapsed before its children go, and it gets a temporary
    // loading node because a node without children could not be expanded. Focus and selection move
    // to the first node, since the focused row may have been among the deleted ones. The parent is
    // expanded before the view.
    tree->SetExpanded(view, false);
    tree->DeleteChildren(view);
    parser->AddTempLoadingNode(tree, view, true);
    tree->SetFocusedNode(first);
    tree->SetSelected(first, true);
    tree->SetExpanded(first, true);
    tree->SetExpanded(view, true);
}

} // namespace

// Works in three stages: check the start page, store the controls in the configuration and write
// it, then refresh the parts of the main window affected by a change. It returns false only when
// the start page is rejected, and at that point nothing has been stored and the dialog stays open.
// Comparisons with old values are made before the fields are overwritten.
bool TFrmConfig::btnOKClick()
{
    TConfigItem& c = *m_config;
    TDmParse* parser = m_main ? m_main->Parser() : nullptr;
    // 1.
    const QString page = NormalizeStartPage(EdtHome->text());
    bool pageOk = false;
    // A web page has to answer a request, which may block for a while; other text must name an
    // existing file. When WebPageReachable is set, it replaces the network check.
    if (IsWebStartPage(page))
        pageOk = WebPageReachable ? WebPageReachable(page) : IsWebPageReachable(page);
    else
        pageOk = QFileInfo(page.trimmed()).isFile();
    if (!pageOk) {
        MainMessageDlg(T("msg.home.page.not.exists"), QStringLiteral("TESSARA Fyldo Viewer"), mtWarning, {mbOK}, true);
        return false;
    }
    // 2.
    const QString trimmed = page.trimmed();
    // Compared before the assignment below, and trimmed on both sides, so added blanks do not
    // cause the home pages to be reloaded.
    const bool pageChanged = trimmed != c.Homepage.trimmed();
    c.Homepage = trimmed;
    // 3.
    const int studyItem = rbStudyTitle->isChecked() ? 1 : 0;
    const int studyDirection = rbDescending->isChecked() ? 1 : 0;
    // Must be worked out before the two fields are stored further down; afterwards the comparison
    // would find no difference and the study trees would not be refreshed.
    const bool studyOrderChanged = studyItem != c.OrderItemOfStudies || studyDirection != c.OrderForStudies;
    const bool emptySectionsChanged = cbShowEmptySections->isChecked() != c.ShowEmptySections;
    // 4. Values the dialog does not show keep what is stored.
    c.ColorSequence = colorSequence->Selected();
    c.ColorSDate = colorDate->Selected();
    c.ColorSType = colorType->Selected();
    c.ColorRepeatSections = colorRepeatSects->Selected();
    c.DocMainLangStr = cbbDocMainLang->currentText();
    c.ColorDocMainLang = ColorDocMainLang->Selected();
    c.ColorDocOtherLang = ColorDocOtherLang->Selected();
    c.ShowEmptySections = cbShowEmptySections->isChecked();
    c.ShowSequence = CBShowSequence->isChecked();
    // A disabled box was unchecked by FormShow because of the region and not by the user, so its
    // state is not stored.
    if (CBShowSubmissionDate->isEnabled())
        c.ShowSubmissionDate = CBShowSubmissionDate->isChecked();
    c.ShowSubmissionType = CBShowSubmissionType->isChecked();
    // When both the field and the stored address are blank, the stored value is left as it is.
    // Clearing an existing address works, because then the second condition holds.
    if (!EdtSAAddress->text().trimmed().isEmpty() || !c.SubmissionArchiveAddress.trimmed().isEmpty())
        c.SubmissionArchiveAddress = EdtSAAddress->text();
    c.SubmissionArchiveOpenInNewWindow = cbSAOpenInNewWindow->isChecked();
    c.SubmissionRegisterAddress = EdtSRAddress->text();
    c.ReleaseNumber = GetAppVersion();
    c.AppFileName = QCoreApplication::applicationFilePath();
    // The counterpart of the selection in FormShow. The last case covers the hidden browser
    // button, so its value survives when the user leaves the group alone.
    c.OpenDocInWhichTab = rbInCurrentTab->isChecked()         ? QStringLiteral("0")
                          : rbInNewTab->isChecked()           ? QStringLiteral("1")
                          : rbInNewWindow->isChecked()        ? QStringLiteral("2")
                          : rbInDefaultPDFReader->isChecked() ? QStringLiteral("3")
                                                              : QStringLiteral("4");
    c.OrderItemOfStudies = studyItem;
    c.OrderForStudies = studyDirection;
    // 5.
    if (m_main) {
        // Runs on every OK, whether or not something changed: the left panel is shown again and
        // the lifecycle model is set to lmDoNotCascade. The buttons on the hidden lifecycle page
        // are not read.
        m_main->pnlAllLeft->setVisible(true);
        m_main->pnlThinLeft->move(0, m_main->pnlThinLeft->y());
        m_main->pnlThinLeft->setVisible(false);
        m_main->LifecycleModel = lmDoNotCascade;
    }
    // 6.
    const bool logicalChanged = cbSectionLogicalOrder->isChecked() != c.ShowSectionInLogical;
    if (logicalChanged) {
        c.ShowSectionInLogical = cbSectionLogicalOrder->isChecked();
        if (m_main) {
            // Logical and non-logical order give different section nodes, so filter states tied to
            // the present nodes are cleared before the trees are rebuilt below.
            m_main->needToRefreshSTF = true;
            m_main->ClearViewSectionOnlyFilterStatus(m_main->VSTeCTDTOC->Tree());
            m_main->ClearViewSectionOnlyFilterStatus(m_main->VSTeCTDSV->Tree());
            m_main->ClearGlobalFilteredNodes();
        }
        if (parser)
            parser->NeedRebuildToc = true;
    }
    // 7.
    const TOrderOfLeafType leafOrder = rbOrderbyFileName->isChecked()    ? oltFileName
                                       : rbOrderbyLeafTitle->isChecked() ? oltLeafTitle
                                                                         : oltDefault;
    // Each comparison stands before its assignment; the three results decide in the steps below
    // which trees are sorted or rebuilt.
    const bool leafOrderChanged = leafOrder != c.OrderOfLeafType;
    c.OrderOfLeafType = leafOrder;
    const TOrderOfSTFFileTag tagOrder = rbByFileTagName->isChecked() ? olsTagName : olsDefault;
    const bool tagOrderChanged = tagOrder != c.OrderOfSTFFileTag;
    c.OrderOfSTFFileTag = tagOrder;
    const bool workingChanged = chkShowWorkingdocs->isChecked() != c.ShowWorkingDocuments;
    c.ShowWorkingDocuments = chkShowWorkingdocs->isChecked();
    // 8. Under "Honor original settings" the boxes show "Default" only: the stored view stays.
    c.IsCostomPdfView = rbPDFCustomView->isChecked();
    if (c.IsCostomPdfView) {
        c.PdfPageLayout = cbbPageLayout->currentIndex() < 0 ? 0 : cbbPageLayout->currentIndex();
        c.PdfNavigationTab = cbbNavigationTab->currentIndex() < 0 ? 0 : cbbNavigationTab->currentIndex();
        c.IsShowAttachments = chkShowAttachments->isChecked();
        const QString typed = cbbZommLevel->currentText();
        const int item = cbbZommLevel->findText(typed);
        // A text from the list is stored as its index and other text as a percentage: "75%"
        // becomes 6, "80%" becomes 80 and "5%" becomes 0, which is "Default". An empty field keeps
        // the stored value.
        if (item >= 0)
            c.PdfZoomLevel = item;
        else if (!typed.trimmed().isEmpty())
            c.PdfZoomLevel = ParseTypedZoom(typed);
    }
    // The controls were hidden by FormShow when Online is set, so the user could not have
    // confirmed them and the stored values stay.
    if (!Online) {
        c.EAEUXmlLoadType = rbEAEULatest->isChecked() ? 0 : 1;
        c.ShowEAEUDupXML = cbShowEAEUDup->isChecked();
        c.ShowEAEUXmlList = cbShowEAEUXMLList->isChecked();
    }
    // 9.
    const bool studyViewToSort = leafOrderChanged || tagOrderChanged;
    // The leaf order affects all trees, while the order of file-tags matters only for the study
    // views. That is why the two conditions are kept apart.
    const bool treesToSort = leafOrderChanged;
    // 10.
    SaveNodeTitleLangs();
    // 11.
    if (needToChangeLanguage)
        ApplyLanguage();
    // 12.
    if (m_main)
        m_main->WriteConfigItemToXml();
    // Without a main window the work ends here: the values are in the configuration item, and
    // there are no trees to refresh. The code below can therefore use m without null checks.
    if (!m_main) {
        accept();
        return true;
    }
    TFrmMain& m = *m_main;
    if (pageChanged)
        m.LoadHomePages();
    // myVSTeCTD and myVSTSequence take precedence when they are set; otherwise the trees of the
    // main window are used.
    TVirtualStringTree* toc = myVSTeCTD ? myVSTeCTD : m.VSTeCTDTOC->Tree();
    TVirtualStringTree* seq = myVSTSequence ? myVSTSequence : m.VSTeCTDSV->Tree();
    // 13.
    bool rebuilt = false;
    // The configuration already holds the new settings at this point, so the rebuilt nodes pick
    // them up. GetFirst is null for an empty tree, in which case no application is shown and there
    // is nothing to rebuild. The variable rebuilt stops the step for the logical order from doing
    // the same work again.
    if (needToRefreshTree && toc->GetFirst()) {
        m.ExpireTreeRows(TFrmMain::TTreeRowsScope::Nodes, toc);
        RebuildCurrentView(toc, parser);
        rebuilt = true;
    }
    if (logicalChanged) {
        // 14.
        m.PageSetByCode = true;
        // PageSetByCode is raised just for this switch, which marks the page change as made by the
        // program and not by the user. It has to be lowered right after it.
        m.pcLeft->setCurrentWidget(m.tsTOC);
        m.PageSetByCode = false;
        if (toc->GetFirst()) {
            // Open tabs and search results belong to the nodes that are about to be replaced, so
            // they are closed and emptied first. The caption of the results tab is set back to its
            // plain text, which also removes a hit count.
            m.CloseAllTabs1Click();
            m.lvSearchResult->clear();
            if (m.lvSearchResultAnno)
                m.lvSearchResultAnno->clear();
            m.pcBottom->setTabText(0, T("msg.searchthread.searchresult.caption"));
            if (!rebuilt) {
                m.ExpireTreeRows(TFrmMain::TTreeRowsScope::Nodes, toc);
                RebuildCurrentView(toc, parser);
            }
            if (parser && parser->BackboneInfoManager) {
                // The sequence tree is emptied and filled again from the parser. A single
                // submission is added on its own, while other backbones get their list of
                // submissions; the first node is then expanded so that the content shows.
                seq->Clear();
                if (parser->BackboneInfoManager->BackboneType == btSubmission)
                    parser->AddSingleSubmissionToTreeView(seq, nullptr);
                else
                    parser->AddSubmissionsToSequenceView(seq, nullptr);
                if (const PVirtualNode first = seq->GetFirst())
                    seq->SetExpanded(first, true);
            }
            m.ReBuildActivityView();
        }
    } else {
        // 15.
        if (needToRefreshColor && m.pcLeft->currentWidget() == m.tsTOC)
            toc->Invalidate();
        // 16.
        if (treesToSort) {
            // Nodes keep their places when the order setting changes, so each filled tree is
            // sorted again. The stored leaf order is already the new one here.
            if (toc->GetFirst())
                toc->Sort(nullptr, 0, sdAscending, true);
            if (seq->GetFirst())
                seq->Sort(nullptr, 0, sdAscending, true);
            m.SortAVTreeAscending();
        }
        // 17.
        TVirtualStringTree* stf = m.VSTSTF->Tree();
        // One check serves both study trees: the category view is sorted only when the study tree
        // has content.
        if (studyViewToSort && stf->GetFirst()) {
            stf->Sort(nullptr, 0, sdAscending, true);
            m.VSTSTFCategoryView->Tree()->Sort(nullptr, 0, sdAscending, true);
        }
        // 18.
        if (workingChanged && m.VSTFolder->Tree()->GetFirst()) {
            // The folder tree is cleared before it is filled, as the new setting decides which
            // folders belong in it. An empty tree is left alone, since no folder view has been
            // built yet.
            m.VSTFolder->Tree()->Clear();
            m.BuildFolderViewTree(c.LastOpenedPath);
        }
        // 19.
        if (emptySectionsChanged) {
            // The first nodes are expanded again before the filters run, so that the filters work
            // on the tree as it looks under the new setting for empty sections.
            ReExpandFirstNode(seq);
            ReExpandFirstNode(toc);
            m.DoAllFilters(toc, 0, false);
            m.DoAllFilters(seq, 1, false);
            m.DoAllAVFilters(false);
        }
        // 20.
        if (studyOrderChanged && stf->GetFirst()) {
            // Only the order of the studies changed, so the composite nodes are refreshed in both
            // study trees and the rest of the window is left as it is.
            RefreshSTFCompositeNodes(stf);
            RefreshSTFCompositeNodes(m.VSTSTFCategoryView->Tree());
        }
    }
    // 21.
    accept();
    return true;
}
