// The Qt 6 Widgets backend. Texts arrive as CP950 bytes and are converted to
// Unicode here; result panes keep the bytes they were given.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "toolkit/toolkit.h"

class QString;
class QWidget;

namespace tk {

// Creates the Qt application and the Qt platform, makes it current, calls the
// registered Application's InitInstance and returns the process status.
int RunQtApplication(int argc, char** argv);

// Renders the dialog with this layout to a PNG file, without a display
// (offscreen platform), after OnInitDialog has run. For screenshots.
bool RenderDialogToPng(Dialog& dlg, const std::string& pngPath);

// The Qt platform on its own, for programs that make their QApplication
// themselves (tests, benchmarks). A QApplication must exist while it is used.
std::unique_ptr<Platform> CreateQtPlatform();

// With the Qt platform current: creates the dialog's window and runs
// OnInitDialog without showing it. The window lives until the dialog object
// is destroyed or runs modally. Each control's objectName is "control_<id>".
QWidget* OpenDialogWindow(Dialog& dlg);

// Code page 950 <-> Unicode, as the backend converts at its boundary.
// Bytes that do not decode become U+FFFD; characters CP950 lacks become '?'.
QString Cp950ToUnicode(std::string_view bytes);
std::string UnicodeToCp950(const QString& text);

}  // namespace tk
