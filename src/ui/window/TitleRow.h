#pragma once

class QHBoxLayout;
class QWidget;

// A 45-point row at the window's top edge that drags the window where it shows
// no control; its controls sit in a horizontal layout rebuilt on each change.
namespace titlerow {

QHBoxLayout* setUp(QWidget& row);
// Removes every item of the row, deleting its widgets later.
void clear(QHBoxLayout& layout);

}  // namespace titlerow
