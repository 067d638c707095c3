# The demo: a fresh simulator folder below the build tree (laid out again each time with
# vantrel-sim init), the bundled race flown there with renders and a save, its report, where it
# all went, and how to fly it again with the build's command as it lies (it is on no PATH yet).
set(VANTREL_DEMO_DIR ${CMAKE_BINARY_DIR}/demo)
set(VANTREL_DEMO_SCENARIO "Scenarios/Vantrel/Habana Sprint.scn")
set(VANTREL_DEMO_SAVE "Scenarios/Vantrel/Habana Sprint (saved).scn")

add_custom_target(demo
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VANTREL_DEMO_DIR}
  COMMAND $<TARGET_FILE:vantrel-sim> --quiet init ${VANTREL_DEMO_DIR}
  COMMAND ${CMAKE_COMMAND} -E chdir ${VANTREL_DEMO_DIR}
          $<TARGET_FILE:vantrel-sim> run ${VANTREL_DEMO_SCENARIO}
          --render renders --save ${VANTREL_DEMO_SAVE} --world world.json
  COMMAND ${CMAKE_COMMAND} -E echo ""
  COMMAND ${CMAKE_COMMAND} -E chdir ${VANTREL_DEMO_DIR}
          $<TARGET_FILE:vantrel-sim> report checkpoints/logs --html race-report.html
  COMMAND ${CMAKE_COMMAND} -E echo ""
  COMMAND ${CMAKE_COMMAND} -E echo "The demo flew in ${VANTREL_DEMO_DIR}:"
  COMMAND ${CMAKE_COMMAND} -E echo "  race log         ${VANTREL_DEMO_DIR}/checkpoints/logs/"
  COMMAND ${CMAKE_COMMAND} -E echo "  race report      ${VANTREL_DEMO_DIR}/race-report.html"
  COMMAND ${CMAKE_COMMAND} -E echo "  saved scenario   ${VANTREL_DEMO_DIR}/${VANTREL_DEMO_SAVE}"
  COMMAND ${CMAKE_COMMAND} -E echo "  renders          ${VANTREL_DEMO_DIR}/renders/index.html"
  COMMAND ${CMAKE_COMMAND} -E echo "  world dump       ${VANTREL_DEMO_DIR}/world.json"
  COMMAND ${CMAKE_COMMAND} -E echo ""
  COMMAND ${CMAKE_COMMAND} -E echo "Fly it again (the build's vantrel-sim is not on your PATH; the README tells how to put it there):"
  COMMAND ${CMAKE_COMMAND} -E echo "  cd '${VANTREL_DEMO_DIR}' && '$<TARGET_FILE:vantrel-sim>' 'Vantrel/Habana Sprint'"
  USES_TERMINAL
  VERBATIM)
# The folder is laid out from the build's own, so everything in it must be built first.
vantrel_needs_sim_root(demo)
