#pragma once

#include "provider/ModelChoice.h"
#include "studio/records/StudioCollaboration.h"
#include "ui/kit/SkinPalette.h"

#include <QObject>
#include <QPointer>
#include <functional>

#include "ui/studio/StudioCollaborationLayer.h"
#include "ui/studio/StudioModeTrigger.h"

class ComposerState;
class Workspace;

// The composer's collaboration controls: the mode trigger in the toolbar
// (chat area only) and, while the state's panel flag is set, the panel on
// its layer above the trigger. Mode and partner change only through the
// workspace's studio settings; the reviewer choices are read again when the
// connections change.
class ComposerCollaboration : public QObject {
    Q_OBJECT

public:
    // changed asks the composer to refresh.
    ComposerCollaboration(Workspace& workspace, ComposerState& state, QWidget* toolbar, std::function<void()> changed);
    ~ComposerCollaboration() override;

    StudioModeTrigger* trigger() const { return m_trigger; }
    StudioCollaborationLayer* layer() const { return m_layer; }
    const QList<ModelChoice>& choices() const { return m_choices; }

    void refresh(const SkinPalette& ink, bool compact);

private:
    void openLayer(const SkinPalette& ink);
    void closeLayer();

    struct PanelKey {
        StudioCollaboration setting;
        std::optional<ModelChoice> author;
        QList<ModelChoice> choices;
        bool operator==(const PanelKey&) const = default;
    };

    Workspace& m_workspace;
    ComposerState& m_state;
    StudioModeTrigger* m_trigger;
    QPointer<StudioCollaborationLayer> m_layer;
    QList<ModelChoice> m_choices;
    PanelKey m_panelKey;
};
