/*
 * Ties the toolbar's mode trigger and the panel above it to the workspace and the composer state.
 * A click on the trigger or a choice in the panel writes to the state or the workspace and touches
 * no widget here. Workspace changes run the changed callback, and refresh then reads everything
 * back and opens, updates or closes the layer. The reviewer choices are cached, so they are
 * renewed before that callback runs.
 */
#include "ui/composer/ComposerCollaboration.h"

#include "commands/WorkspaceStudio.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/Area.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "studio/records/StudioPartner.h"
#include "ui/composer/ComposerState.h"
#include "ui/studio/StudioCollaborationLayer.h"
#include "ui/studio/StudioModeTrigger.h"

ComposerCollaboration::ComposerCollaboration(Workspace& workspace, ComposerState& state, QWidget* toolbar,
                                             std::function<void()> changed)
    : QObject(toolbar), m_workspace(workspace), m_state(state)
{
    m_trigger = new StudioModeTrigger(
        [this] {
            // The flag is read before closeMenus, so the toggle works from the value at the click,
            // whatever closing the menus does to it.
            const bool open = m_state.collaborationPanel();
            m_state.closeMenus();
            m_state.setCollaborationPanel(!open);
        },
        SkinPalette::classic(), toolbar);
    m_choices = workspacestudio::reviewerChoices(m_workspace);
    connect(&m_workspace.connections(), &Connections::itemsChanged, this, [this, changed] {
        m_choices = workspacestudio::reviewerChoices(m_workspace);
        if (changed)
            changed();
    });
    // A key read after the first paint may add or drop a choice.
    connect(&m_workspace.connections(), &Connections::keysChanged, this, [this, changed] {
        QList<ModelChoice> choices = workspacestudio::reviewerChoices(m_workspace);
        // Reading keys that leave the list equal must not cost the composer a refresh.
        if (choices == m_choices)
            return;
        m_choices = std::move(choices);
        if (changed)
            changed();
    });
    connect(&m_workspace.composer(), &ComposerContext::changed, this, [changed] {
        if (changed)
            changed();
    });
    connect(&m_workspace, &Workspace::areaChanged, this, [changed] {
        if (changed)
            changed();
    });
    connect(m_trigger, &StudioModeTrigger::anchorChanged, this, [this](const QRect& anchor) {
        if (m_layer)
            m_layer->setAnchor(anchor);
    });
}

ComposerCollaboration::~ComposerCollaboration()
{
    // The layer is built on the trigger's window and its callbacks hold this object, so it has to
    // be taken down here.
    closeLayer();
}

void ComposerCollaboration::refresh(const SkinPalette& ink, bool compact)
{
    const bool shown = m_workspace.area() == Area::chat;
    // isHidden tells the widget's own flag even while the window is not on screen, where isVisible
    // would be false; setVisible is called only on a real change.
    if (m_trigger->isHidden() == shown)
        m_trigger->setVisible(shown);
    const StudioCollaboration setting = workspacestudio::collaboration(m_workspace);
    StudioModeTrigger::Inputs inputs;
    inputs.mode = setting.mode;
    inputs.creator = m_workspace.models().effectiveModel();
    // Without an effective model there is no creator to pair, and the partner stays unset.
    if (inputs.creator)
        inputs.partner = studiopartner::partner(setting, *inputs.creator, m_choices);
    inputs.compact = compact;
    inputs.selected = m_state.collaborationPanel();
    m_trigger->setInputs(inputs, ink);
    if (shown && m_state.collaborationPanel()) {
        // The panel is rebuilt only when what it shows changed, so an open
        // partner menu is not pulled away by unrelated refreshes.
        PanelKey key{setting, inputs.creator, m_choices};
        if (!m_layer)
            openLayer(ink);
        else if (!(key == m_panelKey))
            m_layer->panel()->setChoices(m_choices);
        // Stored for a newly opened layer too, which was just built from these choices, so the
        // next refresh finds an equal key and leaves the panel alone.
        m_panelKey = std::move(key);
        m_layer->setAnchor(m_trigger->anchor());
    } else {
        closeLayer();
    }
}

void ComposerCollaboration::openLayer(const SkinPalette& ink)
{
    StudioCollaborationPanel::Host host;
    host.collaboration = [this] { return workspacestudio::collaboration(m_workspace); };
    host.author = [this] { return m_workspace.models().effectiveModel(); };
    // A choice closes the panel and gives the keys back to the composer, so
    // neither the next click nor the next letters go to the panel.
    auto chosen = [this] {
        // This clears the flag only; the layer itself goes when refresh next sees the flag unset.
        m_state.setCollaborationPanel(false);
        m_state.requestFocus();
    };
    host.setMode = [this, chosen](StudioCollaborationMode mode) {
        workspacestudio::setCollaborationMode(m_workspace, mode);
        chosen();
    };
    host.choosePartner = [this, chosen](const std::optional<ModelChoice>& choice) {
        workspacestudio::choosePartner(m_workspace, choice);
        chosen();
    };
    m_layer = new StudioCollaborationLayer(m_trigger->window(), std::move(host), m_choices,
                                           [this] { m_state.setCollaborationPanel(false); }, ink);
}

void ComposerCollaboration::closeLayer()
{
    if (m_layer) {
        m_layer->hide();
        // Deletion waits for the event loop, because the close may come from a callback of the
        // panel itself. Clearing the pointer at once lets a following refresh open a new layer.
        m_layer->deleteLater();
        m_layer = nullptr;
    }
}
