#pragma once

// Writes that move money or stock and that a user may press again after an error. When the back
// office applied the write but its answer was lost (a time-out, a connection dropped after
// sending, a gateway time-out), a second press must not apply it twice: each write goes with an
// "Idempotency-Key", the same one for a repeat of the same content, so the back office holds the
// repeat once; and the caller reads the shown figure again, so a retry is not judged on a stale one.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

struct HttpError;
struct RequestOptions;

// The key of one write, kept by the form for its life: a repeat of the same content gets the same
// key; a changed content is a new write and gets a new key, as does a newly opened form.
class RepeatKey {
public:
    QString forBody(const QJsonObject& body);
    QString forContent(const QByteArray& content);
    // The key last given; empty before the first write.
    QString current() const { return m_key; }

private:
    QString m_key;
    QByteArray m_content;
};

// True when a failed request may still have been applied: a time-out, a connection dropped after
// sending, a gateway time-out (504). A refused or unresolved connection sent nothing.
bool outcomeUnknown(const HttpError& error);

// Sets the "Idempotency-Key" header when `key` is not empty.
void setRepeatKey(RequestOptions& options, const QString& key);

// One send of a keyed write, passed by value into the repository call: the key, and where the call
// notes a failure whose outcome is unknown. Shared, so the note outlives either side.
struct KeyedWrite {
    QString key;
    std::shared_ptr<bool> unknown = std::make_shared<bool>(false);

    // Options carrying the key's header (none when the key is empty).
    RequestOptions options() const;
    // Notes `error` when its outcome is unknown.
    void noteFailure(const HttpError& error) const;
    bool outcomeUnknown() const { return unknown && *unknown; }
};
