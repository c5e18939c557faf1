# The skins offered for download, made when the shell is built: each skin's
# archive (its skin.xml with its colours) under ARCHIVES, for the skin
# service to publish, and skins/skins.xml of the installation naming each
# archive's address under SERVICE and its SHA-256, which the shell checks
# before it unpacks a downloaded archive. The miniatures are drawn by
# MakeSkinArt (ART).
#
#   cmake -DSKINS=<build>/skins -DARCHIVES=<build>/skin-archives
#         -DSERVICE=https://... -DART=<MakeSkinArt> -P MakeSkinCatalogue.cmake
set(ids 1000 2000 3000 4000 5000)
set(names blue green red orange grey)
set(colours 3C6FB5 2E8B57 B22222 D2691E 708090)
set(en "Blue" "Green" "Red" "Orange" "Grey")
set(zh "蓝色" "绿色" "红色" "橙色" "灰色")
file(MAKE_DIRECTORY ${SKINS}/miniatures ${ARCHIVES})
set(list "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<skins>\n")
foreach(i RANGE 4)
  list(GET ids ${i} id)
  list(GET names ${i} name)
  list(GET colours ${i} colour)
  list(GET en ${i} title_en)
  list(GET zh ${i} title_zh)
  set(source ${ARCHIVES}/sources/${name})
  file(MAKE_DIRECTORY ${source})
  file(WRITE ${source}/skin.xml
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<skin>\n  <KeldoVell color=\"#${colour}\"/>\n"
    "  <TeamRoom color=\"#${colour}\"/>\n</skin>\n")
  # The same bytes at every build: a fixed time in the archive.
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVES}/${name}.zip --format=zip --mtime=2026-01-01
                          skin.xml
                  WORKING_DIRECTORY ${source} RESULT_VARIABLE zipped)
  if(NOT zipped EQUAL 0)
    message(FATAL_ERROR "the archive of the skin ${name} could not be made")
  endif()
  execute_process(COMMAND ${ART} --miniature ${SKINS}/miniatures/${name}.png ${colour} RESULT_VARIABLE drawn)
  if(NOT drawn EQUAL 0)
    message(FATAL_ERROR "the miniature of the skin ${name} could not be drawn")
  endif()
  file(SHA256 ${ARCHIVES}/${name}.zip digest)
  foreach(lang zh_cn en_us)
    if(lang STREQUAL "zh_cn")
      set(title ${title_zh})
    else()
      set(title ${title_en})
    endif()
    string(APPEND list "  <skin id=\"${id}\" language=\"${lang}\" title=\"${title}\" path=\"skins/${name}/\" "
                       "miniature=\"miniatures/${name}.png\" zip_name=\"${name}.zip\" "
                       "skinurl=\"${SERVICE}/${name}.zip\" sha256=\"${digest}\"/>\n")
  endforeach()
endforeach()
string(APPEND list "</skins>\n")
file(WRITE ${SKINS}/skins.xml "${list}")
