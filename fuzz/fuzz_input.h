// A fuzz input read front to back as the choices that make up one case. Past
// the end every read gives zero or nothing, so each input, however short or
// long, is a case; the seed generator (make_seeds.py) writes the same layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_platform.h"

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    // Little-endian.
    std::uint32_t Word() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(Byte()) << shift;
        return value;
    }

    // One of `count` choices.
    std::size_t Choice(std::size_t count) { return Byte() % count; }

    // A length byte, then up to that many bytes.
    std::string Text() { return Bytes(Byte()); }

    std::string Bytes(std::size_t count) {
        std::size_t available = size_ - at_;
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), count < available ? count : available);
        at_ += bytes.size();
        return bytes;
    }

    std::string Rest() { return Bytes(size_ - at_); }
    bool AtEnd() const { return at_ == size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Bytes as C escapes, for the report of a broken property.
using fake::Escaped;

}  // namespace fuzz

// A broken property: says which and where, then aborts, which libFuzzer
// reports as a finding and saves the input for.
#define FUZZ_CHECK(condition, detail)                                                                  \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n  %s\n", __FILE__, __LINE__, #condition, \
                         std::string(detail).c_str());                                                 \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)
