// The Qt backend's window details on the offscreen platform: which button is
// drawn as the default as the focus moves, labels that must fit their boxes,
// and the file dialog's language and folder. Linked into toolkit_qt_test,
// whose main makes the QApplication.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "toolkit/qt.h"
#include "toolkit/result_pane.h"

namespace {

constexpr int kLayout = 7;
// kOk exists only in the layout built with a default button.
enum : int { kFirst = 10, kSecond = 11, kEntry = 12, kOk = 13, kLong = 20, kShort = 21 };

// Long enough not to fit its 119-unit, one-line label in the substitute face.
const std::string kLongText = "TALVERIN_CERTPARSING Version 1.0";

// Five controls, plus a DefPushButton added at the end when withDefault is true.
tk::ResourceTable MakeTable(bool withDefault) {
    tk::ResourceTable table;
    std::vector<tk::ControlSpec> controls = {
        {kFirst, tk::ControlKind::PushButton, "first", 10, 10, 40, 14, tk::kTabStop},
        {kSecond, tk::ControlKind::PushButton, "second", 60, 10, 40, 14, tk::kTabStop},
        {kEntry, tk::ControlKind::Edit, "", 10, 30, 80, 12, tk::kBorder | tk::kTabStop},
        // The About box's first label: one line high, narrower than its text
        // in the substitute face.
        {kLong, tk::ControlKind::Label, kLongText, 10, 50, 119, 8, tk::kNoPrefix},
        {kShort, tk::ControlKind::Label, "short", 10, 62, 119, 8, 0},
    };
    if (withDefault)
        controls.push_back({kOk, tk::ControlKind::DefPushButton, "OK", 140, 10, 40, 14, tk::kTabStop});
    // "新細明體", a face this system lacks.
    table.layouts.push_back({kLayout, "T", 200, 80, "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9", 9,
                             tk::kCaption | tk::kSystemMenu | tk::kModalFrame, controls});
    return table;
}

class QtWindowTest : public ::testing::Test {
protected:
    // Each test calls Open itself to choose the layout; processEvents lets the showing and
    // activation settle before focus is checked.
    void Open(bool withDefault) {
        table_ = MakeTable(withDefault);
        tk::SetResources(&table_);
        platform_ = tk::CreateQtPlatform();
        tk::SetPlatform(platform_.get());
        window = tk::OpenDialogWindow(dlg);
        ASSERT_NE(window, nullptr);
        window->show();
        window->activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override {
        // platform_ is null when Open never ran, so ForgetDialog is only called after a window was
        // opened.
        if (platform_) platform_->ForgetDialog(dlg);
        tk::SetPlatform(nullptr);
        tk::SetResources(nullptr);
    }
    template <class W>
    W* Control(int id) {
        return window->findChild<W*>(QStringLiteral("control_%1").arg(id));
    }
    // The ids of the buttons drawn as the default.
    std::vector<int> Defaults() {
        std::vector<int> ids;
        for (int id : {kFirst, kSecond, kOk})
            if (auto* button = Control<QPushButton>(id); button && button->isDefault()) ids.push_back(id);
        return ids;
    }
    void Focus(int id) {
        // TabFocusReason makes the change look like a Tab move; processEvents lets the
        // default-button state follow it.
        Control<QWidget>(id)->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    tk::ResourceTable table_;
    std::unique_ptr<tk::Platform> platform_;
    tk::Dialog dlg{kLayout};
    QWidget* window = nullptr;
};

TEST_F(QtWindowTest, OnlyTheFocusedButtonIsDrawnAsTheDefault) {
    Open(false);
    Focus(kFirst);
    EXPECT_EQ(Defaults(), std::vector<int>{kFirst});
    // With the focus in the entry field and no layout default, no button is drawn as the default.
    Focus(kEntry);   // a button appointed by Qt would look focused here
    EXPECT_EQ(Defaults(), std::vector<int>{});
    Focus(kSecond);
    EXPECT_EQ(Defaults(), std::vector<int>{kSecond});

    std::vector<int> pressed;
    for (int id : {kFirst, kSecond})
        QObject::connect(Control<QPushButton>(id), &QPushButton::clicked, [&pressed, id] { pressed.push_back(id); });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter on the focused second button clicks only that one.
    QApplication::sendEvent(Control<QWidget>(kSecond), &enter);
    EXPECT_EQ(pressed, std::vector<int>{kSecond});
}

TEST_F(QtWindowTest, TheLayoutsDefaultButtonIsTheDefaultAwayFromButtons) {
    Open(true);
    Focus(kFirst);
    EXPECT_EQ(Defaults(), std::vector<int>{kFirst});
    Focus(kEntry);
    // Once the focus leaves the buttons, the layout's DefPushButton becomes the default.
    EXPECT_EQ(Defaults(), std::vector<int>{kOk});
}

TEST_F(QtWindowTest, ALabelTooNarrowForItsTextShrinksItsFont) {
    Open(false);
    for (int id : {kLong, kShort}) {
        SCOPED_TRACE(id);
        QLabel* label = Control<QLabel>(id);
        ASSERT_NE(label, nullptr);
        const QRect box = label->contentsRect();
        // The text must fit, with wrapping, inside the label's contents box.
        const QRect needed =
            QFontMetrics(label->font()).boundingRect(box, Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.width(), box.width());
        EXPECT_LE(needed.height(), box.height());
        // Neither label grows: both keep the width of the short one, 119 units.
        EXPECT_EQ(label->geometry().width(), Control<QLabel>(kShort)->geometry().width());
    }
    // Only the label whose text overflows gets a smaller point size; the short one keeps the
    // window's size.
    EXPECT_LT(Control<QLabel>(kLong)->font().pointSizeF(), window->font().pointSizeF());
    EXPECT_EQ(Control<QLabel>(kShort)->font().pointSizeF(), window->font().pointSizeF());
}

// Runs FileOpen and hands its dialog, once shown, to `inspect`, which closes it.
std::optional<std::string> WithFileDialog(tk::Platform& platform,
                                          const std::function<void(QFileDialog&)>& inspect) {
    // Queued before FileOpen blocks, so it runs inside the file dialog's modal loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        inspect(*dialog);
    });
    // The filter string pairs a description with a pattern, separated by '|'.
    return platform.FileOpen(nullptr, "Certificate (*.cer)|*.cer|", false);
}

TEST(QtFileDialog, SpeaksChineseAndOpensWhereTheLastFileWasChosenOrSaved) {
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_TW.qm"))
        GTEST_SKIP() << "Qt's Traditional Chinese translations are not installed";
    std::unique_ptr<tk::Platform> platform = tk::CreateQtPlatform();
    // mkdtemp replaces the XXXXXX with a unique name and returns null on failure.
    char pattern[] = "/tmp/qt_window_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const QString folder = QString::fromLocal8Bit(pattern);
    const QString file = folder + "/chosen.cer";
    // An empty file is enough to be chosen.
    QFile(file).open(QIODevice::WriteOnly);

    std::optional<std::string> chosen = WithFileDialog(*platform, [&](QFileDialog& dialog) {
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        EXPECT_TRUE(buttons->button(QDialogButtonBox::Open)->text().startsWith(QStringLiteral("開啟")))
            << buttons->button(QDialogButtonBox::Open)->text().toStdString();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("開啟"));
        dialog.selectFile(file);
        buttons->button(QDialogButtonBox::Open)->click();
    });
    // The chosen path comes back encoded as file-name bytes.
    EXPECT_EQ(chosen, std::optional<std::string>(QFile::encodeName(file).toStdString()));

    QString opened;
    WithFileDialog(*platform, [&](QFileDialog& dialog) {
        opened = dialog.directory().absolutePath();
        dialog.reject();
    });
    // The next open dialog starts in the folder of the file just chosen.
    EXPECT_EQ(opened, QDir(folder).absolutePath());

    // A report's save dialog opens there too, and where it saved is where the
    // next file dialog opens.
    tk::ResultPane pane;
    pane.SetBytes("report\r\n");
    const QString reports = folder + "/reports";
    QDir().mkpath(reports);
    QString saveOpened;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no save dialog";
            return;
        }
        saveOpened = dialog->directory().absolutePath();
        dialog->selectFile(reports + "/listing.txt");
        const auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Save)->click();
    });
    // SaveAs blocks in the save dialog until the timer clicks Save.
    pane.SaveAs();
    EXPECT_EQ(saveOpened, QDir(folder).absolutePath());
    EXPECT_TRUE(QFile::exists(reports + "/listing.txt"));
    WithFileDialog(*platform, [&](QFileDialog& dialog) {
        opened = dialog.directory().absolutePath();
        dialog.reject();
    });
    // After the save, the next open dialog starts in the folder where the report was saved.
    EXPECT_EQ(opened, QDir(reports).absolutePath());
    QDir(folder).removeRecursively();
}

}  // namespace
