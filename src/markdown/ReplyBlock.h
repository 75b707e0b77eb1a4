#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// A pipe table of a reply: one alignment per column, the header cells and the
// body rows, all of the same width.
struct ReplyTable {
    enum class Alignment { leading, center, trailing };

    QList<Alignment> columns;
    QStringList header;
    QList<QStringList> rows;

    // A table without rows, or none when the two lines are no table header.
    static std::optional<ReplyTable> make(QStringView headerLine, QStringView delimiter);
    // The trimmed cells of one table line, or none.
    static std::optional<QStringList> cells(QStringView line, bool requirePipe);

    bool operator==(const ReplyTable&) const = default;
};

// One block of reply text, with the space to leave above it.
struct ReplyBlock {
    enum class Kind { heading, item, code, table, paragraph, quote, rule };

    struct Style {
        Kind kind = Kind::paragraph;
        int level = 0;         // heading: 1..6
        QString marker;        // item: "•" or the ordered marker
        int depth = 0;         // item: 0..4
        QString language;      // code: the fence's language word
        ReplyTable table;      // table

        static Style heading(int level) { Style s; s.kind = Kind::heading; s.level = level; return s; }
        static Style item(QString marker, int depth) { Style s; s.kind = Kind::item; s.marker = std::move(marker); s.depth = depth; return s; }
        static Style code(QString language) { Style s; s.kind = Kind::code; s.language = std::move(language); return s; }
        static Style ofTable(ReplyTable table) { Style s; s.kind = Kind::table; s.table = std::move(table); return s; }
        static Style of(Kind kind) { Style s; s.kind = kind; return s; }
        bool operator==(const Style&) const = default;
    };

    Style style;
    QString text;
    double gap = 0;  // 0, 3, 8 or 10

    // Parses the markdown subset of replies; never fails.
    static QList<ReplyBlock> parse(QStringView text);

    bool operator==(const ReplyBlock&) const = default;
};

// The block parser over a text that grows at its end: each update re-parses
// from the start of the last block that may still change, or from the last
// row of a table still open, so the blocks before it (and their views) stay
// as they were.
class ReplyBlockStream {
public:
    // Returns the index of the first block that may differ from the previous
    // update's list (0 when the text was replaced rather than extended).
    qsizetype update(const QString& text);

    const QList<ReplyBlock>& blocks() const { return m_blocks; }
    const QString& text() const { return m_text; }

private:
    struct Line {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    // Parser state at the start of a line where no block is being collected,
    // or at a row of the table of the last block (its rows before it kept).
    struct Checkpoint {
        qsizetype line = 0;
        qsizetype blocks = 0;
        bool breakFlag = false;
        qsizetype tableRows = -1;
    };

    void splitFrom(qsizetype offset);
    void parseFrom(const Checkpoint& start);

    QString m_text;
    QList<Line> m_lines;
    QList<Checkpoint> m_checkpoints;
    QList<ReplyBlock> m_blocks;

    friend struct ReplyBlockParserRun;
};
