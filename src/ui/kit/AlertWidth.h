#pragma once

class QMessageBox;

// The width of the app's alerts: a box only as wide as a short text leaves
// the window manager's title bar no room for its title ("Tamsel" shown as
// "T⋯el", or not at all, beside the bar's buttons).
namespace alertwidth {

// The least width of an alert, in pixels.
inline constexpr int minimum = 340;
// How much wider than its title's text an alert is at least, for the bar's
// icon and buttons.
inline constexpr int titleRoom = 160;

// Makes box at least minimum wide and wide enough for its title. Call it
// after the last change of the box's informative text or icon, which lay
// the box out anew.
void keepTitleWhole(QMessageBox& box);

}  // namespace alertwidth
