// The XML DOM: parsing any bytes, walking the tree, XPath, edits and writing.
// Input: a document; an optional second part "\n@@@@\n" is an XPath expression.
#include "fuzz_common.h"

#include "core/xml/xmldom.h"

// Parses the input as XML and exercises the resulting tree: a bounded walk, a set of XPath queries
// from the root, then edits on a copy held by a second document. Both documents are serialised at
// the end, after the edits. Input without a root element stops before the walk.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::InitProcess(argc, argv);
    return 0;
}

namespace {

// Returns the budget left over, so one node allowance is shared by the whole tree. The depth limit
// bounds the recursion, and with it the stack, on deeply nested input.
int Walk(const TXmlNode& node, int depth, int budget)
{
    if (node.IsNull() || budget <= 0 || depth > 200)
        return budget;
    (void)node.NodeName();
    (void)node.LocalName();
    (void)node.NodeType();
    for (const TXmlNode& a : node.Attributes())
        (void)a.Text();
    if (node.ChildCount() > 0)
        (void)node.Child(node.ChildCount() - 1);
    // Each child costs one unit before its subtree is entered. With 3 units and two children, the
    // first holding one child, the second child gets 0 and returns at once.
    for (TXmlNode c = node.FirstChild(); c && budget > 0; c = c.NextSibling())
        budget = Walk(c, depth + 1, budget - 1);
    return budget;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = fuzz::SplitParts(fuzz::Bytes(data, size), 2);
    TXmlDocument doc;
    doc.LoadFromBytes(parts[0], QStringLiteral("fuzz.xml"));
    (void)doc.Encoding();
    const TXmlNode root = doc.DocumentElement();
    if (root.IsNull())
        return 0;
    Walk(root, 0, 5000);
    (void)root.Text();

    static const QStringList fixed{
        QStringLiteral("//leaf"), QStringLiteral("./*"), QStringLiteral("//*[@ID]"),
        QStringLiteral("ectd:ectd/m1-administrative-information-and-prescribing-information/leaf"),
        QStringLiteral("//leaf/@xlink:href"), QStringLiteral("descendant::title[1]"), QStringLiteral("..")};
    QStringList paths = fixed;
    // The cut is at 512 bytes, not characters; fromUtf8 replaces a sequence split by it.
    if (parts.size() > 1)
        paths << QString::fromUtf8(parts[1].left(512));
    for (const QString& xp : paths) {
        const QList<TXmlNode> found = root.SelectNodes(xp);
        for (int i = 0; i < found.size() && i < 50; ++i) {
            (void)found[i].NodeName();
            (void)found[i].Text();
        }
        (void)doc.SelectSingleNode(xp);
    }

    // Edits: a clone into a second document, renames, attribute changes, removal.
    TXmlDocument other;
    other.CreateNew(QStringLiteral("copy"));
    TXmlNode copied = other.DocumentElement().AppendChild(root);
    if (copied) {
        copied.SetAttribute(QStringLiteral("container_file"), QStringLiteral("/x/0000/index.xml"));
        const TXmlNode first = copied.FirstChildElement();
        if (first) {
            TXmlNode clone = first.CloneNode(true);
            // The insertion comes before the removal because first is the reference node for the
            // clone's place.
            copied.InsertBefore(clone, first);
            copied.RemoveChild(first);
        }
        if (copied.FirstChild())
            copied.FirstChild().Rename(QStringLiteral("p:renamed"));
    }
    (void)other.Xml(true);
    (void)doc.Xml(false);
    return 0;
}
