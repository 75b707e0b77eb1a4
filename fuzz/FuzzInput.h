#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// Takes a fuzz input apart: a few control bytes first, the rest as data.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    std::size_t left() const { return m_size - m_at; }
    // One control byte, 0 once the input is used up.
    std::uint8_t byte() { return empty() ? 0 : m_data[m_at++]; }
    // Up to n bytes.
    QByteArray take(std::size_t n)
    {
        n = std::min(n, left());
        QByteArray out(reinterpret_cast<const char*>(m_data + m_at), qsizetype(n));
        m_at += n;
        return out;
    }
    QByteArray rest() { return take(left()); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A broken property: the input goes to the crash file like any other finding.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)

#include <cstdio>
#include <cstdlib>
