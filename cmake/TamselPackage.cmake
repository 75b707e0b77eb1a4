# The Debian package of the installed layout (scripts/package runs cpack).
# No maintainer scripts: installing it touches nothing but its own files.
set(CPACK_GENERATOR DEB)
# Packaging builds only the two programs (scripts/package does), not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME tamsel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop AI assistant that works through tools")
set(CPACK_PACKAGE_DESCRIPTION
  "Tamsel lets one user talk to large language models in conversations; where the user allows it, the models act on the machine through tools: the shell, files, projects and git, MCP servers, web lookup, an in-app browser, Chrome tabs, other applications' windows and a cloud drive.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tamsel developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, from dpkg-shlibdeps ...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ... and what the app starts or loads by name: the web engine's helper process,
# the shell, git, the confinement of commands, office text, OCR data and fonts,
# and the C libraries opened on first use (gio comes with glib).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6webenginecore6-bin, zsh, git, bubblewrap, antiword, unrtf, tesseract-ocr-chi-sim, tesseract-ocr-eng, fonts-noto-cjk, xdg-user-dirs, libglib2.0-0, libatspi2.0-0, libxml2, libvterm0")
# The desktop services the README lists, and what makes the rest complete.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gnome-keyring, at-spi2-core, libglib2.0-bin, gsettings-desktop-schemas, fonts-noto-color-emoji, qt6-translations-l10n, qt6-speech-speechd-plugin | qt6-speech-flite-plugin, curl")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium")
include(CPack)
