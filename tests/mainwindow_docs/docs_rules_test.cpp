// Rules of the document tabs that need no window: opener choice, local
// copies of server documents, view settings and the history stacks.
#include "core/model/configitem.h"
#include "core/settings/settings.h"
#include "mainwindow/documents/framelocalcopy.h"
#include "mainwindow/documents/framepdf.h"
#include "mainwindow/documents/openfile.h"

#include <gtest/gtest.h>

#include <QDir>

// Checks decisions taken before a document appears in a tab: which opener an extension gets, where
// a server document is stored locally, how stored view settings reach the PDF control, and how
// history records stack up. Most tests walk a table of cases and name the current row with a
// trace, so a failure points to its row. The path tests build a fresh context for each row and
// pass it to pure lookups, so no server or cache folder is needed. The last two groups work on a
// bare control and a bare frame, where each step starts from the state the previous one left.
TEST(OpenerChoice, ByExtensionAndCase)
{
    TSettings s;
    // The lists hold lower-case extensions with their dot, so the upper-case rows pass only if the
    // lookup ignores case. PDF is on none of these lists: its rows rest on a rule that needs no
    // setting.
    s.MSOfficeExtList.AddStrings({".doc", ".docx", ".xls", ".xlsx"});
    s.SASExtlist.AddStrings({".xpt"});
    s.ImagesExtList.AddStrings({".png", ".jpg", ".gif"});
    s.TextExtList.AddStrings({".txt"});
    struct Case
    {
        const char* ext;
        TOpenerKind kind;
    };
    // The browser is the fallback. An empty extension ends there, and so does ".pdfx", which shows
    // that the whole extension is compared and not just its beginning. Both the office list and
    // the SAS list lead to the Ole opener.
    const Case cases[] = {
        {".pdf", TOpenerKind::PDF},     {".PDF", TOpenerKind::PDF},     {".Pdf", TOpenerKind::PDF},
        {".docx", TOpenerKind::Ole},    {".DOCX", TOpenerKind::Ole},    {".xls", TOpenerKind::Ole},
        {".xpt", TOpenerKind::Ole},     {".XPT", TOpenerKind::Ole},     {".png", TOpenerKind::Image},
        {".JPG", TOpenerKind::Image},   {".txt", TOpenerKind::Text},    {".TXT", TOpenerKind::Text},
        {".xml", TOpenerKind::Browser}, {".html", TOpenerKind::Browser}, {".zip", TOpenerKind::Browser},
        {"", TOpenerKind::Browser},     {".pdfx", TOpenerKind::Browser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        EXPECT_EQ(ChooseOpenerKind(QString::fromLatin1(c.ext), &s), c.kind);
    }
    // Without settings only PDF has its own opener.
    EXPECT_EQ(ChooseOpenerKind(QStringLiteral(".PDF"), nullptr), TOpenerKind::PDF);
    // The same ".docx" gives Ole in the table above; with null settings there is no list to find
    // it in, so it falls through to the browser instead of failing.
    EXPECT_EQ(ChooseOpenerKind(QStringLiteral(".docx"), nullptr), TOpenerKind::Browser);
}

TEST(LocalCopy, PathTable)
{
    // This folder ends in a sequence folder, which the single-sequence rows depend on. Joining
    // "0003\m1\a.pdf" to it directly would give ".../0003/0003/m1/a.pdf", so the rule must either
    // drop the first folder or start from the parent, "/data/cache/APP1/".
    const QString cache = QStringLiteral("/data/cache/APP1/0003/");
    struct Case
    {
        const char* label;
        const char* file;
        const char* rel;
        TBackboneType backbone;
        const char* region;
        bool pdf;
        const char* expected; // empty: refused (server documents) or unchanged (local)
        bool server;
    };
    // Two rows show how climbing is judged after the path is resolved. From ".../APP1/0003/0001"
    // four steps up end at "/data", so "etc/passwd" would land in "/data/etc/passwd", outside the
    // cache. For the PDF placed below the parent, "0003/../../x.pdf" resolves to
    // "/data/cache/x.pdf", above "/data/cache/APP1", and is refused too. "0001/m1/../m2/b.xml"
    // stays below the cache and comes back without its dots.
    const Case cases[] = {
        {"desktop file stays", "/sub/0001/m1/a.pdf", "0001\\m1\\a.pdf", btApplication, "eu", true, "/sub/0001/m1/a.pdf", false},
        {"desktop file, other frame", "/sub/x.docx", "", btSubmission, "eu", false, "/sub/x.docx", false},
        {"upper-case scheme is not a server name", "HTTP://h/x.pdf", "0001\\x.pdf", btApplication, "eu", true,
         "HTTP://h/x.pdf", false},
        {"application keeps the whole path", "https://h/doc?p=1", "0001\\m1\\a.pdf", btApplication, "eu", true,
         "/data/cache/APP1/0003/0001/m1/a.pdf", true},
        {"application, other frame", "http://h/doc", "0001\\m2\\b.xml", btApplication, "us", false,
         "/data/cache/APP1/0003/0001/m2/b.xml", true},
        {"single sequence, other frame drops the first folder", "http://h/doc", "0003\\m2\\b.xml", btSubmission, "eu",
         false, "/data/cache/APP1/0003/m2/b.xml", true},
        {"single NeeS sequence, other frame", "http://h/doc", "0003\\m2\\b.txt", btNeeSSubm, "eu", false,
         "/data/cache/APP1/0003/m2/b.txt", true},
        {"single sequence PDF with its sequence folder goes below the parent", "http://h/doc", "0003\\m1\\a.pdf",
         btSubmission, "eu", true, "/data/cache/APP1/0003/m1/a.pdf", true},
        {"single sequence PDF of another sequence", "http://h/doc", "0001\\m1\\a.pdf", btSubmission, "eu", true,
         "/data/cache/APP1/0001/m1/a.pdf", true},
        {"single sequence PDF without a sequence folder drops the first folder", "http://h/doc", "m1\\eu\\a.pdf",
         btSubmission, "eu", true, "/data/cache/APP1/0003/eu/a.pdf", true},
        {"eaeu PDF keeps the whole path", "http://h/doc", "0003\\m1\\a.pdf", btSubmission, "eaeu", true,
         "/data/cache/APP1/0003/0003/m1/a.pdf", true},
        {"eaeu other frame still drops the first folder", "http://h/doc", "0003\\m1\\a.xml", btSubmission, "eaeu",
         false, "/data/cache/APP1/0003/m1/a.xml", true},
        {"dot-dot that leaves the cache is refused", "http://h/doc", "0001\\..\\..\\..\\etc\\passwd", btApplication,
         "eu", false, "", true},
        {"dot-dot that stays inside is fine", "http://h/doc", "0001\\m1\\..\\m2\\b.xml", btApplication, "eu", false,
         "/data/cache/APP1/0003/0001/m2/b.xml", true},
        {"absolute relative path is refused", "http://h/doc", "/etc/passwd", btApplication, "eu", false, "", true},
        {"PDF under the parent cannot climb further", "http://h/doc", "0003\\..\\..\\x.pdf", btSubmission, "eu", true,
         "", true},
        {"empty relative path is refused", "http://h/doc", "", btApplication, "eu", false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TLocalCopyContext ctx;
        ctx.CachedDocsPath = cache;
        ctx.BackboneType = c.backbone;
        ctx.Region = QString::fromLatin1(c.region);
        ctx.ForPdf = c.pdf;
        const TLocalCopy r = GetLocalCopyPath(QString::fromLatin1(c.file), QString::fromLatin1(c.rel), ctx);
        EXPECT_EQ(r.IsServerDocument, c.server);
        EXPECT_EQ(r.LocalPath, QString::fromLatin1(c.expected));
        // A refusal goes with an empty path and still counts as a server document. Callers
        // therefore have to look at Refused, since IsServerDocument alone does not mean that there
        // is a place to store the copy.
        EXPECT_EQ(r.Refused, c.server && QString::fromLatin1(c.expected).isEmpty());
    }

    // Without a documents cache a server document has no place: never the root.
    for (const char* noCache : {"", "/", "relative/cache"}) {
        SCOPED_TRACE(noCache);
        TLocalCopyContext ctx;
        ctx.CachedDocsPath = QString::fromLatin1(noCache);
        ctx.BackboneType = btSubmission;
        ctx.Region = QStringLiteral("eu");
        ctx.ForPdf = true;
        // With a usable cache this same request is accepted in the table above, as the PDF that
        // carries its sequence folder. The refusal here can thus come only from the cache folder,
        // which is empty, the bare root or not absolute.
        const TLocalCopy r = GetLocalCopyPath(QStringLiteral("http://h/doc"), QStringLiteral("0003\\m1\\a.pdf"), ctx);
        EXPECT_TRUE(r.Refused);
        EXPECT_TRUE(r.LocalPath.isEmpty());
    }
}

// A link's server document: the link's own path when it lies in the cache,
// else the PDF frame's rule; never outside the cache.
TEST(LocalCopy, LinkTargetTable)
{
    struct Case
    {
        const char* label;
        const char* cache;
        TBackboneType backbone;
        const char* link;
        const char* address;
        const char* rel;
        const char* expected; // empty: refused
    };
    // In the climbing row the link starts with the text of the cache folder but resolves to
    // "/data/cache/x/r.pdf". The relative path "..\x\r.pdf" leads to the same place, so the second
    // rule cannot rescue it and the result is a refusal. The last row has a relative path where
    // the address belongs, so there is nothing to fetch from.
    const Case cases[] = {
        {"link inside the cache is the copy", "/data/cache/APP1/", btApplication, "/data/cache/APP1/0000/m5/r.pdf",
         "http://h/doc", "0000\\m5\\r.pdf", "/data/cache/APP1/0000/m5/r.pdf"},
        {"cache named in other letters", "/data/cache/APP1/", btApplication, "/data/Cache/app1/0000/m5/r.pdf",
         "http://h/doc", "0000\\m5\\r.pdf", "/data/cache/APP1/0000/m5/r.pdf"},
        {"link elsewhere: the cache and the relative path", "/data/cache/APP1/", btApplication,
         "/elsewhere/0000/m5/r.pdf", "http://h/doc", "0000\\m5\\r.pdf", "/data/cache/APP1/0000/m5/r.pdf"},
        {"single sequence: below the cache's parent", "/data/cache/APP1/0003/", btSubmission,
         "/elsewhere/0003/m2/r.pdf", "http://h/doc", "0003\\m2\\r.pdf", "/data/cache/APP1/0003/m2/r.pdf"},
        {"a link that climbs out of the cache is not taken", "/data/cache/APP1/", btApplication,
         "/data/cache/APP1/../x/r.pdf", "http://h/doc", "..\\x\\r.pdf", ""},
        {"no server address", "/data/cache/APP1/", btApplication, "/elsewhere/0000/m5/r.pdf", "0000\\m5\\r.pdf",
         "0000\\m5\\r.pdf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TLocalCopyContext ctx;
        ctx.CachedDocsPath = QString::fromLatin1(c.cache);
        ctx.BackboneType = c.backbone;
        ctx.Region = QStringLiteral("eu");
        const TLocalCopy r = GetLinkLocalCopyPath(QString::fromLatin1(c.link), QString::fromLatin1(c.address),
                                                  QString::fromLatin1(c.rel), ctx);
        const QString expected = QString::fromLatin1(c.expected);
        // True even for the row without a server address, unlike GetLocalCopyPath, which reports a
        // name without a server scheme as a local file.
        EXPECT_TRUE(r.IsServerDocument);
        EXPECT_EQ(r.Refused, expected.isEmpty());
        EXPECT_EQ(r.LocalPath.isEmpty(), expected.isEmpty());
        // Compared after cleaning and in lower case, because the row with "/data/Cache/app1" may
        // return either the link's spelling or that of the cache folder.
        if (!expected.isEmpty())
            EXPECT_EQ(QDir::cleanPath(r.LocalPath).toLower(), expected.toLower());
        if (r.Refused)
            EXPECT_EQ(r.Outcome.Failure, THttpFailure::PathRefused);
    }
}

TEST(PdfViewSettings, ZoomTable)
{
    // Settings 1 to 3 become the codes 0 to 2, and 4 to 8 become the percentages 25 to 200. From
    // 10 on the setting is itself the percentage. The value -1 means no zoom to apply: it covers
    // zero, negative numbers and 9, the gap between the two ranges.
    const int cases[][2] = {{-3, -1}, {0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 25}, {5, 50},
                            {6, 75}, {7, 100}, {8, 200}, {9, -1}, {10, 10}, {150, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(PdfZoomForSetting(c[0]), c[1]);
    }
}

TEST(PdfViewSettings, AppliedToTheControl)
{
    TPdfControl ctl;
    TConfigItem config;
    config.PdfPageLayout = 4;
    config.PdfNavigationTab = 5;
    config.PdfZoomLevel = 9;
    config.IsShowAttachments = false;
    // A zoom that the settings below do not produce is set first. Setting 9 maps to -1, and 75
    // surviving the call proves that -1 is skipped and not passed on to the control.
    ctl.SetZoomLevel(75);
    ApplyInitialPdfView(&ctl, config);
    EXPECT_EQ(ctl.LayoutShowMode(), 0);
    EXPECT_EQ(ctl.LayoutFacingCount(), 2);
    EXPECT_EQ(ctl.ZoomLevel(), 75); // 9: unchanged
    EXPECT_FALSE(ctl.NavigationPanelsVisible()); // 5 alone shows nothing
    // The navigation tab is still 5 from the first round. Only the attachments flag changes, so
    // the panel that now opens comes from the two together.
    config.IsShowAttachments = true;
    config.PdfZoomLevel = 3;
    config.PdfPageLayout = 2;
    ApplyInitialPdfView(&ctl, config);
    EXPECT_EQ(ctl.CurrentNavPanel(), QStringLiteral("Attachments"));
    EXPECT_EQ(ctl.ZoomLevel(), 2);
    EXPECT_EQ(ctl.LayoutShowMode(), 1);
    EXPECT_EQ(ctl.LayoutFacingCount(), 1);
    config.IsShowAttachments = false;
    config.PdfNavigationTab = 2;
    ApplyInitialPdfView(&ctl, config);
    EXPECT_EQ(ctl.CurrentNavPanel(), QStringLiteral("Bookmarks"));
    // The bookmarks panel is open from the step before, so this also proves that applying a view
    // hides a panel and does not merely leave it unopened.
    config.PdfNavigationTab = 1;
    ApplyInitialPdfView(&ctl, config);
    EXPECT_FALSE(ctl.NavigationPanelsVisible());
}

TEST(PdfHistory, PushDropsADuplicateOfTheTop)
{
    TFramePDF frame;
    frame.PushSavedBackPDF(new TOpenedPDF(QStringLiteral("/a.pdf"), 0));
    frame.PushSavedBackPDF(new TOpenedPDF(QStringLiteral("/a.pdf"), 0));
    EXPECT_EQ(frame.SavedBackPDFCount(), 1);
    // Same name but another number, so it is no duplicate and is stacked. Both values have to
    // match for a record to be dropped.
    frame.PushSavedBackPDF(new TOpenedPDF(QStringLiteral("/a.pdf"), 1));
    frame.PushSavedBackPDF(new TOpenedPDF(QStringLiteral("/A.pdf"), 1)); // names compared exactly
    EXPECT_EQ(frame.SavedBackPDFCount(), 3);
    // The popped record leaves the stack and belongs to the caller, so it is held in a unique_ptr.
    // A pop whose result is ignored would leak it.
    std::unique_ptr<TOpenedPDF> top(frame.PopSaveBackPDF());
    EXPECT_EQ(top->FileName, QStringLiteral("/A.pdf"));
    EXPECT_EQ(frame.SavedBackPDFCount(), 2);
    frame.PushSavedForwardPDF(new TOpenedPDF(QStringLiteral("/b.pdf"), 2));
    frame.PushSavedForwardPDF(new TOpenedPDF(QStringLiteral("/b.pdf"), 2));
    EXPECT_EQ(frame.SavedForwardPDFCount(), 1);
}
