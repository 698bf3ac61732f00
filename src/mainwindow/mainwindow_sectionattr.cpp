// The List of Section Attributes command and its jump into the sequence view.

#include "mainwindow/mainwindow.h"
#include "core/common/waitcursor.h"

#include "core/base/log.h"
#include "parsing/dmparse.h"
#include "platform/virtualtree/virtualstringtreeview.h"
#include "properties/frmsectionattr.h"
#include "treeviews/treeroutines.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>

void TFrmMain::BindSectionAttributeList()
{
    connect(ListofSectionAttributes1, &QAction::triggered, this, [this] { ListofSectionAttributes1Click(); });
}

void TFrmMain::BuildSectionAttributeList(QList<PItemNodeInfo>& list) { ::BuildSectionAttributeList(list); }

void TFrmMain::ListofSectionAttributes1Click()
{
    if (!VSTeCTDTOC->Tree()->GetFirst())
        return;
    // The wait cursor while the list is gathered; the window itself shows the normal one.
    TWaitCursor cursor;
    try {
        ShowSectionAttributeList(m_appDisplayInfo, VSTeCTDSV->Tree(), [&cursor] { cursor.Restore(); });
    } catch (const std::exception& e) {
        LogRoutineError("TFrmMain", "ListofSectionAttributes1Click", e);
    }
}

void TFrmMain::ShowSectionInSequenceView(TVirtualStringTree* tree, const TItemNodeInfo* record)
{
    if (!record)
        return;
    if (!pnlAllLeft->isVisible())
        sbtnRecoverPCLeftClick();
    if (pcLeft->currentWidget() != tsSequenceView)
        pcLeft->setCurrentWidget(tsSequenceView); // runs the page change
    else
        pcLeftChange();
    FocusSectionNode(tree ? tree : VSTeCTDSV->Tree(), record, m_configItem && m_configItem->ShowSectionInLogical);
}
