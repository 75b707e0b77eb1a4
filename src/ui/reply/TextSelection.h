#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <utility>

// A selection over pieces of text in reading order: an anchor where the
// press was and a focus where the pointer is, each a piece and an offset.
class TextSelection {
public:
    struct Position {
        qsizetype piece = 0;
        int offset = 0;
        auto operator<=>(const Position&) const = default;
    };

    void start(Position at) { m_anchor = m_focus = at; }
    void extend(Position at)
    {
        if (m_anchor)
            m_focus = at;
    }
    void clear() { m_anchor.reset(); m_focus.reset(); }
    bool isEmpty() const { return !m_anchor || *m_anchor == *m_focus; }
    std::optional<Position> anchor() const { return m_anchor; }
    std::optional<Position> focus() const { return m_focus; }
    // Drops the selection when it reaches the piece or beyond it (those
    // pieces are being replaced).
    void dropFrom(qsizetype piece)
    {
        if (m_anchor && qMax(m_anchor->piece, m_focus->piece) >= piece)
            clear();
    }

    // The selected offsets [start, end) of a piece of the given length, or
    // none when the piece is outside the selection.
    std::optional<std::pair<int, int>> range(qsizetype piece, int length) const
    {
        if (isEmpty())
            return std::nullopt;
        const auto [lo, hi] = ordered();
        if (piece < lo.piece || piece > hi.piece)
            return std::nullopt;
        const int start = piece == lo.piece ? lo.offset : 0;
        const int end = piece == hi.piece ? hi.offset : length;
        if (end <= start)
            return std::nullopt;
        return std::pair{start, end};
    }

    // The selected text; pieces are joined with line feeds.
    QString text(const std::function<QString(qsizetype)>& pieceText) const
    {
        if (isEmpty())
            return QString();
        const auto [lo, hi] = ordered();
        QString out;
        for (qsizetype p = lo.piece; p <= hi.piece; ++p) {
            const QString t = pieceText(p);
            const int start = p == lo.piece ? lo.offset : 0;
            const int end = p == hi.piece ? hi.offset : int(t.size());
            if (p > lo.piece)
                out += u'\n';
            out += t.mid(start, qMax(0, end - start));
        }
        return out;
    }

private:
    std::pair<Position, Position> ordered() const
    {
        return *m_anchor < *m_focus ? std::pair{*m_anchor, *m_focus} : std::pair{*m_focus, *m_anchor};
    }

    std::optional<Position> m_anchor;
    std::optional<Position> m_focus;
};
