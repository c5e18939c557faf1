# Included by layout-root.cmake: the package of scripts and styles that the
# pages load, built from the project's own web/ sources.
if(EXISTS ${SRC}/web)
  # web/ with Debian's jQuery (scripts/install-deps: libjs-jquery) under the
  # name the pages load.
  set(web_stage ${ROOT}/../jscss-stage)
  file(REMOVE_RECURSE ${web_stage})
  file(COPY ${SRC}/web/ DESTINATION ${web_stage})
  set(jquery /usr/share/javascript/jquery/jquery.min.js)
  if(NOT EXISTS ${jquery})
    message(FATAL_ERROR "${jquery} is missing: run scripts/install-deps (libjs-jquery)")
  endif()
  file(COPY_FILE ${jquery} ${web_stage}/js/jquery-1.4.2.js)
  set(STAGE ${web_stage})
  include(${SRC}/scripts/derive-web.cmake)
  file(GLOB web_parts RELATIVE ${web_stage} ${web_stage}/*)
  file(REMOVE ${ROOT}/jscss.zip)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ROOT}/jscss.zip --format=zip ${web_parts}
                  WORKING_DIRECTORY ${web_stage} RESULT_VARIABLE zip_result)
  if(NOT zip_result EQUAL 0)
    message(FATAL_ERROR "jscss.zip could not be built from ${SRC}/web")
  endif()
endif()

# The Chinese analyzer's word list: python3-jieba's dictionary, as Debian
# installs it (scripts/install-deps).
set(jieba_dict /usr/lib/python3/dist-packages/jieba/dict.txt)
if(NOT EXISTS ${jieba_dict})
  message(FATAL_ERROR "${jieba_dict} is missing: run scripts/install-deps (python3-jieba)")
endif()
file(COPY ${jieba_dict} DESTINATION ${ROOT}/paoding/dic)

# KeldoWisp's skin: the pictures its build draws beside the layouts of
# install/keldowispskin.
if(IS_DIRECTORY ${BIN}/../keldowispskin)
  file(COPY ${BIN}/../keldowispskin/ DESTINATION ${ROOT}/keldowispskin)
endif()

# The browser hand-over's extension (npKeldoNpapi/extension/): the folder
# Chromium loads, and its Firefox package xpi/<extension identifier>.xpi,
# which the browser registration copies from here.
set(extension_src ${SRC}/npKeldoNpapi/extension)
if(EXISTS ${extension_src}/manifest.json)
  file(REMOVE_RECURSE ${ROOT}/browser-extension)
  file(COPY ${extension_src}/ DESTINATION ${ROOT}/browser-extension)
  file(READ ${extension_src}/manifest.json extension_manifest)
  string(JSON extension_id GET "${extension_manifest}" browser_specific_settings gecko id)
  file(GLOB extension_files RELATIVE ${ROOT}/browser-extension ${ROOT}/browser-extension/*)
  file(MAKE_DIRECTORY ${ROOT}/xpi)
  file(REMOVE ${ROOT}/xpi/${extension_id}.xpi)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ROOT}/xpi/${extension_id}.xpi --format=zip ${extension_files}
                  WORKING_DIRECTORY ${ROOT}/browser-extension RESULT_VARIABLE xpi_result)
  if(NOT xpi_result EQUAL 0)
    message(FATAL_ERROR "xpi/${extension_id}.xpi could not be built from ${extension_src}")
  endif()
endif()
