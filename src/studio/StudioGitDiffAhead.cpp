/*
 * Gets a git diff ready before a message is sent. Three workspace signals start one single-shot
 * timer; when it fires, the composer's chips are read afresh, and if one is a git diff chip the
 * preparation starts for the bound folder. Between looks only the timer holds state.
 */
#include "studio/StudioGitDiffAhead.h"

#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "studio/StudioContext.h"
#include "studio/StudioConversationContext.h"

#include <algorithm>

namespace {

// Often enough to be ready at the send, seldom enough not to follow each key.
constexpr int kLookMs = 100;

}  // namespace

StudioGitDiffAhead::StudioGitDiffAhead(Workspace& workspace, QObject* parent) : QObject(parent), m_workspace(workspace)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kLookMs);
    connect(&m_timer, &QTimer::timeout, this, &StudioGitDiffAhead::look);
    // A running timer is not restarted: signals at 0, 40 and 90 ms still give one look at about
    // 100 ms, so steady typing cannot keep putting it off.
    const auto soon = [this] {
        if (!m_timer.isActive())
            m_timer.start();
    };
    connect(&workspace.composer(), &ComposerContext::changed, this, soon);
    connect(&workspace, &Workspace::draftChanged, this, soon);
    connect(&workspace, &Workspace::selectedChanged, this, soon);
}

void StudioGitDiffAhead::look()
{
    const QList<ComposerContextChip> chips = m_workspace.composer().contextChips();
    if (std::none_of(chips.begin(), chips.end(),
                     [](const ComposerContextChip& chip) { return chip.kind == ComposerContextChip::Kind::gitDiff; }))
        return;
    StudioContext context;
    context.folder = studiocontext::boundFolder(m_workspace);
    context.prepareGitDiff();
}
