#pragma once

#include "library/LibraryPrompts.h"

#include <QPointer>
#include <QWidget>

// The library's questions as window-modal dialogs over the main window,
// awaited without a nested event loop.
class LibraryWindowPrompts : public LibraryPrompts {
public:
    explicit LibraryWindowPrompts(QWidget* window) : m_window(window) {}

    QCoro::Task<std::optional<QString>> requestName(QString prompt, QString initial, QString action) override;
    QCoro::Task<QStringList> chooseImports() override;
    QCoro::Task<std::optional<QString>> chooseExport(QString proposedName) override;

    void setWindow(QWidget* window) { m_window = window; }

private:
    QPointer<QWidget> m_window;
};
