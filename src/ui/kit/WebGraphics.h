#pragma once

// The web views share one graphics context with the application. The web
// engine's library makes it as the application starts, which loads the
// graphics driver (with a software driver, some 50 MB) even when no web view
// is ever shown. Instead the context is set up empty before the application
// object exists and made when the first web view or profile is, and only
// when web views draw through the driver: by default they draw in software
// (the web module picks the scene, and makes this context for a driver-drawn
// one, before its first view), so that the first of them joins the shown
// window as it is.
namespace webgraphics {

// Before the application object exists; main thread.
void deferSharedContext();

}  // namespace webgraphics
