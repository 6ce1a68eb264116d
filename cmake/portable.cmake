# The portable program: a static Qt (built by scripts/build-portable), the
# xcb-util libraries linked in, and libcurl in the flavour desktops carry, so
# the one file runs on a desktop without Qt 6 installed.

get_target_property(korvane_qt_core_type Qt6::Core TYPE)
if(NOT korvane_qt_core_type STREQUAL "STATIC_LIBRARY")
  message(FATAL_ERROR "KORVANE_PORTABLE needs a static Qt in CMAKE_PREFIX_PATH: "
    "use scripts/build-portable")
endif()

# Desktops carry libcurl3-gnutls; its development package cannot be installed
# next to the OpenSSL one that the normal build uses. Both are built from the
# same curl source with the same headers and API, and FTP needs no TLS, so the
# program links the runtime library itself. FindCURL keeps a preset library.
find_library(CURL_LIBRARY_RELEASE NAMES libcurl-gnutls.so.4 REQUIRED)

# Static xcb-util: the X11 helper libraries that a desktop without Qt or
# another xcb toolkit may lack. libxcb and its protocol extensions stay shared.
set(korvane_xcb_static ICCCM=xcb-icccm IMAGE=xcb-image KEYSYMS=xcb-keysyms
  RENDERUTIL=xcb-render-util UTIL=xcb-util)
foreach(entry IN LISTS korvane_xcb_static)
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 component)
  list(GET pair 1 name)
  if(NOT TARGET XCB::${component})
    message(FATAL_ERROR "the static Qt's xcb plugin does not use XCB::${component}")
  endif()
  find_library(KORVANE_STATIC_${component} NAMES lib${name}.a REQUIRED)
  set_target_properties(XCB::${component} PROPERTIES
    IMPORTED_LOCATION ${KORVANE_STATIC_${component}})
endforeach()
# A static archive names no dependencies of its own.
set_property(TARGET XCB::IMAGE APPEND PROPERTY INTERFACE_LINK_LIBRARIES XCB::UTIL XCB::SHM XCB::XCB)
foreach(component ICCCM KEYSYMS RENDERUTIL UTIL)
  set_property(TARGET XCB::${component} APPEND PROPERTY INTERFACE_LINK_LIBRARIES XCB::XCB)
endforeach()

# Input methods: a static Qt links only the platform plugin by default. IBus
# (over D-Bus) and compose sequences (dead keys) come in as on a desktop Qt.
function(korvane_import_input_methods)
  qt_import_plugins(korvane INCLUDE_BY_TYPE platforminputcontexts
    Qt6::QComposePlatformInputContextPlugin Qt6::QIbusPlatformInputContextPlugin)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL korvane_import_input_methods)
