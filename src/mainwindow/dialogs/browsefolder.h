#pragma once

// The folder browser of the shell services: file-system folders only.

#include <QString>

class QWidget;

// Shows the folder browser (below root when given). A folder that does not
// exist is cleared first; an existing one is preselected. True with the
// chosen folder when the user confirms; false leaves folder as it is then.
bool BrowseForFolder(const QString& title, const QString& root, QString& folder, QWidget* owner, bool newStyle = true);
