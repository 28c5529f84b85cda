# Builds each probe of the layer rule (cmake -P, from the test): a probe whose include runs back up must
# fail with "No such file" naming that header, a header that does exist in the source tree; the probe
# that includes only layers below must compile.
foreach(probe ${REFUSED})
  string(REPLACE ":" ";" probe "${probe}")
  list(GET probe 0 target)
  list(GET probe 1 header)
  if(NOT EXISTS ${SOURCE_DIR}/${header})
    message(FATAL_ERROR "${target} includes ${header}, which is no file: it would pass whatever the layers do")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${target} compiled: its include of ${header} runs up a layer and must be refused")
  endif()
  string(FIND "${out}" "${header}: No such file" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${target} failed, but not for want of ${header}:\n${out}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${ALLOWED}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${ALLOWED} includes only layers below its own and must compile:\n${out}")
endif()
