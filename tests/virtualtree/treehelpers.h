/*
 * Builds, searches and writes out trees of named nodes, so that tests can state a tree's shape as
 * a short string. PrepareTree comes first, because it sets TestRecord as the node data that
 * AddNamed then fills. Build turns a string into nodes through AddNamed, and DumpRows reads the
 * model's rows back into the same notation. Find and Walk go through the tree's nodes instead, so
 * they do not depend on the model.
 */
#pragma once

#include "platform/virtualtree/virtualstringtree.h"

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds this by argument lookup, which needs it in QString's own namespace, and then
// prints readable text when a comparison fails.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The record the tests keep in every node.
struct TestRecord
{
    int Id;
    QString Name;
    PVirtualNode BelongToNode;
    TVirtualStringTree* BelongTovstTree;
};

inline TestRecord* Rec(TVirtualStringTree& tree, PVirtualNode node)
{
    return tree.GetNodeData<TestRecord>(node);
}

// A missing record gives "<null>", so an event handler can still log something.
inline QString NameOf(TVirtualStringTree& tree, PVirtualNode node)
{
    TestRecord* r = Rec(tree, node);
    return r ? r->Name : QStringLiteral("<null>");
}

inline PVirtualNode AddNamed(TVirtualStringTree& tree, PVirtualNode parent, const QString& name)
{
    PVirtualNode n = tree.AddChild(parent);
    Rec(tree, n)->Name = name;
    Rec(tree, n)->BelongToNode = n;
    return n;
}

// A tree that shows each record's Name.
inline void PrepareTree(TVirtualStringTree& tree)
{
    tree.SetNodeDataType<TestRecord>();
    tree.OnGetText = [](TVirtualStringTree* t, PVirtualNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = NameOf(*t, n);
    };
}

// Builds nodes from "a(b c(d)) e": names separated by spaces, children in brackets.
inline void Build(TVirtualStringTree& tree, const QString& shape, PVirtualNode parent = nullptr)
{
    PVirtualNode last = nullptr;
    QString name;
    // The last entry is the parent for the next name. In "a(b c(d)) e", "(" pushes a and later c,
    // the two ")" pop them, and e lands beside a.
    std::vector<PVirtualNode> parents{parent};
    auto flush = [&] {
        // Separators can follow each other, as in ") ", and must not create unnamed nodes.
        if (!name.isEmpty())
            last = AddNamed(tree, parents.back(), name);
        name.clear();
    };
    for (QChar c : shape) {
        if (c == '(') {
            flush();
            parents.push_back(last);
        } else if (c == ')') {
            flush();
            parents.pop_back();
        } else if (c == ' ') {
            flush();
        } else {
            name += c;
        }
    }
    flush();
}

// With duplicate names the first in tree order wins. Hidden and collapsed nodes are found too; a
// name that is absent gives null.
inline PVirtualNode Find(TVirtualStringTree& tree, const QString& name)
{
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
        if (NameOf(tree, n) == name)
            return n;
    return nullptr;
}

// The model's rows written back in the Build notation (all rows, expanded or not).
inline QString DumpRows(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    QStringList parts;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        QString s = i.data().toString();
        if (model.rowCount(i) > 0)
            s += "(" + DumpRows(model, i) + ")";
        parts << s;
    }
    return parts.join(' ');
}

// Node names in the order a walk gives them.
template <class Next>
QString Walk(TVirtualStringTree& tree, PVirtualNode first, Next next)
{
    QStringList names;
    for (PVirtualNode n = first; n; n = next(n))
        names << NameOf(tree, n);
    return names.join(' ');
}
