/* The machine-dependent JNI declarations for Windows, as the JDK's jni.h expects them: 32-bit
   long, stdcall entry points. */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

/* tarnixmouse defines JNIEXPORT empty: its .def files alone name what it exports, as a 32-bit JVM
   looks for the stdcall-decorated names, which dllexport does not give. */
#ifndef JNIEXPORT
#define JNIEXPORT __declspec(dllexport)
#endif
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef __int64 jlong;
typedef signed char jbyte;

#endif /* !_JAVASOFT_JNI_MD_H_ */
