# The installation folder that the shell's end-to-end tests copy, laid out
# once per test run (a CTest set-up step) as `make root` lays out
# build/root: install/, the programs of BIN and the sample library, from
# the same scripts. It has a folder of its own, so a run neither needs
# build/root to be laid out nor changes the one a person may be running.
#   cmake -DSRC=<source> -DBIN=<build>/bin -DROOT=<folder> -P lay-out-installation.cmake
foreach(var SRC BIN ROOT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "lay-out-installation.cmake needs -D${var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${ROOT})
include(${SRC}/scripts/layout-root.cmake)
include(${SRC}/scripts/layout-sample-library.cmake)
# The shell's tests put a companion double where a test needs the desktop:
# a desktop of the layout would start with every shell.
file(REMOVE ${ROOT}/plugins/desktop/KeldoMiniDesktop)
