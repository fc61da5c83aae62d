#pragma once

// Ids of records that exist only on this device (negative), and their move to the server's id.
// Both run inside a transaction body on the database's worker.

#include <QString>
#include <QStringList>

#include "core/utils/result.h"

namespace database {

class Transaction;
struct TableInfo;

// A negative id that none of the given columns ("table.column") holds: the candidate when it is
// below every id in use, else one below the lowest, else (the lowest is the lowest 64-bit value)
// the highest free negative id. Never positive, never an overflow.
Result<qint64> unusedNegativeId(Transaction& tx, qint64 candidate, const QStringList& columns);

// Points every local reference to a row of parent (each column declared "REFERENCES <parent>
// (id)") from `from` to `to`; the row itself is not touched.
VoidResult repointReferences(Transaction& tx, const TableInfo& parent, qint64 from, qint64 to);

} // namespace database
