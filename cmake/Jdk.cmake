# The JDK's jni.h and jawt.h. On Linux its own jni_md.h and jawt_md.h come with them; for Windows
# the machine-dependent declarations are our own (platform/windows/include).
if(NOT TARNIX_JDK_HOME)
  if(DEFINED ENV{JAVA_HOME} AND EXISTS "$ENV{JAVA_HOME}/include/jni.h")
    set(_jdk "$ENV{JAVA_HOME}")
  else()
    find_program(_javac javac REQUIRED)
    get_filename_component(_javac "${_javac}" REALPATH)
    get_filename_component(_jdk "${_javac}" DIRECTORY)
    get_filename_component(_jdk "${_jdk}" DIRECTORY)
  endif()
  set(TARNIX_JDK_HOME "${_jdk}" CACHE PATH "The JDK whose headers the library builds against")
endif()
if(NOT EXISTS "${TARNIX_JDK_HOME}/include/jni.h")
  message(FATAL_ERROR "No jni.h below ${TARNIX_JDK_HOME}: set TARNIX_JDK_HOME")
endif()

add_library(tarnix_jni_headers INTERFACE)
if(WIN32)
  target_include_directories(tarnix_jni_headers INTERFACE
    "${CMAKE_SOURCE_DIR}/platform/windows/include"
    "${TARNIX_JDK_HOME}/include")
else()
  target_include_directories(tarnix_jni_headers INTERFACE
    "${TARNIX_JDK_HOME}/include"
    "${TARNIX_JDK_HOME}/include/linux")
endif()
