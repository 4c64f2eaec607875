// A read-only text view for reports far too large for a text document: it
// shares the CP950 bytes it was given with whoever gave them, indexes their
// line starts in one pass, and converts and lays out only the lines it shows.
//
// CR LF and a lone LF both end a line; a lone CR does not.
//
// Beyond viewing: a caret that the keys move (with Shift they extend the
// selection), a find bar (Ctrl+F, F3, Shift+F3) that searches the bytes
// themselves, saving the whole report (Ctrl+S), and a copy that converts for
// the clipboard only when a program asks for the text.
#pragma once

#include <sys/mman.h>

#include <QAbstractScrollArea>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/shared_text.h"

namespace tk {

// Large blocks come straight from the kernel with their pages mapped in one
// call: for a report of hundreds of megabytes, faulting them in one page at a
// time costs more than copying the bytes.
constexpr std::size_t kBulkBytes = std::size_t(1) << 20;

template <class T>
struct BulkAllocator {
    using value_type = T;

    BulkAllocator() = default;
    template <class U>
    BulkAllocator(const BulkAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        std::size_t bytes = n * sizeof(T);
        if (bytes < kBulkBytes) return static_cast<T*>(::operator new(bytes));
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                       -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        std::size_t bytes = n * sizeof(T);
        if (bytes < kBulkBytes)
            ::operator delete(p);
        else
            munmap(p, bytes);
    }
    template <class U>
    bool operator==(const BulkAllocator<U>&) const { return true; }
};

}  // namespace tk

class QLabel;
class QLineEdit;

namespace tk {

class ResultPane : public QAbstractScrollArea {
public:
    explicit ResultPane(QWidget* parent = nullptr);

    // Replaces the text and shows its end, where the newest report is. A text
    // equal to the one shown changes nothing, not even the scroll position.
    // The pane keeps a reference to the text's bytes, not a copy.
    void SetText(const SharedText& text);
    // The same for bytes of the caller's own: they are copied (only what
    // was appended, when they start with the text shown).
    void SetBytes(std::string_view bytes);
    const SharedText& Text() const { return text_; }
    std::string_view Bytes() const { return text_.View(); }

    std::size_t LineCount() const { return lowStarts_.size(); }
    std::uint64_t LineStart(std::size_t line) const;
    // The line's bytes without its CR LF or LF.
    std::string_view Line(std::size_t line) const;

    // The line that holds the byte at this offset.
    std::size_t LineOf(std::uint64_t offset) const;

    // Selection as byte offsets into Bytes(); anchor and caret in any order.
    // The caret is where the keys move from and what the view follows.
    void Select(std::uint64_t anchor, std::uint64_t caret);
    void SelectAll();
    std::uint64_t Anchor() const { return anchor_; }
    std::uint64_t Caret() const { return caret_; }
    // What Copy puts on the clipboard: the selection in Unicode, CR LF as "\n".
    QString SelectedText() const;
    // Offers the selection to the clipboard; it is converted only when a
    // program (this one included) asks for it.
    void Copy() const;

    // Shows the find bar and puts the focus in its field.
    void OpenFind();
    void CloseFind();
    bool FindOpen() const;
    QLineEdit* FindField() const { return findField_; }
    // Searches for what the find field holds, from the caret on (or back
    // from the selection's start), selects the match and brings it into
    // view. False when there is none.
    bool FindAgain(bool backwards);
    // The find bar's note: the match's number and the count, or that there is none.
    QString FindStatus() const;

    // Asks for a file name and a form and saves the whole report.
    void SaveAs();
    // Saves without asking; utf8: UTF-8 with LF, else the bytes as held. On a
    // failure shows a message box with the reason; returns 0 or the errno value.
    int SaveTo(const QString& path, bool utf8);

    // Memory the pane holds for its text: the bytes and the line index.
    std::size_t StorageBytes() const;
    std::size_t FirstVisibleLine() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void changeEvent(QEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    struct VisibleLine;
    void IndexBlock(std::size_t from, std::size_t to);
    void Shown();
    void UpdateScrollBars();
    int LineHeight() const;
    int VisibleLineCount() const;
    VisibleLine Layout(std::size_t line) const;
    std::uint64_t HitTest(QPoint pos) const;
    // Content x of the offset in its line, in pixels.
    qint64 XOf(std::uint64_t offset) const;
    // The offset in this line nearest to content x.
    std::uint64_t OffsetAt(std::size_t line, qint64 x) const;
    // Moves the caret by a key: with extend the anchor stays.
    void MoveCaret(std::uint64_t to, bool extend);
    // Scrolls so that the offset is in view; centre puts its line mid-view.
    void EnsureVisible(std::uint64_t offset, bool centre);
    void PlaceFindBar();

    SharedText text_;
    // Line starts: the low 32 bits of each, and the first line at or past
    // each further 4 GiB, so that the index costs four bytes a line.
    std::vector<std::uint32_t, BulkAllocator<std::uint32_t>> lowStarts_;
    std::size_t previousStart_ = 0;   // while indexing
    std::vector<std::size_t> wraps_;
    std::size_t longestLine_ = 0;   // bytes
    int widestSeen_ = 0;            // pixels, grows as lines are shown
    std::uint64_t anchor_ = 0, caret_ = 0;
    qint64 goalX_ = -1;   // the column Up and Down keep, -1 for the caret's own

    QWidget* findBar_ = nullptr;
    QLineEdit* findField_ = nullptr;
    QLabel* findNote_ = nullptr;
    // The count of the last query's matches, kept while query and text stay.
    struct FindState {
        std::string query;
        std::size_t textSize = 0;
        const void* textData = nullptr;
        std::size_t total = 0;
        std::size_t ordinal = 0;   // of the match shown, 1-based; 0 for none
        std::uint64_t start = 0, length = 0;   // of the match shown
        bool known = false;
    } find_;
};

}  // namespace tk
