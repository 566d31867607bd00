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
# The package addresses the updater downloads from: "https" (release builds) or
# "https-or-loopback-http" (development builds, for the local stand-in). Missing: https.
string(JSON _rz_addresses ERROR_VARIABLE _rz_no_addresses GET "${_rz_settings}" updater packageAddresses)
if(_rz_no_addresses OR _rz_addresses STREQUAL "https")
  set(ROZEVIZ_UPDATER_LOOPBACK_HTTP false)
elseif(_rz_addresses STREQUAL "https-or-loopback-http")
  set(ROZEVIZ_UPDATER_LOOPBACK_HTTP true)
else()
  message(FATAL_ERROR "Build settings ${ROZEVIZ_SETTINGS}: updater.packageAddresses must be \"https\" or \"https-or-loopback-http\", not \"${_rz_addresses}\".")
endif()
# The largest package an update may be (MiB) and how long its download may take (minutes).
foreach(_rz_pair "maxPackageMiB;MAX_PACKAGE_MIB;256" "downloadDeadlineMinutes;DEADLINE_MINUTES;15")
  list(GET _rz_pair 0 _rz_key)
  list(GET _rz_pair 1 _rz_var)
  list(GET _rz_pair 2 _rz_default)
  string(JSON _rz_value ERROR_VARIABLE _rz_missing GET "${_rz_settings}" updater ${_rz_key})
  if(_rz_missing)
    set(_rz_value ${_rz_default})
  elseif(NOT _rz_value MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "Build settings ${ROZEVIZ_SETTINGS}: updater.${_rz_key} must be a whole number above 0, not \"${_rz_value}\".")
  endif()
  set(ROZEVIZ_UPDATER_${_rz_var} ${_rz_value})
endforeach()
string(REGEX REPLACE "/+$" "" ROZEVIZ_BACKEND_BASE_URL "${ROZEVIZ_BACKEND_BASE_URL}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_settings.h @ONLY)
