#pragma once

// The SQLite functions the persistence layer calls, from libsqlite3 opened at the first call
// rather than at start: the sign-in screen needs no database. Included in place of <sqlite3.h>
// by the files that call SQLite; the macros below send their calls through the table.

#include <sqlite3.h>

#define QUORVEL_SQLITE_FUNCTIONS(X) \
    X(sqlite3_bind_blob) \
    X(sqlite3_bind_double) \
    X(sqlite3_bind_int64) \
    X(sqlite3_bind_null) \
    X(sqlite3_bind_parameter_count) \
    X(sqlite3_bind_text) \
    X(sqlite3_bind_text16) \
    X(sqlite3_busy_timeout) \
    X(sqlite3_clear_bindings) \
    X(sqlite3_close_v2) \
    X(sqlite3_column_blob) \
    X(sqlite3_column_bytes) \
    X(sqlite3_column_count) \
    X(sqlite3_column_double) \
    X(sqlite3_column_int) \
    X(sqlite3_column_int64) \
    X(sqlite3_column_name) \
    X(sqlite3_column_text) \
    X(sqlite3_column_type) \
    X(sqlite3_errmsg) \
    X(sqlite3_errstr) \
    X(sqlite3_exec) \
    X(sqlite3_finalize) \
    X(sqlite3_get_autocommit) \
    X(sqlite3_last_insert_rowid) \
    X(sqlite3_open_v2) \
    X(sqlite3_prepare_v3) \
    X(sqlite3_reset) \
    X(sqlite3_set_authorizer) \
    X(sqlite3_step) \
    X(sqlite3_stmt_readonly) \
    X(sqlite3_total_changes64)

namespace sqlite_library {

struct Functions {
#define QUORVEL_SQLITE_MEMBER(name) decltype(&::name) name = nullptr;
    QUORVEL_SQLITE_FUNCTIONS(QUORVEL_SQLITE_MEMBER)
#undef QUORVEL_SQLITE_MEMBER
};

// Loads the library on the first call (from any thread); a library that cannot be loaded, or
// lacks a function, ends the program with the reason: nothing can be stored without it.
const Functions& functions();

} // namespace sqlite_library

#ifndef QUORVEL_SQLITE_LIBRARY_NO_MACROS
#define sqlite3_bind_blob sqlite_library::functions().sqlite3_bind_blob
#define sqlite3_bind_double sqlite_library::functions().sqlite3_bind_double
#define sqlite3_bind_int64 sqlite_library::functions().sqlite3_bind_int64
#define sqlite3_bind_null sqlite_library::functions().sqlite3_bind_null
#define sqlite3_bind_parameter_count sqlite_library::functions().sqlite3_bind_parameter_count
#define sqlite3_bind_text sqlite_library::functions().sqlite3_bind_text
#define sqlite3_bind_text16 sqlite_library::functions().sqlite3_bind_text16
#define sqlite3_busy_timeout sqlite_library::functions().sqlite3_busy_timeout
#define sqlite3_clear_bindings sqlite_library::functions().sqlite3_clear_bindings
#define sqlite3_close_v2 sqlite_library::functions().sqlite3_close_v2
#define sqlite3_column_blob sqlite_library::functions().sqlite3_column_blob
#define sqlite3_column_bytes sqlite_library::functions().sqlite3_column_bytes
#define sqlite3_column_count sqlite_library::functions().sqlite3_column_count
#define sqlite3_column_double sqlite_library::functions().sqlite3_column_double
#define sqlite3_column_int sqlite_library::functions().sqlite3_column_int
#define sqlite3_column_int64 sqlite_library::functions().sqlite3_column_int64
#define sqlite3_column_name sqlite_library::functions().sqlite3_column_name
#define sqlite3_column_text sqlite_library::functions().sqlite3_column_text
#define sqlite3_column_type sqlite_library::functions().sqlite3_column_type
#define sqlite3_errmsg sqlite_library::functions().sqlite3_errmsg
#define sqlite3_errstr sqlite_library::functions().sqlite3_errstr
#define sqlite3_exec sqlite_library::functions().sqlite3_exec
#define sqlite3_finalize sqlite_library::functions().sqlite3_finalize
#define sqlite3_get_autocommit sqlite_library::functions().sqlite3_get_autocommit
#define sqlite3_last_insert_rowid sqlite_library::functions().sqlite3_last_insert_rowid
#define sqlite3_open_v2 sqlite_library::functions().sqlite3_open_v2
#define sqlite3_prepare_v3 sqlite_library::functions().sqlite3_prepare_v3
#define sqlite3_reset sqlite_library::functions().sqlite3_reset
#define sqlite3_set_authorizer sqlite_library::functions().sqlite3_set_authorizer
#define sqlite3_step sqlite_library::functions().sqlite3_step
#define sqlite3_stmt_readonly sqlite_library::functions().sqlite3_stmt_readonly
#define sqlite3_total_changes64 sqlite_library::functions().sqlite3_total_changes64
#endif
