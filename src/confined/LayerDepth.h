#pragma once

#include <QtGlobal>

// How deep a folder of a confined run's layer goes, judged before any of it
// is made in the working folder, so a tree too deep to be put is refused whole.
namespace layerdepth {

// Whether the folder open as dir holds no folder more than levels below it
// and no folder whose path below it is longer than bytes. Folders are opened
// relative to their parent, never through a link; one the run closed is
// opened up for its owner while it is looked at, its mode given back.
bool fits(int dir, int levels, qsizetype bytes);

}  // namespace layerdepth
