#pragma once

#include <QString>
#include <optional>

// The short headline the live turn view shows while a model only reasons:
// its newest prose sentence outside code fences.
namespace LiveThoughtHeadline {

// Incremental code-fence tracking of a growing text: each byte is scanned
// once however often the text is republished.
struct FenceCursor {
    qint64 consumed = 0;  // UTF-8 bytes already scanned
    qint64 ticks = 0;     // current run of backticks, 0 to 2
    bool inside = false;  // the scanned text ends inside a fence

    // Advances over the part of text not seen yet; a shorter text restarts.
    void consume(const QString& text);

    bool operator==(const FenceCursor& other) const
    {
        return consumed == other.consumed && ticks == other.ticks && inside == other.inside;
    }

private:
    // Where consumed falls in the last text, so a grown text is not re-measured.
    qsizetype m_units = 0;
    qint64 m_unitsFor = -1;
};

// "正在构思 · " and the sentence, or "正在思考". Without endsInsideFence the
// whole text is scanned for it.
QString title(const QString& reasoning, std::optional<bool> endsInsideFence = std::nullopt);

}  // namespace LiveThoughtHeadline
