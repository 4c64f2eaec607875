#include "toolkit/shared_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace tk {

namespace {

// From this size on the bytes live in their own mapping: it grows by
// remapping its pages (nothing is copied) and is given back to the kernel
// whole when the last owner lets go, so that clearing a pane of a gigabyte
// costs no more than unmapping it.
constexpr std::size_t kMapped = std::size_t(1) << 20;

// How far ahead of the writing a mapping's pages are made ready, in one
// call, rather than one page fault for every 4 KB page: a listing of a
// gigabyte otherwise spends a good part of its time entering and leaving the
// kernel. Small enough that the pages are still in the cache when they are
// written and that a report holds hardly more memory than it uses.
constexpr std::size_t kReadyAhead = std::size_t(4) << 20;

std::size_t PageRounded(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

SharedText::Store::~Store() {
    if (mapped)
        munmap(data, capacity);
    else
        std::free(data);
}

void SharedText::Store::Reserve(std::size_t wanted) {
    if (wanted <= capacity) return;
    if (wanted < kMapped && !mapped) {
        void* p = std::realloc(data, wanted);
        if (!p) throw std::bad_alloc();
        data = static_cast<char*>(p);
        capacity = wanted;
        return;
    }
    const std::size_t rounded = PageRounded(wanted);
    void* p;
    if (mapped) {
        p = mremap(data, capacity, rounded, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
    } else {
        writable = size;   // the pages the copy below writes
        p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        if (size) std::memcpy(p, data, size);
        std::free(data);
        mapped = true;
    }
    // Pages reserved but never written cost nothing. No huge pages are asked
    // for: where free memory is fragmented, as on a busy machine, the kernel
    // compacts memory to find each one before the fault returns, and a 720 MB
    // report then costs twice the system time of plain pages.
    data = static_cast<char*>(p);
    capacity = rounded;
}

void SharedText::Store::MakeWritable(std::size_t end) {
    if (!mapped) {
        writable = capacity;
        return;
    }
    const std::size_t from = writable / PageRounded(1) * PageRounded(1);
    const std::size_t to = std::min(capacity, PageRounded(end) + kReadyAhead);
    // Pages that cannot be made ready ahead (a kernel without the call, or
    // no memory for them now) are simply faulted in as they are written.
    madvise(data + from, to - from, MADV_POPULATE_WRITE);
    writable = to;
}

std::string_view SharedText::View() const {
    return store_ ? std::string_view(store_->data, size_) : std::string_view();
}

std::size_t SharedText::StorageCapacity() const { return store_ ? store_->capacity : 0; }

void SharedText::clear() {
    store_.reset();
    size_ = 0;
}

SharedText& SharedText::operator=(std::string_view bytes) {
    SharedText text(bytes);
    *this = std::move(text);
    return *this;
}

void SharedText::Grow(std::size_t extra) {
    if (!store_) store_ = std::make_shared<Store>();
    if (store_->size != size_) {
        // Another owner has written past this one's end: those bytes are
        // theirs, so this owner goes on in a copy of its own.
        auto own = std::make_shared<Store>();
        own->Reserve(size_ + extra);
        std::memcpy(own->data, store_->data, size_);
        own->size = size_;
        own->MakeWritable(size_);
        store_ = std::move(own);
    }
    if (extra > store_->capacity - size_) {
        if (extra > SIZE_MAX / 2 - size_) throw std::bad_alloc();
        // Geometric growth: a report built by millions of appends is moved
        // a handful of times, and a mapped one is not even copied then.
        store_->Reserve(std::max(size_ + extra, store_->capacity + store_->capacity / 2));
    }
}

char* SharedText::Tail(std::size_t extra) {
    Grow(extra);
    if (size_ + extra > store_->writable) store_->MakeWritable(size_ + extra);
    return store_->data + size_;
}

SharedText& SharedText::AppendElsewhere(std::string_view bytes) {
    if (bytes.empty()) return *this;
    if (store_ && bytes.data() >= store_->data && bytes.data() < store_->data + store_->capacity) {
        // Part of these very bytes: Tail may move them.
        std::string copy(bytes);
        return append(copy);
    }
    std::memcpy(Tail(bytes.size()), bytes.data(), bytes.size());
    size_ += bytes.size();
    store_->size = size_;
    return *this;
}

void SharedText::reserve(std::size_t capacity) {
    // Only the room: its pages are made ready as the writing reaches them.
    if (capacity > size_) Grow(capacity - size_);
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.View(); }

}  // namespace tk
