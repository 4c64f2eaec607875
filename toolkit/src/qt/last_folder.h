// The folder of the file last chosen or saved in this run: every file dialog
// of the console opens there, as a desktop's own dialogs remember it, so a
// report is saved beside the CRL it lists unless the operator goes elsewhere.
// Touched on the GUI thread only.
#pragma once

#include <QFileInfo>
#include <QString>

namespace tk {

inline QString& LastFileFolder() {
    static QString folder;
    return folder;
}

inline void RememberFolderOf(const QString& file) { LastFileFolder() = QFileInfo(file).absolutePath(); }

}  // namespace tk
