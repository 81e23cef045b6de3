# cmake -DPLIST=... -DButtonUseGoogle=URL ... -P SearchServices.cmake: puts the build's search hosts
# (scheme and host only) into the assembled SearchServices.plist; an empty value keeps the committed default.
file(READ ${PLIST} text)
foreach(key ButtonUseGoogle ButtonUseCoverlandia ButtonUseAAE)
  if(NOT "${${key}}" STREQUAL "")
    if(NOT "${${key}}" MATCHES "^https?://[^/?#<>&]+$")
      message(FATAL_ERROR "${key}: \"${${key}}\" is not a scheme and host")
    endif()
    string(REGEX REPLACE "(<key>${key}</key>[ \t\r\n]*<string>)[^<]*(</string>)" "\\1${${key}}\\2" text "${text}")
  endif()
endforeach()
file(WRITE ${PLIST} "${text}")
