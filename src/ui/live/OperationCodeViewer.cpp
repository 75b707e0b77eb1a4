/*
 * Shows the code of one file operation as a card: a header, a divider and a scroll area of rows.
 * The constructor makes the frame once and then calls rebuild, which turns the preview into rows,
 * highlights the old and new text as whole documents and passes each code row to sourceLine.
 * setPreview and toggleFold only change stored state and call rebuild again, so the body is always
 * derived afresh from the preview, the open folds, the live flag and the ink.
 */
#include "ui/live/OperationCodeViewer.h"

#include "ui/live/OperationCodeRows.h"
#include "ui/reply/CodeHtml.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QUrl>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

// The copy callback uses m_copyButton, which is created further down, so it must not run before
// that point. rebuild is called last because it puts its rows into m_area.
OperationCodeViewer::OperationCodeViewer(OperationCodePreview preview, bool isLiveStreaming,
                                         std::optional<ChatOperation::State> state, const ThinkingInk& ink,
                                         QWidget* parent)
    : QFrame(parent), m_preview(std::move(preview)), m_live(isLiveStreaming), m_state(state), m_ink(ink),
      m_copy([this] { m_copyButton->setText(m_copy.copied() ? QStringLiteral("✓ 已复制") : QStringLiteral("❐ 复制")); })
{
    setObjectName(QStringLiteral("OperationCodeViewer"));
    setStyleSheet(QStringLiteral("#OperationCodeViewer{background:%1;border:0.8px solid %2;border-radius:10px;}")
                      .arg(m_ink.look.dark ? QStringLiteral("#1d2026") : QStringLiteral("#fbfbfa"),
                           ThinkingInk::rgba(SkinPalette::withAlpha(m_ink.look.primary(), 0.09))));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* header = new QWidget;
    header->setFixedHeight(30);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(11, 0, 11, 0);
    row->setSpacing(8);
    const QString secondary = m_ink.look.secondary().name();
    // Each call appends to the header row, so the order of the calls below is the order on screen
    // from left to right.
    auto label = [&](const QString& text, const QString& style) {
        auto* l = new QLabel(text);
        l->setStyleSheet(style);
        row->addWidget(l);
        return l;
    };
    label(m_preview.kind == OperationCodePreview::Kind::edit ? QStringLiteral("✎") : QStringLiteral("▤"),
          QStringLiteral("font-size:11px;color:%1;").arg(secondary));
    label(m_preview.fileName, QStringLiteral("font-family:monospace;font-size:12px;font-weight:600;color:%1;")
                                  .arg(m_ink.look.primary().name()));
    label(m_preview.languageLabel(), QStringLiteral("font-size:11px;color:%1;").arg(secondary));
    if (m_preview.isTruncated == true)
        label(QStringLiteral("部分代码"), QStringLiteral("font-size:10px;color:%1;").arg(secondary));
    if (m_live)
        label(QStringLiteral("实时编写中…"), QStringLiteral("font-size:11px;color:%1;").arg(secondary));
    row->addStretch(1);
    // The button is offered only for an applied operation whose path is absolute and names an
    // existing regular file while the card is being built. The test for a path comes before the
    // two that dereference it.
    const bool revealable = m_state == ChatOperation::State::applied && m_preview.filePath
                            && m_preview.filePath->startsWith(u'/') && QFileInfo(*m_preview.filePath).isFile();
    if (revealable) {
        auto* reveal = new QToolButton;
        reveal->setAutoRaise(true);
        reveal->setText(QStringLiteral("📁"));
        reveal->setToolTip(QStringLiteral("在文件管理器中定位此文件"));
        // The path is copied into the handler, so the click does not read m_preview.
        connect(reveal, &QToolButton::clicked, this, [path = *m_preview.filePath] {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
            call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
            // The call does not block the interface. Its reply is not read, so a session without a
            // file manager on this name shows nothing on a click.
            QDBusConnection::sessionBus().asyncCall(call);
        });
        row->addWidget(reveal);
    }
    m_copyButton = new QToolButton;
    m_copyButton->setAutoRaise(true);
    m_copyButton->setText(QStringLiteral("❐ 复制"));
    m_copyButton->setStyleSheet(QStringLiteral("QToolButton{border:none;font-size:11.5px;color:%1;}").arg(secondary));
    // The content is read at the time of the click, so the button copies the text of the latest
    // preview, not the diff rows or their line numbers.
    connect(m_copyButton, &QToolButton::clicked, this, [this] { m_copy.copy(m_preview.content); });
    row->addWidget(m_copyButton);
    column->addWidget(header);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(ThinkingInk::rgba(SkinPalette::withAlpha(m_ink.look.primary(), 0.08))));
    column->addWidget(divider);
    m_area = new QScrollArea;
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // The viewport would otherwise paint its own background over that of the card.
    m_area->viewport()->setAutoFillBackground(false);
    // Maximum makes the size hint the upper limit of the height, so spare room in the parent's
    // layout does not stretch the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_area);
    rebuild();
}

void OperationCodeViewer::setPreview(const OperationCodePreview& preview, bool isLiveStreaming)
{
    // An unchanged preview returns early, which keeps the open folds and the existing row widgets.
    if (preview == m_preview && isLiveStreaming == m_live)
        return;
    m_preview = preview;
    m_live = isLiveStreaming;
    // Folds are keyed by positions in the old preview. Kept for a new one, they could open runs
    // the user never touched.
    m_openFolds.clear();
    rebuild();
}

void OperationCodeViewer::toggleFold(qsizetype first)
{
    // remove() tells whether the key was there, so one call both closes an open fold and detects a
    // closed one. With 12 not in the set it returns false and 12 is inserted; the next toggle
    // removes it.
    if (!m_openFolds.remove(first))
        m_openFolds.insert(first);
    rebuild();
}

// Builds one code row of fixed height. html goes into a rich text label as it is, so the caller
// must have escaped the source text in it. With dual set, the row has an old number, a new number
// and a marker column; without it, only the new number.
QWidget* OperationCodeViewer::sourceLine(const DiffRow& row, const QString& html, int gutter, bool dual)
{
    const ReplyAppearance& look = m_ink.look;
    const bool removed = row.kind == DiffLineKind::removed;
    const bool added = row.kind == DiffLineKind::added;
    // An unchanged row also gets the second colours here, but they never show: background and
    // border need a removed or added row, and its marker is empty.
    const QColor accent = added ? look.pick(0x74D59E, 0x18814B) : look.pick(0xFF9B9B, 0xB03943);
    const QColor tint = added ? look.pick(0x162D24, 0xF1F9F4) : look.pick(0x372227, 0xFDF2F2);
    auto* line = new QWidget;
    line->setFixedHeight(20);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setObjectName(QStringLiteral("SourceLine"));
    line->setStyleSheet(QStringLiteral("#SourceLine{background:%1;%2}")
                            .arg(removed || added ? tint.name() : QStringLiteral("transparent"),
                                 removed || added ? QStringLiteral("border-left:2.5px solid %1;").arg(accent.name())
                                                  : QString()));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(7, 0, 7, 0);
    h->setSpacing(4);
    const QString numberStyle = QStringLiteral("font-family:monospace;font-size:11px;color:%1;")
                                    .arg(ThinkingInk::rgba(SkinPalette::withAlpha(look.primary(), 0.47)));
    // A missing number still makes a label of the full gutter width, so the code of all rows
    // starts at the same x position.
    auto number = [&](std::optional<qsizetype> n) {
        auto* l = new QLabel(n ? QString::number(*n) : QString());
        l->setFixedWidth(gutter);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setStyleSheet(numberStyle);
        h->addWidget(l);
    };
    if (dual)
        number(row.oldNumber);
    number(row.newNumber);
    if (dual) {
        auto* marker = new QLabel(removed ? QStringLiteral("\u2212") : added ? QStringLiteral("+") : QString());
        marker->setFixedWidth(10);
        marker->setStyleSheet(QStringLiteral("font-family:monospace;font-size:12px;font-weight:600;color:%1;").arg(accent.name()));
        h->addWidget(marker);
    }
    auto* code = new QLabel;
    code->setTextFormat(Qt::RichText);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The pre element keeps indentation and runs of spaces. Both values go through one arg() call,
    // which replaces in a single pass, so a "%1" inside the code stays as written.
    code->setText(QStringLiteral("<pre style=\"margin:0;font-family:'DejaVu Sans Mono',monospace;font-size:13px;color:%1;\">%2</pre>")
                      .arg(look.primary().name(), html));
    h->addWidget(code);
    h->addStretch(1);
    return line;
}

// Makes the whole body anew from m_preview and m_openFolds and puts it in place of the last one.
// Rows come in three sorts: fold buttons, header lines and code lines, tested in that order.
void OperationCodeViewer::rebuild()
{
    m_rows = OperationCodeRows::rows(m_preview, false, m_openFolds);
    const bool dual = OperationCodeRows::showsDiff(m_preview, false);
    const QString language = QFileInfo(m_preview.fileName).suffix();
    // Whole texts are highlighted rather than single rows, so each row can take its tokens from
    // its line's place in the document. Without a new text the content stands in for it, and
    // without an old text that document is made from an empty string.
    const auto newDoc = CodeSyntaxHighlighter::document(m_preview.newText.value_or(m_preview.content), language);
    const auto oldDoc = CodeSyntaxHighlighter::document(m_preview.oldText.value_or(QString()), language);
    // Both number columns share one width, taken from the longer document: with 90 old and 1200
    // new lines it is computed for 1200.
    const int gutter = OperationCodeRows::gutterWidth(qMax(newDoc->lines().size(), oldDoc->lines().size()));
    const ReplyAppearance& look = m_ink.look;
    const QColor removedEmphasis = look.pick(0x682F3A, 0xF9D7D7);
    const QColor addedEmphasis = look.pick(0x20553A, 0xCDEED9);

    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    body->setObjectName(QStringLiteral("CodeRows"));
    body->setStyleSheet(QStringLiteral("#CodeRows{background:transparent;}"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    const QString secondary = look.secondary().name();
    for (const DiffRow& row : m_rows) {
        if (row.foldedRange) {
            auto* fold = new QPushButton(row.text);
            fold->setObjectName(QStringLiteral("ExpandCodeFold-%1").arg(row.foldedRange->first));
            fold->setFixedHeight(25);
            fold->setFlat(true);
            fold->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0 12px;font-size:11.5px;color:%1;background:%2;border:none;}")
                                    .arg(secondary, ThinkingInk::rgba(SkinPalette::withAlpha(look.secondary(), 0.065))));
            // Copied because row refers into m_rows, which the next rebuild replaces.
            const qsizetype first = row.foldedRange->first;
            connect(fold, &QPushButton::clicked, this, [this, first] { toggleFold(first); });
            column->addWidget(fold);
            continue;
        }
        if (row.kind == DiffLineKind::header) {
            auto* header = new QLabel(row.text);
            header->setFixedHeight(22);
            header->setContentsMargins(12, 0, 12, 0);
            header->setStyleSheet(QStringLiteral("font-family:monospace;font-size:11px;color:%1;").arg(secondary));
            column->addWidget(header);
            continue;
        }
        // Line numbers count from 1 and the list from 0, so number 12 gives index 11. The new
        // number is preferred to the old one; a row with neither gives -1, which fails the range
        // test below.
        const qsizetype index = row.newNumber.value_or(row.oldNumber.value_or(0)) - 1;
        const auto& lines = row.kind == DiffLineKind::removed ? oldDoc->lines() : newDoc->lines();
        QString html;
        if (row.text.isEmpty()) {
            html = QStringLiteral(" ");
        } else if (!row.emphasizedRanges.isEmpty()) {
            // Emphasised rows are written without syntax colours: escaped plain text, with a
            // background behind the changed parts.
            const QColor e = row.kind == DiffLineKind::added ? addedEmphasis : removedEmphasis;
            qsizetype at = 0;
            for (const auto& r : row.emphasizedRanges) {
                // A range that starts inside the previous one or runs past the text is skipped.
                // Its characters are not lost, since at stays put and they come out as plain text
                // later.
                if (r.start < at || r.end() > row.text.size())
                    continue;
                // For "let a = 1;" with a range at 4 of length 1, this writes "let ", then "a" in
                // a span, sets at to 5, and the rest " = 1;" follows after the loop.
                html += row.text.mid(at, r.start - at).toHtmlEscaped();
                html += QStringLiteral("<span style=\"background:%1\">%2</span>").arg(e.name(), row.text.mid(r.start, r.length).toHtmlEscaped());
                at = r.end();
            }
            html += row.text.mid(at).toHtmlEscaped();
        } else if (index >= 0 && index < lines.size() && lines[index].text == row.text) {
            // Tokens are positions in the document's own line, so they are used only when that
            // line equals the row's text. On other text they would colour the wrong characters.
            html = CodeHtml::spans(lines[index].text, lines[index].tokens, look);
        } else {
            // Reached when the numbers do not lead to the same text in the document. The code
            // still shows, uncoloured but escaped for the rich text label.
            html = row.text.toHtmlEscaped();
        }
        column->addWidget(sourceLine(row, html, gutter, dual));
    }
    column->addStretch(1);
    // The scroll area takes ownership of the new body and deletes the one it held, so pointers to
    // old row widgets end here.
    m_area->setWidget(body);
    m_body = body;
    // The height follows the number of rows, folds and headers included, so opening a fold can
    // change the size of the card.
    m_area->setFixedHeight(OperationCodeRows::cardHeight(m_rows.size()));
    if (m_live)
        m_area->verticalScrollBar()->setValue(m_area->verticalScrollBar()->maximum());
}
