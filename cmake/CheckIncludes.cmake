# Reads every include of the layers' files (cmake -P; ROOT: the source tree, LAYERS: the layer folders
# bottom to top, FILES: files relative to ROOT, or every .cpp and .h under the layer folders; STAMP: a file
# touched when all is well) and fails, naming each offending line, on:
#   - a platform header (SDL, libcurl, emscripten, POSIX) outside engine/;
#   - a header of a layer above the file's own, whatever the form: "folder/File.h" or <folder/File.h>;
#   - a project header named other than by its path from the source root ("../x.h", "./x.h", "x.h"),
#     since the compiler finds those beside the file, past the layers' views;
#   - an include the preprocessor computes (#include MACRO), which no one can check;
#   - from one game's folder, a header of another game's folder (a game's state is its own);
#   - from games/, GlobalVar or the state machine: a game sees the app through screens/GameContext.h.
# The program file main/main.cpp may also include the replay library's headers (replay/).
cmake_minimum_required(VERSION 3.25)

set(platform_regex
  "^(SDL|curl/|emscripten)|^(sys|netinet|arpa|net|linux|asm|bits)/|^(unistd|fcntl|pthread|dirent|dlfcn|poll|termios|sched|spawn|netdb|pwd|grp|syslog|libgen|glob|strings|semaphore|mqueue|aio|utime|ftw|wordexp|ifaddrs|getopt|err|execinfo|langinfo|iconv|regex|ucontext|fnmatch|windows|winsock2)\\.h$")

if(NOT FILES)
  set(FILES)
  foreach(layer ${LAYERS})
    file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.h)
    list(APPEND FILES ${found})
  endforeach()
endif()

set(problems "")
foreach(rel ${FILES})
  string(REGEX MATCH "^[^/]+" own ${rel})
  list(FIND LAYERS ${own} own_rank)
  if(own_rank EQUAL -1)
    string(APPEND problems "${rel}: not in a layer's folder\n")
    continue()
  endif()
  file(STRINGS ${ROOT}/${rel} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" arg "${line}")
    string(REGEX REPLACE "[ \t]*(//|/\\*).*$" "" arg "${arg}")
    string(STRIP "${arg}" arg)
    set(where "${rel}: #include ${arg}")
    if(arg MATCHES "^<([^>]+)>$")
      set(header ${CMAKE_MATCH_1})
      set(angled TRUE)
    elseif(arg MATCHES "^\"([^\"]+)\"$")
      set(header ${CMAKE_MATCH_1})
      set(angled FALSE)
    else()
      if(NOT own STREQUAL "engine")
        string(APPEND problems "${where}: a computed include\n")
      endif()
      continue()
    endif()
    if(header MATCHES "${platform_regex}")
      if(NOT own STREQUAL "engine")
        string(APPEND problems "${where}: a platform header outside engine/\n")
      endif()
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" first "${header}")
    # The program (main/main.cpp, apart from the main layer's library) sits above every layer and also
    # runs the replay library that is built on them (--replay).
    if(rel STREQUAL "main/main.cpp" AND NOT angled AND header MATCHES "^replay/[^/]+\\.h$")
      continue()
    endif()
    list(FIND LAYERS "${first}" rank)
    if(header MATCHES "(^|/)\\.\\.?/" OR (NOT angled AND rank EQUAL -1))
      string(APPEND problems "${where}: name a project header by its path from the source root\n")
    elseif(NOT rank EQUAL -1 AND angled)
      string(APPEND problems "${where}: a project header in angle brackets; use \"${header}\"\n")
    elseif(rank GREATER own_rank)
      string(APPEND problems "${where}: ${first}/ is a layer above ${own}/\n")
    elseif(rel MATCHES "^games/" AND header MATCHES "^(state/GlobalVar|machine/Game)\\.h$")
      string(APPEND problems "${where}: a game sees the app through screens/GameContext.h\n")
    elseif(rel MATCHES "^games/([^/]+)/" AND header MATCHES "^games/([^/]+)/")
      string(REGEX MATCH "^games/[^/]+/" mine "${rel}")
      string(REGEX MATCH "^games/[^/]+/" theirs "${header}")
      if(NOT mine STREQUAL theirs)
        string(APPEND problems "${where}: ${theirs} is another game's folder\n")
      endif()
    endif()
  endforeach()
endforeach()

if(problems)
  message("Includes that the layers refuse (CONVENTIONS.md, \"Layers\"):\n${problems}")
  message(FATAL_ERROR "the include check failed")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
