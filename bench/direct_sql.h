/*
 * Opens a database, prepares one statement and keeps both until the object dies, so that binding
 * and stepping can be repeated without preparing again. Opening comes first; after that each bind
 * and run works on the same statement.
 */
#pragma once

// A statement run straight through SQLite's C API, read-only: the floor the benchmarks compare
// the app's own queries with.

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include "core/database/sql_types.h"

struct Direct {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;

    bool open(const QString& path, const QString& sqlText)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return false;
        const QByteArray sql = sqlText.toUtf8();
        return sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) == SQLITE_OK;
    }
    bool open(const QString& path, const QString& sqlText, const database::SqlParams& params)
    {
        if (!open(path, sqlText))
            return false;
        bind(params);
        return true;
    }
    void bind(const database::SqlParams& params)
    {
        // SQLite refuses new values on a statement that is part-way through its rows.
        sqlite3_reset(stmt);
        for (int i = 0; i < params.size(); ++i) {
            const auto& v = params[i];
            if (v.type() == database::SqlValue::Type::Integer)
                sqlite3_bind_int64(stmt, i + 1, v.toInt());
            else if (v.type() == database::SqlValue::Type::Real)
                sqlite3_bind_double(stmt, i + 1, v.toDouble());
            else {
                const QByteArray text = v.toText().toUtf8();
                // SQLite numbers parameters from 1, so params[0] goes to parameter 1.
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because text is gone at the end of
                // this block.
                sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
    }
    // Steps through every row, touching each column; the number of rows.
    int run()
    {
        int rows = 0;
        const int columns = sqlite3_column_count(stmt);
        // Volatile, so the compiler cannot drop column reads whose results nothing uses.
        volatile qint64 sink = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                    sink = sink + sqlite3_column_bytes(stmt, c);
                else
                    sink = sink + sqlite3_column_int64(stmt, c);
            ++rows;
        }
        sqlite3_reset(stmt);
        return rows;
    }
    ~Direct()
    {
        // The statement goes first: sqlite3_close refuses while one is still open. Both calls
        // accept null.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
};
