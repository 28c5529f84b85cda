# Runs the include check of every build (CHECK) on probe files, each alone (cmake -P, from the test): a
# probe that leaks must be refused with the reason given here, the Allowed* probes must pass. The probes
# are written into WORK from the tables below, so that no source file outside engine/ names a platform
# header. A probe is its includes; a bare name is a macro, defined first, as a computed include would be.
set(leaks
  "games/grabgreen/IncludesSdl.cpp|<SDL2/SDL.h>|<SDL2/SDL.h>: a platform header outside engine/"
  "games/grabgreen/IncludesCurl.cpp|<curl/curl.h>|<curl/curl.h>: a platform header outside engine/"
  "games/grabgreen/IncludesPosix.cpp|<unistd.h>|<unistd.h>: a platform header outside engine/"
  "display/IncludesEmscripten.cpp|<emscripten/emscripten.h>|<emscripten/emscripten.h>: a platform header outside engine/"
  "services/ClimbsByDots.cpp|\"../screens/Menu.h\"|\"../screens/Menu.h\": name a project header by its path from the source root"
  "services/ClimbsByPath.cpp|\"screens/Menu.h\"|\"screens/Menu.h\": screens/ is a layer above services/"
  "services/ClimbsInBrackets.cpp|<screens/Menu.h>|<screens/Menu.h>: a project header in angle brackets"
  "state/IncludesBeside.cpp|\"Game.h\"|\"Game.h\": name a project header by its path from the source root"
  "services/ComputesInclude.cpp|MENU|MENU: a computed include"
  "games/bwreflex/ReachesGlobalVar.cpp|\"state/GlobalVar.h\"|\"state/GlobalVar.h\": a game sees the app through screens/GameContext.h"
  "games/stack2d/ReachesTheStateMachine.cpp|\"machine/Game.h\"|\"machine/Game.h\": a game sees the app through screens/GameContext.h"
  "games/animals/ReachesAnotherGame.cpp|\"games/finddiffsq/FindDiffSq.h\"|\"games/finddiffsq/FindDiffSq.h\": games/finddiffsq/ is another game's folder")
# A game includes the standard library and every layer below its own from the source root; the engine is
# the one layer that includes the platform.
set(allowed
  "games/grabgreen/Allowed.cpp|<array> <cmath> \"ads/Ads.h\" \"codes/access_codes.h\" \"display/GO.h\" \"engine/scene.h\" \"games/grabgreen/GrabGreen.h\" \"paths/AssetPaths.h\" \"screens/GameContext.h\" \"screens/Menu.h\" \"services/SaveData.h\" \"state/Basic.h\""
  "engine/AllowedPlatform.cpp|<SDL2/SDL.h> <unistd.h> \"engine/types.h\"")

file(REMOVE_RECURSE ${WORK})
# Writes the probe of one table row into WORK; sets `file` and `reason` (the row's third field).
function(write_probe row)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 rel)
  list(GET fields 1 includes)
  set(reason "")
  list(LENGTH fields n)
  if(n GREATER 2)
    list(GET fields 2 reason)
  endif()
  separate_arguments(includes UNIX_COMMAND "${includes}")
  set(text "// A probe of the include check.\n")
  foreach(arg ${includes})
    if(arg MATCHES "^[A-Z_]+$")
      string(APPEND text "#define ${arg} \"screens/Menu.h\"\n#include ${arg}\n")
    elseif(arg MATCHES "^<")
      string(APPEND text "#include ${arg}\n")
    else()
      string(APPEND text "#include \"${arg}\"\n")
    endif()
  endforeach()
  file(WRITE ${WORK}/${rel} "${text}")
  set(file ${rel} PARENT_SCOPE)
  set(reason "${reason}" PARENT_SCOPE)
endfunction()

foreach(row ${leaks})
  write_probe("${row}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} "-DLAYERS=${LAYERS}" -DFILES=${file} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${file} passed the include check; it must be refused")
  endif()
  string(FIND "${out}" "${file}: #include ${reason}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} was refused, but not with \"${reason}\":\n${out}")
  endif()
endforeach()
foreach(row ${allowed})
  write_probe("${row}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} "-DLAYERS=${LAYERS}" -DFILES=${file} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${file} includes only what its layer may and must pass:\n${out}")
  endif()
endforeach()
