/*
 * Gives ValueBuffer its malloc storage; Allocate frees any earlier buffer first, and Release
 * leaves it empty with capacity 0.
 */
#include "Holdings.h"

#include <cstdlib>

bool ValueBuffer::Allocate(int32_t size)
{
    Release();
    data_ = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
    if (data_ == nullptr) {
        return false;
    }
    capacity_ = size;
    return true;
}

void ValueBuffer::Release()
{
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
}
