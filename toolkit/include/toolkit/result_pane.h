// A read-only text view for reports far too large for a text document: it
// keeps the CP950 bytes it was given once, indexes their line starts in one
// pass, and converts and lays out only the lines it shows.
//
// CR LF and a lone LF both end a line; a lone CR does not.
#pragma once

#include <QAbstractScrollArea>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class ResultPane : public QAbstractScrollArea {
public:
    explicit ResultPane(QWidget* parent = nullptr);

    // Replaces the text and shows its end, where the newest report is. A text
    // equal to the one shown changes nothing, not even the scroll position.
    void SetBytes(const std::string& bytes);
    void SetBytes(std::string&& bytes);
    const std::string& Bytes() const { return bytes_; }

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
    void Adopt(std::string&& bytes);
    void Reindex();
    void UpdateScrollBars();
    int LineHeight() const;
    int VisibleLineCount() const;
    VisibleLine Layout(std::size_t line) const;
    std::uint64_t HitTest(QPoint pos) const;

    std::string bytes_;
    // Line starts: the low 32 bits of each, and the first line at or past
    // each further 4 GiB, so that the index costs four bytes a line.
    std::vector<std::uint32_t> lowStarts_;
    std::vector<std::size_t> wraps_;
    std::size_t longestLine_ = 0;   // bytes
    int widestSeen_ = 0;            // pixels, grows as lines are shown
    std::uint64_t anchor_ = 0, caret_ = 0;
};

}  // namespace tk
