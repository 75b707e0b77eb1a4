#pragma once

#include <atomic>
#include <optional>
#include <type_traits>
#include <utility>

// An optional value kept on the heap, one pointer wide, for record fields that
// are rarely set. Reads like std::optional; copies share the value until one of
// them is changed through a non-const access, which then copies it first.
template <typename T>
class Boxed {
public:
    using value_type = T;

    Boxed() noexcept = default;
    Boxed(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
    Boxed(const T& value) : m_node(new Node{1, value}) {}  // NOLINT
    Boxed(T&& value) : m_node(new Node{1, std::move(value)}) {}  // NOLINT
    // Anything else T is made from, as std::optional takes it.
    template <typename U, typename Plain = std::remove_cvref_t<U>,
              std::enable_if_t<!std::is_same_v<Plain, T> && !std::is_same_v<Plain, Boxed>
                                   && !std::is_same_v<Plain, std::nullopt_t> && !std::is_same_v<Plain, std::optional<T>>
                                   && std::is_constructible_v<T, U&&>,
                               int> = 0>
    Boxed(U&& value) : m_node(new Node{1, T(std::forward<U>(value))})  // NOLINT
    {
    }
    Boxed(const std::optional<T>& value) : m_node(value ? new Node{1, *value} : nullptr) {}  // NOLINT
    Boxed(std::optional<T>&& value) : m_node(value ? new Node{1, std::move(*value)} : nullptr) {}  // NOLINT
    // An optional of anything else T is made from, as std::optional converts.
    template <typename U, std::enable_if_t<!std::is_same_v<U, T> && std::is_constructible_v<T, const U&>, int> = 0>
    Boxed(const std::optional<U>& value) : m_node(value ? new Node{1, T(*value)} : nullptr)  // NOLINT
    {
    }

    Boxed(const Boxed& other) noexcept : m_node(other.m_node)
    {
        if (m_node)
            m_node->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Boxed(Boxed&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
    ~Boxed() { release(); }

    Boxed& operator=(Boxed other) noexcept
    {
        std::swap(m_node, other.m_node);
        return *this;
    }
    Boxed& operator=(std::nullopt_t) noexcept
    {
        reset();
        return *this;
    }

    bool has_value() const noexcept { return m_node != nullptr; }
    explicit operator bool() const noexcept { return m_node != nullptr; }

    const T& operator*() const { return m_node->value; }
    const T* operator->() const { return &m_node->value; }
    T& operator*() { return detached(); }
    T* operator->() { return &detached(); }

    const T& value() const
    {
        if (!m_node)
            throw std::bad_optional_access();
        return m_node->value;
    }
    T& value()
    {
        if (!m_node)
            throw std::bad_optional_access();
        return detached();
    }
    template <typename U>
    T value_or(U&& fallback) const
    {
        return m_node ? m_node->value : T(std::forward<U>(fallback));
    }

    void reset() noexcept
    {
        release();
        m_node = nullptr;
    }
    template <typename... Args>
    T& emplace(Args&&... args)
    {
        Node* node = new Node{1, T(std::forward<Args>(args)...)};
        release();
        m_node = node;
        return node->value;
    }

    std::optional<T> optional() const { return m_node ? std::optional<T>(m_node->value) : std::nullopt; }
    operator std::optional<T>() const { return optional(); }  // NOLINT: for callers that take an optional

    friend bool operator==(const Boxed& a, const Boxed& b)
    {
        if (a.m_node == b.m_node)
            return true;
        return a.m_node && b.m_node && a.m_node->value == b.m_node->value;
    }
    friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a.m_node; }
    friend bool operator==(const Boxed& a, const T& b) { return a.m_node && a.m_node->value == b; }
    // Beside an optional, as two optionals compare (the standard's own
    // overloads would compare a box with the optional's value).
    template <typename U>
        requires std::is_same_v<U, T>
    friend bool operator==(const Boxed& a, const std::optional<U>& b)
    {
        if (!a.m_node || !b)
            return !a.m_node && !b;
        return a.m_node->value == *b;
    }

private:
    struct Node {
        std::atomic<int> refs;
        T value;
    };

    void release() noexcept
    {
        if (m_node && m_node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_node;
    }
    // The value, copied first when another box shares it.
    T& detached()
    {
        if (m_node->refs.load(std::memory_order_acquire) != 1) {
            Node* copy = new Node{1, m_node->value};
            release();
            m_node = copy;
        }
        return m_node->value;
    }

    Node* m_node = nullptr;
};
