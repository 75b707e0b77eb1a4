#pragma once

#include <QRectF>
#include <QSize>
#include <optional>

// The main window's size rule: 1220 x 800 by default, at least 660 x 490,
// 48 points of the visible screen left free where there is room.
namespace MainWindowSize {

constexpr int defaultWidth = 1220;
constexpr int defaultHeight = 800;
constexpr int minimumWidth = 660;
constexpr int minimumHeight = 490;
constexpr double margin = 48;
constexpr double tolerance = 20;

QSize preferredSize(const QRectF& visibleFrame);
// The frame to use instead of a too-small one (more than 20 points below the
// preferred size on either axis), centred in the visible frame; none when it may stay.
std::optional<QRect> replacingLegacyDefault(const QRectF& frame, const QRectF& visibleFrame);

}  // namespace MainWindowSize
