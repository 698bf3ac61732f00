/*
 * Tests the section attribute list: collecting the sections that carry attribute values, grouping
 * them by sequence in a tree and exporting them as HTML or a workbook. Sequences come from parsing
 * the EU sample or from Sequence(), whose records go straight into a form's ASectionList;
 * BuildSectionAttrTree has to run before the tree is read. The fixture sets global hooks for
 * messages, file opening and main window services, and TearDown undoes them because they refer to
 * objects of the test. Message boxes are recorded and answered with No, so nothing waits for a
 * user.
 */
#include "../core_exports/exporttestsupport.h"

#include "core/folders/folders.h"
#include "core/lang/dmlang.h"
#include "core/lang/mainwindowservices.h"
#include "core/model/applicationinfo.h"
#include "core/model/modelentries.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtree.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmsectionattr.h"
#include "properties/propertieshost.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

class SectionAttr : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but gtest still calls TearDown. That works
        // with lang and parser unset, as reset() on an empty unique_ptr does nothing.
        ASSERT_TRUE(dir.isValid());
        SetAppDirOverride(QStringLiteral(CORVANE_PROGRAM_DATA "/"));
        FolderContext().InterfaceLanguage = QStringLiteral("en");
        SetMainWindowServices(&services);
        lang = std::make_unique<TDmLang>();
        lang->LoadLangFile(QStringLiteral(CORVANE_PROGRAM_DATA "/languages/language_en.xml"));
        parser = std::make_unique<TDmParse>();
        // Captures this, so it must not outlive the fixture; ResetExportPrompts in TearDown
        // removes it.
        ExportPrompts().MessageDlg = [this](const QString& msg, const QString&, TMsgDlgType type, TMsgDlgButtons,
                                            bool) {
            messages.append({msg, type});
            return int(mrNo);
        };
        // Reports success without starting a program for the exported file.
        ExportPrompts().OpenFile = [](const QString&) { return true; };
    }
    void TearDown() override
    {
        // The show hook captures locals of a test by reference and the host is such a local. Both
        // are gone when TearDown runs, so the pointers to them are dropped before anything is
        // destroyed.
        SectionAttrShowHook() = nullptr;
        SetPropertiesHost(nullptr);
        ResetExportPrompts();
        // Released in the reverse order of SetUp: the parser goes while the language and the
        // services are still in place.
        parser.reset();
        lang.reset();
        SetMainWindowServices(nullptr);
        SetAppDirOverride(QString());
    }
    // A sequence with sections: name -> attribute values.
    TSubmissionInfo* Sequence(const char* number, const QList<std::pair<QString, QStringList>>& sections,
                              const char* tag = "m3-2-s")
    {
        // Makes a new object at each call, even for a number already used, and does not add it to
        // the parser's application.
        auto s = std::make_unique<TSubmissionInfo>();
        s->SequenceNumber = number;
        s->ApplicationType = "nda";
        s->ApplicationNumber = "123456";
        for (const auto& [name, values] : sections) {
            TSectionInfo* sec = s->NewSectionInfo();
            sec->TagName = tag;
            sec->FriendlyName = "Friendly " + name;
            sec->CompositeName = name;
            sec->SubmInfo = s.get();
            int i = 0;
            for (const QString& v : values) {
                // Properties are numbered from 0: {"ema", "en"} gives P0 = ema and P1 = en, the
                // names seen later in the tree captions. An empty value list leaves the section
                // without properties.
                sec->PropertyValueObjectList.Add(
                    std::make_unique<TPropertyValueObject>(QString("p%1").arg(i), QString("P%1").arg(i), v));
                ++i;
            }
            PItemNodeInfo r = s->AddItemNodeInfo();
            r->NodeType = ntSection;
            r->SectionInfo = sec;
        }
        TSubmissionInfo* raw = s.get();
        // Moving the unique_ptr does not move the sequence itself, so raw and the SubmInfo
        // pointers stay valid until the fixture is destroyed.
        owned.push_back(std::move(s));
        return raw;
    }
    // Flattens the tree in display order into one string per node: a space per level, the caption,
    // "#" and the image index. A section at level 1 with image 0 reads " drug product#0".
    QStringList Lines(TFrmSectionAttr& frm)
    {
        QStringList out;
        TVirtualStringTree* t = frm.vstSectionAttr->Tree();
        for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n))
            out << QString(t->GetNodeLevel(n), ' ') + frm.vstSectionAttrGetText(n) + "#" +
                       QString::number(frm.vstSectionAttrGetImageIndex(n));
        return out;
    }
    QStringList Texts(TMsgDlgType type) const
    {
        QStringList out;
        for (const ShownMessage& m : messages)
            if (m.Type == type)
                out << m.Text;
        return out;
    }

    QTemporaryDir dir;
    THeadlessMainWindowServices services;
    std::unique_ptr<TDmLang> lang;
    std::unique_ptr<TDmParse> parser;
    std::vector<std::unique_ptr<TSubmissionInfo>> owned;
    QList<ShownMessage> messages;
};

// The EU sample: one group per sequence with attributed sections, newest first.
TEST_F(SectionAttr, EuSampleGroupsBySequenceNewestFirst)
{
    parser->BackboneInfoManager->BackboneType = btApplication;
    parser->isLoadType = false;
    services.ShowLoading(true);
    parser->FillBackboneInfoList(QStringLiteral(CORVANE_SAMPLES "/eu-app"));
    bool shown = false;
    // ShowSectionAttributeList hands its form to this hook. The shown flag proves that the hook
    // ran; without it the checks inside could be skipped unnoticed.
    SectionAttrShowHook() = [&](TFrmSectionAttr& frm) {
        shown = true;
        frm.FormShow();
        EXPECT_EQ(frm.lbAppInfo->text(), "Veltrazol");
        // A failed ASSERT leaves only this lambda; the checks after ShowSectionAttributeList still
        // run.
        ASSERT_FALSE(frm.ASectionList.isEmpty());
        TVirtualStringTree* t = frm.vstSectionAttr->Tree();
        QStringList groups;
        for (PVirtualNode n = t->GetFirstChild(nullptr); n; n = t->GetNextSibling(n)) {
            groups << frm.vstSectionAttrGetText(n);
            EXPECT_EQ(frm.vstSectionAttrGetImageIndex(n), 3);
            EXPECT_GT(t->ChildCount(n), 0);
        }
        // From the last sequence of the list to the first, those with attributed sections.
        QStringList expected;
        const TApplicationInfo* app = parser->ApplicationInfo.get();
        // Works out the expected groups from the model, independently of the form. The break gives
        // a sequence one entry however many of its sections have attributes.
        for (int i = app->GetSubmissionCount() - 1; i >= 0; --i)
            for (PItemNodeInfo r : app->GetSubmissionByIndex(i)->ItemNodeInfoList)
                if (r->NodeType == ntSection && r->SectionInfo && !r->SectionInfo->PropertyValueObjectList.IsEmpty()) {
                    expected << app->GetSubmissionByIndex(i)->SequenceNumber;
                    break;
                }
        EXPECT_GE(groups.size(), 3);
        EXPECT_EQ(groups, expected);
        EXPECT_TRUE(frm.btnExport->isEnabled());
        EXPECT_TRUE(frm.ExportTo(dir.filePath("attrs.html")));
        // A name ending in .xls produces an .xlsx file, which is the one read back below.
        EXPECT_TRUE(frm.ExportTo(dir.filePath("attrs.xls")));
    };
    ShowSectionAttributeList("Veltrazol", nullptr);
    EXPECT_TRUE(shown);
    EXPECT_GT(exportedLines(dir.filePath("attrs.html")).size(), 20);
    EXPECT_TRUE(ReadWorkbook(dir.filePath("attrs.xlsx")).Ok);
    EXPECT_FALSE(services.ExportingContent());
}

// Groups by sequence number text, the jp module-1 prefix, the images.
TEST_F(SectionAttr, TreeGroupsImagesAndJpPrefix)
{
    parser->ApplicationInfo->Region = "jp";
    TSubmissionInfo* a = Sequence("0002", {{"drug substance <A>", {"A", "Acme"}}});
    TSubmissionInfo* b = Sequence("0001", {{"drug product", {"tablet"}}});
    // Has the number of a but is another object, and b stands between them in the list. Its
    // section still joins the first 0002 group.
    TSubmissionInfo* again = Sequence("0002", {{"second", {""}}});
    // The tag m1 together with the jp region brings the "1. " in front of the name.
    TSubmissionInfo* m1 = Sequence("0003", {{"admin", {"x"}}}, "m1");
    TSubmissionInfo* orphan = Sequence("0009", {{"orphan", {"x"}}});
    // Without a sequence there is no number to group by, so the section is left out and no 0009
    // appears in the tree.
    orphan->OwnedSections.First()->SubmInfo = nullptr;
    TFrmSectionAttr frm;
    for (TSubmissionInfo* s : {a, b, again, m1, orphan})
        frm.ASectionList << s->ItemNodeInfoList;
    frm.BuildSectionAttrTree();
    // Groups stand in the order in which their numbers first occur in ASectionList, not sorted:
    // 0002 comes before 0001.
    EXPECT_EQ(Lines(frm), (QStringList{"0002#3", " drug substance <A>#0", " second#0", "0001#3", " drug product#0",
                                       "0003#3", " 1. admin#0"}));
    TVirtualStringTree* t = frm.vstSectionAttr->Tree();
    t->SetExpanded(t->GetFirst(), false);
    // A group shows image 3 while expanded and 2 once collapsed.
    EXPECT_EQ(frm.vstSectionAttrGetImageIndex(t->GetFirst()), 2);
    // The records are copies: the model's stay as they are.
    EXPECT_EQ(a->ItemNodeInfoList.first()->NodeType, ntSection);
    EXPECT_NE(t->GetNodeData<TItemNodeInfo>(t->GetFirstChild(t->GetFirst())), a->ItemNodeInfoList.first());

    // HTML: the composite names, escaped; the workbook: friendly names, each value below, an all-empty section one row.
    const QStringList html = frm.HtmlLines();
    // contains() on a string list compares whole entries, so the escaped name must be a line of
    // its own.
    EXPECT_TRUE(html.contains("drug substance &lt;A&gt;"));
    EXPECT_TRUE(html.contains("<div><h2>") && html.contains("</h3></div>"));
    EXPECT_EQ(html.last(), "</html>");
    // The heading styles of this list: h6 twice, h8 the last.
    const QStringList styles = html.filter(QRegularExpression("^h\\d \\{"));
    ASSERT_EQ(styles.size(), 9);
    EXPECT_EQ(styles[5], "h6 {text-indent: 25mm;font-size: 100%;font-style:normal;}");
    EXPECT_EQ(styles[6], "h6 {text-indent: 30mm;font-size: 100%;font-style:normal;}");
    EXPECT_EQ(styles[7], "h7 {text-indent: 35mm;font-size: 100%;font-style:normal;}");
    EXPECT_EQ(styles[8], "h8 {text-indent: 40mm;font-size: 100%;font-style:normal;}");
    frm.DisplayInfo = "App";
    EXPECT_EQ(frm.WorkbookLines(), (QStringList{"App", "0002", "Friendly drug substance <A>", "A", "Acme",
                                                "Friendly second", "0001", "Friendly drug product", "tablet", "0003",
                                                "1. Friendly admin", "x"}));
    ASSERT_TRUE(frm.ExportTo(dir.filePath("list.xls")));
    const ReadWorkbook book(dir.filePath("list.xlsx"));
    ASSERT_TRUE(book.Ok);
    EXPECT_EQ(book.Cells.value("A1"), "App");
    EXPECT_EQ(book.Cells.value("A3"), "Friendly drug substance <A>");
    EXPECT_EQ(book.Cells.value("A12"), "x");

    // Another ending warns and writes nothing; an unwritable file is an error.
    EXPECT_FALSE(frm.ExportTo(dir.filePath("list.csv")));
    // The folder "none" does not exist, so the file cannot be created. This gives the one error,
    // the .csv name the one warning.
    EXPECT_FALSE(frm.ExportTo(dir.filePath("none/list.html")));
    EXPECT_EQ(Texts(mtWarning).size(), 1);
    EXPECT_EQ(Texts(mtError).size(), 1);
}

// Sections of one name in a sequence show the attribute values that differ.
TEST_F(SectionAttr, SameNamedSectionsShowTheirDifferingValues)
{
    // Within the three namesakes P0 runs ema, ema, de and P1 runs en, de, de. Both vary, so both
    // go into the brackets; "alone" has no namesake and gets none.
    TSubmissionInfo* s = Sequence("0001", {{"Specific <EMEA>", {"ema", "en"}},
                                           {"Specific <EMEA>", {"ema", "de"}},
                                           {"Specific <EMEA>", {"de", "de"}},
                                           {"alone", {"x"}}});
    TFrmSectionAttr frm;
    frm.ASectionList << s->ItemNodeInfoList;
    frm.BuildSectionAttrTree();
    EXPECT_EQ(Lines(frm), (QStringList{"0001#3", " Specific <EMEA> (P0: ema, P1: en)#0",
                                       " Specific <EMEA> (P0: ema, P1: de)#0", " Specific <EMEA> (P0: de, P1: de)#0",
                                       " alone#0"}));

    // Equal values in different sections: the section each lies in.
    TSubmissionInfo* t = Sequence("0002", {{"Specific <EMA>", {"ema"}}, {"Specific <EMA>", {"ema"}}});
    TSectionInfo cover, form;
    cover.CompositeName = "1.0 Cover Letter";
    form.CompositeName = "1.2 Application Form";
    // The values cannot tell these two apart, so the caption takes the CompositeName of the parent
    // section. Both parents are declared before the form and therefore outlive it.
    t->OwnedSections[0]->parentSectionInfo = &cover;
    t->OwnedSections[1]->parentSectionInfo = &form;
    TFrmSectionAttr other;
    other.ASectionList << t->ItemNodeInfoList;
    other.BuildSectionAttrTree();
    EXPECT_EQ(Lines(other), (QStringList{"0002#3", " Specific <EMA> (1.0 Cover Letter)#0",
                                         " Specific <EMA> (1.2 Application Form)#0"}));
}

// The proposed name: type upper-cased, number, caption; unsafe characters as "_".
TEST_F(SectionAttr, ProposedFileNameAndEmptyList)
{
    TSubmissionInfo* a = Sequence("0001", {{"s", {"v"}}});
    // The slash and the tab become one underscore each, which gives 12_34_5.
    a->ApplicationNumber = "12/34\t5";
    TFrmSectionAttr frm;
    frm.ASectionList << a->ItemNodeInfoList;
    EXPECT_EQ(frm.ProposedFileName(), "NDA 12_34_5 " + frm.windowTitle());
    // For tw the unit type of the envelope replaces ApplicationType, so "initial" is upper-cased
    // and not "nda". The same form gives the new name, so it is worked out at each call.
    a->Region = "tw";
    a->TWEnvelope = std::make_unique<TTWEnvelope>();
    a->TWEnvelope->SubmissionUnitType = "initial";
    EXPECT_TRUE(frm.ProposedFileName().startsWith("INITIAL 12_34_5 "));

    TFrmSectionAttr empty;
    empty.BuildSectionAttrTree();
    EXPECT_FALSE(empty.btnExport->isEnabled());
    // An empty list is refused and leaves no file behind.
    EXPECT_FALSE(empty.ExportTo(dir.filePath("empty.html")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("empty.html")));
}

// A click on a section asks the host to show it in the sequence view; a group does nothing.
TEST_F(SectionAttr, ClickJumpsThroughTheHost)
{
    struct Host : IPropertiesHost
    {
        QList<const TItemNodeInfo*> shown;
        TVirtualStringTree* tree = nullptr;
        void ShowSectionInSequenceView(TVirtualStringTree* t, const TItemNodeInfo* r) override
        {
            tree = t;
            shown << r;
        }
    } host;
    SetPropertiesHost(&host);
    TSubmissionInfo* a = Sequence("0001", {{"s", {"v"}}});
    TVirtualStringTree sequenceTree;
    TFrmSectionAttr frm;
    // The tree to jump in; the form passes it to the host unchanged.
    frm.vstTree = &sequenceTree;
    frm.ASectionList << a->ItemNodeInfoList;
    frm.BuildSectionAttrTree();
    TVirtualStringTree* t = frm.vstSectionAttr->Tree();
    // The first node is the group 0001, which has no section to show.
    t->SetFocusedNode(t->GetFirst());
    frm.vstSectionAttrClick();
    EXPECT_TRUE(host.shown.isEmpty());
    t->SetFocusedNode(t->GetFirstChild(t->GetFirst()));
    frm.vstSectionAttrClick();
    ASSERT_EQ(host.shown.size(), 1);
    // Compares the section and not the record, because the tree holds copies of the records that
    // still point to the model's section.
    EXPECT_EQ(host.shown[0]->SectionInfo, a->OwnedSections.First());
    EXPECT_EQ(host.tree, &sequenceTree);
}

// The list for one sequence and for other backbones.
TEST_F(SectionAttr, ListForASingleSequence)
{
    // "bare" has no values and so does not enter the list.
    TSubmissionInfo* a = Sequence("0001", {{"s", {"v"}}, {"bare", {}}});
    parser->BackboneInfoManager->BackboneType = btSubmission;
    // Kept so that the parser gets its own pointer back at the end; a belongs to the fixture's
    // owned list.
    TSubmissionInfo* const start = parser->SubmissionInfo;
    parser->SubmissionInfo = a;
    QList<PItemNodeInfo> list;
    BuildSectionAttributeList(list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]->SectionInfo->CompositeName, "s");
    parser->BackboneInfoManager->BackboneType = btNeeSApp;
    // The list still holds the entry of the first call, so an empty result shows that the function
    // clears it as well as adding nothing for this type.
    BuildSectionAttributeList(list);
    EXPECT_TRUE(list.isEmpty());
    parser->SubmissionInfo = start;
}

} // namespace
