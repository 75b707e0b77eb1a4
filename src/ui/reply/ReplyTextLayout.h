#pragma once

#include "ui/reply/InlineMarkdown.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QFont>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// One piece of inline reply text, styled run by run and laid out with
// QTextLayout. The line breaks are cached per width, so asking again for
// the same width costs nothing; drawing never lays out. A word longer than
// longestWord characters (a long address, a base64 string) is laid out with
// a chance to break every wordBreakStep characters: the toolkit's line
// breaking takes time that grows with the square of a word's length. A text
// longer than splitLength is laid out as a column of segments of at most
// segmentLength (denseSegmentLength where its first units are mostly marks
// or format characters), each ending at a line end, else a break chance
// (where a line ends early), so that a piece grown at its end keeps the layouts of
// its earlier segments (keepSegmentsOf). A text may be laid out a few
// segments at a time (layoutSome): the others stand at an estimated height
// until laid, and those a point, a paint or a link look at are laid then.
// The text and every position this piece answers are those of the text given.
class ReplyTextLayout {
public:
    struct Style {
        int size = 14;
        bool heading = false;  // every run semibold
        QColor text;
        QColor link;
        QColor codeBackground;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    struct Link {
        int start = 0;
        int length = 0;
        QString url;
    };

    ReplyTextLayout(const QList<InlineMarkdown::Run>& runs, const Style& style);
    ReplyTextLayout(const ReplyTextLayout&) = delete;
    ReplyTextLayout& operator=(const ReplyTextLayout&) = delete;

    // Lays the text out to the width (no wrapping when width <= 0) and
    // answers its height in whole pixels.
    int layout(int width);
    // As layout, laying out segments not laid at the width yet while budget
    // (characters, less those laid) lasts and the deadline has not passed;
    // the others are estimated until laid.
    int layoutSome(int width, int& budget, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // Every segment laid at the width laid.
    bool whole() const { return m_whole; }
    // Lays out the segments reaching into [top, bottom) at the width laid,
    // the first of them whatever the deadline, the others until it passes;
    // answers whether any was.
    bool layOutWithin(qreal top, qreal bottom, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    int height() const { return m_height; }
    // The width the text needs without wrapping, rounded up.
    int idealWidth();
    // The baseline of the first line, from the top.
    qreal firstBaseline() const;

    // Lines outside clip (in the painter's coordinates, when valid) are not drawn.
    void draw(QPainter* painter, const QPointF& origin, int selectionStart = -1, int selectionEnd = -1,
              const QColor& selection = {}, const QRectF& clip = {}) const;
    // The text position nearest to a point (relative to the piece's origin).
    int positionAt(const QPointF& point) const;
    // The address of the link whose glyphs contain the point.
    std::optional<QString> linkAt(const QPointF& point) const;

    // How far from the top this layout draws exactly as before does, both
    // laid out: down to the first line that differs in place, text or
    // formats; before's last line always counts as differing.
    int sameTopAs(const ReplyTextLayout& before) const;
    // Takes over before's laid segments that this text holds unchanged, in
    // place, with their formats (a text grown at its end, the same style).
    void keepSegmentsOf(const ReplyTextLayout& before);
    qsizetype segmentCount() const { return qsizetype(m_segments.size()); }
    // Segment layouts this piece made (kept ones are not counted), and all
    // pieces of the process.
    qsizetype segmentLayouts() const { return m_segmentLayouts; }
    static qsizetype allSegmentLayouts();

    const QString& text() const { return m_text; }
    // The text as laid out: line feeds as line separators, and a zero-width
    // space where a long word may break.
    const QString& laidText() const { return m_shown; }
    static constexpr int longestWord = 80;
    static constexpr int wordBreakStep = 16;
    // A cluster of more code units (a letter under endless marks) breaks
    // there too: shaping one cluster takes time that grows with its square.
    static constexpr int longestCluster = 64;
    static constexpr int segmentLength = 8192;
    // A segment mostly of marks, joiners or other format characters, slow
    // to shape, is cut shorter.
    static constexpr int denseSegmentLength = 2048;
    static constexpr int splitLength = 32768;
    const QList<Link>& links() const { return m_links; }
    const QList<QTextLayout::FormatRange>& formats() const { return m_formats; }

    // The body font of a size, and the monospaced font of code (13 px).
    static QFont bodyFont(int size, bool semibold = false);
    static QFont codeFont(int pixelSize = 13);
    // The families of code: what the monospaced font lacks (CJK) comes from
    // the application's font, whose face is loaded already, not from a
    // second CJK face the system would pick for monospace.
    static QStringList codeFamilies();
    // The same families as a style sheet's or a span's declaration.
    static QString codeFamilyStyle();
    // The space added below every line: 14 px text advances 22 px a line.
    static qreal extraLeading();

private:
    // Positions between the text given and the one laid out, which holds a
    // zero-width space before each of m_breaks.
    int shownPosition(int position) const;
    int givenPosition(int shown) const;
    void findWordBreaks();
    // A stretch of m_shown with a layout of its own, its lines from y 0. One
    // ending at a line end lays out its text without it: the segment's end
    // ends the line, and a layout ending in one would add an empty line.
    struct Segment {
        int start = 0;
        int length = 0;
        int laid = 0;  // the characters laid out from start
        int lineEnds = 0;  // within what is laid
        QList<QTextLayout::FormatRange> formats;  // from the segment's start
        QTextLayout layout;
        int width = -2;
        qreal bottom = 0;  // of its last line, from its own top
    };
    void cutSegments();
    // Whether the denseSegmentLength units from start are mostly slow to shape.
    bool dense(int start) const;
    int segmentEnd(int start, int length) const;
    std::shared_ptr<Segment> makeSegment(int start, int length, int laid) const;
    void layoutSegment(Segment& segment, int key);
    // Lays segment k out at the width laid when it is not yet.
    const Segment& laidSegment(size_t k) const;
    // Places the segments one below the other, the unlaid ones at their estimate.
    void stack();
    qreal estimatedBottom(const Segment& segment, int key) const;
    // The segment holding the point's height (the last when below all).
    size_t segmentAt(qreal y) const;

    QString m_text;  // with line feeds as in the source
    QString m_shown;  // as laid out
    std::vector<int> m_breaks;
    std::vector<int> m_shownBreaks;  // where each zero-width space is in m_shown
    QList<QTextLayout::FormatRange> m_shownFormats;
    QFont m_font;
    QTextOption m_option;
    // Shared with a later piece that kept them; laid out again only when
    // held alone.
    std::vector<std::shared_ptr<Segment>> m_segments;
    std::vector<qreal> m_tops;  // of each segment at the laid width
    std::vector<qreal> m_bottoms;  // from its top, laid or estimated
    bool m_whole = false;
    mutable qreal m_advance = -1;  // an estimated width of one character
    qsizetype m_segmentLayouts = 0;
    QList<QTextLayout::FormatRange> m_formats;
    QList<Link> m_links;
    int m_width = -2;
    int m_height = 0;
    int m_idealWidth = -1;
};
