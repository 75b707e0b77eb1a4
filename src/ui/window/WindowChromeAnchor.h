#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class UserDefaults;

// Watches the main window: the first time it is shown on a screen it
// replaces a frame that is too small for the default size, once per user
// ("Tamsel.didMigrateStudioWindowFrame1220v2"). Passes are coalesced: any
// number of triggers before the next turn of the event loop give one pass.
class WindowChromeAnchor : public QObject {
    Q_OBJECT

public:
    static inline const QString migratedKey = QStringLiteral("Tamsel.didMigrateStudioWindowFrame1220v2");

    WindowChromeAnchor(QWidget* window, UserDefaults& defaults);

    void scheduleLayout();
    bool checkedOpeningFrame() const { return m_checkedOpeningFrame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void migrateStudioFrame();

    QPointer<QWidget> m_window;
    UserDefaults& m_defaults;
    bool m_scheduled = false;
    bool m_checkedOpeningFrame = false;
};
