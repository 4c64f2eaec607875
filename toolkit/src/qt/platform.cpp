// The Qt 6 Widgets backend: dialog windows built from layouts in dialog
// units, message boxes, the file-open dialog and process exit.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QAbstractButton>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>

#include "toolkit/qt.h"
#include "toolkit/result_pane.h"
#include "last_folder.h"

namespace tk {

namespace {

// The Ming face that stands in for a dialog font this system lacks.
constexpr const char* kFallbackFace = "AR PL UMing TW";

// a * b / c rounded to the nearest, halves away from zero.
int MulDiv(int a, int b, int c) {
    long long n = static_cast<long long>(a) * b;
    long long half = c / 2;
    return static_cast<int>(n >= 0 ? (n + half) / c : (n - half) / c);
}

QFont DialogFont(const DialogLayout& layout) {
    QString face = Cp950ToUnicode(layout.fontFace);
    QFont font(face);
    font.setPointSize(layout.pointSize > 0 ? layout.pointSize : 9);
    if (QFontInfo(font).family() != face) font.setFamily(kFallbackFace);
    return font;
}

// Dialog units of a font: a horizontal unit is a quarter of its average
// character width, a vertical unit an eighth of its height.
struct DialogUnits {
    int baseX, baseY;

    explicit DialogUnits(const QFont& font) {
        QFontMetrics fm(font);
        int width = fm.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        baseX = std::max(1, (width / 26 + 1) / 2);
        baseY = std::max(1, fm.height());
    }
    QRect Map(int x, int y, int w, int h) const {
        return QRect(MulDiv(x, baseX, 4), MulDiv(y, baseY, 8), MulDiv(w, baseX, 4),
                     MulDiv(h, baseY, 8));
    }
};

// A shown text: CR LF is one line break.
QString Display(std::string_view bytes) {
    QString text = Cp950ToUnicode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// A label without kNoPrefix hides its access-key marks: "&&" shows one '&'.
QString WithoutPrefix(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out.append(text[i]);
    }
    return out;
}

// A label whose text does not fit its box, as the substitute face measures
// it, gets a smaller font until it does: the layout's sizes stay, and no word
// is cut off at the edge or a line lost below it.
void FitLabelText(QLabel* label) {
    QFont font = label->parentWidget() ? label->parentWidget()->font() : label->font();
    const QRect box = label->contentsRect();
    const QString text = label->text();
    const int flags = Qt::TextWordWrap | int(label->alignment());
    constexpr qreal kSmallest = 6.0;
    for (;;) {
        const QRect needed = QFontMetrics(font).boundingRect(box, flags, text);
        const qreal size = font.pointSizeF();
        if ((needed.width() <= box.width() && needed.height() <= box.height()) ||
            size - 0.5 < kSmallest)
            break;
        font.setPointSizeF(size - 0.5);
    }
    label->setFont(font);
}

QIcon MakeIcon(const IconResource& resource) {
    QIcon icon;
    for (const IconImage& image : resource.images) {
        if (image.width <= 0 || image.height <= 0 ||
            image.argb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
            continue;
        QImage q(image.width, image.height, QImage::Format_ARGB32);
        for (int y = 0; y < image.height; ++y)
            std::copy_n(image.argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width), image.width,
                        reinterpret_cast<std::uint32_t*>(q.scanLine(y)));
        icon.addPixmap(QPixmap::fromImage(q));
    }
    return icon;
}

// "description|pattern|..." -> Qt's "description (pattern)" filters. Qt takes
// the pattern from the description's last parentheses, so a description that
// already ends in "(pattern)" is shown as it stands, without a second copy.
QStringList NameFilters(const std::string& filter) {
    QStringList parts = Cp950ToUnicode(filter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(u';', u' ');
        const QString shown = u'(' + pattern + u')';
        filters.append(parts[i].endsWith(shown) ? parts[i] : parts[i] + u' ' + shown);
    }
    if (filters.isEmpty()) filters.append(QStringLiteral("* (*)"));
    return filters;
}

// A push button with the focus is the default while it has it: it is drawn
// so and Enter presses it; when the focus goes to a control that is no push
// button, the layout's default button (if any) is the default again. Qt's
// auto-default buttons come close, but Qt also makes some other button the
// default whenever the dialog is shown, and its frame then looks like the
// focus frame while the keys go elsewhere.
class DialogButton : public QPushButton {
public:
    DialogButton(QWidget* parent, bool layoutDefault)
        : QPushButton(parent), layoutDefault_(layoutDefault) {
        setAutoDefault(false);
        setDefault(layoutDefault);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !(event->modifiers() & Qt::AltModifier)) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QPushButton::focusInEvent(event);
        setDefault(true);   // the other buttons of the dialog stop being one
    }
    void focusOutEvent(QFocusEvent* event) override {
        QPushButton::focusOutEvent(event);
        // The window losing the keyboard to a box or a menu keeps its focus
        // widget, which takes the keys again when the window comes back.
        if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
            return;
        if (!layoutDefault_) setDefault(false);
        for (DialogButton* button : window()->findChildren<DialogButton*>())
            if (button->layoutDefault_) button->setDefault(true);
    }

private:
    bool layoutDefault_;
};

class DialogWindow : public QDialog {
public:
    DialogWindow(Dialog& owner, const DialogLayout& layout, QWidget* parent);

    Dialog& owner;
    bool ended = false;
    int result = IDCANCEL;
    std::map<int, QWidget*> controls;
    std::map<int, std::string> texts;           // CP950 of every control but editable ones
    std::vector<std::pair<int, QString>> menu;  // 0 = separator
    QWidget* firstTabStop = nullptr;
    QPushButton* defaultButton = nullptr;

    // Shows CP950 text in a control other than a result pane.
    void ShowText(QWidget* w, const std::string& text, bool fileSystemPath) {
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A path the file dialog gave is file-system bytes: shown as such.
            edit->setText(fileSystemPath ? QFile::decodeName(QByteArray::fromStdString(text))
                                         : Display(text));
            edit->setCursorPosition(0);
        } else if (auto* caption = w->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
                   caption && qobject_cast<QPushButton*>(w)) {
            caption->setText(Display(text));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            button->setText(Display(text));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            group->setTitle(Display(text));
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(label->property("noPrefix").toBool() ? Display(text)
                                                                : WithoutPrefix(Display(text)));
            FitLabelText(label);
        }
    }

    void End(int code) {
        ended = true;
        result = code;
        QDialog::done(code);
    }

    // The close box and Escape reach reject(), Enter accept(): both go through
    // the dialog's hooks, which decide whether it ends.
    void accept() override { owner.OnOK(); }
    void reject() override { owner.OnCancel(); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Any modifier but Alt, which makes it a system key.
        if (enter && !(event->modifiers() & Qt::AltModifier)) {
            if (defaultButton && defaultButton->isEnabled())
                defaultButton->click();
            else
                owner.OnOK();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (ended) return;
        event->ignore();
        owner.OnCancel();
    }
    void contextMenuEvent(QContextMenuEvent* event) override;
};

void UseChineseQtTexts();

class QtPlatform : public Platform {
public:
    QtPlatform() { UseChineseQtTexts(); }

    DialogWindow* WindowOf(const Dialog& dlg) const {
        return static_cast<DialogWindow*>(dlg.backendData);
    }

    // Creates the window and runs OnInitDialog; the previous window goes.
    DialogWindow* Open(Dialog& dlg) {
        ForgetDialog(dlg);
        const DialogLayout* layout = FindLayout(dlg.LayoutId());
        if (!layout) return nullptr;
        QWidget* parent = running_.empty() ? nullptr : running_.back();
        if (!parent && dlg.Parent()) parent = WindowOf(*dlg.Parent());
        auto* window = new DialogWindow(dlg, *layout, parent);
        dlg.backendData = window;
        if (dlg.OnInitDialog() && window->firstTabStop) window->firstTabStop->setFocus();
        return window;
    }

    int RunModal(Dialog& dlg) override {
        DialogWindow* window = Open(dlg);
        if (!window) return -1;
        running_.push_back(window);
        if (!window->ended) window->exec();
        running_.pop_back();
        Reactivate(window->parentWidget());
        int result = window->result;
        ForgetDialog(dlg);
        return result;
    }

    void EndModal(Dialog& dlg, int result) override {
        if (DialogWindow* window = WindowOf(dlg)) window->End(result);
    }

    void SetControlText(Dialog& dlg, int id, const SharedText& text) override {
        DialogWindow* window = WindowOf(dlg);
        if (!window) return;
        auto it = window->controls.find(id);
        if (it == window->controls.end()) return;
        QWidget* w = it->second;
        if (auto* pane = dynamic_cast<ResultPane*>(w)) {
            // No exception may leave through Qt's event handling: a text too
            // large to map leaves the pane empty or showing less, not a crash.
            try {
                pane->SetText(text);
            } catch (const std::bad_alloc&) {
                std::fputs("toolkit: not enough memory for a result pane's text\n", stderr);
            }
            return;
        }
        window->texts[id] = text.str();
        window->ShowText(w, window->texts[id], paths_.count(window->texts[id]) != 0);
    }

    SharedText GetControlText(const Dialog& dlg, int id) const override {
        DialogWindow* window = WindowOf(dlg);
        if (!window) return {};
        auto it = window->controls.find(id);
        if (it == window->controls.end()) return {};
        if (auto* pane = dynamic_cast<ResultPane*>(it->second)) return pane->Text();
        if (auto* edit = dynamic_cast<QLineEdit*>(it->second); edit && !edit->isReadOnly())
            return UnicodeToCp950(edit->text());
        auto text = window->texts.find(id);
        return text == window->texts.end() ? SharedText() : SharedText(text->second);
    }

    bool HasSystemMenu(const Dialog& dlg) const override {
        const DialogLayout* layout = FindLayout(dlg.LayoutId());
        return layout && (layout->windowStyle & kSystemMenu);
    }

    void AppendSystemMenuItem(Dialog& dlg, int commandId, const std::string& text) override {
        DialogWindow* window = WindowOf(dlg);
        if (!window) return;
        window->menu.emplace_back(0, QString());
        window->menu.emplace_back(commandId, Display(text));
    }

    void SetIcon(Dialog& dlg, int iconId, bool) override {
        DialogWindow* window = WindowOf(dlg);
        const IconResource* icon = FindIcon(iconId);
        // One QIcon carries both sizes; the window system picks per use.
        if (window && icon) window->setWindowIcon(MakeIcon(*icon));
    }

    QWidget* OwnerWindow(Dialog* owner) const {
        if (owner && WindowOf(*owner)) return WindowOf(*owner);
        return running_.empty() ? nullptr : running_.back();
    }

    void MessageBox(Dialog* owner, const std::string& text) override {
        QMessageBox box(QMessageBox::NoIcon, QFile::decodeName(QByteArray::fromStdString(AppName())),
                        Display(text), QMessageBox::Ok, OwnerWindow(owner));
        box.setTextFormat(Qt::PlainText);
        // A plain button, as the rest of the console's buttons: the style's
        // stock icon would be the box's only picture.
        if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
        box.exec();
        Reactivate(box.parentWidget());
    }

    std::optional<std::string> FileOpen(Dialog* owner, const std::string& filter, bool) override {
        // Qt's file dialog has no read-only check box, so there is nothing to hide.
        QFileDialog dialog(OwnerWindow(owner));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(NameFilters(filter));
        if (!LastFileFolder().isEmpty()) dialog.setDirectory(LastFileFolder());
        const int answer = dialog.exec();
        Reactivate(dialog.parentWidget());
        if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        const QString chosen = dialog.selectedFiles().first();
        RememberFolderOf(chosen);
        // The path as the file system spells it, so that fopen finds the file.
        std::string path = QFile::encodeName(chosen).toStdString();
        paths_.insert(path);
        return path;
    }

    void ExitProcess(int status) override {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        // No static destructors: Qt's would run under a live QApplication.
        std::_Exit(status);
    }

    void ForgetDialog(Dialog& dlg) override {
        delete WindowOf(dlg);
        dlg.backendData = nullptr;
    }

private:
    // The window a closed box or dialog belonged to takes the keyboard back,
    // so the focus frame it draws is where the keys go. Without a window
    // manager nothing else would hand the input focus back to it.
    static void Reactivate(QWidget* owner) {
        if (owner && owner->isVisible()) owner->activateWindow();
    }

    std::vector<DialogWindow*> running_;
    std::set<std::string> paths_;
};

DialogWindow::DialogWindow(Dialog& owner_, const DialogLayout& layout, QWidget* parent)
    : QDialog(parent), owner(owner_) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint;
    if (layout.windowStyle & kSystemMenu) flags |= Qt::WindowSystemMenuHint;
    setWindowFlags(flags);
    setWindowTitle(Display(layout.title));
    setFont(DialogFont(layout));
    const DialogUnits units(font());
    setFixedSize(units.Map(0, 0, layout.width, layout.height).size());

    // The fallback face draws '_' below its own descent: a label one line
    // high would clip it, so labels get the rows it needs.
    const QFontMetrics metrics(font());
    const int labelSlack =
        std::max(0, metrics.boundingRect(QChar(u'_')).bottom() + 1 - metrics.descent());

    QWidget* previousTabStop = nullptr;
    std::vector<QWidget*> groups;
    for (const ControlSpec& item : layout.controls) {
        QWidget* w = nullptr;
        bool canFocus = true;
        switch (item.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            const bool isDefault =
                item.kind == ControlKind::DefPushButton || (item.style & kDefault);
            auto* button = new DialogButton(this, isDefault);
            if (item.style & kWrapText) {
                auto* label = new QLabel(button);
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignCenter);
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
                auto* box = new QVBoxLayout(button);
                box->setContentsMargins(3, 1, 3, 1);
                box->addWidget(label);
            }
            if (isDefault) defaultButton = button;
            const int id = item.id;
            connect(button, &QPushButton::clicked, this, [this, id] { owner.OnCommand(id); });
            w = button;
            break;
        }
        case ControlKind::GroupBox:
            w = new QGroupBox(this);
            groups.push_back(w);
            canFocus = false;
            break;
        case ControlKind::Label: {
            auto* label = new QLabel(this);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setProperty("noPrefix", bool(item.style & kNoPrefix));
            label->setAlignment(Qt::AlignLeft |
                                (item.style & kCenterVertically ? Qt::AlignVCenter : Qt::AlignTop));
            if (item.style & kSunken) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            w = label;
            canFocus = false;
            break;
        }
        case ControlKind::Edit:
            if (item.style & kMultiline) {
                w = new ResultPane(this);
            } else {
                auto* edit = new QLineEdit(this);
                edit->setReadOnly(item.style & kReadOnly);
                edit->setFrame(item.style & (kBorder | kStaticEdge | kSunken));
                w = edit;
            }
            break;
        case ControlKind::Icon: {
            auto* label = new QLabel(this);
            if (const IconResource* icon = FindIcon(std::atoi(item.text.c_str())))
                label->setPixmap(MakeIcon(*icon).pixmap(32, 32));
            w = label;
            canFocus = false;
            break;
        }
        }
        QRect r = units.Map(item.x, item.y, item.width, item.height);
        if (item.kind == ControlKind::Icon) r.setSize(QSize(32, 32));   // an icon keeps its size
        if (item.kind == ControlKind::Label) r.setHeight(r.height() + labelSlack);
        w->setGeometry(r);
        w->setObjectName(QStringLiteral("control_%1").arg(item.id));
        if (item.id != -1) controls[item.id] = w;
        bool tabStop = canFocus && (item.style & kTabStop);
        w->setFocusPolicy(tabStop ? Qt::StrongFocus : canFocus ? Qt::ClickFocus : Qt::NoFocus);
        if (tabStop) {
            if (previousTabStop) setTabOrder(previousTabStop, w);
            else firstTabStop = w;
            previousTabStop = w;
        }
        if (item.kind != ControlKind::Edit && item.kind != ControlKind::Icon) {
            if (item.id != -1) texts[item.id] = item.text;
            ShowText(w, item.text, false);
        }
    }
    // Group boxes come late in the layout but are drawn behind the rest.
    for (QWidget* group : groups) group->lower();
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    // The window manager owns the window menu, so its added items live here.
    if (menu.empty()) return;
    QMenu popup(this);
    std::map<QAction*, int> commands;
    for (const auto& [id, text] : menu) {
        if (id == 0)
            popup.addSeparator();
        else
            commands[popup.addAction(text)] = id;
    }
    QAction* chosen = popup.exec(event->globalPos());
    if (auto it = commands.find(chosen); it != commands.end()) owner.OnSysCommand(it->second);
}

QtPlatform* CurrentQtPlatform() {
    return HasPlatform() ? dynamic_cast<QtPlatform*>(&CurrentPlatform()) : nullptr;
}

// The console's window is Traditional Chinese whatever the session's
// language, so Qt's own texts in it (the file dialog, the standard context
// menus, the buttons of message boxes) are taken from Qt's Traditional
// Chinese translations where they are installed.
void UseChineseQtTexts() {
    static QTranslator translator;
    static QCoreApplication* installedIn = nullptr;
    if (!QCoreApplication::instance() || installedIn == QCoreApplication::instance()) return;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    if (translator.isEmpty() &&
        !translator.load(QStringLiteral("qtbase_zh_TW"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    if (QCoreApplication::installTranslator(&translator)) installedIn = QCoreApplication::instance();
}

}  // namespace

std::unique_ptr<Platform> CreateQtPlatform() { return std::make_unique<QtPlatform>(); }

QWidget* OpenDialogWindow(Dialog& dlg) {
    QtPlatform* platform = CurrentQtPlatform();
    return platform ? platform->Open(dlg) : nullptr;
}

int RunQtApplication(int argc, char** argv) {
    // A peer that hangs up (the X server, a session service) is an error the
    // connection reports, not a reason for the console to die silently.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QtPlatform platform;
    SetPlatform(&platform);
    Application* application = TheApplication();
    if (!application) {
        std::fputs("toolkit: no application object registered\n", stderr);
        SetPlatform(nullptr);
        return 1;
    }
    application->InitInstance();
    SetPlatform(nullptr);
    return 0;
}

bool RenderDialogToPng(Dialog& dlg, const std::string& pngPath) {
    static int argc = 1;
    static char name[] = "render";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Kept to the end of the process on purpose: destroyed among the
        // static destructors it would outlive parts of Qt it needs.
        new QApplication(argc, argv);
    }
    std::unique_ptr<Platform> ownPlatform;
    Platform* previous = HasPlatform() ? &CurrentPlatform() : nullptr;
    if (!CurrentQtPlatform()) {
        ownPlatform = CreateQtPlatform();
        SetPlatform(ownPlatform.get());
    }
    bool saved = false;
    if (QWidget* shown = CurrentQtPlatform()->WindowOf(dlg)) {
        // Already on screen (perhaps running modally): take it as it is.
        saved = shown->grab().save(QString::fromStdString(pngPath), "PNG");
    } else if (QWidget* window = OpenDialogWindow(dlg)) {
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        QApplication::processEvents();
        saved = window->grab().save(QString::fromStdString(pngPath), "PNG");
        window->hide();
    }
    if (ownPlatform) {
        // The window belongs to the platform made here: it goes with it.
        ownPlatform->ForgetDialog(dlg);
        SetPlatform(previous);
    }
    return saved;
}

}  // namespace tk
