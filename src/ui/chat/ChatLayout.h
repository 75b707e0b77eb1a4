#pragma once

// The chat column's geometry for the width available to it.
namespace chatlayout {
// Between 12 and 44 points, growing with the width past 360.
double sideMargin(double width);
double contentWidth(double width);
// The widest a user bubble may be in a column: 86 % up to 280 points, 70 % from 520.
double bubbleWidth(double columnWidth);
// Space between rows: 20 in a group chat, 43 elsewhere.
inline int rowSpacing(bool grouped) { return grouped ? 20 : 43; }
}  // namespace chatlayout
