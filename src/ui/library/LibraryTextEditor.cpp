/*
 * Edits a UTF-8 text file in a dialog and hands the result to the store to be written. load splits
 * the text into lines and numbers the editor's blocks; text joins them back with those numbers,
 * and comparing that with the loaded original decides whether anything changed. That answer drives
 * the save button and every way of closing. Three flags steer the rest: m_loaded permits editing,
 * m_saving stops a second save, and m_closing lets the dialog go without another check.
 */
#include "ui/library/LibraryTextEditor.h"

#include "ui/kit/ElidedLabel.h"
#include "base/Async.h"
#include "base/OwnFile.h"
#include "base/Text.h"
#include "library/LibrarySpaceStore.h"
#include "ui/kit/DestructiveConfirmation.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cstring>

LibraryTextEditor::LibraryTextEditor(LibrarySpaceItem item, LibrarySpaceStore& store, QWidget* parent)
    : QDialog(parent), m_item(std::move(item)), m_store(store)
{
    setObjectName(QStringLiteral("LibraryTextEditor"));
    setWindowTitle(m_item.title);
    setMinimumSize(410, 315);
    resize(580, 440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    // A long title is cut in its middle, so the buttons beside it stay in the sheet.
    auto* title = new ElidedLabel(m_item.title, Qt::ElideMiddle, this);
    title->setObjectName(QStringLiteral("LibrarySheetTitle"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title, 1);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("LibraryEditorClose"));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise trigger one.
    close->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("LibraryEditorSave"));
    m_save->setAutoDefault(false);
    header->addWidget(close);
    header->addWidget(m_save);
    layout->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("LibraryEditorText"));
    QFont body = m_editor->font();
    body.setPixelSize(15);
    m_editor->setFont(body);
    layout->addWidget(m_editor, 1);
    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("LibraryEditorError"));
    m_errorLine->setStyleSheet(QStringLiteral("color: #d70015;"));
    m_errorLine->setWordWrap(true);
    // Messages can contain file paths, which must not be taken for markup.
    m_errorLine->setTextFormat(Qt::PlainText);
    m_errorLine->hide();
    layout->addWidget(m_errorLine);

    connect(close, &QPushButton::clicked, this, &LibraryTextEditor::requestClose);
    connect(m_save, &QPushButton::clicked, this, &LibraryTextEditor::save);
    auto* shortcut = new QShortcut(QKeySequence::Save, this);
    connect(shortcut, &QShortcut::activated, this, [this] {
        // The shortcut follows the button, so it does nothing while a save runs or the text is
        // unchanged.
        if (m_save->isEnabled())
            save();
    });
    connect(m_editor, &QPlainTextEdit::textChanged, this, &LibraryTextEditor::updateState);
    load();
    // Filling the editor in load emits textChanged while m_loaded is still false, so the state has
    // to be worked out once more here.
    updateState();
}

// Every early return leaves m_loaded false: the editor stays disabled, isChanged is false, and the
// dialog can only be read and closed.
void LibraryTextEditor::load()
{
    const std::optional<QString> path = m_store.url(m_item);
    if (!path) {
        showError(QStringLiteral("文件已移到别处或被删除。"));
        return;
    }
    const QFileInfo info(*path);
    // Only a regular file, opened without waiting (a pipe put in its place
    // would hold the window) and read within the bound (a link to a device).
    const ownfile::Read read = ownfile::read(*path, sizeLimit);
    switch (read.outcome) {
    case ownfile::Read::Outcome::missing:
        showError(QStringLiteral("无法读取文件“%1”：文件不存在。").arg(*path));
        return;
    case ownfile::Read::Outcome::tooLarge:
        showError(QStringLiteral("文件太大，请用其他编辑器打开。"));
        return;
    case ownfile::Read::Outcome::notRegular:
        showError(QStringLiteral("请选择可读取的普通文件。"));
        return;
    case ownfile::Read::Outcome::failed:
        showError(QString::fromLocal8Bit(std::strerror(read.error)));
        return;
    case ownfile::Read::Outcome::loaded:
        break;
    }
    const QByteArray& bytes = read.bytes;
    // The byte order mark stays in the text compared on save, out of the lines shown.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString content = decoder.decode(bytes);
    // Asked only after decode, which is what records invalid bytes. Going on with replacement
    // characters would write them back on the next save.
    if (decoder.hasError()) {
        showError(QStringLiteral("无法读取文件“%1”：内容不是有效的 UTF-8 文本。").arg(info.fileName()));
        return;
    }
    // Keeps the mark, because text puts it in front again and the two are compared whole.
    m_original = content;
    const bool marked = content.startsWith(QChar::ByteOrderMark);
    m_mark = marked ? QString(QChar::ByteOrderMark) : QString();
    m_lines = LibraryEditorLines(marked ? content.mid(1) : content);
    m_editor->setPlainText(m_lines.lines().join(QLatin1Char('\n')));
    // Each block remembers the loaded line it is; blocks the user makes have none.
    int line = 0;
    // A file of three lines gets the states 0, 1 and 2; a block without a number reports -1, and
    // text passes these values on to the join.
    for (QTextBlock block = m_editor->document()->begin(); block.isValid(); block = block.next())
        block.setUserState(line++);
    m_loaded = true;
}

// m_error keeps the message as given, while the label gets a form whose long words can wrap. An
// empty message hides the line. The leading colons are needed because the member text hides the
// namespace of that name.
void LibraryTextEditor::showError(const QString& message)
{
    m_error = message;
    m_errorLine->setText(::text::longWordsBreakable(message));
    m_errorLine->setVisible(!message.isEmpty());
}

// Builds two parallel lists, one entry per block: the characters shown and the loaded line the
// block came from.
QString LibraryTextEditor::text() const
{
    // Each block's own characters: plain text would turn no-break spaces into spaces.
    QStringList shown;
    QList<int> origins;
    const QTextDocument* document = m_editor->document();
    shown.reserve(document->blockCount());
    origins.reserve(document->blockCount());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        shown.append(block.text());
        origins.append(block.userState());
    }
    return m_mark + m_lines.join(shown, origins);
}

// Replaces the whole document, so the line numbers set by load are gone, while m_original stays
// and the new text is compared with the file as loaded.
void LibraryTextEditor::setText(const QString& text)
{
    m_editor->setPlainText(LibraryEditorLines::split(text).join(QLatin1Char('\n')));
}

// Compares content rather than tracking keystrokes, so typing something and taking it back counts
// as unchanged. Each call rebuilds the full text.
bool LibraryTextEditor::isChanged() const
{
    return m_loaded && text() != m_original;
}

void LibraryTextEditor::updateState()
{
    m_editor->setEnabled(m_loaded);
    m_save->setEnabled(m_loaded && !m_saving && isChanged());
}

void LibraryTextEditor::save()
{
    // Callers other than the button can get here, so the conditions are checked again.
    if (!m_loaded || !isChanged() || m_saving)
        return;
    m_saving = true;
    updateState();
    QPointer<LibraryTextEditor> self(this);
    const QString typed = text();
    // The lambda captures nothing and takes its data as parameters, because those are copied into
    // the coroutine while captures would die with the temporary lambda. The store goes in as a
    // plain pointer and must outlive the save.
    async::launch([](QPointer<LibraryTextEditor> self, LibrarySpaceStore* store, LibrarySpaceItem item, QString typed,
                     QString original) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await store->edit(item, typed, original);
        } catch (...) {
            failure = std::current_exception();
        }
        // The dialog may have been destroyed during the wait; from here on its members are touched
        // only if it still exists.
        if (!self)
            co_return;
        self->m_saving = false;
        if (failure) {
            self->showError(async::describe(failure));
            // With m_saving cleared this enables the button again, and the typed text is still in
            // the editor for another attempt.
            self->updateState();
            co_return;
        }
        // Set before accept so that neither reject nor closeEvent holds the dialog back.
        self->m_closing = true;
        self->accept();
    }(self, &m_store, m_item, typed, m_original));
}

void LibraryTextEditor::requestClose()
{
    if (!isChanged()) {
        m_closing = true;
        QDialog::reject();
        return;
    }
    DestructiveConfirmation question;
    question.objectName = QStringLiteral("LibraryDiscardQuestion");
    question.title = QStringLiteral("放弃本次编辑？");
    question.text = question.title;
    question.action = QStringLiteral("放弃编辑");
    question.cancel = QStringLiteral("继续编辑");
    question.icon = QMessageBox::NoIcon;
    // The answer comes later, when the dialog may be gone, hence the guarded pointer. Calling the
    // base class reject skips the check for changes that the user has just answered.
    question.open(this, [self = QPointer<LibraryTextEditor>(this)] {
        if (!self)
            return;
        self->m_closing = true;
        self->QDialog::reject();
    });
}

void LibraryTextEditor::reject()
{
    // Escape and the window's own close button: only while nothing is changed.
    if (m_closing || !isChanged())
        QDialog::reject();
}

// Ignoring the event keeps the window open with its changes. Otherwise QDialog's handler may call
// reject, which passes under the same condition.
void LibraryTextEditor::closeEvent(QCloseEvent* event)
{
    if (!m_closing && isChanged()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
