# Turns config/settings.json (the one source the page build reads too) into a header.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ROZEVIZ_SETTINGS}")
file(READ "${ROZEVIZ_SETTINGS}" _rz_settings)
string(JSON ROZEVIZ_BACKEND_BASE_URL GET "${_rz_settings}" backendBaseUrl)
string(JSON ROZEVIZ_BACKEND_PUBLIC_KEY GET "${_rz_settings}" backendPublicKey)
string(JSON ROZEVIZ_UPDATER_FORMAT GET "${_rz_settings}" updater format)
string(JSON ROZEVIZ_UPDATER_PUBKEY GET "${_rz_settings}" updater pubkey)
string(JSON ROZEVIZ_UPDATER_INSTALL_MODE GET "${_rz_settings}" updater installMode)
string(REGEX REPLACE "/+$" "" ROZEVIZ_BACKEND_BASE_URL "${ROZEVIZ_BACKEND_BASE_URL}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_settings.h @ONLY)
