#pragma once

#include <string>
#include <vector>

// The UTF-8 form of a NUL-terminated UTF-16 text; "" for null, empty or invalid input (an
// unpaired surrogate, for example).
std::string WideToUtf8(const wchar_t* text);

// The UTF-8 arguments after the program path of a command line, split by the system's rules.
std::vector<std::string> SplitCommandLine(const wchar_t* commandLine);
// The same for this process's command line.
std::vector<std::string> ReadCommandLineArguments();
