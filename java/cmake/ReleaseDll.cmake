# The release copy of a Windows DLL that another build tree made: without its debug information,
# which goes beside the copy (OUTPUT.debug), named by a debug link in it. It runs at every build,
# since no target of this tree says when the DLL changes, and makes the copy again only when the
# DLL's content changed, so that the jar made from it stays the same between builds.
#   OBJCOPY  the objcopy of the DLL's architecture (mingw-w64's)
#   INPUT    the DLL as its build made it
#   OUTPUT   the copy to make
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS ${INPUT})
  message(FATAL_ERROR "${INPUT} is missing for the jar, which is to carry the Windows DLLs "
    "(TARNIX_JAR_WINDOWS): build the windows-x64 and windows-x86 presets first "
    "(scripts/install-local --windows does), or configure with -DTARNIX_JAR_WINDOWS=OFF")
endif()

file(SHA256 ${INPUT} hash)
set(record ${OUTPUT}.inputs)
if(EXISTS ${OUTPUT} AND EXISTS ${OUTPUT}.debug AND EXISTS ${record})
  file(READ ${record} previous)
  if(previous STREQUAL hash)
    return()
  endif()
endif()

# Made beside the outputs and renamed, so that a failed step never leaves a copy that looks done.
# --preserve-dates keeps the linker's time stamp in the PE header, which objcopy would otherwise
# set to now: the same DLL gives the same copy.
get_filename_component(dir ${OUTPUT} DIRECTORY)
get_filename_component(name ${OUTPUT} NAME)
file(MAKE_DIRECTORY ${dir})
file(REMOVE ${record})
execute_process(COMMAND ${OBJCOPY} --preserve-dates --only-keep-debug ${INPUT} ${name}.debug
  WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} could not keep the debug information of ${INPUT}")
endif()
# The debug link names the file as it lies beside the copy: made there, under its final name.
execute_process(COMMAND ${OBJCOPY} --preserve-dates --strip-debug
    --add-gnu-debuglink=${name}.debug ${INPUT} ${name}.partial
  WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${dir}/${name}.partial)
  message(FATAL_ERROR "${OBJCOPY} could not strip ${INPUT}")
endif()
file(RENAME ${dir}/${name}.partial ${OUTPUT})
file(WRITE ${record} "${hash}")
message(STATUS "Release copy of ${INPUT}, its debug information kept apart")
