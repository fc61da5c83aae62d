/*
 * Merges a form's edit into the record as the back office now holds it, and picks chosen keys out
 * of a record. Each key of the form is compared with its opening value to tell what the user
 * changed.
 */
#include "core/utils/record_edit.h"

RecordEdit editOverRecord(const QJsonObject& opened, const QJsonObject& mine, const QJsonObject& current,
                          const QJsonObject& loaded)
{
    // Only theirs is judged against this: loaded 10, now 12, user's 15 sends 15 and notes a clash.
    const QJsonObject& before = loaded.isEmpty() ? opened : loaded;
    RecordEdit edit;
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        const QString key = it.key();
        const QJsonValue wanted = it.value();
        if (wanted == opened.value(key)) {
            edit.body.insert(key, current.contains(key) ? current.value(key) : wanted);
            continue;
        }
        edit.body.insert(key, wanted);
        edit.changed.append(key);
        // A value the back office changed since the form opened, to something else than the user's.
        if (current.contains(key) && current.value(key) != before.value(key) && current.value(key) != wanted)
            edit.clashes.append(FieldClash{key, current.value(key), wanted});
    }
    return edit;
}

QJsonObject onlyKeys(const QJsonObject& record, const QStringList& keys)
{
    QJsonObject out;
    for (const QString& key : keys)
        if (record.contains(key))
            out.insert(key, record.value(key));
    return out;
}
