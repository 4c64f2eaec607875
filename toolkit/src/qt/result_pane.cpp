/*
 * Shows a large read-only CP950 text in a scroll area, decoding only what is painted or measured.
 * A line index keeps the low 32 bits of each line start in lowStarts_; wraps_ records where the
 * high half goes up at each 4 GiB crossing. SetText and SetBytes rebuild the index, or extend it
 * when the text only grew, then Shown resets the caret and scrolls to the end. The caret, the
 * anchor and the selection are byte offsets: painting, hit tests, keys and copying map them to
 * character indices and pixel x through Layout. The horizontal range starts as a byte-length
 * estimate and widens as painted lines are measured.
 */
#include "toolkit/result_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>

#include "cp950.h"
#include "toolkit/qt.h"

namespace tk {

namespace {

// Text x in content pixels is this margin plus the layout's x; HitTest subtracts it again.
constexpr int kMargin = 2;   // pixels left of the text, as an edit control leaves
// Lines longer than this are laid out only around what is in view, placed by
// the estimate of one average character width per byte.
constexpr std::size_t kLongLine = 16384;
// Laying out a margin beyond each edge keeps a line drawn a little past the view while the
// estimate and the real widths differ.
constexpr std::size_t kLongLineSlack = 512;   // bytes laid out beyond each edge

}  // namespace

// One line as shown: its characters (control characters as blanks), the byte
// offset of each within the line plus the end of the part laid out, its
// layout, and where the layout starts in content pixels (0 but for long lines).
struct ResultPane::VisibleLine {
    // Absolute byte offset of the line's first byte, so v.start + offsets[i] is where character i
    // begins in the text.
    std::uint64_t start = 0;
    // One entry per character and one more for the end of the laid-out part, relative to the line
    // start even when a long line is laid out from the middle.
    std::vector<std::uint64_t> offsets;
    std::unique_ptr<QTextLayout> layout;
    // For a partial long line this is from * average width, the same estimate XOf and the scroll
    // range use.
    qint64 originX = 0;
    // A partial layout's width says nothing about the line's width, so paintEvent does not count
    // it in widestSeen_.
    bool partial = false;

    // Maps a byte offset to a character index in the layout: the first character starting at or
    // after it. Offsets before the laid-out part give 0, and offsets past it give the end index.
    // With offsets {0,1,3,4}, byte 3 gives 2 and byte 9 gives 3.
    int CharAt(std::uint64_t byte) const {
        std::uint64_t rel = byte <= start ? 0 : byte - start;
        // The end entry is left out of the search, so the result never goes past offsets.size() -
        // 1.
        auto it = std::lower_bound(offsets.begin(), offsets.end() - 1, rel);
        return static_cast<int>(it - offsets.begin());
    }
};

// The scroll bars stay on, so a growing text never changes the viewport's size under the view.
ResultPane::ResultPane(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Window);
    lowStarts_.push_back(0);
}

void ResultPane::SetText(const SharedText& text) {
    const std::string_view old = Bytes();
    // A handle on the same storage is compared by size alone; other text is compared byte by byte.
    // Either way, when it matches, the caret, the selection and the scroll position stay.
    if (text.SharesStorage(text_) ? text.size() == text_.size() : text.View() == old) {
        // The text shown: nothing changes, but one copy of the bytes is enough.
        text_ = text;
        return;
    }
    // Grown means the old bytes are a prefix of the new. For shared storage the prefix is taken as
    // given, and for other text memcmp checks it.
    const bool grown = !old.empty() && text.size() > old.size() &&
                       (text.SharesStorage(text_) || std::memcmp(text.data(), old.data(), old.size()) == 0);
    text_ = text;
    if (grown) {
        // Reports only grow between clears: index what was appended.
        const std::size_t from = old.size();
        // Scanning starts at the old end: a line start at the old end itself is found from the
        // '\n' before it, which the earlier index already holds.
        std::string_view tail = Bytes().substr(from);
        const std::size_t needed =
            lowStarts_.size() + static_cast<std::size_t>(std::count(tail.begin(), tail.end(), '\n'));
        // A little room ahead, so that a run of small appends moves the index seldom.
        if (needed > lowStarts_.capacity()) lowStarts_.reserve(needed + needed / 16);
        IndexBlock(from, Bytes().size());
    } else {
        // Swapping with an empty vector releases the old capacity; clear() would keep it.
        decltype(lowStarts_)().swap(lowStarts_);
        wraps_.clear();
        longestLine_ = 0;
        previousStart_ = 0;
        lowStarts_.push_back(0);
        const std::string_view bytes = Bytes();
        if (!bytes.empty()) {
            // The index is sized from the line density of the first block.
            const std::size_t first = std::min<std::size_t>(bytes.size(), std::size_t(1) << 18);
            auto lines = std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first), '\n') + 1;
            const double perByte = static_cast<double>(lines) / static_cast<double>(first);
            // If 262144 bytes hold 4095 newlines, that is 4096 lines and 1/64 line per byte. A 64
            // MiB text then reserves about 1.1 million entries, 5% above the 1,048,576 the density
            // predicts.
            lowStarts_.reserve(1 + static_cast<std::size_t>(perByte * static_cast<double>(bytes.size()) * 1.05));
            IndexBlock(0, bytes.size());
            // An estimate far off leaves the index too large: give the rest back.
            if (lowStarts_.capacity() - lowStarts_.size() > lowStarts_.size() / 8) lowStarts_.shrink_to_fit();
        }
    }
    // The last line has no newline after it, so IndexBlock never measured it: its length runs from
    // previousStart_ to the end of the text.
    longestLine_ = std::max(longestLine_, Bytes().size() - previousStart_);
    Shown();
}

void ResultPane::SetBytes(std::string_view bytes) {
    const std::string_view old = Bytes();
    // The last condition leaves a view into the current bytes to the full path, so append never
    // reads from the storage it writes to.
    if (!old.empty() && bytes.size() > old.size() && std::memcmp(bytes.data(), old.data(), old.size()) == 0 &&
        !(bytes.data() >= old.data() && bytes.data() < old.data() + old.size())) {
        // Only the new tail is appended, and SetText then sees a longer text with the old prefix
        // and indexes that tail alone.
        SharedText grown = text_;
        grown.append(bytes.substr(old.size()));
        SetText(grown);
        return;
    }
    SetText(SharedText(bytes));
}

// Run after each change of text: the old caret, goal column, search state and measured width
// belong to the old text.
void ResultPane::Shown() {
    anchor_ = caret_ = 0;
    goalX_ = -1;
    find_.known = false;
    widestSeen_ = 0;
    UpdateScrollBars();
    // A new or grown report is shown from its last line.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

// Adds a line start for each '\n' in [from, to); the new line begins one byte after it. Also
// updates the longest-line estimate and previousStart_.
void ResultPane::IndexBlock(std::size_t from, std::size_t to) {
    auto lineAt = [&](std::size_t start) {
        while (wraps_.size() < (start >> 32)) wraps_.push_back(lowStarts_.size());
        lowStarts_.push_back(static_cast<std::uint32_t>(start));
        longestLine_ = std::max(longestLine_, start - previousStart_);
        previousStart_ = start;
    };
    const char* text = Bytes().data();
    std::size_t i = from;
#ifdef __SSE2__
    // Report lines are short: comparing 64 bytes at a time beats a memchr
    // call per line several times over.
    const __m128i lf = _mm_set1_epi8('\n');
    // Each pass tests 64 bytes as four 16-byte compares. Their 16-bit masks are joined into one
    // 64-bit mask, where bit k is set when byte i + k is '\n'.
    for (; i + 64 <= to; i += 64) {
        auto block = reinterpret_cast<const __m128i*>(text + i);
        std::uint64_t mask =
            static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block), lf))) |
            static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block + 1), lf))) << 16 |
            static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block + 2), lf))) << 32 |
            static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block + 3), lf))) << 48;
        // mask &= mask - 1 clears the lowest set bit. Newlines at bits 3 and 40 give line starts
        // at i + 4 and i + 41.
        for (; mask; mask &= mask - 1) lineAt(i + static_cast<std::size_t>(__builtin_ctzll(mask)) + 1);
    }
#endif
    // The tail under 64 bytes, or the whole range without SSE2. A zero length at text + to ends
    // the loop.
    for (const char* p = text + i;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(text + to - p))));) {
        ++p;
        lineAt(static_cast<std::size_t>(p - text));
    }
}

// The high half is the number of wraps_ entries at or below the line: each entry is the first line
// past one more 4 GiB boundary.
std::uint64_t ResultPane::LineStart(std::size_t line) const {
    std::uint64_t high = static_cast<std::uint64_t>(
        std::upper_bound(wraps_.begin(), wraps_.end(), line) - wraps_.begin());
    return (high << 32) | lowStarts_[line];
}

std::string_view ResultPane::Line(std::size_t line) const {
    std::uint64_t start = LineStart(line);
    // A line ends before the '\n' that starts the next line. The last line runs to the end of the
    // text.
    std::uint64_t end = line + 1 < LineCount() ? LineStart(line + 1) - 1 : Bytes().size();
    // A '\r' is dropped only before a '\n', so a CR LF pair is one break. The `end > start` test
    // keeps an empty line from reaching back into the line before it.
    if (end > start && line + 1 < LineCount() && Bytes()[end - 1] == '\r') --end;
    return Bytes().substr(start, end - start);
}

// Counts capacities rather than sizes: the reserves made in SetText count too.
std::size_t ResultPane::StorageBytes() const {
    return text_.StorageCapacity() + lowStarts_.capacity() * sizeof(std::uint32_t) +
           wraps_.capacity() * sizeof(std::size_t);
}

std::size_t ResultPane::FirstVisibleLine() const {
    return static_cast<std::size_t>(verticalScrollBar()->value());
}

int ResultPane::LineHeight() const { return std::max(1, fontMetrics().height()); }

int ResultPane::VisibleLineCount() const {
    return std::max(1, viewport()->height() / LineHeight());
}

void ResultPane::UpdateScrollBars() {
    const int page = VisibleLineCount();
    // With 1000 lines and 30 in view, the vertical range is 0 to 970, so the last line is shown at
    // the bottom.
    const auto pageLines = static_cast<std::size_t>(std::max(page, 0));
    QScrollBar* v = verticalScrollBar();
    std::size_t lines = LineCount();
    // A scroll bar counts in int: lines past that many stay out of reach.
    std::size_t top = lines > pageLines ? lines - pageLines : 0;
    v->setRange(0, static_cast<int>(std::min<std::size_t>(top, INT32_MAX)));
    v->setPageStep(page);
    v->setSingleStep(1);

    // Until a line is shown its width is estimated from its length in bytes:
    // a double-byte character is about two single-byte ones wide.
    qint64 estimate = static_cast<qint64>(longestLine_) * fontMetrics().averageCharWidth();
    qint64 width = std::max<qint64>(estimate, widestSeen_) + 2 * kMargin;
    QScrollBar* h = horizontalScrollBar();
    int viewWidth = viewport()->width();
    // The range is capped at INT32_MAX / 2, so that adding a page step or the margin cannot
    // overflow int.
    h->setRange(0, static_cast<int>(std::clamp<qint64>(width - viewWidth, 0, INT32_MAX / 2)));
    h->setPageStep(std::max(1, viewWidth));
    h->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

// Decodes one line, or the part of a long line around the horizontal scroll position, into one
// unwrapped QTextLayout line at y 0.
ResultPane::VisibleLine ResultPane::Layout(std::size_t line) const {
    VisibleLine v;
    v.start = LineStart(line);
    std::string_view bytes = Line(line);
    std::size_t from = 0, to = bytes.size();
    if (bytes.size() > kLongLine) {
        // Only the part in view, by the same estimate as the scroll range.
        const qint64 cell = std::max(1, fontMetrics().averageCharWidth());
        // Bytes that can be in view, counted twice, since a double-byte character is about two
        // cells wide.
        const std::size_t inView = static_cast<std::size_t>(viewport()->width() / cell + 1) * 2;
        // With a 7-pixel cell and a scroll value of 70000, first is byte 10000 and from starts at
        // 9488. A 700-pixel view gives inView 202, so to is 10714.
        std::size_t first = static_cast<std::size_t>(horizontalScrollBar()->value() / cell);
        from = first > kLongLineSlack ? first - kLongLineSlack : 0;
        from = std::min(from, bytes.size());
        // Start on a character boundary: no byte below 0x40 is a trail byte.
        for (std::size_t back = 0; from > 0 && back < kLongLineSlack; ++back, --from)
            if (static_cast<unsigned char>(bytes[from]) < 0x40) break;
        to = std::min(bytes.size(), first + inView + kLongLineSlack);
        v.originX = static_cast<qint64>(from) * cell;
        v.partial = true;
    }
    // DecodeUnit gets the line's real end, not `to`, so a two-byte character crossing `to` is
    // decoded whole.
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto* end = p + to;
    QString text;
    text.reserve(static_cast<qsizetype>(to - from));
    v.offsets.reserve(to - from + 1);
    auto* q = p + from;
    for (; q < end;) {
        char16_t c;
        v.offsets.push_back(static_cast<std::uint64_t>(q - p));
        q += cp950::DecodeUnit(q, p + bytes.size(), &c);
        // Control characters become one blank each, keeping one layout character for each decoded
        // unit, as offsets requires.
        text.append(QChar(c < 0x20 ? u' ' : c));
    }
    v.offsets.push_back(static_cast<std::uint64_t>(q - p));
    v.layout = std::make_unique<QTextLayout>(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    v.layout->setTextOption(option);
    v.layout->beginLayout();
    QTextLine textLine = v.layout->createLine();
    if (textLine.isValid()) textLine.setPosition(QPointF(0, 0));
    v.layout->endLayout();
    return v;
}

// Paints each line that is at least partly visible, with its part of the selection and the caret,
// and keeps the widest full line seen so far.
void ResultPane::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = LineHeight();
    const int x = kMargin - horizontalScrollBar()->value();
    const std::size_t first = FirstVisibleLine();
    // One line past the visible count covers the partial row at the bottom.
    const std::size_t last = std::min(LineCount(), first + static_cast<std::size_t>(std::max(VisibleLineCount(), 0)) + 1);
    const std::uint64_t selLo = std::min(anchor_, caret_), selHi = std::max(anchor_, caret_);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    int widest = widestSeen_;
    for (std::size_t line = first; line < last; ++line) {
        VisibleLine v = Layout(line);
        QList<QTextLayout::FormatRange> ranges;
        // For a partial layout this is the end of the laid-out part, so selection and caret
        // outside it are not drawn.
        std::uint64_t lineEnd = v.start + v.offsets.back();
        if (selLo < selHi && selLo <= lineEnd && selHi > v.start) {
            int from = v.CharAt(selLo), to = v.CharAt(std::min(selHi, lineEnd));
            if (to > from) ranges.append({from, to - from, selected});
        }
        int y = static_cast<int>(line - first) * height;
        v.layout->draw(&painter, QPointF(static_cast<qreal>(x + v.originX), y), ranges);
        if (!v.partial) widest = std::max(widest, static_cast<int>(v.layout->maximumWidth() + 1));
        // A caret on the next line's start is drawn there, not at the end of this line. A caret on
        // the CR or LF bytes is drawn nowhere.
        if (hasFocus() && caret_ >= v.start && caret_ <= lineEnd &&
            (line + 1 == LineCount() || caret_ < LineStart(line + 1))) {
            const qreal at = v.layout->lineAt(0).cursorToX(v.CharAt(caret_)) + static_cast<qreal>(x + v.originX);
            painter.fillRect(QRectF(at, y, 1, height), palette().brush(QPalette::Text));
        }
    }
    if (hasFocus()) {
        // The keyboard is here: a frame in the selection colour says so.
        painter.setPen(QPen(palette().brush(QPalette::Highlight), 1));
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
    // A line wider than the estimate widens the horizontal range, and that change takes effect on
    // the next paint.
    if (widest > widestSeen_) {
        widestSeen_ = widest;
        UpdateScrollBars();
    }
}

void ResultPane::resizeEvent(QResizeEvent* event) {
    // A view showing the end keeps showing it when its height changes.
    QScrollBar* v = verticalScrollBar();
    // Read before the base class and UpdateScrollBars change the range.
    const bool atEnd = v->value() == v->maximum();
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    PlaceFindBar();
    if (atEnd) v->setValue(v->maximum());
}

void ResultPane::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) UpdateScrollBars();
}

void ResultPane::scrollContentsBy(int, int) { viewport()->update(); }

// Returns the byte offset of the character boundary nearest pos. Above the view gives 0, and below
// the last line gives the text's end.
std::uint64_t ResultPane::HitTest(QPoint pos) const {
    std::int64_t row = pos.y() < 0 ? -1 : pos.y() / LineHeight();
    std::int64_t line = static_cast<std::int64_t>(FirstVisibleLine()) + row;
    if (line < 0) return 0;
    if (static_cast<std::size_t>(line) >= LineCount()) return Bytes().size();
    VisibleLine v = Layout(static_cast<std::size_t>(line));
    int index = 0;
    if (v.layout->lineCount() > 0)
        index = v.layout->lineAt(0).xToCursor(
            static_cast<qreal>(pos.x() - kMargin + horizontalScrollBar()->value() - v.originX));
    // xToCursor can return the end index, which offsets holds too; the clamp keeps the index
    // inside offsets.
    index = std::clamp(index, 0, static_cast<int>(v.offsets.size()) - 1);
    return v.start + v.offsets[static_cast<std::size_t>(index)];
}

void ResultPane::Select(std::uint64_t anchor, std::uint64_t caret) {
    // Both ends are clamped to the text, so a stale selection after a shorter text cannot reach
    // past it.
    anchor_ = std::min<std::uint64_t>(anchor, Bytes().size());
    caret_ = std::min<std::uint64_t>(caret, Bytes().size());
    viewport()->update();
}

void ResultPane::SelectAll() { Select(0, Bytes().size()); }

namespace {

// Drops the CR of each CR LF pair, so each copied line break is a single '\n' before the text is
// converted.
QString PlainSelection(std::string_view selection) {
    std::string plain;
    plain.reserve(selection.size());
    for (std::size_t i = 0; i < selection.size(); ++i) {
        if (selection[i] == '\r' && i + 1 < selection.size() && selection[i + 1] == '\n') continue;
        plain.push_back(selection[i]);
    }
    return Cp950ToUnicode(plain);
}

// The selection as the clipboard holds it: a reference to the pane's bytes,
// converted when a program asks for the text, so that copying a selection of
// hundreds of megabytes does not stop the window.
class LazySelection : public QMimeData {
public:
    // The pane's text handle is kept, not the bytes, so later SetText calls do not change what was
    // copied.
    LazySelection(SharedText text, std::uint64_t from, std::uint64_t to)
        : text_(std::move(text)), from_(from), to_(to) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mime) const override { return mime == QLatin1String("text/plain"); }

protected:
    QVariant retrieveData(const QString& mime, QMetaType type) const override {
        // Any other format goes to the base class, which has none of its own here.
        if (mime != QLatin1String("text/plain")) return QMimeData::retrieveData(mime, type);
        return PlainSelection(text_.View().substr(from_, to_ - from_));
    }

private:
    SharedText text_;
    std::uint64_t from_, to_;
};

// The start of the character before `offset`, not before `floor` (a line
// start). No byte below 0x40 is the second byte of a character, so decoding
// can start right after the last such byte.
std::uint64_t PreviousBoundary(std::string_view text, std::uint64_t floor, std::uint64_t offset) {
    // At or before the line start there is no previous character: the result is the floor itself.
    if (offset <= floor) return floor;
    // Steps back while the byte before `from` could be a trail byte. For "A" followed by a pair at
    // 1..2 and offset 3, it reaches 0, decodes 'A' and the pair, and returns 1.
    std::uint64_t from = offset - 1;
    while (from > floor && static_cast<unsigned char>(text[from - 1]) >= 0x40) --from;
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::uint64_t previous = from;
    while (from < offset) {
        previous = from;
        char16_t c;
        from += cp950::DecodeUnit(p + from, p + text.size(), &c);
    }
    return previous;
}

}  // namespace

QString ResultPane::SelectedText() const {
    std::uint64_t lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
    return PlainSelection(Bytes().substr(lo, hi - lo));
}

void ResultPane::Copy() const {
    // An empty selection leaves the clipboard as it was.
    if (anchor_ == caret_) return;
    // The clipboard takes ownership of the mime data; conversion waits until it is pasted.
    QApplication::clipboard()->setMimeData(
        new LazySelection(text_, std::min(anchor_, caret_), std::max(anchor_, caret_)));
}

// Binary search for the last line starting at or before offset; LineStart(0) is 0, so lo always
// holds that rule. An offset on a CR or LF belongs to the line those bytes end.
std::size_t ResultPane::LineOf(std::uint64_t offset) const {
    std::size_t lo = 0, hi = LineCount();   // the last line starting at or before offset
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (LineStart(mid) <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

qint64 ResultPane::XOf(std::uint64_t offset) const {
    const std::size_t line = LineOf(offset);
    const std::uint64_t start = LineStart(line);
    // A long line's x comes from the byte estimate, because its layout holds only the part near
    // the current scroll position.
    if (Line(line).size() > kLongLine)
        return static_cast<qint64>(offset - start) * std::max(1, fontMetrics().averageCharWidth());
    VisibleLine v = Layout(line);
    return v.layout->lineCount() ? static_cast<qint64>(v.layout->lineAt(0).cursorToX(v.CharAt(offset))) : 0;
}

// The inverse of XOf: a content x on the given line to a character boundary's byte offset.
std::uint64_t ResultPane::OffsetAt(std::size_t line, qint64 x) const {
    const std::uint64_t start = LineStart(line);
    const std::string_view bytes = Line(line);
    if (bytes.size() > kLongLine) {
        const qint64 cell = std::max(1, fontMetrics().averageCharWidth());
        const std::uint64_t at =
            start + std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<qint64>(x, 0) / cell), bytes.size());
        // PreviousBoundary from at + 1 gives the start of the character holding byte `at`, so the
        // caret never lands on a trail byte.
        return at == start + bytes.size() ? at : PreviousBoundary(Bytes(), start, at + 1);
    }
    VisibleLine v = Layout(line);
    int index = v.layout->lineCount() ? v.layout->lineAt(0).xToCursor(static_cast<qreal>(x)) : 0;
    index = std::clamp(index, 0, static_cast<int>(v.offsets.size()) - 1);
    return v.start + v.offsets[static_cast<std::size_t>(index)];
}

void ResultPane::MoveCaret(std::uint64_t to, bool extend) {
    caret_ = std::min<std::uint64_t>(to, Bytes().size());
    if (!extend) anchor_ = caret_;
    // Not centred: the view moves only as far as needed to show the caret.
    EnsureVisible(caret_, false);
    viewport()->update();
}

// Scrolls so the line and x of offset are in view. centre puts the line mid-view; otherwise the
// least scroll brings it to the top or bottom row.
void ResultPane::EnsureVisible(std::uint64_t offset, bool centre) {
    QScrollBar* v = verticalScrollBar();
    const std::size_t line = LineOf(offset);
    const std::size_t first = FirstVisibleLine();
    const auto rows = static_cast<std::size_t>(std::max(1, VisibleLineCount()));
    auto top = [&](std::size_t value) { v->setValue(static_cast<int>(std::min<std::size_t>(value, INT32_MAX))); };
    if (line < first || line >= first + rows) {
        if (centre)
            top(line > rows / 2 ? line - rows / 2 : 0);
        else
            top(line < first ? line : line - rows + 1);
    }
    QScrollBar* h = horizontalScrollBar();
    const qint64 x = XOf(offset);
    const qint64 width = std::max(1, viewport()->width() - 2 * kMargin);
    const qint64 cell = std::max(1, fontMetrics().averageCharWidth());
    if (x + cell > static_cast<qint64>(h->maximum()) + width) {
        // Further right than the range reaches yet: the range grows to it.
        widestSeen_ = static_cast<int>(std::min<qint64>(x + 2 * cell, INT32_MAX / 4));
        UpdateScrollBars();
    }
    if (x < h->value() || x + cell > h->value() + width) {
        // Moving left, or centring, puts x a third in from the left; otherwise x lands three
        // quarters across, leaving room ahead of the caret.
        const qint64 left = centre || x < h->value() ? x - width / 3 : x - width * 3 / 4;
        h->setValue(static_cast<int>(std::clamp<qint64>(left, 0, INT32_MAX / 2)));
    }
}

void ResultPane::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ResultPane::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Keys move the caret over character boundaries within and between lines; Shift extends the
// selection from the anchor.
void ResultPane::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const std::uint64_t size = Bytes().size();
    const std::size_t line = LineOf(caret_);
    const std::uint64_t lineStart = LineStart(line);
    const std::uint64_t lineEnd = lineStart + Line(line).size();
    // Up and Down keep the column they started from.
    auto vertical = [&](std::int64_t lines) {
        // The first Up or Down takes the caret's x as the goal; later ones reuse it, even across
        // shorter lines.
        if (goalX_ < 0) goalX_ = XOf(caret_);
        const std::int64_t last = static_cast<std::int64_t>(LineCount()) - 1;
        const auto to =
            static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(line) + lines, 0, last));
        const qint64 x = goalX_;
        MoveCaret(OffsetAt(to, x), shift);
        goalX_ = x;
    };
    auto move = [&](std::uint64_t to) {
        // Any other move starts a new goal column.
        goalX_ = -1;
        MoveCaret(to, shift);
    };
    // A page moves one line fewer than are shown, so one line from the old page stays in view.
    const std::int64_t page = std::max(1, VisibleLineCount() - 1);
    if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->matches(QKeySequence::Find)) {
        OpenFind();
    } else if (event->matches(QKeySequence::FindNext)) {
        FindAgain(false);
    } else if (event->matches(QKeySequence::FindPrevious)) {
        FindAgain(true);
    } else if (event->matches(QKeySequence::Save)) {
        SaveAs();
    } else if (event->key() == Qt::Key_Escape && FindOpen()) {
        // Escape closes the find bar before it may end the dialog.
        CloseFind();
    } else {
        switch (event->key()) {
        case Qt::Key_Up: vertical(-1); break;
        case Qt::Key_Down: vertical(1); break;
        case Qt::Key_PageUp: vertical(-page); break;
        case Qt::Key_PageDown: vertical(page); break;
        case Qt::Key_Left:
            // At a line start Left goes to the end of the line before, skipping its CR LF; at
            // offset 0 it stays.
            move(caret_ == lineStart ? (line > 0 ? LineStart(line - 1) + Line(line - 1).size() : 0)
                                     : PreviousBoundary(Bytes(), lineStart, caret_));
            break;
        case Qt::Key_Right:
            if (caret_ >= lineEnd) {
                // At the end of the line Right goes to the start of the next line, skipping its
                // line break bytes.
                move(line + 1 < LineCount() ? LineStart(line + 1) : size);
            } else {
                auto* p = reinterpret_cast<const unsigned char*>(Bytes().data());
                char16_t c;
                // DecodeUnit is bounded by the line end, so the step cannot go into the line
                // break.
                move(caret_ + cp950::DecodeUnit(p + caret_, p + lineEnd, &c));
            }
            break;
        case Qt::Key_Home: move(ctrl ? 0 : lineStart); break;
        case Qt::Key_End: move(ctrl ? size : lineEnd); break;
        default:
            // Enter, Escape and Tab belong to the dialog.
            event->ignore();
            return;
        }
    }
    event->accept();
}

void ResultPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    std::uint64_t at = HitTest(event->position().toPoint());
    goalX_ = -1;
    // Shift-click keeps the anchor and moves only the caret.
    if (event->modifiers() & Qt::ShiftModifier)
        Select(anchor_, at);
    else
        Select(at, at);
}

void ResultPane::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    QPoint pos = event->position().toPoint();
    // Dragging past an edge scrolls that way.
    QRect inside = viewport()->rect();
    // Each move event outside the viewport scrolls one step, so dragging keeps scrolling only
    // while the mouse moves.
    if (pos.y() < inside.top()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (pos.y() > inside.bottom()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (pos.x() < inside.left()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (pos.x() > inside.right()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    Select(anchor_, HitTest(pos));
}

void ResultPane::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(Cp950ToUnicode("\xBD\xC6\xBB\x73(&C)"));   // 複製
    // Copy is offered only for a non-empty selection, Save only when there is text.
    copy->setEnabled(anchor_ != caret_);
    QAction* all = menu.addAction(Cp950ToUnicode("\xA5\xFE\xBF\xEF(&A)"));    // 全選
    menu.addSeparator();
    QAction* find = menu.addAction(QStringLiteral(u"尋找(&F)…"));
    QAction* save = menu.addAction(QStringLiteral(u"另存新檔(&S)…"));
    save->setEnabled(!Bytes().empty());
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy) Copy();
    if (chosen == all) SelectAll();
    if (chosen == find) OpenFind();
    if (chosen == save) SaveAs();
}

}  // namespace tk
