# The origin Chrome gives the unpacked extension: its id is the first 32 hex digits of the
# SHA-256 of the public key in its manifest, each digit written as a letter from a to p.
set(TAMSEL_CHROME_EXTENSION_KEY ${CMAKE_CURRENT_LIST_DIR}/../resources/chrome-extension-key.der)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAMSEL_CHROME_EXTENSION_KEY})
file(SHA256 ${TAMSEL_CHROME_EXTENSION_KEY} tamsel_key_digest)
string(SUBSTRING ${tamsel_key_digest} 0 32 tamsel_key_head)
set(tamsel_extension_id "")
foreach(index RANGE 0 31)
  string(SUBSTRING ${tamsel_key_head} ${index} 1 digit)
  string(FIND "0123456789abcdef" ${digit} value)
  string(SUBSTRING "abcdefghijklmnop" ${value} 1 letter)
  string(APPEND tamsel_extension_id ${letter})
endforeach()
set(TAMSEL_CHROME_EXTENSION_ORIGIN "chrome-extension://${tamsel_extension_id}/" CACHE INTERNAL "The extension origin")
