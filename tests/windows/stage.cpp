/*
 * Builds and deletes a folder tree under the temporary folder, filled with copies of the built
 * binaries. makeStage sets the root first, because the paths the Stage methods return derive from
 * it; it then clears leftovers, makes the folders and copies the files in. The path methods only
 * compose strings and never touch the disk. The file helpers leave their reason in a wide string,
 * which makeStage turns into UTF-8 for its caller.
 */
#include "stage.h"

#include <windows.h>

namespace harness {

namespace {

const wchar_t* const kApplication = L"tarnix app.exe";

std::wstring lastError(const wchar_t* what, const std::wstring& path) {
    return std::wstring(what) + L" " + path + L" failed with error " +
           std::to_wstring(GetLastError());
}

// Makes one level only, so the parent must exist. A folder that is already there counts as
// success.
bool makeFolder(const std::wstring& path, std::wstring& error) {
    if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        return true;
    }
    error = lastError(L"CreateDirectory", path);
    return false;
}

bool copy(const std::wstring& from, const std::wstring& to, std::wstring& error) {
    if (CopyFileW(from.c_str(), to.c_str(), FALSE)) return true;
    error = lastError(L"CopyFile to", to);
    return false;
}

// Depth first, since RemoveDirectoryW takes only an empty folder. Failures are not reported, and a
// folder that does not exist is passed over.
void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Recursing into "." would never end, and ".." would climb out of the tree. In a
            // do-while, continue still evaluates the condition, so the search moves on.
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        // An open search handle keeps the folder in use, so it is closed before the removal below.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

std::wstring Stage::jvm(Layout layout) const {
    return layout == Layout::Jdk ? runtimeBin() + L"\\server\\jvm.dll" : flatRuntime() + L"\\jvm.dll";
}

std::wstring Stage::jawt(Layout layout) const {
    return (layout == Layout::Jdk ? runtimeBin() : flatRuntime()) + L"\\jawt.dll";
}

std::wstring Stage::executable(Executable e, unsigned decoys) const {
    if (e == Executable::Runtime) return runtimeBin() + L"\\java.exe";
    // A bit test, as decoys may combine flags: 3 (1 | 2) gives app-decoy here and cwd-decoy in
    // currentDirectory, while 4 alone changes neither.
    const bool beside = (decoys & kDecoyBesideExecutable) != 0;
    return root + (beside ? L"\\app-decoy\\" : L"\\app\\") + kApplication;
}

std::wstring Stage::currentDirectory(unsigned decoys) const {
    return root + ((decoys & kDecoyInCurrentDirectory) != 0 ? L"\\cwd-decoy" : L"\\cwd");
}

// makeStage fills entries 0 to 2 by index, so another entry needs its own copy there.
std::vector<std::wstring> Stage::decoys() const {
    return {root + L"\\app-decoy\\jawt.dll", root + L"\\cwd-decoy\\jawt.dll",
            pathDecoyFolder() + L"\\jawt.dll"};
}

bool makeStage(const Built& built, Stage& stage, std::string& error) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    // A result above MAX_PATH is the size needed, with no path written. On success the path ends
    // in a backslash, so the name is appended directly.
    if (n == 0 || n > MAX_PATH) {
        error = "GetTempPath failed";
        return false;
    }
    stage.root = std::wstring(temp) + L"tarnixmouse harness \u00e9\u03a9\u4e2d " +
                 std::to_wstring(GetCurrentProcessId());
    // Process ids are reused, so an earlier run may have left a tree under this name.
    removeTree(stage.root);
    std::wstring e;
    const std::wstring app = stage.executable(Executable::Application, 0);
    const std::wstring appWithDecoy = stage.executable(Executable::Application,
                                                       kDecoyBesideExecutable);
    // Parents come before children and folders before files. The chain stops at the first failure,
    // so e holds that reason; what was made stays, and removeStage can delete it through the root.
    const bool ok =
        makeFolder(stage.root, e) && makeFolder(stage.root + L"\\runtime", e) &&
        makeFolder(stage.runtimeBin(), e) && makeFolder(stage.runtimeBin() + L"\\server", e) &&
        makeFolder(stage.root + L"\\app", e) && makeFolder(stage.root + L"\\app-decoy", e) &&
        makeFolder(stage.currentDirectory(0), e) &&
        makeFolder(stage.currentDirectory(kDecoyInCurrentDirectory), e) &&
        makeFolder(stage.pathDecoyFolder(), e) && makeFolder(stage.flatRuntime(), e) &&
        copy(built.jvm, stage.jvm(Layout::Jdk), e) && copy(built.jawt, stage.jawt(Layout::Jdk), e) &&
        copy(built.jvm, stage.jvm(Layout::Flat), e) &&
        copy(built.jawt, stage.jawt(Layout::Flat), e) &&
        copy(built.harness, stage.executable(Executable::Runtime, 0), e) &&
        copy(built.harness, app, e) && copy(built.harness, appWithDecoy, e) &&
        copy(built.decoy, stage.decoys()[0], e) && copy(built.decoy, stage.decoys()[1], e) &&
        copy(built.decoy, stage.decoys()[2], e);
    if (!ok) error = utf8(e);
    return ok;
}

void removeStage(const Stage& stage) {
    // With an empty root the search pattern would be "\*", the top of the current drive.
    if (!stage.root.empty()) removeTree(stage.root);
}

std::string utf8(const std::wstring& s) {
    if (s.empty()) return {};
    // The first call only measures. The explicit length leaves the terminator out of n: the three
    // characters é, Ω and 中 give 2 + 2 + 3 = 7 bytes. A length of zero is an error to the API,
    // hence the early return.
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr,
                                      0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n, nullptr,
                        nullptr);
    return out;
}

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n);
    return out;
}

}  // namespace harness
