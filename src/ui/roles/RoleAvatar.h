#pragma once

#include "roles/records/PortraitAssignment.h"

#include <QPixmap>
#include <QWidget>
#include <optional>

// A role's circular avatar: its assigned portrait filling the circle, else
// the dimmed "person.crop.circle" symbol, under a faint 0.5-point ring.
// Hidden from accessibility.
class RoleAvatar : public QWidget {
    Q_OBJECT
public:
    RoleAvatar(const GPTProfile& profile, const std::optional<RolePortraits>& portraits, int size,
               QWidget* parent = nullptr);

    void setProfile(const GPTProfile& profile, const std::optional<RolePortraits>& portraits);
    // The avatar at size points for a device pixel ratio; dimmed is the fallback symbol's colour.
    static QPixmap render(const GPTProfile& profile, const std::optional<RolePortraits>& portraits, int size,
                          qreal devicePixelRatio = 1.0, const QColor& dimmed = QColor(0x8A, 0x8A, 0x8E));

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GPTProfile m_profile;
    std::optional<RolePortraits> m_portraits;
    int m_size;
};
