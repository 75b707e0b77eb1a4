#pragma once

#include "base/Boxed.h"

// The rarely set fields of a record kept together on the heap, one pointer
// wide: made on the first write, shared by copies until one of them writes.
// An absent part reads as a default one, and compares equal to it.
template <typename T>
class BoxedPart {
public:
    const T& get() const { return m_box ? *m_box : none(); }
    // Makes the part when there is none; copies it first when shared.
    T& edit()
    {
        if (!m_box)
            m_box.emplace();
        return *m_box;
    }
    bool isMade() const { return m_box.has_value(); }

    friend bool operator==(const BoxedPart& a, const BoxedPart& b) { return a.get() == b.get(); }

private:
    static const T& none()
    {
        static const T empty;
        return empty;
    }

    Boxed<T> m_box;
};
