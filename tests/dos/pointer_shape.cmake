# pointer_shape_builder(<out-var> <name> <machine library> <platform objects...>):
# the pointer-shape program is compiled by its test around the PTR_SHP.C it
# has just saved; its glyphs (none drawn) are made here, and
# build_pointer_shape.sh in the calling folder's build folder builds it.
# <out-var> is set to the object of the glyphs.
function(pointer_shape_builder out name machine)
  set(dos_tests ${PROJECT_SOURCE_DIR}/tests/dos)
  pointsmith_font(shape_font_source ${name} TEXTS_OF ${dos_tests}/pointer_shape.cpp)
  dos_compile(shape_font ${shape_font_source} ${PROJECT_SOURCE_DIR})
  string(JOIN " " cxx_flags ${DOS_CXX_FLAGS})
  string(JOIN " " link_flags ${DOS_LINK_FLAGS})
  string(JOIN " " platform ${ARGN})
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/build_pointer_shape.sh CONTENT
"#!/bin/sh
# build_pointer_shape.sh OUT.COM DIR: the pointer-shape test program with DIR/PTR_SHP.C built in.
set -e
${DOS_CXX} ${cxx_flags} -I${PROJECT_SOURCE_DIR} -I${dos_tests} -I\"$2\" -c ${dos_tests}/pointer_shape.cpp -o \"$1.o\"
${DOS_CXX} ${link_flags} -o \"$1\" ${DOS_START_OBJECT} \"$1.o\" ${shape_font} ${platform} ${machine}
rm -f \"$1.o\"
" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${out} ${shape_font} PARENT_SCOPE)
endfunction()
