# The installed layout (cmake --install, and the Debian package built from it):
#   bin/tamsel                          the app
#   lib/tamsel/TamselChromeHost         the Chrome native-messaging host
#   lib/tamsel/TamselGitRunner          runs several of the app's git commands in one confinement
#   lib/tamsel/TamselServerKeeper       owns a local MCP server and ends what it leaves behind
#   lib/tamsel/modules/                 loaded on first use: the media player view
#                                       (libtamsel_media_view.so), text recognition
#                                       (libtamsel_text_recognition.so), HEIC images
#                                       (libtamsel_heic.so), the web views with the web
#                                       engine and Qt Quick (libtamsel_web_engine.so), PDF reading
#                                       (libtamsel_pdf.so), reading aloud
#                                       (libtamsel_speech.so), the script check
#                                       (libtamsel_script_check.so), the keychain's
#                                       secret service client (libtamsel_secrets.so); private, so
#                                       not in a folder the library cache reads
#   share/tamsel/ChromeExtension/       the unpacked browser extension, as it is in resources/
#   share/tamsel/DemoPages/             the in-app browser's demonstration pages
#   share/applications/, share/icons/hicolor/, share/metainfo/
#   share/doc/tamsel/copyright          the copyright file, in Debian's machine-readable form
# The app finds the host and the data folder from its own folder (platform/AppLayout).
set(TAMSEL_RELEASE_DATE 2026-12-28)

install(PROGRAMS $<TARGET_FILE:Tamsel> DESTINATION bin RENAME tamsel)
install(PROGRAMS $<TARGET_FILE:TamselChromeHost> $<TARGET_FILE:TamselGitRunner> $<TARGET_FILE:TamselServerKeeper>
  DESTINATION lib/tamsel)
install(TARGETS tamsel_media_view tamsel_text_recognition tamsel_heic tamsel_web_engine tamsel_pdf tamsel_speech
  tamsel_script_check tamsel_secrets
  LIBRARY DESTINATION lib/tamsel/modules)
# install(PROGRAMS) is not stripped by --strip or the package; strip both here.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program bin/tamsel lib/tamsel/TamselChromeHost lib/tamsel/TamselGitRunner lib/tamsel/TamselServerKeeper)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
        RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"could not strip \${program}\")
      endif()
    endforeach()
  endif()")

install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ChromeExtension ${CMAKE_SOURCE_DIR}/resources/DemoPages
  DESTINATION share/tamsel)

install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${TAMSEL_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/copyright DESTINATION share/doc/tamsel)
configure_file(${CMAKE_SOURCE_DIR}/resources/desktop/${TAMSEL_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/desktop/${TAMSEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/${TAMSEL_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/resources/TamselMark.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME ${TAMSEL_APP_ID}.svg)
foreach(size 48 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/icons/${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${TAMSEL_APP_ID}.png)
endforeach()
