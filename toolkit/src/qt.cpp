// The Qt 6 Widgets backend.
#include "toolkit/qt.h"

#include <cstdio>

namespace tk {

int RunQtApplication(int, char**) {
    std::fputs("toolkit: the Qt backend is not built into this binary yet\n", stderr);
    return 1;
}

bool RenderDialogToPng(Dialog&, const std::string&) { return false; }

}  // namespace tk
