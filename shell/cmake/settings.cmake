# Turns config/settings.json (the one source the page build reads too) into a header.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ROZEVIZ_SETTINGS}")
file(READ "${ROZEVIZ_SETTINGS}" _rz_settings)
string(JSON ROZEVIZ_BACKEND_BASE_URL GET "${_rz_settings}" backendBaseUrl)
string(JSON ROZEVIZ_BACKEND_PUBLIC_KEY GET "${_rz_settings}" backendPublicKey)
string(JSON ROZEVIZ_UPDATER_FORMAT GET "${_rz_settings}" updater format)
string(JSON ROZEVIZ_UPDATER_PUBKEY GET "${_rz_settings}" updater pubkey)
string(JSON ROZEVIZ_UPDATER_INSTALL_MODE GET "${_rz_settings}" updater installMode)
string(JSON ROZEVIZ_RC_GUIDE_URL ERROR_VARIABLE _rz_no_guide GET "${_rz_settings}" rcGuideUrl)
if(_rz_no_guide)
  set(ROZEVIZ_RC_GUIDE_URL "")
endif()
# Development profiles only: a public-key file that replaces the updater's key, so the
# update test can sign with a throwaway key. Release settings have none; relative paths
# are taken from the repository's top.
string(JSON ROZEVIZ_UPDATER_TEST_PUBKEY_FILE ERROR_VARIABLE _rz_no_test_key GET "${_rz_settings}" updater testPubkeyFile)
if(_rz_no_test_key)
  set(ROZEVIZ_UPDATER_TEST_PUBKEY_FILE "")
elseif(NOT IS_ABSOLUTE "${ROZEVIZ_UPDATER_TEST_PUBKEY_FILE}")
  get_filename_component(ROZEVIZ_UPDATER_TEST_PUBKEY_FILE
    "${CMAKE_CURRENT_LIST_DIR}/../../${ROZEVIZ_UPDATER_TEST_PUBKEY_FILE}" ABSOLUTE)
endif()
string(REGEX REPLACE "/+$" "" ROZEVIZ_BACKEND_BASE_URL "${ROZEVIZ_BACKEND_BASE_URL}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_settings.h @ONLY)
