# Lays out the installation folder ROOT from the repository's install/ tree
# and the built programs in BIN. Run by the `root` target; never hand-edit ROOT.
file(MAKE_DIRECTORY ${ROOT})
# Folders the installation starts with empty.
foreach(d libraries log resources plugins temp)
  file(MAKE_DIRECTORY ${ROOT}/${d})
endforeach()
if(EXISTS ${SRC}/install)
  file(COPY ${SRC}/install/ DESTINATION ${ROOT})
endif()
file(GLOB programs ${BIN}/*)
foreach(p ${programs})
  get_filename_component(name ${p} NAME)
  # Programs and shared libraries only; tests, benchmarks and developer
  # tools stay in bin/.
  if(NOT IS_DIRECTORY ${p} AND NOT name MATCHES "^(test_|bench_|fuzz_)" AND NOT name MATCHES "^(kpgbuild|spelldictbuild)$")
    file(COPY ${p} DESTINATION ${ROOT} FOLLOW_SYMLINK_CHAIN)
  endif()
endforeach()
# Plug-ins staged as whole folders (library, configuration, texts) beside bin/.
if(EXISTS ${BIN}/../plugins)
  file(COPY ${BIN}/../plugins/ DESTINATION ${ROOT}/plugins)
endif()
# Plug-ins built into bin/plugins/ keep their folders there.
if(IS_DIRECTORY ${BIN}/plugins)
  file(COPY ${BIN}/plugins/ DESTINATION ${ROOT}/plugins)
endif()
# Skin pictures drawn at build time, beside bin/, over the skin files of
# install/.
if(IS_DIRECTORY ${BIN}/../skins)
  file(COPY ${BIN}/../skins/ DESTINATION ${ROOT}/skins)
endif()
# The spelling dictionary: the words of Debian's wamerican list.
set(spell_words /usr/share/dict/american-english)
if(NOT EXISTS ${spell_words})
  message(FATAL_ERROR "${spell_words} is missing: run scripts/install-deps (wamerican)")
endif()
# Its spell index, which the server would otherwise build at its first start,
# kept beside it.
execute_process(COMMAND ${BIN}/spelldictbuild ${spell_words} ${ROOT}/appearance/SpellCheckIndex.zip
                        ${ROOT}/resources/SpellCheckIndex.built
                RESULT_VARIABLE spell_result OUTPUT_QUIET)
if(NOT spell_result EQUAL 0)
  message(FATAL_ERROR "appearance/SpellCheckIndex.zip could not be built")
endif()
if(EXISTS ${SRC}/scripts/layout-root-extra.cmake)
  include(${SRC}/scripts/layout-root-extra.cmake)
endif()
