/*
 * Supplies the default behaviour of the host interface and holds the one installed host. Callers
 * go through PropertiesHost(), which returns the object given to SetPropertiesHost or else a
 * static default, so they need no null check.
 */
#include "properties/propertieshost.h"

#include "properties/frmnodedetail.h"
#include "properties/frmsubmissioninfolist.h"
#include "treeviews/treeroutines.h"

#include <QGuiApplication>
#include <QScreen>

QPixmap IPropertiesHost::TreeImage(int) const { return {}; }

int IPropertiesHost::ScreenWidth() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 1280;
}

void IPropertiesHost::ShowRevisions(TVirtualStringTree*, const TLifecycleRows&) {}
// The leading :: picks the free function; without it the method would call itself.
void IPropertiesHost::ShowSectionAttributes(TSectionInfo* section) { ::ShowSectionAttributes(section); }
void IPropertiesHost::ShowStudyProperties(TStudySection* section) { ::ShowStudyProperties(section); }
void IPropertiesHost::ShowCompositeStudyProperties(TSTFLeafInfo* study) { ::ShowCompositeStudyProperties(study); }
void IPropertiesHost::ShowChronologyReport(TApplicationInfo* app, const QString& displayText)
{
    ShowChronologyReportWindow(app, displayText);
}

void IPropertiesHost::ShowSectionInSequenceView(TVirtualStringTree* tree, const TItemNodeInfo* record)
{
    FocusSectionNode(tree, record, false);
}

namespace {
IPropertiesHost* g_host = nullptr;
}

IPropertiesHost* PropertiesHost()
{
    static IPropertiesHost fallback;
    return g_host ? g_host : &fallback;
}

// Only the pointer is kept, so a host must be replaced or reset with nullptr before it is
// destroyed.
void SetPropertiesHost(IPropertiesHost* host) { g_host = host; }
