#pragma once

#include "core/xml/xmldom.h"

// Removes every comment node at any depth below the node; nothing for a null node.
void RemoveXMLComments(TXmlNode node);
