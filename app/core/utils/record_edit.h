#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// A field (body key) the user changed that the back office changed too, to another value.
struct FieldClash {
    QString key;
    QJsonValue theirs;
    QJsonValue mine;
};

struct RecordEdit {
    QJsonObject body;          // what to send: the back office's record with the user's changes
    QStringList changed;       // keys the user changed
    QList<FieldClash> clashes; // keys both sides changed to different values; sent as the user's unless refused
};

// An edit as bodies of one shape: `opened` is the form as it opened, `mine` the form as it is
// now, `current` the back office's record read at save time, `loaded` the record the form opened
// on (the same as `opened` when empty). A key of `mine` equal to `opened` takes `current`'s value;
// a key `current` lacks keeps the form's. Keys `mine` lacks are not sent.
RecordEdit editOverRecord(const QJsonObject& opened, const QJsonObject& mine, const QJsonObject& current,
                          const QJsonObject& loaded = {});

// A record with only the given keys, for a body that must hold the keys the form sends.
QJsonObject onlyKeys(const QJsonObject& record, const QStringList& keys);
