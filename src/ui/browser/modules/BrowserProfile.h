#pragma once

class QWebEngineProfile;

// The one persistent web profile of the in-app browser's tabs: cookies, site
// storage and sign-ins shared by all tabs and kept between launches. File
// pages may read neither other files nor remote addresses (no WebSocket and
// no peer connection either); downloads are refused; every page gets the link
// recorder of the browser's script world.
namespace browserprofile {

QWebEngineProfile& shared();

// The script world of the browser's own scripts, apart from the pages' scripts.
constexpr unsigned browserWorld = 1;  // QWebEngineScript::ApplicationWorld

}  // namespace browserprofile
