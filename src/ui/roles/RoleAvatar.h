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
    // With the role's portrait already looked up (none draws the fallback).
    RoleAvatar(const std::optional<RolePortrait>& portrait, int size, QWidget* parent = nullptr);

    void setPortrait(const std::optional<RolePortrait>& portrait);
    const std::optional<RolePortrait>& portrait() const { return m_portrait; }
    // The portrait the map gives the role, none without a map or an entry.
    static std::optional<RolePortrait> portraitOf(const GPTProfile& profile, const std::optional<RolePortraits>& portraits);
    // The avatar at size points for a device pixel ratio; dimmed is the fallback symbol's colour.
    static QPixmap render(const GPTProfile& profile, const std::optional<RolePortraits>& portraits, int size,
                          qreal devicePixelRatio = 1.0, const QColor& dimmed = QColor(0x8A, 0x8A, 0x8E));
    static QPixmap render(const std::optional<RolePortrait>& portrait, int size, qreal devicePixelRatio = 1.0,
                          const QColor& dimmed = QColor(0x8A, 0x8A, 0x8E));

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<RolePortrait> m_portrait;
    int m_size;
};
