/*
 * Converts UTF-16 text to UTF-8 and turns a Windows command line into a list of UTF-8 arguments.
 */
#include "text_utils.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

std::string WideToUtf8(const wchar_t* text)
{
    if (text == nullptr)
        return {};
    // With length -1 the size includes the terminator: "café" gives 6, for 5 bytes and the NUL.
    // The second call passes the length without it, so exactly size - 1 bytes are written.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // 1: only the terminator (empty input); 0: not valid UTF-16.
    if (size <= 1)
        return {};
    std::string out(size_t(size - 1), '\0');
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, int(std::wcslen(text)), out.data(),
                                              size - 1, nullptr, nullptr);
    if (converted == 0)
        return {};
    return out;
}

std::vector<std::string> SplitCommandLine(const wchar_t* commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (argv == nullptr)
        return arguments;
    // Element 0 is the program path: never passed on.
    for (int i = 1; i < count; ++i)
        arguments.push_back(WideToUtf8(argv[i]));
    // The array and its strings are one block, so a single LocalFree releases both, after the
    // copies are made.
    LocalFree(argv);
    return arguments;
}

std::vector<std::string> ReadCommandLineArguments()
{
    return SplitCommandLine(GetCommandLineW());
}
