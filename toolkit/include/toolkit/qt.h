// The Qt 6 Widgets backend. Texts arrive as CP950 bytes and are converted to
// Unicode here; result panes keep the bytes they were given.
#pragma once

#include "toolkit/toolkit.h"

namespace tk {

// Creates the Qt application and the Qt platform, makes it current, calls the
// registered Application's InitInstance and returns the process status.
int RunQtApplication(int argc, char** argv);

// Renders the dialog with this layout to a PNG file, without a display
// (offscreen platform), after OnInitDialog has run. For screenshots.
bool RenderDialogToPng(Dialog& dlg, const std::string& pngPath);

}  // namespace tk
