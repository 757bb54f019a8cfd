#pragma once
// One owner per handle: a move-only holder that releases its handle exactly once.

#include <utility>

template <class T, auto Close> class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T h) : m_h(h) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_h(std::exchange(other.m_h, T{})) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_h, T{}));
        return *this;
    }

    T get() const { return m_h; }
    explicit operator bool() const { return m_h != T{}; }

    // Releases the current handle and hands out its slot for an API that writes a new one.
    T* put() {
        reset();
        return &m_h;
    }

    // Releases the current handle, if any, and takes ownership of h.
    void reset(T h = T{}) {
        if (m_h) Close(m_h);
        m_h = h;
    }

    // Gives up ownership without releasing.
    T release() { return std::exchange(m_h, T{}); }

private:
    T m_h{};
};
