/*
 * Offers the chips of the current conversation in a popup and adds the chosen one to the composer.
 * refresh() supplies the palette and decides visibility, and toggle() builds a new popover from a
 * fresh snapshot on each opening. The popover deletes itself when closed, so m_picker is a
 * QPointer that may turn null without closePicker() being called.
 */
#include "ui/studio/StudioContextButton.h"

#include "store/Area.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "studio/StudioConversationContext.h"
#include "ui/studio/StudioContextPopover.h"


StudioContextButton::StudioContextButton(Workspace& workspace, std::function<void()> beforeOpen,
                                         std::function<void()> chosen, QWidget* parent)
    : ComposerButton(parent), m_workspace(workspace), m_beforeOpen(std::move(beforeOpen)), m_chosen(std::move(chosen))
{
    setObjectName(QStringLiteral("StudioContextPicker"));
    setAccessibleName(QStringLiteral("上下文"));
    setToolTip(QStringLiteral("引用项目文件或上下文"));
    setSymbol(QStringLiteral("at"), 13);
    setHeight(26);
    setRadius(8);
    setHoverReport([this](bool in) {
        setColors(m_ink.text, in ? SkinPalette::withAlpha(m_ink.selected, 0.8) : Qt::transparent);
    });
    connect(this, &QAbstractButton::clicked, this, [this] { toggle(); });
    hide();
}

StudioContextButton::~StudioContextButton()
{
    // The picker's parent is the window, not this button, so it would outlive the button while its
    // callback still holds this.
    closePicker();
}

void StudioContextButton::refresh(const SkinPalette& ink, bool compact)
{
    m_ink = ink;
    setLabel(compact ? QString() : QStringLiteral("上下文"), 12);
    setColors(ink.text, hovered() ? SkinPalette::withAlpha(ink.selected, 0.8) : Qt::transparent);
    const bool shown = m_workspace.area() == Area::chat && studiocontext::hasContext(m_workspace);
    setVisible(shown);
    if (!shown)
        closePicker();
}

void StudioContextButton::closePicker()
{
    if (m_picker) {
        m_picker->close();
        // Deletion is deferred, so the picker's own choose callback can call closePicker() and
        // still return into a live object.
        m_picker->deleteLater();
        m_picker = nullptr;
    }
}

void StudioContextButton::toggle()
{
    if (m_picker) {
        closePicker();
        return;
    }
    if (m_beforeOpen)
        m_beforeOpen();
    QSet<QString> selected;
    for (const ComposerContextChip& chip : m_workspace.composer().contextChips())
        selected.insert(chip.id());
    auto* picker = new StudioContextPopover(
        studiocontext::snapshot(m_workspace, false), selected,
        [this](const ComposerContextChip& chip) {
            m_workspace.composer().addContextChip(chip);
            closePicker();
            if (m_chosen)
                m_chosen();
        },
        m_ink, window());
    picker->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // Keeps the click that dismisses the popup from being replayed to this button, which would
    // open the picker again at once.
    picker->setAttribute(Qt::WA_NoMouseReplay);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker = picker;
    // Size first: the anchor subtracts the height.
    picker->adjustSize();
    const QPoint top = mapToGlobal(QPoint(0, 0));
    picker->setBottomAnchor(QPoint(top.x(), top.y() - 6));
    picker->show();
}
