# Runs each program of PROGRAMS with --instructions under callgrind, its dumps into OUT (one per
# figure's run, named by the figure); nothing without valgrind.
find_program(VALGRIND valgrind)
file(REMOVE_RECURSE ${OUT})
if(NOT VALGRIND)
  message(STATUS "valgrind is not installed: no instruction counts")
  return()
endif()
file(MAKE_DIRECTORY ${OUT})
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name ${program} NAME)
  message(STATUS "Counting the instructions of ${name}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env VANTREL_INSTRUCTIONS_DIR=${OUT} ${VALGRIND} --tool=callgrind
            --compress-strings=no --callgrind-out-file=${OUT}/${name}.out ${program} --instructions
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(WARNING "${name} under callgrind: ${result}")
  endif()
endforeach()
