#pragma once

#include "turns/save/SavePanel.h"

#include <QPointer>
#include <QWidget>

// The save panel of model-produced files as a window-modal file dialog over
// the main window; awaited, never a nested event loop.
class FileDialogSavePanel : public SavePanel {
public:
    explicit FileDialogSavePanel(QWidget* window) : m_window(window) {}
    QCoro::Task<std::optional<QString>> choose(QString suggestedName) override;

private:
    QPointer<QWidget> m_window;
};
