// "Expand All" of the study category tree.
#include "mainwindow/tocpopup.h"
#include "platform/virtualtree/virtualstringtree.h"

#include <gtest/gtest.h>

namespace {

// Builds a small category tree by hand and checks which nodes ExpandCategoryViewNode leaves open.
// Add hangs a node under its parent and writes the kind into that node's record, so the record
// type has to be registered with SetNodeDataType first. Both expansions run on one tree, so the
// second starts from the state the first left behind.
PVirtualNode Add(TVirtualStringTree& tree, PVirtualNode parent, TNodeType kind)
{
    const PVirtualNode n = tree.AddChild(parent);
    tree.GetNodeData<TItemNodeInfo>(n)->NodeType = kind;
    return n;
}

TEST(CategoryViewExpand, GroupsOpenWithoutTheirStudiesAndOtherNodesWhole)
{
    TVirtualStringTree tree;
    tree.SetNodeDataType<TItemNodeInfo>();
    const PVirtualNode app = Add(tree, nullptr, ntApplication);
    const PVirtualNode category = Add(tree, app, ntCategory);
    const PVirtualNode detail = Add(tree, category, ntCategoryDetail);
    const PVirtualNode study = Add(tree, detail, ntSTFCompositeSection);
    const PVirtualNode section = Add(tree, study, ntSTFSection);
    Add(tree, section, ntSTFLeaf);
    const PVirtualNode other = Add(tree, app, ntCategory);
    const PVirtualNode otherDetail = Add(tree, other, ntCategoryDetail);
    Add(tree, otherDetail, ntSTFCompositeSection);

    // Starting at the application, the expansion stops at the detail nodes: study and section stay
    // closed although both have children.
    ExpandCategoryViewNode(&tree, app);
    for (PVirtualNode n : {app, category, detail, other, otherDetail})
        EXPECT_TRUE(tree.Expanded(n));
    EXPECT_FALSE(tree.Expanded(study));
    EXPECT_FALSE(tree.Expanded(section));

    // A study opens with everything below it.
    ExpandCategoryViewNode(&tree, study);
    EXPECT_TRUE(tree.Expanded(study));
    EXPECT_TRUE(tree.Expanded(section));

    ExpandCategoryViewNode(&tree, nullptr); // nothing focused: nothing happens
}

} // namespace
