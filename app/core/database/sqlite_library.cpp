// Resolves the table without the call macros: this file is kept out of the unity build, where
// another file's include would have defined them first.
#define QUORVEL_SQLITE_LIBRARY_NO_MACROS
#include "core/database/sqlite_library.h"

#include <QLibrary>
#include <QtGlobal>

namespace sqlite_library {

namespace {

Functions load()
{
    // "libsqlite3.so.0" on Linux, "sqlite3.dll" on Windows.
    QLibrary library(QStringLiteral("sqlite3"), 0);
    if (!library.load())
        qFatal("The SQLite library could not be loaded: %s", qPrintable(library.errorString()));
    Functions table;
#define QUORVEL_SQLITE_RESOLVE(name)                                                                   \
    table.name = reinterpret_cast<decltype(table.name)>(library.resolve(#name));                       \
    if (!table.name)                                                                                   \
        qFatal("The SQLite library lacks %s: %s", #name, qPrintable(library.errorString()));
    QUORVEL_SQLITE_FUNCTIONS(QUORVEL_SQLITE_RESOLVE)
#undef QUORVEL_SQLITE_RESOLVE
    // Kept loaded until exit: QLibrary's destructor leaves the library mapped.
    return table;
}

} // namespace

const Functions& functions()
{
    static const Functions table = load();
    return table;
}

} // namespace sqlite_library
