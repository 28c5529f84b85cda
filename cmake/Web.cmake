# The browser build: the game and its engine compiled to WebAssembly with emscripten, SDL and its
# libraries linked by path from VOMBLE_WEB_DEPS (scripts/web-deps), the assets of VOMBLE_WEB_ASSETS
# packed into vomble.data. scripts/web-build drives it and writes the page beside it.
set(VOMBLE_WEB_DEPS "" CACHE PATH "prefix with the wasm builds of SDL2, SDL2_ttf, SDL2_image, SDL2_mixer")
set(VOMBLE_WEB_ASSETS "" CACHE PATH "asset tree packed into the page's data file")
if(NOT EXISTS "${VOMBLE_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "VOMBLE_WEB_DEPS (${VOMBLE_WEB_DEPS}) has no libSDL2.a: run scripts/web-deps")
endif()
if(NOT IS_DIRECTORY "${VOMBLE_WEB_ASSETS}")
  message(FATAL_ERROR "VOMBLE_WEB_ASSETS (${VOMBLE_WEB_ASSETS}) is not a directory")
endif()

# Clang warns where GCC does not: a deliberate non-short-circuit `|` of bools in a game.
add_compile_options(-Wno-bitwise-instead-of-logical)
# One optimisation level for everything, the same as the libraries.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_BUILD_TYPE Release)

# Emscripten rewrites -lSDL2 and friends to its downloading ports, so every library goes by path.
add_library(vomble_web_sdl INTERFACE)
target_include_directories(vomble_web_sdl SYSTEM INTERFACE ${VOMBLE_WEB_DEPS}/include/SDL2 ${VOMBLE_WEB_DEPS}/include)
target_link_libraries(vomble_web_sdl INTERFACE
  ${VOMBLE_WEB_DEPS}/lib/libSDL2_ttf.a ${VOMBLE_WEB_DEPS}/lib/libharfbuzz.a ${VOMBLE_WEB_DEPS}/lib/libfreetype.a
  ${VOMBLE_WEB_DEPS}/lib/libSDL2_image.a ${VOMBLE_WEB_DEPS}/lib/libSDL2_mixer.a
  ${VOMBLE_WEB_DEPS}/lib/libSDL2.a)

# The engine with the browser's platform files in place of the desktop's (libcurl, the plain loop, the
# writer thread).
file(GLOB web_engine_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/*.cpp)
list(FILTER web_engine_srcs EXCLUDE REGEX "/(http|platform_desktop|storage)\\.cpp$")
add_library(vomble_engine STATIC ${web_engine_srcs})
file(GLOB web_engine_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/*.h)
vomble_layer_view(engine engine_view ${web_engine_headers})
target_include_directories(vomble_engine PUBLIC ${engine_view})
target_link_libraries(vomble_engine PRIVATE vomble_web_sdl)
# utfcpp is header-only C++: Debian's headers serve the wasm build as they are.
find_path(VOMBLE_UTF8CPP_DIR utf8.h PATHS /usr/include/utf8cpp NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
target_include_directories(vomble_engine SYSTEM PRIVATE ${VOMBLE_UTF8CPP_DIR})

# The game itself as the desktop builds it (main/CMakeLists.txt), on the engine above; its assets are
# packed at /assets.
set(VOMBLE_ASSET_DIR /assets)
add_subdirectory(${CMAKE_SOURCE_DIR}/codes ${CMAKE_BINARY_DIR}/codes)
add_subdirectory(${CMAKE_SOURCE_DIR}/catalog ${CMAKE_BINARY_DIR}/catalog)
add_subdirectory(${CMAKE_SOURCE_DIR}/rounds ${CMAKE_BINARY_DIR}/rounds)
add_subdirectory(${CMAKE_SOURCE_DIR}/rulesmath ${CMAKE_BINARY_DIR}/rulesmath)
add_subdirectory(${CMAKE_SOURCE_DIR}/main ${CMAKE_BINARY_DIR}/app)
add_subdirectory(${CMAKE_SOURCE_DIR}/replay ${CMAKE_BINARY_DIR}/replay)
set_target_properties(vomble PROPERTIES OUTPUT_NAME vomble SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(vomble PRIVATE vomble_web_sdl)

# JS helpers SDL's audio and the engine's page glue call; a file, because their names start with '$'.
file(WRITE ${CMAKE_BINARY_DIR}/library_funcs.json
  "[\"$autoResumeAudioContext\", \"$dynCall\", \"$stringToNewUTF8\"]\n")

target_link_options(vomble PRIVATE
  -O2
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sFETCH=1
  # The fetch library's own IndexedDB store is unused, and a browser that never answers its open would hold
  # the start for good.
  -sFETCH_SUPPORT_INDEXEDDB=0
  -sFORCE_FILESYSTEM=1
  -lidbfs.js
  -lGL
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library_funcs.json
  "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','addRunDependency','removeRunDependency','ccall','UTF8ToString','HEAPF32','HEAPU8','HEAP32']"
  "-sEXPORTED_FUNCTIONS=['_main','_vomble_web_state','_vomble_web_font_arrived','_vomble_web_typed','_vomble_web_frame_count','_vomble_web_frame_costs','_vomble_web_composition','_vomble_web_field','_vomble_web_screen']"
  --preload-file ${VOMBLE_WEB_ASSETS}@/assets)
set_property(TARGET vomble APPEND PROPERTY LINK_DEPENDS ${VOMBLE_WEB_ASSETS})
