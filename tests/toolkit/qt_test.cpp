// The Qt backend on the offscreen platform: a dialog built from a small
// layout, and texts through the result pane and the serial entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <cerrno>

#include "toolkit/qt.h"
#include "toolkit/result_pane.h"

namespace {

// Layout id shared by MakeTable, which registers the layout under it, and Probe, which passes it
// to tk::Dialog; the two must match for the window to come from this table.
constexpr int kLayout = 5;
// Control ids; Control<W>() looks each one up by the object name "control_<id>", so 30 is found as
// "control_30". kIconId serves both as the icon resource id and, written out as decimal text, as
// the Icon control's text.
enum : int { kChoose = 10, kPath = 20, kSerial = 21, kWrapped = 22, kPane = 30, kIconId = 128 };

// "序號" and "結果" in CP950.
const std::string kSerialCaption = "\xA7\xC7\xB8\xB9";
// Used alone, doubled and tripled below; its four bytes make two double-byte characters, so byte
// offsets and character counts differ on it.
const std::string kResult = "\xB5\xB2\xAA\x47";

// Builds the one layout and one icon every test opens; the order of the controls is the layout
// order that the tab-order test expects.
tk::ResourceTable MakeTable() {
    tk::ResourceTable table;
    // Each entry gives id, kind, text, then x, y, width and height in dialog units, then style
    // flags; -1 marks controls that no test looks up by id.
    std::vector<tk::ControlSpec> controls = {
        {kChoose, tk::ControlKind::PushButton, "&Open", 150, 10, 40, 14, tk::kTabStop},
        {-1, tk::ControlKind::Label, kSerialCaption + "&x", 10, 12, 40, 10, tk::kNoPrefix | tk::kSunken},
        {kPath, tk::ControlKind::Edit, "", 60, 10, 80, 12, tk::kReadOnly | tk::kBorder | tk::kTabStop},
        {kSerial, tk::ControlKind::Edit, "", 60, 30, 80, 12, tk::kBorder | tk::kTabStop},
        {kWrapped, tk::ControlKind::PushButton, kResult + kResult + kResult, 150, 30, 30, 24, tk::kWrapText},
        {kPane, tk::ControlKind::Edit, "", 10, 60, 180, 60,
         tk::kReadOnly | tk::kMultiline | tk::kHScrollBar | tk::kVScrollBar | tk::kTabStop},
        {-1, tk::ControlKind::Label, "a&&b &c", 10, 125, 60, 8, 0},
        {-1, tk::ControlKind::Icon, std::to_string(kIconId), 100, 125, 20, 20, 0},
        {-1, tk::ControlKind::GroupBox, kResult, 5, 2, 190, 120, 0},   // listed late, drawn behind
    };
    // "新細明體", a face this system lacks.
    table.layouts.push_back({kLayout, "T" + kResult, 200, 150, "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9", 9,
                             tk::kCaption | tk::kSystemMenu | tk::kModalFrame, controls});
    // One 16 by 16 icon image, so 256 pixels, all holding the same 32-bit value.
    table.icons.push_back({kIconId, {{16, 16, std::vector<std::uint32_t>(256, 0xFF0000FFu)}}});
    return table;
}

// Dialog that records every command id it receives before the base class handles it, so a test can
// see which ids reached OnCommand while the dialog still behaves normally.
class Probe : public tk::Dialog {
public:
    Probe() : tk::Dialog(kLayout) {}
    std::vector<int> commands;
    bool OnCommand(int id) override {
        commands.push_back(id);
        // Passing the id on keeps the base handling, such as ending the dialog, intact.
        return tk::Dialog::OnCommand(id);
    }
};

// Each test gets a fresh table, platform, dialog and window; SetUp and TearDown install and remove
// the global resources and platform around them.
class QtDialogTest : public ::testing::Test {
protected:
    // The table and the platform are installed before OpenDialogWindow, in that order, so the
    // window is built from this test's layout through the Qt backend.
    void SetUp() override {
        tk::SetResources(&table_);
        platform_ = tk::CreateQtPlatform();
        tk::SetPlatform(platform_.get());
        // A null window fails the test here, before any test body dereferences it.
        window = tk::OpenDialogWindow(dlg);
        ASSERT_NE(window, nullptr);
    }
    // Undoes SetUp in reverse order: the dialog is ended and forgotten by the platform before the
    // globals are cleared.
    void TearDown() override {
        dlg.EndDialog(tk::IDCANCEL);
        platform_->ForgetDialog(dlg);
        tk::SetPlatform(nullptr);
        tk::SetResources(nullptr);
    }
    template <class W>
    W* Control(int id) {
        // findChild<W*> matches only objects of type W, so a wrong type or an unknown id gives
        // null.
        return window->findChild<W*>(QStringLiteral("control_%1").arg(id));
    }
    // Sends only a key press, synchronously; no release follows.
    void Key(QWidget* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    // Declared before platform_ and dlg, so it is built first and destroyed last, after everything
    // that reads it.
    tk::ResourceTable table_ = MakeTable();
    std::unique_ptr<tk::Platform> platform_;
    Probe dlg;
    QWidget* window = nullptr;
};

TEST_F(QtDialogTest, BuildsControlsFromTheLayoutInDialogUnits) {
    EXPECT_EQ(window->windowTitle(), tk::Cp950ToUnicode("T" + kResult));
    // The layout asks for a face this system lacks, so the font falls back to the family checked
    // here.
    EXPECT_EQ(QFontInfo(window->font()).family(), QStringLiteral("AR PL UMing TW"));

    QFontMetrics fm(window->font());
    // Average letter width over 52 letters, halved with rounding up: an advance of 312 gives 312 /
    // 26 = 12, then (12 + 1) / 2 = 6.
    int baseX = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    int baseY = fm.height();
    // Converts dialog units to pixels, rounding to nearest; a horizontal unit is a quarter of
    // baseX and a vertical unit an eighth of baseY, so with baseX 6 a width of 200 units gives
    // (1200 + 2) / 4 = 300.
    auto px = [](int units, int base, int per) { return (units * base + per / 2) / per; };
    EXPECT_EQ(window->size(), QSize(px(200, baseX, 4), px(150, baseY, 8)));
    // Equal minimum and maximum sizes pin the window to one size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());   // not resizable
    EXPECT_EQ(Control<QWidget>(kPane)->geometry(),
              QRect(px(10, baseX, 4), px(60, baseY, 8), px(180, baseX, 4), px(60, baseY, 8)));

    EXPECT_EQ(Control<QPushButton>(kChoose)->text(), "&Open");
    // The first QLabel found is the caption label; with kNoPrefix its "&x" stays as typed.
    EXPECT_EQ(window->findChildren<QLabel*>()[0]->text(), tk::Cp950ToUnicode(kSerialCaption) + "&x");
    EXPECT_EQ(window->findChildren<QLabel*>()[0]->frameShadow(), QFrame::Sunken);
    bool prefixStripped = false;
    // Without kNoPrefix, "a&&b &c" becomes "a&b c": a doubled ampersand leaves one, and a single
    // one is dropped.
    for (QLabel* label : window->findChildren<QLabel*>()) prefixStripped |= label->text() == "a&b c";
    EXPECT_TRUE(prefixStripped);
    EXPECT_TRUE(Control<QLineEdit>(kPath)->isReadOnly());
    EXPECT_FALSE(Control<QLineEdit>(kSerial)->isReadOnly());
    // The narrow wrapping button still gives back its text as the exact CP950 bytes it was given.
    EXPECT_EQ(dlg.GetDlgItemText(kWrapped), kResult + kResult + kResult);

    // The group box is behind the controls it frames.
    QWidget* pane = Control<QWidget>(kPane);
    // The group box spans 5..195 by 2..122 and covers the pane, so hitting the pane, or a child of
    // it such as its viewport, shows that the box is below it.
    QWidget* hit = window->childAt(pane->geometry().center());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == pane || pane->isAncestorOf(hit));
}

// Walks the circular focus chain once from the Open button and keeps only tab-focusable controls;
// the wrapping button lacks kTabStop and the labels take no focus, so four ids remain.
TEST_F(QtDialogTest, TabOrderFollowsTheLayoutOverTabStops) {
    std::vector<QString> order;
    QWidget* first = Control<QWidget>(kChoose);
    QWidget* w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->objectName().startsWith("control_"))
            order.push_back(w->objectName());
        w = w->nextInFocusChain();
    } while (w != first);
    EXPECT_EQ(order, (std::vector<QString>{"control_10", "control_20", "control_21", "control_30"}));
    EXPECT_EQ(window->focusWidget(), first);   // default focus: the first tab stop
}

TEST_F(QtDialogTest, ButtonsEnterAndEscapeReachTheHooks) {
    // Clicking a plain button sends its id to OnCommand.
    Control<QPushButton>(kWrapped)->click();
    EXPECT_EQ(dlg.commands, std::vector<int>{kWrapped});
    Key(Control<QLineEdit>(kSerial), Qt::Key_Escape);
    // Escape in a field ends the dialog with IDCANCEL.
    EXPECT_EQ(qobject_cast<QDialog*>(window)->result(), tk::IDCANCEL);

    // The first window has ended, so a fresh one is opened for the Enter check; the fixture's
    // window pointer now refers to it.
    window = tk::OpenDialogWindow(dlg);
    Key(Control<QLineEdit>(kSerial), Qt::Key_Return);   // Enter in a single-line field
    EXPECT_EQ(qobject_cast<QDialog*>(window)->result(), tk::IDOK);
}

TEST_F(QtDialogTest, PaneGivesBackExactlyThePushedBytes) {
    // CR LF and lone LF end lines, a lone CR does not; a byte CP950 lacks.
    const std::string report = "------\r\n" + kResult + ": OK!\r\nlone\nCR\rkept\xFF\r\n";
    dlg.SetDlgItemText(kPane, report);
    // The pane keeps the raw bytes, so even the byte CP950 lacks comes back unchanged.
    EXPECT_EQ(dlg.GetDlgItemText(kPane), report);

    auto* pane = Control<tk::ResultPane>(kPane);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->LineCount(), 5u);
    EXPECT_EQ(pane->Line(1), kResult + ": OK!");
    EXPECT_EQ(pane->Line(2), "lone");
    // The lone CR and the undecodable byte stay in the line's bytes.
    EXPECT_EQ(pane->Line(3), "CR\rkept\xFF");
    EXPECT_EQ(pane->Line(4), "");

    pane->SelectAll();
    // Selected text is Unicode: CR LF and LF both become "\n", the lone CR stays, and the byte
    // CP950 lacks becomes U+FFFD.
    const QString expected = "------\n" + tk::Cp950ToUnicode(kResult) + ": OK!\nlone\nCR\rkept\uFFFD\n";
    EXPECT_EQ(pane->SelectedText(), expected);
    pane->Copy();
    // Copy puts the same Unicode text on the clipboard.
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // A long report shows its end.
    std::string longReport;
    // 500 lines are far more than the 60-unit-high pane shows, so a vertical range must exist.
    for (int i = 0; i < 500; ++i) longReport += "line " + std::to_string(i) + "\r\n";
    dlg.SetDlgItemText(kPane, longReport);
    EXPECT_GT(pane->verticalScrollBar()->maximum(), 0);
    // After the text is set the view sits at the bottom of its range.
    EXPECT_EQ(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
    EXPECT_EQ(dlg.GetDlgItemText(kPane), longReport);
}

TEST_F(QtDialogTest, PaneFollowsPushesThatGrowShrinkAndReplace) {
    auto* pane = Control<tk::ResultPane>(kPane);
    // 3 << 20 is 3,145,728 bytes.
    const std::string big(3 << 20, 'x');   // past the size kept in bulk memory
    struct Step {
        const char* name;
        std::string text;
    };
    // The first four pushes each extend the one before; the last three shrink, replace and empty
    // the text, and after each the pane must agree with the bytes pushed.
    const std::vector<Step> steps = {
        {"first", "a\r\nb\r"},
        {"grown, CR LF split between pushes", "a\r\nb\r\nc"},
        {"grown into bulk memory", "a\r\nb\r\nc" + big + "\n" + kResult},
        {"grown in bulk memory", "a\r\nb\r\nc" + big + "\n" + kResult + "\r\nd\ne"},
        {"shrunk", "a\r\nb"},
        {"replaced", kResult + "\n"},
        {"cleared", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        dlg.SetDlgItemText(kPane, step.text);
        EXPECT_EQ(dlg.GetDlgItemText(kPane), step.text);
        // Expected lines are one more than the LFs, and the last line starts after the last LF;
        // "a\r\nb\r" has one LF at offset 2, so 2 lines with the last starting at 3 and holding
        // "b\r".
        std::size_t lines = 1, last = 0;
        for (std::size_t i = 0; i < step.text.size(); ++i)
            if (step.text[i] == '\n') ++lines, last = i + 1;
        ASSERT_EQ(pane->LineCount(), lines);
        // A CR with no LF after it stays in the last line, as "b\r" shows for the first push.
        EXPECT_EQ(pane->Line(lines - 1), step.text.substr(last));
        EXPECT_EQ(pane->LineStart(lines - 1), last);
    }
    // The CR that ended one push and the LF that began the next make one break.
    dlg.SetDlgItemText(kPane, "a\r\nb\r");
    dlg.SetDlgItemText(kPane, "a\r\nb\r\nc");
    EXPECT_EQ(pane->Line(1), "b");
}

TEST_F(QtDialogTest, PaneSelectsWithMouseAndKeys) {
    dlg.SetDlgItemText(kPane, "ab" + kResult + "cd\r\nxyz");
    auto* pane = Control<tk::ResultPane>(kPane);
    QWidget* view = pane->viewport();
    const int row = QFontMetrics(pane->font()).height();
    // A release carries no held buttons, so its button state is NoButton while press and move keep
    // the left button held.
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods) {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QApplication::sendEvent(view, &event);
    };
    const QString all = "ab" + tk::Cp950ToUnicode(kResult) + "cd\nxyz";

    // Press at the start of the first line, shift-click past the end of the last.
    mouse(QEvent::MouseButtonPress, QPoint(0, row / 2), Qt::NoModifier);
    // Press and release at x 0 in the middle of row 0 put the caret at the start of the text.
    mouse(QEvent::MouseButtonRelease, QPoint(0, row / 2), Qt::NoModifier);
    // Shift-press at x 5000 on row 1 lies past the end of "xyz" and extends the selection to the
    // end of the text.
    mouse(QEvent::MouseButtonPress, QPoint(5000, row + row / 2), Qt::ShiftModifier);
    EXPECT_EQ(pane->SelectedText(), all);

    // Drag from the start of the second line back to past the end of the first.
    mouse(QEvent::MouseButtonPress, QPoint(0, row + row / 2), Qt::NoModifier);
    // Dragging backward from the start of row 1 to past the end of row 0 covers only the line
    // break, which reads as one "\n".
    mouse(QEvent::MouseMove, QPoint(5000, row / 2), Qt::NoModifier);
    EXPECT_EQ(pane->SelectedText(), "\n");

    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(pane, &selectAll);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+A then Ctrl+C sent to the pane put all the text, in Unicode, on the clipboard.
    QApplication::sendEvent(pane, &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), all);
}

TEST_F(QtDialogTest, PaneReachesTheEndOfAVeryLongLine) {
    // A line far longer than anything shown whole: laid out only where in view.
    std::string line;
    // 100000 repeats of 14 bytes make one line of 1,400,000 bytes.
    for (int i = 0; i < 100000; ++i) line += kResult + "0123456789";
    dlg.SetDlgItemText(kPane, "head\r\n" + line + "\r\ntail");
    auto* pane = Control<tk::ResultPane>(kPane);
    QWidget* view = pane->viewport();
    const int row = QFontMetrics(pane->font()).height();
    pane->verticalScrollBar()->setValue(0);
    // Scrolled to the top and fully right, so the right edge of row 1 shows the end of the long
    // line.
    pane->horizontalScrollBar()->setValue(pane->horizontalScrollBar()->maximum());
    QImage image(view->size(), QImage::Format_ARGB32);
    view->render(&image);   // paints without laying out the whole line

    auto click = [&](QPoint at, Qt::KeyboardModifiers mods) {
        QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, mods);
        QApplication::sendEvent(view, &press);
    };
    // Rows are "head", the long line and "tail"; a click at the right edge of row 1 lands at the
    // long line's end.
    click(QPoint(view->width() - 1, row + row / 2), Qt::NoModifier);   // end of the long line
    // Shift-click at the right edge of row 2 is past the end of "tail", so the selection runs from
    // the long line's end to the end of the text.
    click(QPoint(view->width() - 1, 2 * row + row / 2), Qt::ShiftModifier);   // end of "tail"
    EXPECT_EQ(pane->SelectedText(), "\ntail");
}

TEST_F(QtDialogTest, PaneKeysMoveTheCaretAndShiftExtendsTheSelection) {
    // "結果" is two characters of two bytes each.
    dlg.SetDlgItemText(kPane, "ab" + kResult + "cd\r\nxyz\r\nlast");
    auto* pane = Control<tk::ResultPane>(kPane);
    auto key = [&](int k, Qt::KeyboardModifiers mods) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(pane, &press);
    };
    const QString result = tk::Cp950ToUnicode(kResult);
    struct Step {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        QString selected;
    };
    // Each step sends one key press and checks the cumulative selection; Right over the
    // double-byte characters moves one character, and Right over CR LF moves once and adds one
    // "\n".
    const Step steps[] = {
        {"start of the text", Qt::Key_Home, Qt::ControlModifier, ""},
        {"three characters, one of two bytes", Qt::Key_Right, Qt::ShiftModifier, "a"},
        {"", Qt::Key_Right, Qt::ShiftModifier, "ab"},
        {"", Qt::Key_Right, Qt::ShiftModifier, "ab" + result.left(1)},
        {"to the line's end", Qt::Key_End, Qt::ShiftModifier, "ab" + result + "cd"},
        {"over the line break", Qt::Key_Right, Qt::ShiftModifier, "ab" + result + "cd\n"},
        {"back", Qt::Key_Left, Qt::ShiftModifier, "ab" + result + "cd"},
        {"a line down", Qt::Key_Down, Qt::ShiftModifier, "ab" + result + "cd\nxyz"},
        {"a page down stops at the last line", Qt::Key_PageDown, Qt::ShiftModifier,
         "ab" + result + "cd\nxyz\nlast"},
        {"to the end", Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier, "ab" + result + "cd\nxyz\nlast"},
        {"a move without Shift drops the selection", Qt::Key_Up, Qt::NoModifier, ""},
        {"line start", Qt::Key_Home, Qt::ShiftModifier, "xyz"},
        {"a page up", Qt::Key_PageUp, Qt::ShiftModifier, "ab" + result + "cd\nxyz"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        key(step.key, step.mods);
        EXPECT_EQ(pane->SelectedText(), step.selected);
    }
}

TEST_F(QtDialogTest, PaneShowsWhenItHasTheFocus) {
    // The first pixel column at mid-height is sampled, once while another control has the focus
    // and once while the pane has it.
    auto* pane = Control<tk::ResultPane>(kPane);
    dlg.SetDlgItemText(kPane, "report\r\n");
    // The window is shown and made active so setFocus really moves the focus.
    window->show();
    QApplication::setActiveWindow(window);
    auto corner = [&] {
        QImage image(pane->viewport()->size(), QImage::Format_ARGB32);
        pane->viewport()->render(&image);
        return image.pixelColor(0, pane->viewport()->height() / 2);
    };
    // Moving the focus to the serial entry first gives the unfocused reference pixel.
    Control<QWidget>(kSerial)->setFocus();
    const QColor without = corner();
    pane->setFocus();
    ASSERT_TRUE(pane->hasFocus());
    // With the focus, that pixel is painted in the palette's highlight colour.
    EXPECT_EQ(corner(), pane->palette().color(QPalette::Highlight));
    EXPECT_NE(corner(), without);
    window->hide();
}

TEST_F(QtDialogTest, FindBarSearchesWithoutEndingTheDialog) {
    // Two "Serial Number" matches and one of kResult; the first serial is written with spaces and
    // upper-case hex.
    const std::string report = "  Serial Number: 00 BC A7 1C \r\n  " + kResult + "\r\n  Serial Number: 01 02 \r\n";
    dlg.SetDlgItemText(kPane, report);
    auto* pane = Control<tk::ResultPane>(kPane);
    auto* dialog = qobject_cast<QDialog*>(window);
    window->show();
    QApplication::setActiveWindow(window);
    pane->setFocus();
    QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    // Ctrl+F on the pane opens the find bar and moves the focus into its field.
    QApplication::sendEvent(pane, &find);
    ASSERT_TRUE(pane->FindOpen());
    QLineEdit* field = pane->FindField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasFocus());

    // The selection is read as report bytes from Anchor to Caret; this assumes Anchor is not after
    // Caret.
    auto selected = [&] { return std::string(report.substr(pane->Anchor(), pane->Caret() - pane->Anchor())); };
    struct Step {
        const char* name;
        QString query;   // set before the key when not empty
        int key;
        Qt::KeyboardModifiers mods;
        std::string selected;
        QString note;
    };
    // Searching starts after the current selection and moves on, or back with Shift+F3; matches
    // are counted in order, and the status adds a note when the search wraps. Colons match spaces
    // and case is ignored; a failed search leaves the selection unchanged.
    const Step steps[] = {
        {"a serial with colons, by Enter", "00:bc:a7:1c", Qt::Key_Return, Qt::NoModifier, "00 BC A7 1C",
         QStringLiteral(u"第 1 筆，共 1 筆")},
        {"case ignored, on from the selection", "serial number", Qt::Key_Return, Qt::NoModifier,
         "Serial Number", QStringLiteral(u"第 2 筆，共 2 筆")},
        {"F3 goes round", "", Qt::Key_F3, Qt::NoModifier, "Serial Number",
         QStringLiteral(u"第 1 筆，共 2 筆（已從頭開始）")},
        {"Enter steps on", "", Qt::Key_Return, Qt::NoModifier, "Serial Number", QStringLiteral(u"第 2 筆，共 2 筆")},
        {"Shift+F3 steps back", "", Qt::Key_F3, Qt::ShiftModifier, "Serial Number",
         QStringLiteral(u"第 1 筆，共 2 筆")},
        {"and back round", "", Qt::Key_F3, Qt::ShiftModifier, "Serial Number",
         QStringLiteral(u"第 2 筆，共 2 筆（已從結尾開始）")},
        {"Chinese as typed", tk::Cp950ToUnicode(kResult), Qt::Key_Return, Qt::NoModifier, kResult,
         QStringLiteral(u"第 1 筆，共 1 筆（已從頭開始）")},
        {"not in the report", "Reason", Qt::Key_Return, Qt::NoModifier, kResult, QStringLiteral(u"找不到")},
        {"not in CP950", QString::fromUtf8("\xF0\x9F\x98\x80"), Qt::Key_Return, Qt::NoModifier, kResult,
         QStringLiteral(u"找不到")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // An empty query leaves the field's text as the previous step left it.
        if (!step.query.isEmpty()) field->setText(step.query);
        QKeyEvent press(QEvent::KeyPress, step.key, step.mods);
        QApplication::sendEvent(field, &press);
        EXPECT_EQ(selected(), step.selected);
        EXPECT_EQ(pane->FindStatus(), step.note);
        // Enter and F3 in the field search; the dialog stays open.
        EXPECT_TRUE(dialog->isVisible());
    }
    // Escape closes the bar first, and only then reaches the dialog.
    Key(field, Qt::Key_Escape);
    EXPECT_FALSE(pane->FindOpen());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dlg.commands.empty());
    // With the bar closed, Escape on the pane ends the dialog with IDCANCEL.
    Key(pane, Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), tk::IDCANCEL);
}

TEST_F(QtDialogTest, PaneSavesTheWholeReportInEitherForm) {
    const std::string report = "------\r\n" + kResult + ": OK!\r\nlone\nCR\rkept\r\n";
    dlg.SetDlgItemText(kPane, report);
    auto* pane = Control<tk::ResultPane>(kPane);
    const QString folder = QString::fromStdString(::testing::TempDir()) + "pane_save";
    QDir().mkpath(folder);
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(none)");
    };
    // false writes the raw bytes and true writes UTF-8 with "\n" line ends; 0 means success.
    EXPECT_EQ(pane->SaveTo(folder + "/raw.txt", false), 0);
    EXPECT_EQ(read(folder + "/raw.txt"), report);
    EXPECT_EQ(pane->SaveTo(folder + "/utf8.txt", true), 0);
    const std::string utf8 = read(folder + "/utf8.txt");
    EXPECT_EQ(QString::fromUtf8(utf8), "------\n" + tk::Cp950ToUnicode(kResult) + ": OK!\nlone\nCR\rkept\n");
    // Back to CP950 with CR LF it is the report again.
    QString back = QString::fromUtf8(utf8);
    // Every "\n" becomes CR LF, then the one after "lone", which was a lone LF, is put back; the
    // lone CR was kept in both forms.
    back.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    back.replace(QStringLiteral("lone\r\n"), QStringLiteral("lone\n"));
    EXPECT_EQ(tk::UnicodeToCp950(back), report);

    // A failure says why in a message box, and leaves nothing behind.
    QString shown;
    // The timer fires once the message box's modal loop runs; it reads the text and closes the box
    // so SaveTo can return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    // A missing folder makes SaveTo return ENOENT.
    EXPECT_EQ(pane->SaveTo(folder + "/missing/report.txt", false), ENOENT);
    EXPECT_TRUE(shown.contains(QStringLiteral(u"資料夾不存在")));
    // Only raw.txt and utf8.txt are there; Hidden also counts hidden files a failed save might
    // leave.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QDir(folder).removeRecursively();
}

TEST_F(QtDialogTest, SerialEntryAndPathFieldsConvertAtTheBoundary) {
    auto* serial = Control<QLineEdit>(kSerial);
    serial->setText(tk::Cp950ToUnicode(kSerialCaption) + "01ab");
    // The entry's Unicode text comes back as CP950 bytes.
    EXPECT_EQ(dlg.GetDlgItemText(kSerial), kSerialCaption + "01ab");
    dlg.SetDlgItemText(kSerial, kResult);
    EXPECT_EQ(serial->text(), tk::Cp950ToUnicode(kResult));
    EXPECT_EQ(dlg.GetDlgItemText(kSerial), kResult);
    serial->setText(QString::fromUtf8("x\xF0\x9F\x98\x80y"));   // not in CP950
    // A character CP950 lacks becomes one '?', even though it takes two UTF-16 units.
    EXPECT_EQ(dlg.GetDlgItemText(kSerial), "x?y");

    // A read-only field gives back its bytes even where they do not decode.
    const std::string odd = "/tmp/\xFF\x81";
    // Bytes that do not decode, such as 0xFF, are kept by the read-only path field.
    dlg.SetDlgItemText(kPath, odd);
    EXPECT_EQ(dlg.GetDlgItemText(kPath), odd);
}

TEST_F(QtDialogTest, SystemMenuEntryAndIcon) {
    // Comes from kSystemMenu in the layout's style.
    EXPECT_TRUE(dlg.HasSystemMenu());
    // Sets the 16 by 16 icon from the table on the window.
    dlg.SetIcon(kIconId, true);
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST(Cp950, EveryByteBelongsToOneCharacter) {
    struct Case {
        const char* name;
        std::string bytes;
        QString text;
    };
    // Each byte goes to exactly one character: a bad lead or a lead at the end gives one U+FFFD, a
    // lead with a bad trail gives U+FFFD and the trail decoded alone ("0"), and NUL is kept; the
    // explicit length 3 keeps the NUL in the string.
    const Case cases[] = {
        {"ascii", "Ab1", "Ab1"},
        {"double byte", "\xA4\xA4", QString(QChar(0x4E2D))},
        {"invalid single", "\xFF" "a", QString(QChar(0xFFFD)) + "a"},
        {"lead at the end", "a\xA4", "a" + QString(QChar(0xFFFD))},
        {"lead with a bad trail", "\xA4\x30", QString(QChar(0xFFFD)) + "0"},
        {"nul", std::string("a\0b", 3), QString("a") + QChar(0) + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tk::Cp950ToUnicode(c.bytes), c.text);
    }
    // Encoding gives back the two bytes that decode to U+4E2D.
    EXPECT_EQ(tk::UnicodeToCp950(QString(QChar(0x4E2D))), "\xA4\xA4");
}

// Needs only the resource table; no platform is installed.
TEST(RenderDialogToPng, WritesTheDialogImage) {
    tk::ResourceTable table = MakeTable();
    tk::SetResources(&table);
    const std::string path = ::testing::TempDir() + "toolkit_dialog.png";
    {
        Probe dlg;
        ASSERT_TRUE(tk::RenderDialogToPng(dlg, path));
    }
    QImage image(QString::fromStdString(path));
    // The dialog is 200 units wide, so its image is more than 100 pixels wide.
    EXPECT_GT(image.width(), 100);
    tk::SetResources(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is built, so the offscreen default must be
    // set before; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication is built before gtest runs any test, because every test creates widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
