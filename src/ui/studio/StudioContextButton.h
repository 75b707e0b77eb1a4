#pragma once

#include "ui/kit/ComposerButton.h"
#include "ui/studio/StudioContextPopover.h"
#include "ui/kit/SkinPalette.h"

#include <QPointer>
#include <functional>

class StudioContextPopover;
class Workspace;

// The composer's "上下文" button: shown while the conversation has context to
// offer; a click toggles the context picker above it.
class StudioContextButton : public ComposerButton {
    Q_OBJECT

public:
    // beforeOpen closes the composer's other menus; chosen runs after a chip was attached.
    StudioContextButton(Workspace& workspace, std::function<void()> beforeOpen, std::function<void()> chosen,
                        QWidget* parent = nullptr);
    ~StudioContextButton() override;

    // Shows the button in the chat area while there is context, in its
    // compact form (symbol only) when asked.
    void refresh(const SkinPalette& ink, bool compact);
    void toggle();
    void closePicker();
    StudioContextPopover* picker() const { return m_picker; }

private:
    Workspace& m_workspace;
    std::function<void()> m_beforeOpen;
    std::function<void()> m_chosen;
    SkinPalette m_ink = SkinPalette::classic();
    QPointer<StudioContextPopover> m_picker;
};
