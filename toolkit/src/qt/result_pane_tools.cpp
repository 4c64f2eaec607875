// The result pane's find bar and its save: what an operator does with a report
// beyond reading it.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScrollBar>
#include <QToolButton>
#include <cerrno>
#include <cstring>

#include "toolkit/find.h"
#include "toolkit/qt.h"
#include "toolkit/result_pane.h"
#include "toolkit/save.h"
#include "last_folder.h"

namespace tk {

namespace {

// The find field: Enter searches on (Shift+Enter back) and Escape closes the
// bar; neither reaches the dialog, where they would end it.
class FindEntry : public QLineEdit {
public:
    FindEntry(ResultPane* pane, QWidget* parent) : QLineEdit(parent), pane_(pane) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool back = event->modifiers() & Qt::ShiftModifier;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            pane_->FindAgain(back);
        } else if (event->matches(QKeySequence::FindNext) || event->matches(QKeySequence::FindPrevious)) {
            pane_->FindAgain(event->matches(QKeySequence::FindPrevious));
        } else if (event->key() == Qt::Key_Escape) {
            pane_->CloseFind();
        } else {
            QLineEdit::keyPressEvent(event);
            return;
        }
        event->accept();
    }

private:
    ResultPane* pane_;
};

const QString kCp950Filter = QStringLiteral(u"文字檔，CP950 與 CR LF (*.txt)");
const QString kUtf8Filter = QStringLiteral(u"文字檔，UTF-8 與 LF (*.txt)");

QString SaveFailureReason(int error) {
    switch (error) {
    case ENOSPC: return QStringLiteral(u"磁碟空間不足。");
    case EDQUOT: return QStringLiteral(u"已超過磁碟配額。");
    case EACCES:
    case EPERM: return QStringLiteral(u"沒有寫入這個資料夾的權限。");
    case EROFS: return QStringLiteral(u"這個檔案系統是唯讀的。");
    case ENOENT:
    case ENOTDIR: return QStringLiteral(u"資料夾不存在。");
    case EISDIR: return QStringLiteral(u"這個名稱是一個資料夾。");
    case EFBIG: return QStringLiteral(u"檔案超過允許的大小。");
    case EIO: return QStringLiteral(u"寫入磁碟時發生錯誤。");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

}  // namespace

// Builds the bar once, on the first call, as a child of the pane so that it floats over the
// viewport. Later calls reuse it, refill the field from the selection and focus it.
void ResultPane::OpenFind() {
    if (!findBar_) {
        findBar_ = new QFrame(this);
        static_cast<QFrame*>(findBar_)->setFrameStyle(QFrame::Panel | QFrame::Raised);
        findBar_->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(findBar_);
        row->setContentsMargins(3, 2, 3, 2);
        row->setSpacing(2);
        findField_ = new FindEntry(this, findBar_);
        findField_->setPlaceholderText(QStringLiteral(u"尋找"));
        findField_->setObjectName(QStringLiteral("find_field"));
        // The buttons never take focus, so a click leaves the keyboard in the field and Enter
        // keeps stepping.
        auto button = [&](const QString& text, const QString& tip) {
            auto* b = new QToolButton(findBar_);
            b->setText(text);
            b->setToolTip(tip);
            b->setFocusPolicy(Qt::NoFocus);
            row->addWidget(b);
            return b;
        };
        // The order of the addWidget calls sets the row's order: field (which takes the spare
        // width), previous, next, note, close.
        row->addWidget(findField_, 1);
        connect(button(QStringLiteral(u"上一個"), QStringLiteral(u"Shift+F3")), &QToolButton::clicked, this,
                [this] { FindAgain(true); });
        connect(button(QStringLiteral(u"下一個"), QStringLiteral(u"F3")), &QToolButton::clicked, this,
                [this] { FindAgain(false); });
        findNote_ = new QLabel(findBar_);
        findNote_->setObjectName(QStringLiteral("find_note"));
        row->addWidget(findNote_);
        connect(button(QStringLiteral(u"關閉"), QStringLiteral(u"Esc")), &QToolButton::clicked, this,
                [this] { CloseFind(); });
        // Any edit drops the cached count, so the next FindAgain surveys the whole text again
        // instead of stepping.
        connect(findField_, &QLineEdit::textChanged, this, [this] {
            find_.known = false;
            findNote_->clear();
        });
    }
    // What is selected on one line is the likely query.
    const std::uint64_t lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
    // The field is prefilled only for a selection under 256 bytes whose two ends are on the same
    // line. For example, anchor 10 and caret 4 give 6 bytes, converted from CP950.
    if (hi > lo && hi - lo < 256 && LineOf(lo) == LineOf(hi)) findField_->setText(Cp950ToUnicode(Bytes().substr(lo, hi - lo)));
    findBar_->show();
    PlaceFindBar();
    // Selecting everything lets new typing replace the old query.
    findField_->setFocus(Qt::ShortcutFocusReason);
    findField_->selectAll();
}

void ResultPane::CloseFind() {
    if (!FindOpen()) return;
    findBar_->hide();
    // Focus goes back to the pane, which would otherwise be left on a hidden field.
    setFocus(Qt::OtherFocusReason);
}

bool ResultPane::FindOpen() const { return findBar_ && findBar_->isVisible(); }

void ResultPane::PlaceFindBar() {
    if (!findBar_) return;
    const QRect view = viewport()->geometry();
    // Three quarters of the viewport, but at least the bar's size hint and at most the whole
    // viewport. For an 800-wide view and a hint of 300, the width is 600; for a 200-wide view it
    // is 200. The bar is right-aligned.
    const int width = std::min(view.width(), std::max(findBar_->sizeHint().width(), view.width() * 3 / 4));
    findBar_->setGeometry(view.right() + 1 - width, view.top(), width, findBar_->sizeHint().height());
    findBar_->raise();
}

QString ResultPane::FindStatus() const { return findNote_ ? findNote_->text() : QString(); }

// Without a bar or a query this only opens the bar and answers false. It answers true when a match
// was selected.
bool ResultPane::FindAgain(bool backwards) {
    if (!findField_ || findField_->text().isEmpty()) {
        OpenFind();
        return false;
    }
    const QString typed = findField_->text();
    const std::string query = UnicodeToCp950(typed);
    // A character without a CP950 form cannot be in a report.
    const TextFinder finder(Cp950ToUnicode(query) == typed ? query : std::string());
    const std::uint64_t lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
    // Forward from a selection starts one byte past its start, so the current match is not found
    // again but an overlapping one still is. Without a selection, the search starts at the caret.
    const std::uint64_t at = backwards ? lo : (hi > lo ? lo + 1 : caret_);
    // A new query or text takes one pass for the match and the count; then
    // stepping on from the match shown only looks for the next one.
    const bool same = find_.known && find_.query == query && find_.textSize == Bytes().size() &&
                      find_.textData == Bytes().data();
    // Cheap stepping needs the cached survey to describe the same query and text, and the
    // selection to be exactly the match last shown.
    const bool stepped = same && find_.ordinal > 0 && lo == find_.start && hi == find_.start + find_.length;
    std::optional<TextMatch> match;
    if (finder.Empty()) {
        // Nothing the report can hold: no match.
    } else if (stepped) {
        match = backwards ? finder.Previous(Bytes(), at) : finder.Next(Bytes(), at);
        // The number follows the step: a forward wrap gives 1, a backward wrap gives the total,
        // otherwise it moves by one. With 5 matches at number 5, a forward step that wraps gives
        // 1.
        if (match)
            find_.ordinal = match->wrapped ? (backwards ? find_.total : 1)
                                           : (backwards ? find_.ordinal - 1 : find_.ordinal + 1);
    } else {
        // One pass gives the total and the matches on both sides of `at`. The match taken
        // backwards is numbered survey.before and the forward one survey.before + 1, so with
        // before = 3 they are the 3rd and 4th.
        const TextSurvey survey = finder.Survey(Bytes(), at);
        match = backwards ? survey.previous : survey.next;
        // The whole state is replaced, so start, length and number from an older query cannot
        // linger.
        find_ = FindState{query, Bytes().size(), Bytes().data(), survey.total};
        find_.known = true;
        if (match)
            find_.ordinal = match->wrapped ? (backwards ? survey.total : 1)
                                           : (backwards ? survey.before : survey.before + 1);
    }
    if (!match) {
        // Forgetting the state makes the next attempt survey afresh.
        find_.known = false;
        findNote_->setText(QStringLiteral(u"找不到"));
        return false;
    }
    find_.start = match->start;
    find_.length = match->length;

    anchor_ = match->start;
    caret_ = match->start + match->length;
    goalX_ = -1;
    EnsureVisible(caret_, true);
    // The anchor goes last, so the start of the match is the end made visible last.
    EnsureVisible(anchor_, true);
    viewport()->update();
    QString note = QStringLiteral(u"第 %1 筆，共 %2 筆").arg(find_.ordinal).arg(find_.total);
    if (match->wrapped) note += backwards ? QStringLiteral(u"（已從結尾開始）") : QStringLiteral(u"（已從頭開始）");
    findNote_->setText(note);
    // The note's new text can change the size hint, so the bar is placed again.
    PlaceFindBar();
    return true;
}

// An empty report offers no dialog. UTF-8 is chosen only when the selected filter equals
// kUtf8Filter exactly; anything else saves with the default converter.
void ResultPane::SaveAs() {
    if (Bytes().empty()) return;
    QFileDialog dialog(window(), QStringLiteral(u"另存新檔"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({kCp950Filter, kUtf8Filter});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (!LastFileFolder().isEmpty()) dialog.setDirectory(LastFileFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString chosen = dialog.selectedFiles().first();
    // The folder is remembered before saving, so it is kept even when the save then fails.
    RememberFolderOf(chosen);
    SaveTo(chosen, dialog.selectedNameFilter() == kUtf8Filter);
}

int ResultPane::SaveTo(const QString& path, bool utf8) {
    // The pane's own reference keeps the bytes whatever happens meanwhile.
    const SharedText report = text_;
    // Progress is kept in thousandths and shown only after half a second. With auto-reset off,
    // reaching 1000 does not reset the dialog before it is closed.
    QProgressDialog progress(QStringLiteral(u"正在儲存報告…"), QStringLiteral(u"取消"), 0, 1000, window());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    const int error = SaveReport(
        QFile::encodeName(path).toStdString(), report, utf8 ? SaveConverter(Utf8WithLf) : SaveConverter(),
        [&](std::size_t done, std::size_t total) {
            // For example, 8 MiB done of 32 MiB gives 250, and an empty total shows as complete.
            // Returning false asks the save to stop.
            progress.setValue(total ? static_cast<int>(done * 1000 / total) : 1000);
            return !progress.wasCanceled();
        });
    progress.close();
    // ECANCELED is the operator's own cancel, so it gets no message. Every error code is still
    // returned to the caller.
    if (error && error != ECANCELED) {
        QMessageBox box(QMessageBox::NoIcon, QFile::decodeName(QByteArray::fromStdString(AppName())),
                        QStringLiteral(u"無法儲存報告 %1\n%2").arg(path, SaveFailureReason(error)), QMessageBox::Ok,
                        window());
        // Plain text keeps a path containing markup characters from being rendered as rich text.
        box.setTextFormat(Qt::PlainText);
        if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
        box.exec();
    }
    return error;
}

}  // namespace tk
