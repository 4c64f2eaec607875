// Renders the main dialog and the About box to PNG files without a display,
// and writes the application icon's two images as PNG for the desktop entry.
//
//   talverin-screenshots SCREENSHOT_DIR ICON_DIR
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QImage>

#include "TALVERIN_CERTPARSINGDlg.h"
#include "console_resources.h"
#include "toolkit/qt.h"

namespace {

bool SaveIcon(const tk::IconImage& image, const std::string& path)
{
    QImage png(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            png.setPixel(x, y, image.argb[static_cast<size_t>(y * image.width + x)]);
        }
    }
    return png.save(QString::fromStdString(path), "PNG");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCREENSHOT_DIR ICON_DIR\n", argv[0]);
        return 2;
    }
    const std::string shots = argv[1];
    const std::string icons = argv[2];
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    RegisterConsoleResources();

    bool ok = true;
    {
        CCertParsingDlg dlg;
        ok &= tk::RenderDialogToPng(dlg, shots + "/main_dialog.png");
    }
    {
        CAboutDlg about;
        ok &= tk::RenderDialogToPng(about, shots + "/about_box.png");
    }
    for (const tk::IconImage& image : tk::FindIcon(IDR_MAINFRAME)->images) {
        // icon128.png is the 32 x 32 image, icon16.png the 16 x 16 one.
        const std::string name = image.width == 16 ? "icon16.png" : "icon128.png";
        ok &= SaveIcon(image, icons + "/" + name);
    }
    if (!ok) {
        std::fprintf(stderr, "talverin-screenshots: rendering failed\n");
        return 1;
    }
    return 0;
}
