# The layers of the program, bottom to top: engine, codes, catalog, rounds, paths, display, state, services, ads, machine,
# screens, games, main (CONVENTIONS.md says which files each holds). A layer's files may include the
# headers of their own layer and of the layers below it, never above. Each layer's headers are reachable
# only through a folder of links to them (build/layers/<layer>), which is the include path the layer hands
# to the layers linked above it; a layer does not link what lies above it, so an include that runs back up
# does not compile:  fatal error: screens/Menu.h: No such file or directory

# vomble_layer_view(LAYER OUT_VAR HEADERS...): makes LAYER's folder of links to HEADERS (absolute paths
# under the source tree, linked under their paths relative to it) and returns the folder in OUT_VAR.
function(vomble_layer_view layer out_var)
  set(view ${CMAKE_BINARY_DIR}/layers/${layer})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(header ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${header})
    get_filename_component(dir ${view}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${header} ${view}/${rel} SYMBOLIC)
  endforeach()
  set(${out_var} ${view} PARENT_SCOPE)
endfunction()

# vomble_layer(TARGET LAYER SOURCES files... HEADERS files... BELOW targets...): the library of one layer,
# on top of the layer targets BELOW. Without sources it is an interface library of headers only.
function(vomble_layer target layer)
  cmake_parse_arguments(L "" "" "SOURCES;HEADERS;BELOW" ${ARGN})
  vomble_layer_view(${layer} view ${L_HEADERS})
  if(L_SOURCES)
    add_library(${target} STATIC ${L_SOURCES} ${L_HEADERS})
    target_include_directories(${target} PUBLIC ${view})
    target_link_libraries(${target} PUBLIC ${L_BELOW})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${view})
    target_link_libraries(${target} INTERFACE ${L_BELOW})
  endif()
endfunction()

# The layers that are folders of the app, bottom to top; a file's layer is the folder it sits in.
set(VOMBLE_LAYER_FOLDERS engine codes catalog rounds rulesmath paths display state services ads machine screens games main)

# vomble_include_check(): the target vomble_include_check, which reads every include of every layer's
# files before anything is compiled (cmake/CheckIncludes.cmake) and fails the build on an include of a
# platform header outside engine/ or one that names a layer above the file's own, in whatever form. The
# views above catch most of these at compile time, but not a path the compiler finds without them
# (a system header, a "../" or same-folder path).
function(vomble_include_check)
  if(TARGET vomble_include_check)
    return()
  endif()
  set(globs)
  foreach(layer ${VOMBLE_LAYER_FOLDERS})
    list(APPEND globs ${CMAKE_SOURCE_DIR}/${layer}/*.cpp ${CMAKE_SOURCE_DIR}/${layer}/*.h)
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${globs})
  set(stamp ${CMAKE_BINARY_DIR}/layers/includes.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DLAYERS=${VOMBLE_LAYER_FOLDERS}"
      -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes of every layer" VERBATIM)
  add_custom_target(vomble_include_check DEPENDS ${stamp})
endfunction()
