/*
 * Stacks a selectable note above an optional flat button that hands a folder to a replaceable
 * opener function. Whether the button exists is settled once, in the constructor.
 */
#include "ui/kit/ApplyNoteBlock.h"
#include "ui/kit/PlainText.h"

#include "platform/FileManager.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ApplyNoteBlock::ApplyNoteBlock(const QString& note, const QString& keptVersions, const QColor& text, const QColor& muted,
                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ApplyNote"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    m_note = new QLabel(note, this);
    m_note->setObjectName(QStringLiteral("ApplyNoteText"));
    // Plain text keeps anything in the note that looks like markup visible as written, where
    // QLabel would otherwise guess the format.
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_note->setStyleSheet(QStringLiteral("font-size:11.5px;color:%1;").arg(text.name()));
    column->addWidget(m_note);
    // Without a folder the constructor ends here and m_open keeps its null initial value.
    if (keptVersions.isEmpty())
        return;
    m_open = new QPushButton(QStringLiteral("打开运行的版本所在文件夹 ›"), this);
    m_open->setObjectName(QStringLiteral("OpenKeptVersions"));
    m_open->setFlat(true);
    m_open->setCursor(Qt::PointingHandCursor);
    m_open->setToolTip(plaintext::toolTip(keptVersions));
    m_open->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;text-align:left;font-size:11px;color:%1;}").arg(muted.name()));
    // The folder is captured by value because the reference parameter may be gone by the time of a
    // click. The opener is looked up at each click, so one replaced after construction is used,
    // and an empty one makes the click do nothing.
    connect(m_open, &QPushButton::clicked, this, [keptVersions] {
        if (opener())
            opener()(keptVersions);
    });
    column->addWidget(m_open, 0, Qt::AlignLeft);
}

// One function is shared by all blocks, and replacing it through the returned reference affects
// those already built.
std::function<void(const QString&)>& ApplyNoteBlock::opener()
{
    static std::function<void(const QString&)> open = filemanager::reveal;
    return open;
}
