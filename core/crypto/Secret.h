// SPDX-License-Identifier: Apache-2.0
// Wiping memory that held secrets or plaintext: one function and the RAII
// holders built on it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace fx {

// Clears `n` bytes at `p` in a way the compiler may not optimise away.
void Wipe(void* p, size_t n);

// Wipes an object in place when it goes out of scope.
template <typename T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& value) : value_(value) {}
    ~WipeOnExit() { Wipe(&value_, sizeof value_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    T& value_;
};

// A fixed-size array of secret bytes, wiped when it goes.
template <size_t N>
struct SecretBytes {
    std::array<unsigned char, N> bytes {};
    ~SecretBytes() { Wipe(bytes.data(), N); }
    unsigned char* data() { return bytes.data(); }
    const unsigned char* data() const { return bytes.data(); }
    static constexpr size_t size() { return N; }
};

// A heap buffer that may hold plaintext or key material; wiped when released.
class SecretBuffer {
public:
    SecretBuffer() = default;
    explicit SecretBuffer(size_t size) : data_(size ? new unsigned char[size] : nullptr), size_(size) {}
    ~SecretBuffer() { Release(); }
    SecretBuffer(SecretBuffer&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) { other.size_ = 0; }
    SecretBuffer& operator=(SecretBuffer&& other) noexcept
    {
        if (this != &other) {
            Release();
            data_ = std::move(other.data_);
            size_ = other.size_;
            other.size_ = 0;
        }
        return *this;
    }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    unsigned char* get() { return data_.get(); }
    const unsigned char* get() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    void Release()
    {
        if (data_)
            Wipe(data_.get(), size_);
        data_.reset();
        size_ = 0;
    }
    std::unique_ptr<unsigned char[]> data_;
    size_t size_ = 0;
};

// A std::string that held a secret (a password read from a terminal), wiped when it goes.
struct SecretString {
    std::string bytes;
    ~SecretString()
    {
        if (!bytes.empty())
            Wipe(&bytes[0], bytes.size());
    }
};

} // namespace fx
