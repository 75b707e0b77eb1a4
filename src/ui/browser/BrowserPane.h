#pragma once

#include "ui/kit/SkinPalette.h"

#include <QPointer>
#include <QWidget>

class Browser;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class WebSurface;

// The docked view of the in-app browser: the tab strip, the address bar with
// its buttons, the issue line, the loading bar and the selected tab's page
// (a hint while nothing is open). It holds no browsing logic: each control
// calls the browser, and it shows the browser's published state.
class BrowserPane : public QWidget {
    Q_OBJECT

public:
    BrowserPane(Browser& browser, SkinPalette ink, QWidget* parent = nullptr);

    QLineEdit* addressField() const { return m_address; }
    WebSurface* surface() const { return m_surface; }

private:
    void rebuildTabs();
    void update();

    Browser& m_browser;
    SkinPalette m_ink;
    QWidget* m_tabRow = nullptr;
    QHBoxLayout* m_tabLayout = nullptr;
    QLabel* m_scheme = nullptr;
    QLineEdit* m_address = nullptr;
    QToolButton* m_outside = nullptr;
    QLabel* m_issue = nullptr;
    QProgressBar* m_progress = nullptr;
    WebSurface* m_surface = nullptr;
    QWidget* m_hint = nullptr;
    QString m_shownAddressText;
    bool m_schemeLock = false;
};
