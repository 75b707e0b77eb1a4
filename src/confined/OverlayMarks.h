#pragma once

// The overlay's own extended attributes ("user.overlay.*", and
// "trusted.overlay.*" where it could write them) on what a confined run's
// layer holds, which must not stay on a file once it is in the working folder.
namespace overlaymarks {

// Removes them from the entry name in the folder open as dir, without
// following a link. False with errno set when one could not be removed.
bool strip(int dir, const char* name);

// The same for the file open as fd (not opened as a path only).
bool strip(int fd);

}  // namespace overlaymarks
