# Puts the artefacts of a build into a local Maven repository, laid out as Maven's own install lays
# them out (group/artifact/version/artifact-version[-classifier].ext), with the metadata that lists
# the versions there, so that Maven and Gradle projects resolve them with no other step.
#   ARTEFACTS  maven-artefacts.cmake of a build tree
#   REPO       the repository's folder, as ~/.m2/repository
cmake_minimum_required(VERSION 3.25)
include(${ARTEFACTS})

string(REPLACE "." "/" group_path ${GROUP_ID})
string(TIMESTAMP now "%Y%m%d%H%M%S" UTC)
foreach(artifact IN LISTS ARTIFACTS)
  set(base ${REPO}/${group_path}/${artifact})
  file(MAKE_DIRECTORY ${base}/${VERSION})
  foreach(pair IN LISTS ${artifact}_FILES)
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 0 kind)
    list(GET parts 1 file)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is missing: build the linux preset first")
    endif()
    if(kind STREQUAL "pom")
      set(name ${artifact}-${VERSION}.pom)
    elseif(kind STREQUAL "jar")
      set(name ${artifact}-${VERSION}.jar)
    else()
      set(name ${artifact}-${VERSION}-${kind}.jar)
    endif()
    file(COPY_FILE ${file} ${base}/${VERSION}/${name})
  endforeach()

  # The versions already there stay listed.
  set(metadata ${base}/maven-metadata-local.xml)
  set(versions ${VERSION})
  if(EXISTS ${metadata})
    file(READ ${metadata} previous)
    string(REGEX MATCHALL "<version>[^<]+</version>" listed "${previous}")
    foreach(entry IN LISTS listed)
      string(REGEX REPLACE "</?version>" "" v "${entry}")
      list(APPEND versions ${v})
    endforeach()
  endif()
  list(REMOVE_DUPLICATES versions)
  list(SORT versions COMPARE NATURAL)
  set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<metadata>
  <groupId>${GROUP_ID}</groupId>
  <artifactId>${artifact}</artifactId>
  <versioning>
    <latest>${VERSION}</latest>
    <release>${VERSION}</release>
    <versions>
")
  foreach(v IN LISTS versions)
    string(APPEND xml "      <version>${v}</version>\n")
  endforeach()
  string(APPEND xml "    </versions>
    <lastUpdated>${now}</lastUpdated>
  </versioning>
</metadata>
")
  file(WRITE ${metadata} "${xml}")
  message(STATUS "Installed ${GROUP_ID}:${artifact}:${VERSION} in ${REPO}")
endforeach()
