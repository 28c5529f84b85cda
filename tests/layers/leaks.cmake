# Runs the include check of every build (CHECK) on each file of TREE alone (cmake -P, from the test): a
# file that leaks must be refused with the reason given here, the files named Allowed* must pass.
set(cases
  "games/grabgreen/IncludesSdl.cpp|<SDL2/SDL.h>: a platform header outside engine/"
  "games/grabgreen/IncludesCurl.cpp|<curl/curl.h>: a platform header outside engine/"
  "games/grabgreen/IncludesPosix.cpp|<unistd.h>: a platform header outside engine/"
  "display/IncludesEmscripten.cpp|<emscripten/emscripten.h>: a platform header outside engine/"
  "services/ClimbsByDots.cpp|\"../screens/Menu.h\": name a project header by its path from the source root"
  "services/ClimbsByPath.cpp|\"screens/Menu.h\": screens/ is a layer above services/"
  "services/ClimbsInBrackets.cpp|<screens/Menu.h>: a project header in angle brackets"
  "state/IncludesBeside.cpp|\"Game.h\": name a project header by its path from the source root"
  "services/ComputesInclude.cpp|MENU: a computed include"
  "games/animals/ReachesAnotherGame.cpp|\"games/finddiffsq/FindDiffSq.h\": games/finddiffsq/ is another game's folder")
foreach(case ${cases})
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} file)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 reason)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE} "-DLAYERS=${LAYERS}" -DFILES=${file} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${file} passed the include check; it must be refused")
  endif()
  string(FIND "${out}" "${file}: #include ${reason}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} was refused, but not with \"${reason}\":\n${out}")
  endif()
endforeach()
foreach(file games/grabgreen/Allowed.cpp engine/AllowedPlatform.cpp)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE} "-DLAYERS=${LAYERS}" -DFILES=${file} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${file} includes only what its layer may and must pass:\n${out}")
  endif()
endforeach()
