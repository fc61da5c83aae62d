// UTF-16 to UTF-8 and the command-line split, run under wine. Exit code 0 when every case holds.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text_utils.h"

namespace {

int failures = 0;

// The bytes of a text as hex, so that a failure shows differences a console might garble.
std::string hex(const std::string& s)
{
    std::string out;
    // Two digits, a blank and the NUL. The loop's unsigned char matters for this size: a negative
    // char would be widened and print as eight digits.
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    return out;
}

void expect(const char* name, const std::string& got, const std::string& wanted)
{
    if (got == wanted) {
        std::printf("PASS %s\n", name);
        return;
    }
    ++failures;
    std::printf("FAIL %s: got [%s] wanted [%s]\n", name, hex(got).c_str(), hex(wanted).c_str());
}

} // namespace

int wmain()
{
    struct Case {
        const char* name;
        const wchar_t* input;
        std::string utf8;
    };
    // These arrays end in an explicit 0, because a brace list adds no terminator and WideToUtf8
    // reads up to one. Here 0xD800 is followed by a letter instead of a low surrogate.
    const wchar_t unpaired[] = {L'a', 0xD800, L'b', 0};
    const wchar_t lowAlone[] = {0xDC00, 0};
    const wchar_t pair[] = {0xD83D, 0xDE00, 0};  // U+1F600
    const std::vector<Case> cases{
        {"null", nullptr, ""},
        {"empty", L"", ""},
        {"ascii", L"--cfd", "--cfd"},
        {"latin-1", L"caf\u00e9", "caf\xc3\xa9"},
        {"indonesian and cjk", L"Rp\u00a0\u4e2d", "Rp\xc2\xa0\xe4\xb8\xad"},
        {"surrogate pair", pair, "\xf0\x9f\x98\x80"},
        {"unpaired high surrogate", unpaired, ""},
        {"lone low surrogate", lowAlone, ""},
    };
    for (const Case& c : cases)
        expect(c.name, WideToUtf8(c.input), c.utf8);

    // The brackets keep empty arguments visible: a list with one empty argument gives "<>", an
    // empty list gives "".
    auto joined = [](const std::vector<std::string>& list) {
        std::string out;
        for (const std::string& s : list)
            out += "<" + s + ">";
        return out;
    };
    expect("no arguments", joined(SplitCommandLine(L"C:\\quorvel\\quorvel.exe")), "");
    expect("program path with blanks is skipped",
           joined(SplitCommandLine(L"\"C:\\Program Files\\quorvel.exe\" --cfd")), "<--cfd>");
    // The backslash makes the second quote a literal one, and "" still counts as an argument of
    // its own.
    expect("quoted blanks and quotes", joined(SplitCommandLine(L"q.exe \"a b\" c\\\"d \"\" -c")), "<a b><c\"d><><-c>");
    // The middle argument holds the unpaired surrogate. It turns into an empty string instead of
    // being dropped, so y remains the third.
    const std::wstring withBad = std::wstring(L"q.exe x ") + unpaired + L" y";
    expect("invalid argument keeps its place", joined(SplitCommandLine(withBad.c_str())), "<x><><y>");

    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
