# The application bundle: Info.plist and resources of the product (app/resources) and of the engine
# (DelvoEngine/resources), assembled into ${LUMARC_APP_BUNDLE_DIR} on every build. The device-root
# generator installs a copy of it as "/Applications/Lumarc.app".
# Scheme and host of each image-search service; empty keeps the default in app/resources/SearchServices.plist.
set(LUMARC_SEARCH_GOOGLE "" CACHE STRING "scheme and host of the Google image search")
set(LUMARC_SEARCH_COVERLANDIA "" CACHE STRING "scheme and host of the Coverlandia search")
set(LUMARC_SEARCH_AAE "" CACHE STRING "scheme and host of the Album Art Exchange search")
set(LUMARC_APP_BUNDLE_DIR ${PROJECT_BINARY_DIR}/Lumarc.app CACHE INTERNAL "assembled application bundle")
set(_bundle_sources ${PROJECT_SOURCE_DIR}/app/resources ${PROJECT_SOURCE_DIR}/DelvoEngine/resources)
set(_bundle_inputs)
string(REPLACE ";" "|" _bundle_sources_arg "${_bundle_sources}")
foreach(dir IN LISTS _bundle_sources)
  if(NOT IS_DIRECTORY ${dir})
    message(FATAL_ERROR "no resource folder ${dir}")
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*)
  list(APPEND _bundle_inputs ${files})
endforeach()
# Model sources ("<Name>.datamodel" at the top of a resource folder) become "<Name>.momd".
set(_model_commands)
foreach(dir IN LISTS _bundle_sources)
  file(GLOB models LIST_DIRECTORIES true CONFIGURE_DEPENDS ${dir}/*.datamodel)
  foreach(m IN LISTS models)
    get_filename_component(model_name ${m} NAME_WE)
    list(APPEND _model_commands COMMAND lumarc-momc ${m} ${LUMARC_APP_BUNDLE_DIR}/${model_name}.momd)
  endforeach()
endforeach()
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/Lumarc.app.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${LUMARC_APP_BUNDLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMARC_APP_BUNDLE_DIR}
  COMMAND ${CMAKE_COMMAND} -DDEST=${LUMARC_APP_BUNDLE_DIR} -DSOURCES=${_bundle_sources_arg}
          -P ${PROJECT_SOURCE_DIR}/cmake/CopyResources.cmake
  ${_model_commands}
  COMMAND ${CMAKE_COMMAND} -DPLIST=${LUMARC_APP_BUNDLE_DIR}/SearchServices.plist
          -DButtonUseGoogle=${LUMARC_SEARCH_GOOGLE} -DButtonUseCoverlandia=${LUMARC_SEARCH_COVERLANDIA}
          -DButtonUseAAE=${LUMARC_SEARCH_AAE} -P ${PROJECT_SOURCE_DIR}/cmake/SearchServices.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/Lumarc.app.stamp
  DEPENDS ${_bundle_inputs} ${PROJECT_SOURCE_DIR}/cmake/CopyResources.cmake lumarc-momc
          ${PROJECT_SOURCE_DIR}/cmake/SearchServices.cmake
  COMMENT "Assembling Lumarc.app"
  VERBATIM)
add_custom_target(app_bundle ALL DEPENDS ${PROJECT_BINARY_DIR}/Lumarc.app.stamp)
