// A 320 x 240 back buffer in the middle of a larger allocation whose margins hold a known
// pattern, so a test can tell whether any drawing routine wrote outside the buffer.
// It points the display globals at its middle while it lives and restores them after; it never
// draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/display.h"

class GuardedBuffer {
  public:
    static constexpr int32_t width = display_buffer_width;
    static constexpr int32_t height = display_buffer_height;
    static constexpr size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // A whole buffer of margin on each side: a row or column error of any modest size lands in it.
    static constexpr size_t guard_bytes = pixels;

    GuardedBuffer()
        : storage_(guard_bytes + pixels + guard_bytes), saved_buffer_(back_buffer),
          saved_width_(screen_width), saved_height_(screen_height)
    {
        for (size_t i = 0; i < storage_.size(); ++i) {
            storage_[i] = guard_value(i);
        }
        back_buffer = storage_.data() + guard_bytes;
        screen_width = width;
        screen_height = height;
        clear(0);
    }
    ~GuardedBuffer()
    {
        back_buffer = saved_buffer_;
        screen_width = saved_width_;
        screen_height = saved_height_;
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return storage_.data() + guard_bytes; }
    uint8_t at(int32_t x, int32_t y) const
    {
        return storage_[guard_bytes + static_cast<size_t>(y) * width + static_cast<size_t>(x)];
    }
    void clear(uint8_t value)
    {
        for (size_t i = 0; i < pixels; ++i) {
            storage_[guard_bytes + i] = value;
        }
    }
    // True when every byte outside the buffer still holds the pattern written at construction.
    bool guards_intact() const
    {
        std::ptrdiff_t offset = 0;
        return !find_damaged_guard(offset);
    }
    // Finds the first damaged guard byte; offset is relative to the start of the buffer
    // (negative before it, pixels or more after it). For failure messages.
    bool find_damaged_guard(std::ptrdiff_t& offset) const
    {
        for (size_t i = 0; i < storage_.size(); ++i) {
            const bool inside = i >= guard_bytes && i < guard_bytes + pixels;
            if (!inside && storage_[i] != guard_value(i)) {
                offset = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(guard_bytes);
                return true;
            }
        }
        return false;
    }

  private:
    // Varies with position so that a stray copy of guard bytes into other guard bytes shows too.
    static uint8_t guard_value(size_t i) { return static_cast<uint8_t>(0xA5u ^ (i * 31u)); }

    std::vector<uint8_t> storage_;
    uint8_t* saved_buffer_;
    int32_t saved_width_;
    int32_t saved_height_;
};
