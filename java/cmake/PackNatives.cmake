# Makes tarnixmouse.jar from the class jar and the native libraries, under /native/<os>-<arch>/,
# where the Java side looks for a library that is not on the library path.
#   JAR_TOOL CLASSES_JAR OUTPUT STAGE PLATFORM SIM_LIBRARY LIBRARY WINDOWS_X64_DLL WINDOWS_X86_DLL
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/native/${PLATFORM})
file(COPY ${SIM_LIBRARY} ${LIBRARY} DESTINATION ${STAGE}/native/${PLATFORM})
foreach(pair "windows-x86_64|${WINDOWS_X64_DLL}" "windows-x86|${WINDOWS_X86_DLL}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 dir)
  list(GET pair 1 dll)
  if(dll AND EXISTS ${dll})
    file(COPY ${dll} DESTINATION ${STAGE}/native/${dir})
  endif()
endforeach()

# Written beside the output and renamed, so that a failed step never leaves a half-made jar.
set(partial ${OUTPUT}.partial)
file(COPY_FILE ${CLASSES_JAR} ${partial})
execute_process(COMMAND ${JAR_TOOL} uf ${partial} -C ${STAGE} native RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${partial})
  message(FATAL_ERROR "jar uf failed: ${rc}")
endif()
file(RENAME ${partial} ${OUTPUT})
