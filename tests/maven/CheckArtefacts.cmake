# What each artefact holds, as a user of it sees it: the entries of every jar, the manifests, the
# poms, and one version everywhere (the changelog and README included).
#   JAR_TOOL  ARTEFACTS (maven-artefacts.cmake)  SOURCE_DIR
cmake_minimum_required(VERSION 3.25)
include(${ARTEFACTS})

set(failures "")
macro(fail text)
  string(APPEND failures "${text}\n")
endmacro()

function(entries_of jar out)
  execute_process(COMMAND ${JAR_TOOL} --list --file ${jar} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list ${jar}")
  endif()
  string(REPLACE "\n" ";" listing "${listing}")
  list(FILTER listing EXCLUDE REGEX "(^$|/$)")
  set(${out} ${listing} PARENT_SCOPE)
endfunction()

function(file_of jar entry out)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/check-artefacts)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${JAR_TOOL} --extract --file ${jar} ${entry} WORKING_DIRECTORY ${dir})
  if(EXISTS ${dir}/${entry})
    set(${out} ${dir}/${entry} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(file_named artifact kind out)
  foreach(pair IN LISTS ${artifact}_FILES)
    if(pair MATCHES "^${kind}\\|(.*)$")
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Every jar carries the licence, the project's own text.
function(check_license name jar)
  file_of(${jar} META-INF/LICENSE packed)
  if(NOT packed)
    fail("${name}: META-INF/LICENSE is missing")
  else()
    file(SHA256 ${packed} packed_hash)
    file(SHA256 ${SOURCE_DIR}/LICENSE license_hash)
    if(NOT packed_hash STREQUAL license_hash)
      fail("${name}: META-INF/LICENSE is not the project's LICENSE")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Per artefact: the entries its jar may hold (one regex), those it must hold, its manifest's lines.
set(maven "META-INF/(MANIFEST\\.MF|LICENSE|maven/${GROUP_ID}/[a-z-]+/pom\\.(xml|properties))")
set(class "[A-Za-z]+(\\$[A-Za-z0-9]+)*\\.class")
set(sim_library ovenna/tarnix/mouse/sim/${NATIVE_PLATFORM}/libtarnixsim.so)

set(tarnixmouse_allowed "^(${maven}|ovenna/tarnix/mouse/${class}|${NATIVE_PLATFORM}/libtarnixmouse\\.so|native/windows-x86(_64)?/tarnixmouse\\.dll)$")
set(tarnixmouse_required ${NATIVE_PLATFORM}/libtarnixmouse.so ovenna/tarnix/mouse/TarnixMultiMouseEventSource.class)
set(tarnixmouse_manifest "Implementation-Title: tarnixmouse" "Implementation-Version: ${VERSION}"
  "Automatic-Module-Name: ovenna.tarnix.mouse")

set(tarnixmouse-sim_allowed "^(${maven}|ovenna/tarnix/mouse/sim/${class}|${sim_library})$")
set(tarnixmouse-sim_required ${sim_library} ovenna/tarnix/mouse/sim/SimulatedMice.class)
set(tarnixmouse-sim_manifest "Implementation-Title: tarnixmouse-sim" "Implementation-Version: ${VERSION}"
  "Automatic-Module-Name: ovenna.tarnix.mouse.sim")

# The demo runs as it is: everything of the other two is inside.
set(tarnixmouse-demo_allowed "^(${maven}|ovenna/tarnix/mouse/(demo/|sim/)?${class}|${NATIVE_PLATFORM}/libtarnixmouse\\.so|native/windows-x86(_64)?/tarnixmouse\\.dll|${sim_library})$")
set(tarnixmouse-demo_required ovenna/tarnix/mouse/demo/MultiMouseDemo.class
  ovenna/tarnix/mouse/TarnixMultiMouseEventSource.class ovenna/tarnix/mouse/sim/SimulatedMice.class
  ${NATIVE_PLATFORM}/libtarnixmouse.so ${sim_library})
set(tarnixmouse-demo_manifest "Implementation-Title: tarnixmouse-demo" "Implementation-Version: ${VERSION}"
  "Main-Class: ovenna.tarnix.mouse.demo.MultiMouseDemo" "Enable-Native-Access: ALL-UNNAMED")

foreach(artifact IN LISTS ARTIFACTS)
  set(allowed "${${artifact}_allowed}")
  set(required ${${artifact}_required})
  set(manifest_lines ${${artifact}_manifest})
  file_named(${artifact} jar jar)
  entries_of(${jar} entries)
  foreach(e IN LISTS entries)
    if(NOT e MATCHES "${allowed}")
      fail("${artifact}: ${e} does not belong in the jar")
    endif()
  endforeach()
  foreach(e IN LISTS required)
    if(NOT e IN_LIST entries)
      fail("${artifact}: ${e} is missing from the jar")
    endif()
  endforeach()
  check_license(${artifact} ${jar})
  file_of(${jar} META-INF/MANIFEST.MF mf)
  file(STRINGS ${mf} mf_lines)
  foreach(line IN LISTS manifest_lines)
    if(NOT line IN_LIST mf_lines)
      fail("${artifact}: the manifest lacks \"${line}\"")
    endif()
  endforeach()

  file_named(${artifact} pom pom)
  file(READ ${pom} pom_text)
  # What a public repository asks of a pom besides the coordinates.
  foreach(element "<groupId>${GROUP_ID}</groupId>" "<artifactId>${artifact}</artifactId>"
      "<version>${VERSION}</version>" "<maven.compiler.release>17</maven.compiler.release>"
      "<name>${artifact}</name>" "<description>" "<url>https://" "<name>Apache-2.0</name>"
      "<url>https://www.apache.org/licenses/LICENSE-2.0.txt</url>" "<developers>" "<developer>"
      "<scm>" "<connection>scm:git:")
    string(FIND "${pom_text}" "${element}" at)
    if(at LESS 0)
      fail("${artifact}: the pom lacks ${element}")
    endif()
  endforeach()

  file_named(${artifact} sources sources)
  check_license(${artifact}-sources ${sources})
  entries_of(${sources} entries)
  foreach(e IN LISTS entries)
    if(NOT e MATCHES "^(${maven}|ovenna/.*\\.java)$")
      fail("${artifact}-sources: ${e} does not belong in the jar")
    endif()
  endforeach()
  file_named(${artifact} javadoc javadoc)
  check_license(${artifact}-javadoc ${javadoc})
  entries_of(${javadoc} entries)
  if(NOT "index.html" IN_LIST entries)
    fail("${artifact}-javadoc: no index.html")
  endif()
endforeach()

# The sim artefact's sources carry the example test for users.
file_named(tarnixmouse-sim sources sources)
entries_of(${sources} entries)
if(NOT "ovenna/tarnix/mouse/sim/example/SimulatedMiceExampleTest.java" IN_LIST entries)
  fail("tarnixmouse-sim-sources: the example test is missing")
endif()

# A Windows DLL that was built is the one in the jar.
file_named(tarnixmouse jar jar)
foreach(pair IN LISTS WINDOWS_DLLS)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 entry)
  list(GET parts 1 dll)
  if(EXISTS ${dll})
    file_of(${jar} ${entry} packed)
    if(NOT packed)
      fail("tarnixmouse: ${dll} was built but ${entry} is not in the jar")
    else()
      file(SHA256 ${dll} built_hash)
      file(SHA256 ${packed} packed_hash)
      if(NOT built_hash STREQUAL packed_hash)
        fail("tarnixmouse: ${entry} is not the DLL built last (${dll}): build the linux preset again")
      endif()
    endif()
  endif()
endforeach()

# The changelog starts at this version, and README names the coordinates with it.
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md headings REGEX "^## ")
list(GET headings 0 first)
if(NOT first MATCHES "^## ${VERSION}( |$)")
  fail("CHANGELOG.md starts at \"${first}\", not at ${VERSION}")
endif()
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "<version>${VERSION}</version>" at)
if(at LESS 0)
  fail("README.md does not name version ${VERSION} in its Maven coordinates")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the artefacts of ${GROUP_ID} ${VERSION} hold what they should")
