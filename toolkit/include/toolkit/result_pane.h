// A read-only text view for reports far too large for a text document: it
// shares the CP950 bytes it was given with whoever gave them, indexes their
// line starts in one pass, and converts and lays out only the lines it shows.
//
// CR LF and a lone LF both end a line; a lone CR does not.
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

class ResultPane : public QAbstractScrollArea {
public:
    explicit ResultPane(QWidget* parent = nullptr);

    // Replaces the text and shows its end, where the newest report is. A text
    // equal to the one shown changes nothing, not even the scroll position.
    // The pane keeps a reference to the text's bytes, not a copy.
    void SetText(const SharedText& text);
    void SetBytes(std::string_view bytes) { SetText(SharedText(bytes)); }
    const SharedText& Text() const { return text_; }
    std::string_view Bytes() const { return text_.View(); }

    std::size_t LineCount() const { return lowStarts_.size(); }
    std::uint64_t LineStart(std::size_t line) const;
    // The line's bytes without its CR LF or LF.
    std::string_view Line(std::size_t line) const;

    // Selection as byte offsets into Bytes(); anchor and caret in any order.
    void Select(std::uint64_t anchor, std::uint64_t caret);
    void SelectAll();
    // What Copy puts on the clipboard: the selection in Unicode, CR LF as "\n".
    QString SelectedText() const;
    void Copy() const;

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

private:
    struct VisibleLine;
    void IndexBlock(std::size_t from, std::size_t to);
    void Shown();
    void UpdateScrollBars();
    int LineHeight() const;
    int VisibleLineCount() const;
    VisibleLine Layout(std::size_t line) const;
    std::uint64_t HitTest(QPoint pos) const;

    SharedText text_;
    // Line starts: the low 32 bits of each, and the first line at or past
    // each further 4 GiB, so that the index costs four bytes a line.
    std::vector<std::uint32_t, BulkAllocator<std::uint32_t>> lowStarts_;
    std::size_t previousStart_ = 0;   // while indexing
    std::vector<std::size_t> wraps_;
    std::size_t longestLine_ = 0;   // bytes
    int widestSeen_ = 0;            // pixels, grows as lines are shown
    std::uint64_t anchor_ = 0, caret_ = 0;
};

}  // namespace tk
