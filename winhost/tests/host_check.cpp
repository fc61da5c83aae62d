// Starts quorvel.exe as the user would and checks what the stand-in engine recorded:
//   host_check arguments <quorvel.exe>   --cfd, a quoted argument with blanks and a non-ASCII one
//                                        reach the engine exactly; 1280x720 at (10,10); shown only
//                                        after the first frame; plug-ins in order; closing exits 0
//   host_check dpi144 <quorvel.exe>      at 144 DPI the window is 1920x1080 at (15,15)
//   host_check engine_fails <quorvel.exe> no view: exit code 1, nothing registered, never shown
//   host_check messages <quorvel.exe>    the engine has the first say on window messages; a font
//                                        change reloads its fonts; the program's resources

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Raised by check and turned into the exit code at the end of wmain.
int failures = 0;

// A failed check is counted and the run goes on, so one run reports the result of each check in
// its scenario.
void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

// A path CTest gives (a Unix path) as wine's Windows path.
std::wstring windowsPath(const wchar_t* path)
{
    std::wstring p = path;
    // "/opt/q.exe" becomes "Z:\opt\q.exe"; a path that does not start with a slash is returned
    // unchanged.
    if (!p.empty() && p[0] == L'/') {
        for (wchar_t& c : p)
            if (c == L'/')
                c = L'\\';
        p = L"Z:" + p;
    }
    return p;
}

std::vector<std::string> readLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    // Binary mode keeps a carriage return as part of the line, and has would then find no match,
    // since it compares whole lines. A file that can't be opened gives an empty list.
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& wanted)
{
    for (const std::string& l : lines)
        if (l == wanted)
            return true;
    return false;
}

int indexOf(const std::vector<std::string>& lines, const std::string& prefix)
{
    // rfind with position 0 tests only the start of the line, so this finds the first line with
    // that prefix. The -1 for "not found" sorts before every real index, which the order checks in
    // wmain have to allow for.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return int(i);
    return -1;
}

// What one run of the host left behind. The 999 remains when the process could not be started, and
// no scenario expects it.
struct Run {
    DWORD exitCode = 999;
    std::vector<std::string> record;
};

// Runs while the host is up (its window shown), before it is closed.
using WhileRunning = void (*)(HWND window);

// Starts the host with the given arguments and environment, optionally acts on its visible window,
// waits for its end and returns the exit code with the recorded lines. The settings travel through
// this process's own environment, which the child inherits, so they must be in place before
// CreateProcessW.
Run runHost(const std::wstring& exe, const std::wstring& arguments, const std::vector<std::pair<std::wstring, std::wstring>>& env,
            WhileRunning whileRunning = nullptr)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wchar_t file[MAX_PATH];
    GetTempFileNameW(temp, L"qvr", 0, file);
    // GetTempFileNameW with 0 creates the file to reserve the name. It is removed so that a record
    // found later was written by the run itself.
    DeleteFileW(file);
    SetEnvironmentVariableW(L"QUORVEL_ENGINE_RECORD", file);
    SetEnvironmentVariableW(L"QUORVEL_ENGINE_CLOSE_AFTER_MS", L"300");
    // Cleared on each run, so that a value from the surrounding environment can't leak in. The
    // loop over env comes last and can therefore override these defaults.
    SetEnvironmentVariableW(L"QUORVEL_ENGINE_DPI", nullptr);
    SetEnvironmentVariableW(L"QUORVEL_ENGINE_FAIL", nullptr);
    for (const auto& [name, value] : env)
        SetEnvironmentVariableW(name.c_str(), value.c_str());
    // The program path is quoted, so a path with blanks remains one element and the host's own
    // split skips it whole. CreateProcessW may write into the command line, hence the modifiable
    // buffer.
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    Run run;
    // The host's folder as working directory is not assumed: start it from the temp folder.
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, temp, &startup, &process)) {
        std::printf("could not start the host (%lu)\n", GetLastError());
        return run;
    }
    if (whileRunning) {
        HWND window = nullptr;
        // Up to 600 rounds of 100 ms, about a minute. The wait on the process serves as the pause
        // between rounds and also ends the loop early when the host exits before showing its
        // window.
        for (int i = 0; i < 600 && !window; ++i) {
            // The class name and title must match kWindowClassName and the title that wWinMain
            // passes to Create.
            HWND found = FindWindowW(L"HOST_WIN32_WINDOW", L"QUORVEL");
            if (found && IsWindowVisible(found))
                window = found;
            else if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0)
                break;
        }
        if (window) {
            whileRunning(window);
            // Posted rather than sent, so the call returns at once and the end of the process is
            // awaited below, with a time limit.
            PostMessageW(window, WM_CLOSE, 0, 0);
        } else {
            std::printf("the host window never showed\n");
        }
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        // A host that hangs is ended by force, so the test can't block for good; no scenario
        // expects exit code 99.
        TerminateProcess(process.hProcess, 99);
        std::printf("the host did not end\n");
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Read only after the wait for the process, when the record should be complete, and then
    // deleted.
    run.record = readLines(file);
    DeleteFileW(file);
    for (const std::string& l : run.record)
        std::printf("  | %s\n", l.c_str());
    return run;
}

// A separate copy of the names in kNativePlugins, in the same order. A plug-in added, removed or
// moved there must be changed here too, as must the 15 in the check's text.
const char* const kPluginOrder[] = {
    "AppLinksPlugin",      "AudioPlaybackPlugin",   "ConnectivityPlugin", "FileDialogsPlugin", "CloudCorePlugin",
    "WebViewPlugin",       "SecureStoragePlugin",   "ThermalPrintersPlugin", "PermissionsPlugin", "SystemPrintingPlugin",
    "ScreenInfoPlugin",    "SharingPlugin",         "SqlitePlugin",       "UrlLauncherPlugin", "WindowManagerPlugin",
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::printf("usage: host_check <scenario> <quorvel.exe>\n");
        // Exit code 2 marks a wrong call, apart from 1 for failed checks.
        return 2;
    }
    const std::wstring scenario = argv[1];
    const std::wstring exe = windowsPath(argv[2]);

    if (scenario == L"arguments") {
        // "--cfd", one argument with blanks, one with non-ASCII letters (é, ü, and U+4E2D).
        const Run run = runHost(exe, L"--cfd \"dua kata\" caf\u00e9-\u00fc\u4e2d", {});
        check(run.exitCode == 0, "closing the window ends the program with exit code 0");
        check(has(run.record, "args 3"), "three arguments, the program path not among them");
        check(has(run.record, "arg [--cfd]"), "--cfd arrives");
        check(has(run.record, "arg [dua kata]"), "a quoted argument with blanks arrives whole, without quotes");
        // The expected bytes are c3 a9 for é, c3 bc for ü and e4 b8 ad for U+4E2D, with the hyphen
        // unchanged between the first two.
        check(has(run.record, "arg [caf\xc3\xa9-\xc3\xbc\xe4\xb8\xad]"), "a non-ASCII argument arrives as UTF-8");
        check(has(run.record, "paths data\\app_assets|data\\icudtl.dat|data\\app.so"), "relative data paths");
        check(has(run.record, "entrypoint []"), "the app's default entry point");
        check(has(run.record, "first-frame visible=0 rect=10,10,1280,720"), "hidden until the first frame, 1280x720 at (10,10)");
        check(has(run.record, "after-frame visible=1 rect=10,10,1280,720"), "shown after the first frame");
        int last = -1;
        bool ordered = true;
        for (const char* name : kPluginOrder) {
            const int registrar = indexOf(run.record, std::string("registrar ") + name);
            const int registered = indexOf(run.record, std::string("registered ") + name);
            ordered = ordered && registrar > last && registered == registrar + 1;
            last = registered;
        }
        check(ordered, "the 15 plug-ins registered in their fixed order");
        check(indexOf(run.record, "registered WindowManagerPlugin") < indexOf(run.record, "first-frame"),
              "plug-ins registered before the first frame");
        // The first test is needed because a missing "closing" gives -1, and any "destroy" line
        // would then count as later.
        check(indexOf(run.record, "closing") >= 0 && indexOf(run.record, "destroy") > indexOf(run.record, "closing"),
              "the engine ends when the window is closed");
    } else if (scenario == L"dpi144") {
        const Run run = runHost(exe, L"", {{L"QUORVEL_ENGINE_DPI", L"144"}});
        check(run.exitCode == 0, "exit code 0");
        check(has(run.record, "args 0"), "no arguments");
        // 144 / 96 = 1.5, so 1280x720 at (10,10) is expected as 1920x1080 at (15,15).
        check(has(run.record, "after-frame visible=1 rect=15,15,1920,1080"), "1920x1080 at (15,15) at 144 DPI");
    } else if (scenario == L"engine_fails") {
        // Without a view OnCreated returns false before it registers plug-ins or sets the frame
        // callback; Create then fails and wWinMain returns EXIT_FAILURE, which is 1.
        const Run run = runHost(exe, L"--cfd", {{L"QUORVEL_ENGINE_FAIL", L"view"}});
        check(run.exitCode == 1, "exit code 1 when the engine has no view");
        check(has(run.record, "create failed"), "the engine was asked");
        check(indexOf(run.record, "registrar ") < 0, "no plug-in registered");
        check(indexOf(run.record, "first-frame") < 0 && indexOf(run.record, "after-frame") < 0, "no window shown");
    } else if (scenario == L"messages") {
        // Static because WhileRunning is a plain function pointer: the lambda can't capture, but
        // it can reach a static variable.
        static LRESULT probe = 0;
        // The longer delay replaces the default 300 ms, leaving time for the messages before
        // runHost posts WM_CLOSE.
        const Run run = runHost(exe, L"", {{L"QUORVEL_ENGINE_CLOSE_AFTER_MS", L"60000"}}, [](HWND window) {
            // SendMessageW returns the window's answer. Default handling would give 0 for this
            // message, so 77 can only come from the engine's result passed back by HandleMessage.
            probe = SendMessageW(window, WM_APP + 77, 0, 0);
            SendMessageW(window, WM_FONTCHANGE, 0, 0);
        });
        check(run.exitCode == 0, "closing the window ends the program with exit code 0");
        check(probe == 77, "a message the engine consumes answers with the engine's result");
        check(has(run.record, "reload-fonts"), "a font change reloads the engine's fonts");
        check(indexOf(run.record, "destroy") > indexOf(run.record, "reload-fonts"), "the engine ends on close");

        // The program's resources: version block, icon group 101 (48x48).
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
        std::vector<char> block(size);
        wchar_t* product = nullptr;
        UINT length = 0;
        // The order of the conditions matters: the block is queried only once it is loaded, and
        // product is read only once the query has set it. It points into block, which must
        // therefore stay alive.
        const bool version = size > 0 && GetFileVersionInfoW(exe.c_str(), 0, size, block.data())
                             && VerQueryValueW(block.data(), L"\\StringFileInfo\\040904e4\\ProductVersion",
                                               reinterpret_cast<void**>(&product), &length)
                             && std::wstring(product) == L"1.4.1+11";
        check(version, "product version 1.4.1+11");
        // Mapped as data only, so the program's resources can be read without running its code.
        HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        HICON icon = module ? static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, 48, 48, 0)) : nullptr;
        check(icon != nullptr, "icon group 101");
        // Resource type 24 is RT_MANIFEST.
        check(module && FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) != nullptr, "a manifest");
        if (icon)
            DestroyIcon(icon);
        if (module)
            FreeLibrary(module);
    } else {
        std::printf("unknown scenario\n");
        return 2;
    }
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
