#pragma once

// The scene the web views draw in, picked once before the first of them.
namespace webscene {

// Unless the user picked a scene backend, web views draw through the
// toolkit's software scene: a view drawn by the graphics driver would turn
// the shown window into a driver surface, which re-creates its native window
// (it blinks and may move), and would load the driver. Before making a web
// view, page or profile; main thread.
void ready();

}  // namespace webscene
