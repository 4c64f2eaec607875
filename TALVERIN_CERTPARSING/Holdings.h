// What a run holds (file texts, value buffers, decoded records) and the order
// in which it gives them back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// One thing a run holds. Release gives it back and may be called again: a
// second call, or a call on something never filled, does nothing.
class Held {
public:
    virtual void Release() = 0;

protected:
    Held() = default;
    ~Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// The release order of a run, written once as a list: ReleaseAll, and the
// destructor on every other way out, release the items in list order. A run
// declares its items first and its Holdings after them, so the list is
// released before any item goes out of scope.
class Holdings {
public:
    Holdings(std::initializer_list<Held*> releaseOrder) : items_(releaseOrder) {}
    ~Holdings() { ReleaseAll(); }
    Holdings(const Holdings&) = delete;
    Holdings& operator=(const Holdings&) = delete;

    void ReleaseAll()
    {
        for (Held* item : items_) {
            item->Release();
        }
    }

private:
    std::vector<Held*> items_;
};

// A value buffer allocated after a length query. Its capacity is the number
// of bytes allocated; every read and every length handed to the library
// stays within it.
class ValueBuffer final : public Held {
public:
    ValueBuffer() = default;
    ~ValueBuffer() { Release(); }
    // False when no memory could be had. A size of 0 still yields a valid
    // address, so the second call of a length query always gets a buffer.
    bool Allocate(int32_t size);
    void Release() override;
    uint8_t* Data() const { return data_; }
    int32_t Capacity() const { return capacity_; }

private:
    uint8_t* data_ = nullptr;
    int32_t capacity_ = 0;
};
