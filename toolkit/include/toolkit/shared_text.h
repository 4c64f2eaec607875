// SharedText: CP950 bytes that grow only at the end, held once however many
// owners refer to them. A report of hundreds of megabytes is the dialog's
// bound text, the control's text and what a program writes out, all at once:
// copying a SharedText copies a reference and a length, not the bytes.
//
// Every owner sees the bytes up to its own length, and bytes once written are
// never changed. An owner that appends while it is the furthest along writes
// in place; one that appends behind another (its text was pulled back to what
// the control showed, after the other had gone on) first takes its own copy.
//
// One thread at a time: owners on different threads must not append.
#pragma once

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace tk {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string_view bytes) { append(bytes); }   // NOLINT: a text is bytes
    SharedText(const char* bytes) : SharedText(std::string_view(bytes)) {}
    SharedText(const std::string& bytes) : SharedText(std::string_view(bytes)) {}

    std::string_view View() const;
    operator std::string_view() const { return View(); }   // NOLINT: read as bytes anywhere
    std::string str() const { return std::string(View()); }
    const char* data() const { return View().data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Drops this owner's reference; the bytes go when their last owner does.
    void clear();
    SharedText& operator=(std::string_view bytes);
    SharedText& operator=(const char* bytes) { return *this = std::string_view(bytes); }
    SharedText& operator=(const std::string& bytes) { return *this = std::string_view(bytes); }

    SharedText& append(std::string_view bytes) {
        // Millions of short appends build a listing: the common case inline.
        if (store_ && store_->size == size_ && bytes.size() <= store_->writable - size_) {
            if (!bytes.empty()) std::memcpy(store_->data + size_, bytes.data(), bytes.size());
            size_ += bytes.size();
            store_->size = size_;
            return *this;
        }
        return AppendElsewhere(bytes);
    }
    SharedText& append(const char* bytes, std::size_t length) { return append({bytes, length}); }
    SharedText& operator+=(std::string_view bytes) { return append(bytes); }
    void push_back(char c) { append(std::string_view(&c, 1)); }
    // Room for this many bytes in all without moving them again.
    void reserve(std::size_t capacity);
    // Appends what write puts at the pointer it gets: at most `most` bytes,
    // and write returns how many it wrote.
    template <class Write>
    SharedText& AppendWith(std::size_t most, Write write) {
        char* at = store_ && store_->size == size_ && most <= store_->writable - size_ ? store_->data + size_
                                                                                        : Tail(most);
        size_ += write(at);
        store_->size = size_;
        return *this;
    }

    // Both refer to the same bytes (one of them may see more of them).
    bool SharesStorage(const SharedText& other) const { return store_ && store_ == other.store_; }
    // Bytes held for all owners of this text, reserved or written.
    std::size_t StorageCapacity() const;

    friend bool operator==(const SharedText& a, std::string_view b) { return a.View() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text);

private:
    struct Store {
        char* data = nullptr;
        std::size_t size = 0;       // bytes written; never shrinks
        std::size_t capacity = 0;
        // Where the appends in line stop: the capacity, or in a mapping the
        // end of the pages made ready ahead of the writing.
        std::size_t writable = 0;
        bool mapped = false;

        Store() = default;
        Store(const Store&) = delete;
        Store& operator=(const Store&) = delete;
        ~Store();
        void Reserve(std::size_t wanted);
        void MakeWritable(std::size_t end);
    };
    void Grow(std::size_t extra);    // room for extra bytes after this owner's end
    char* Tail(std::size_t extra);   // the same, written at once
    SharedText& AppendElsewhere(std::string_view bytes);

    std::shared_ptr<Store> store_;
    std::size_t size_ = 0;
};

}  // namespace tk
