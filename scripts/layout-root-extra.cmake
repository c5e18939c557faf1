# Included by layout-root.cmake: the package of scripts and styles that the
# pages load, built from the project's own web/ sources.
if(EXISTS ${SRC}/web)
  file(GLOB web_parts RELATIVE ${SRC}/web ${SRC}/web/*)
  file(REMOVE ${ROOT}/jscss.zip)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ROOT}/jscss.zip --format=zip ${web_parts}
                  WORKING_DIRECTORY ${SRC}/web RESULT_VARIABLE zip_result)
  if(NOT zip_result EQUAL 0)
    message(FATAL_ERROR "jscss.zip could not be built from ${SRC}/web")
  endif()
endif()
