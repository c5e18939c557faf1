# Builds the bundled sample library (the reader's own guide, samples/) into
# ROOT/libraries/ with kpgbuild from BIN, indexed with the installation's own
# analyzer so that it is searchable. Run by `make root` after the layout.
foreach(var SRC BIN ROOT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "layout-sample-library.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS ${BIN}/kpgbuild)
  message(FATAL_ERROR "${BIN}/kpgbuild is missing: build first")
endif()
file(MAKE_DIRECTORY ${ROOT}/libraries)
execute_process(
  COMMAND ${BIN}/kpgbuild --src ${SRC}/samples/reader-guide --out ${ROOT}/libraries/keldo_reader_guide.kpg
          --id keldo_reader_guide --version 01 --name "Using the documentation reader" --language en_us
          --field productType=Keldo --field productVersion=V100R001C00 --md5 auto
          --build-index --analyzer-root ${ROOT}
  RESULT_VARIABLE sample_result)
if(NOT sample_result EQUAL 0)
  message(FATAL_ERROR "the sample library could not be built from ${SRC}/samples/reader-guide")
endif()
