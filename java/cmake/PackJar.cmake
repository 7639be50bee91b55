# Makes one jar from what a description file lists, and rewrites it only when an input changed, so
# that it can run at every build: a file that changed after configuring (a Windows DLL built again)
# is taken as it is now, and a jar that stays the same leaves what is built from it alone.
#   JAR_TOOL      the JDK's jar
#   DESCRIPTION   a file that sets:
#     OUTPUT            the jar to make
#     MANIFEST          the manifest file
#     JARS              jars whose entries go in (their manifests do not)
#     ENTRIES           "name/in/jar|file" pairs that must exist
#     OPTIONAL_ENTRIES  pairs taken when the file exists at build time
#     TREES             directories whose content goes in at the top
cmake_minimum_required(VERSION 3.25)
include(${DESCRIPTION})

set(taken)
foreach(pair IN LISTS ENTRIES OPTIONAL_ENTRIES)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 1 file)
  if(EXISTS ${file})
    list(APPEND taken "${pair}")
  elseif(pair IN_LIST ENTRIES)
    message(FATAL_ERROR "${file} is missing for ${OUTPUT}")
  endif()
endforeach()

# What the jar is made of, by content: equal means the jar there is already this one.
file(SHA256 ${MANIFEST} hash)
set(inputs "manifest ${hash}\n")
foreach(jar IN LISTS JARS)
  file(SHA256 ${jar} hash)
  string(APPEND inputs "jar ${jar} ${hash}\n")
endforeach()
foreach(pair IN LISTS taken)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 1 file)
  file(SHA256 ${file} hash)
  string(APPEND inputs "entry ${pair} ${hash}\n")
endforeach()
foreach(tree IN LISTS TREES)
  file(GLOB_RECURSE files RELATIVE ${tree} ${tree}/*)
  list(SORT files)
  foreach(f IN LISTS files)
    file(SHA256 ${tree}/${f} hash)
    string(APPEND inputs "tree ${tree} ${f} ${hash}\n")
  endforeach()
endforeach()

set(record ${OUTPUT}.inputs)
if(EXISTS ${OUTPUT} AND EXISTS ${record})
  file(READ ${record} previous)
  if(previous STREQUAL inputs)
    return()
  endif()
endif()

set(stage ${OUTPUT}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
foreach(jar IN LISTS JARS)
  file(ARCHIVE_EXTRACT INPUT ${jar} DESTINATION ${stage})
endforeach()
file(REMOVE ${stage}/META-INF/MANIFEST.MF)
foreach(pair IN LISTS taken)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  get_filename_component(dir ${stage}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${file} ${stage}/${name})
endforeach()
foreach(tree IN LISTS TREES)
  file(COPY ${tree}/ DESTINATION ${stage})
endforeach()

# Written beside the output and renamed, so that a failed step never leaves a half-made jar.
set(partial ${OUTPUT}.partial)
file(REMOVE ${partial})
execute_process(COMMAND ${JAR_TOOL} --create --file ${partial} --manifest ${MANIFEST} -C ${stage} .
  RESULT_VARIABLE rc)
file(REMOVE_RECURSE ${stage})
if(NOT rc EQUAL 0)
  file(REMOVE ${partial})
  message(FATAL_ERROR "jar failed for ${OUTPUT}: ${rc}")
endif()
file(RENAME ${partial} ${OUTPUT})
file(WRITE ${record} "${inputs}")
get_filename_component(name ${OUTPUT} NAME)
message(STATUS "Packed ${name}")
