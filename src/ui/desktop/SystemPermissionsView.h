#pragma once

#include "ui/kit/SkinPalette.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// The settings rows of the two desktop permissions: whether assistive
// technologies may read other applications, and whether other windows can be
// captured; refreshed when shown and whenever the app becomes active.
class SystemPermissionsView : public QWidget {
    Q_OBJECT

public:
    enum class Screen { granted, missing, unavailable };
    struct Status {
        std::function<bool()> accessibility;
        std::function<Screen()> screen;
        // Opens the accessibility settings; false when no settings program exists.
        std::function<bool()> openSettings;
    };

    static Status systemStatus();

    explicit SystemPermissionsView(const SkinPalette& skin, Status status = systemStatus(), QWidget* parent = nullptr);

    void refresh();
    QLabel* accessibilityState() const { return m_accessibility; }
    QLabel* screenState() const { return m_screen; }
    QLabel* settingsError() const { return m_error; }
    QPushButton* openButton() const { return m_open; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Status m_status;
    QLabel* m_accessibility = nullptr;
    QLabel* m_screen = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_open = nullptr;
};
