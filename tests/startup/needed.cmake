# The game's binary names none of the libraries the engine opens on demand (libcurl at the first request,
# SDL2_mixer on a thread while it starts, SDL2_image for a picture that is not a PNG): each would be
# loaded, with its dependencies, at every start.
# -DREADELF=... -DBINARY=... -DOPENED_LATER="libcurl;libSDL2_mixer;libSDL2_image"
execute_process(COMMAND ${READELF} -d ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${BINARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(NOT needed MATCHES "libSDL2-2")
  message(FATAL_ERROR "no NEEDED entries read from ${BINARY}: ${dynamic}")
endif()
foreach(lib ${OPENED_LATER})
  if(needed MATCHES "${lib}")
    message(FATAL_ERROR "${BINARY} is linked with ${lib}, which the engine opens when it is needed")
  endif()
endforeach()
