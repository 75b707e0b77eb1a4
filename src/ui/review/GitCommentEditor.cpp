/*
 * Runs a window-modal sheet that offers a hunk's changed lines in a list and takes a comment on
 * the chosen one. The constructor creates an item for every line but only the first row widgets;
 * scrolling, resizing and showing start a timer whose timeout fills in the rows in view. Selection
 * and text changes both lead to the check that enables the submit button. A click on that button
 * or Return in the field passes the line and the trimmed text to the callback, which is left to
 * close the sheet.
 */
#include "ui/review/GitCommentEditor.h"
#include "ui/kit/PlainText.h"

#include "base/TextControls.h"
#include "ui/review/GitPatchView.h"
#include "ui/review/ReviewWidgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

using namespace reviewwidgets;

namespace {

QWidget* lineRow(const GitChangedLine& line, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("LineRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(8);
    const bool added = line.image == GitChangedLine::Image::revised;
    auto* marker = new QLabel(added ? QStringLiteral("+") : QStringLiteral("\u2212"), row);
    marker->setObjectName(QStringLiteral("LineMarker"));
    marker->setFont(monospaced());
    marker->setStyleSheet(colourStyle(added ? green() : red()));
    layout->addWidget(marker);
    auto* location = plaintext::label(line.location(), row);
    location->setObjectName(QStringLiteral("LineLocation"));
    location->setFont(monospaced());
    location->setStyleSheet(colourStyle(secondary()));
    layout->addWidget(location);
    auto* text = new ElidedLabel(text::escapedLayoutControls(line.text), Qt::ElideRight, row);
    text->setObjectName(QStringLiteral("LineText"));
    text->setFont(monospaced());
    text->setToolTip(QString());
    layout->addWidget(text, 1);
    return row;
}

}  // namespace

GitCommentEditor::GitCommentEditor(const QString& path, const GitCommentTarget& target, Submit submit, QWidget* parent)
    : QDialog(parent), m_lines(target.lines), m_onSubmit(std::move(submit))
{
    setObjectName(QStringLiteral("GitCommentEditor"));
    setWindowTitle(QStringLiteral("添加行内意见"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(465);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("添加行内意见"), this);
    title->setFont(sized(title->font(), 17, true));
    layout->addWidget(title);
    auto* where = new ElidedLabel(text::escapedLayoutControls(path) + QStringLiteral(" · ") + gitpatchside::label(target.section.side),
                                  Qt::ElideMiddle, this);
    where->setObjectName(QStringLiteral("CommentWhere"));
    where->setToolTip(plaintext::toolTip(text::escapedLayoutControls(path)));
    where->setFont(sized(where->font(), 12));
    where->setStyleSheet(colourStyle(secondary()));
    layout->addWidget(where);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("CommentLines"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every line gets an item; the rows drawn in them are made as they come into view, since a row for
    // each of thousands holds the window for seconds.
    QSize rowSize;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const GitChangedLine& line = m_lines.at(i);
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, line.location());
        // The accessible text sits on the item rather than on the row widget, so it is there for
        // lines whose row has not been made yet.
        item->setData(Qt::AccessibleTextRole, line.location() + QLatin1Char(' ') + line.text);
        QWidget* row = i < kFirstRows ? lineRow(line, m_list) : nullptr;
        if (row)
            rowSize = row->sizeHint();
        // Items past the first kFirstRows borrow the size of the last row made, here that of row
        // 19, so the scroll range is right before their widgets exist.
        item->setSizeHint(rowSize);
        if (row)
            m_list->setItemWidget(item, row);
    }
    m_rowsTimer.setSingleShot(true);
    // An interval of 0 lets the events already queued run first, so a burst of scroll steps ends
    // in one fillRows().
    m_rowsTimer.setInterval(0);
    connect(&m_rowsTimer, &QTimer::timeout, this, &GitCommentEditor::fillRows);
    // The overload without arguments is picked on purpose: start(int) would take the scroll
    // position as the timer's interval.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, &m_rowsTimer, qOverload<>(&QTimer::start));
    m_list->viewport()->installEventFilter(this);
    int rows = 0;
    for (int i = 0; i < std::min(m_list->count(), 8); ++i)
        rows += m_list->sizeHintForRow(i);
    // With eight rows of 24 and a frame of 1 this is 192 + 2 + 4 = 198, cut to 170; a single row
    // gives 30 and is raised to 95.
    m_list->setFixedHeight(std::clamp(rows + 2 * m_list->frameWidth() + 4, 95, 170));
    layout->addWidget(m_list);

    m_comment = new QPlainTextEdit(this);
    m_comment->setObjectName(QStringLiteral("CommentField"));
    m_comment->setPlaceholderText(QStringLiteral("你希望如何修改这一行？"));
    m_comment->setTabChangesFocus(true);
    m_comment->installEventFilter(this);
    layout->addWidget(m_comment);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_submit = new QPushButton(QStringLiteral("加入对话草稿"), this);
    m_submit->setDefault(true);
    connect(m_submit, &QPushButton::clicked, this, &GitCommentEditor::submitNow);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &GitCommentEditor::refreshReady);
    connect(m_comment, &QPlainTextEdit::textChanged, this, [this] {
        fitCommentHeight();
        refreshReady();
    });
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    fitCommentHeight();
    // With no lines there is no selection change to trigger the check, so the button's first state
    // is set explicitly.
    refreshReady();
    m_comment->setFocus();
}

void GitCommentEditor::fillRows()
{
    const QRect view = m_list->viewport()->rect();
    const QModelIndex top = m_list->indexAt(view.topLeft());
    if (!top.isValid())
        return;
    const QModelIndex bottom = m_list->indexAt(QPoint(0, view.bottom()));
    // No item at the bottom edge means the list ends above it, so the range runs to the last item.
    const int last = bottom.isValid() ? bottom.row() : m_list->count() - 1;
    for (int row = top.row(); row <= last && row < m_lines.size(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        if (!m_list->itemWidget(item)) {
            QWidget* shown = lineRow(m_lines.at(row), m_list);
            m_list->setItemWidget(item, shown);
            shown->show();
        }
    }
}

std::optional<GitChangedLine> GitCommentEditor::selectedLine() const
{
    const QList<QListWidgetItem*> items = m_list->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    const int row = m_list->row(items.first());
    // A row number is used directly as an index into m_lines, so the list must keep the
    // constructor's order: no sorting, and no inserting or removing items on one side only.
    if (row < 0 || row >= m_lines.size())
        return std::nullopt;
    return m_lines.at(row);
}

void GitCommentEditor::refreshReady()
{
    m_submit->setEnabled(selectedLine().has_value() && !m_comment->toPlainText().trimmed().isEmpty());
}

void GitCommentEditor::submitNow()
{
    // Return in the field gets here without passing the button, so its enabled state proves
    // nothing and both conditions are tested again.
    const std::optional<GitChangedLine> line = selectedLine();
    const QString comment = m_comment->toPlainText().trimmed();
    if (!line || comment.isEmpty())
        return;
    if (m_onSubmit)
        m_onSubmit(*line, comment);
}

void GitCommentEditor::fitCommentHeight()
{
    const QFontMetrics metrics(m_comment->font());
    int lines = 0;
    // Laid-out lines are counted, not paragraphs, so one long wrapped paragraph makes the field
    // grow too. A block without a layout counts as one line.
    for (QTextBlock block = m_comment->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 2, 5);
    const int margins = static_cast<int>(m_comment->document()->documentMargin() * 2) + 2 * m_comment->frameWidth();
    // Three lines at a spacing of 16 with a document margin of 4 and a frame of 1 give 48 + 10 + 2
    // = 60.
    const int height = lines * metrics.lineSpacing() + margins + 2;
    // Most keystrokes leave the line count alone; stopping here spares the dialog a new layout for
    // each of them.
    if (m_comment->height() == height && m_comment->minimumHeight() == height)
        return;
    m_comment->setFixedHeight(height);
    // The layout has to take in the field's new height first, or sizeHint() below could still give
    // the old one.
    layout()->activate();
    resize(width(), sizeHint().height());
}

bool GitCommentEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Return hands the comment over; Shift+Return starts a new line.
    if (watched == m_list->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        m_rowsTimer.start();
    if (watched == m_comment && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            submitNow();
            // The key is swallowed even when submitNow() refused an empty comment, so a plain
            // Return never puts a line break in the field.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
