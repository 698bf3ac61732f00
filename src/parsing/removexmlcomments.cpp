/*
 * Walks the children from last to first and fetches each previous sibling before a removal, since
 * a removed comment no longer leads to its neighbours.
 */
#include "parsing/removexmlcomments.h"

void RemoveXMLComments(TXmlNode node)
{
    if (node.IsNull())
        return;
    TXmlNode child = node.LastChild();
    while (!child.IsNull()) {
        const TXmlNode previous = child.PreviousSibling();
        if (!child.FirstChild().IsNull())
            RemoveXMLComments(child);
        else if (child.NodeType() == TXmlNodeType::Comment)
            node.RemoveChild(child);
        child = previous;
    }
}
