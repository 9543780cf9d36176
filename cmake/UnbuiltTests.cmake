# tovarin_unbuilt_tests(OUT ROOT [BUILT ...]): the test sources under ROOT
# (*Test.cpp, *Tests.cpp) that are not among BUILT, the sources the test programs
# compile. A test file nobody compiles passes silently forever; the build refuses it.
# Usable from a configure and from `cmake -P` alike.
function(tovarin_unbuilt_tests out root)
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB_RECURSE written ${root}/*Test.cpp ${root}/*Tests.cpp)
  else()
    # A new test file re-runs the configure, and with it this check.
    file(GLOB_RECURSE written CONFIGURE_DEPENDS ${root}/*Test.cpp ${root}/*Tests.cpp)
  endif()
  set(unbuilt ${written})
  if(unbuilt AND ARGN)
    list(REMOVE_ITEM unbuilt ${ARGN})
  endif()
  list(SORT unbuilt)
  set(${out} ${unbuilt} PARENT_SCOPE)
endfunction()
