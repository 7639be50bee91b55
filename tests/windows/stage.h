// The folders in which the host harness stands in for an installed Java runtime and for the
// programs that start one, as Windows sees them:
//
//   ROOT\runtime\bin\server\jvm.dll   the harness's JVM, whose JNI function table the library sees
//   ROOT\runtime\bin\jawt.dll         the stand-in jawt.dll: the runtime's own
//   ROOT\runtime\bin\java.exe         the harness, as the runtime's launcher
//   ROOT\flat runtime\                a runtime that keeps jvm.dll and jawt.dll in one folder
//   ROOT\app\tarnix app.exe           the harness, as an application's own executable
//   ROOT\app-decoy\                   the same, with a decoy jawt.dll beside it
//   ROOT\cwd\, ROOT\cwd-decoy\        current directories, without and with a decoy
//   ROOT\path-decoy\                  a folder with a decoy, put first on PATH
//
// ROOT's name has spaces and characters outside every ANSI code page, as an application's folder
// may.
#pragma once

#include <string>
#include <vector>

namespace harness {

// Where the scenario's process runs from.
enum class Executable { Runtime, Application };

// How the runtime lays out its jvm.dll and jawt.dll: bin\server\ and bin\, or one folder.
enum class Layout { Jdk, Flat };

// Where a decoy jawt.dll lies for a scenario: a search by name would find it.
enum Decoy : unsigned {
    kDecoyBesideExecutable = 1,  // an application's folder only: the runtime's holds its own
    kDecoyInCurrentDirectory = 2,
    kDecoyOnPath = 4,
};

struct Stage {
    std::wstring root;

    std::wstring runtimeBin() const { return root + L"\\runtime\\bin"; }
    std::wstring flatRuntime() const { return root + L"\\flat runtime"; }
    std::wstring jvm(Layout layout) const;
    std::wstring jawt(Layout layout) const;
    std::wstring executable(Executable e, unsigned decoys) const;
    std::wstring currentDirectory(unsigned decoys) const;
    std::wstring pathDecoyFolder() const { return root + L"\\path-decoy"; }
    // Every decoy jawt.dll of the stage.
    std::vector<std::wstring> decoys() const;
};

// What the build made, staged by the parent process.
struct Built {
    std::wstring harness;
    std::wstring jvm;
    std::wstring jawt;
    std::wstring decoy;
};

// A stage for this process under the temporary folder; false, with the reason, when it cannot
// be made.
bool makeStage(const Built& built, Stage& stage, std::string& error);
void removeStage(const Stage& stage);

// The environment variables through which a decoy tells that it was loaded (its path) and that
// its JAWT_GetAWT was called.
constexpr const wchar_t* kDecoyLoaded = L"TARNIX_HARNESS_DECOY_JAWT_LOADED";
constexpr const wchar_t* kDecoyCalled = L"TARNIX_HARNESS_DECOY_JAWT_CALLED";

// Wide to UTF-8 and back, for messages and arguments.
std::string utf8(const std::wstring& s);
std::wstring wide(const std::string& s);

}  // namespace harness
