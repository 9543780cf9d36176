# Runs with `cmake -P`: the include-arrows check against small trees of its own, and its
# arrows as a small build of its own writes them.
cmake_minimum_required(VERSION 3.25)
set(project_root ${CMAKE_CURRENT_LIST_DIR}/../..)
include(${project_root}/cmake/IncludeArrows.cmake)

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()
macro(expect_equal label expected found)
  if(NOT "${found}" STREQUAL "${expected}")
    fail("${label}:\n  expected [${expected}]\n  found    [${found}]")
  endif()
endmacro()

# a -> b -> c; a/sub is a folder of its own that a does not link; d holds no library.
set(tree ${WORK_DIR}/tree)
set(arrows ${WORK_DIR}/arrows.txt)
function(plant_tree source line)
  file(REMOVE_RECURSE ${tree})
  foreach(header a/A.h a/sub/S.h b/B.h c/C.h d/D.h)
    file(WRITE ${tree}/${header} "#pragma once\n")
  endforeach()
  file(WRITE ${tree}/${source} "#include <string>\n\n${line}\n")
  file(WRITE ${arrows} "a: b\na/sub: a\nb: c\nc: \n")
endfunction()

# case name | source planted | its include line | the break expected, if any
set(cases
  "a direct arrow|a/One.cpp|#include \"b/B.h\"|"
  "an arrow through another folder|a/One.cpp|#include \"c/C.h\"|"
  "its own folder|a/One.h|#include \"a/A.h\"|"
  "a folder no library is built from|a/One.cpp|#include \"d/D.h\"|"
  "a nested folder that links its parent|a/sub/S.cpp|#include \"a/A.h\"|"
  "a commented-out include|c/C.cpp|// #include \"a/A.h\"|"
  "an arrow pointing back|c/C.cpp|#include \"a/A.h\"|c/C.cpp: #include \"a/A.h\" reaches a/, which c/ does not depend on (it links nothing)"
  "a spaced include into a nested folder|a/One.cpp|  #  include \"a/sub/S.h\"|a/One.cpp: #include \"a/sub/S.h\" reaches a/sub/, which a/ does not depend on (it links b)"
  "two arrows back|b/B.cpp|#include \"a/A.h\"\n#include \"a/sub/S.h\"|b/B.cpp: #include \"a/A.h\" reaches a/, which b/ does not depend on (it links c)|b/B.cpp: #include \"a/sub/S.h\" reaches a/sub/, which b/ does not depend on (it links c)")
foreach(case ${cases})
  string(REPLACE "|" ";" expected "${case}")
  # What is left after the first three fields is the breaks expected.
  list(POP_FRONT expected label source line)
  plant_tree(${source} "${line}")
  tovarin_include_arrow_breaks(found ${tree} ${arrows})
  expect_equal("${label}" "${expected}" "${found}")
endforeach()

# Run as the tests run it: a break fails the run and names the file and the include; a
# tree that keeps its arrows passes; an empty arrows file checks nothing and so fails.
function(run_check result_out output_out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DARROWS=${arrows}
    -P ${project_root}/cmake/IncludeArrows.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_out} ${result} PARENT_SCOPE)
  set(${output_out} "${output}" PARENT_SCOPE)
endfunction()
plant_tree(c/C.cpp "#include \"a/A.h\"")
run_check(result output)
string(FIND "${output}" "c/C.cpp: #include \"a/A.h\"" named)
if(result EQUAL 0 OR named EQUAL -1)
  fail("a planted break: expected a failure naming c/C.cpp and a/A.h, got ${result}:\n${output}")
endif()
plant_tree(a/One.cpp "#include \"c/C.h\"")
run_check(result output)
if(NOT result EQUAL 0)
  fail("a tree that keeps its arrows: expected a pass, got ${result}:\n${output}")
endif()
file(WRITE ${arrows} "")
run_check(result output)
if(result EQUAL 0)
  fail("an empty arrows file: expected a failure, got a pass:\n${output}")
endif()

# The arrows come from what the targets link: a tovarin_library names its folder, any
# other target is its CMakeLists.txt's; links outside the rooms and tests draw none.
set(build_source ${WORK_DIR}/build-source)
file(REMOVE_RECURSE ${build_source})
file(WRITE ${build_source}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(arrows LANGUAGES NONE)
include(${project_root}/cmake/TovarinTargets.cmake)
include(${project_root}/cmake/IncludeArrows.cmake)
add_library(outside INTERFACE)
tovarin_library(lib_base base DEPS outside)
tovarin_library(lib_middle lib/middle DEPS lib_base)
tovarin_library(lib_top top DEPS lib_middle lib_base)
add_subdirectory(top/app)
add_subdirectory(tests)
tovarin_write_include_arrows(\${CMAKE_BINARY_DIR}/arrows.txt)
")
file(WRITE ${build_source}/top/app/CMakeLists.txt "
add_library(app INTERFACE)
target_link_libraries(app INTERFACE lib_top)
add_custom_target(app_resources)
")
file(WRITE ${build_source}/tests/CMakeLists.txt "
add_library(test_support INTERFACE)
target_link_libraries(test_support INTERFACE app lib_base)
")
execute_process(COMMAND ${CMAKE_COMMAND} -G Ninja -S ${build_source} -B ${WORK_DIR}/build
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("the small build did not configure:\n${output}")
else()
  file(READ ${WORK_DIR}/build/arrows.txt written)
  expect_equal("arrows written from the targets"
    "base: \nlib/middle: base\ntop: base lib/middle\ntop/app: top\n" "${written}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
message(STATUS "include-arrows check: all cases hold")
