#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <utility>

class QIODevice;

using RawHeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One HTTP request as Qt Network sends it. Qt Network itself lives in the network plug-in, loaded
// at the first request, so the app starts without it; only its enums are used here.
struct WireRequest {
    struct Part {
        RawHeaderList headers;
        QByteArray body;
        QIODevice* device = nullptr; // read when sent, in place of body; the request takes it
    };

    QUrl url;
    QByteArray method = "GET";
    RawHeaderList headers;
    std::optional<QByteArray> body;      // none: sent without a body (GET, DELETE, HEAD)
    std::optional<QList<Part>> multipart;
    // The multipart body's media type; its boundary is added to it on the wire.
    QByteArray multipartType = "multipart/form-data";
    QNetworkRequest::RedirectPolicy redirectPolicy = QNetworkRequest::NoLessSafeRedirectPolicy;
    int maximumRedirects = -1;           // -1: Qt's own limit
    int transferTimeoutMs = 0;           // 0: none
    bool cookies = true;                 // false: the manager's cookie jar is neither read nor filled
    bool alwaysNetwork = false;          // never answered from a cache
};

// The answer to one WireRequest, with QNetworkReply's signals and readings. A child of its manager
// until its owner deletes it.
class WireReply : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void abort() = 0;
    virtual bool isFinished() const = 0;
    virtual bool isRunning() const = 0;
    virtual QNetworkReply::NetworkError error() const = 0;
    virtual QString errorString() const = 0;
    // The HTTP status; invalid when no answer came.
    virtual QVariant statusCode() const = 0;
    virtual RawHeaderList rawHeaders() const = 0;
    virtual QVariant contentLength() const = 0;
    // The address answered, after any redirect.
    virtual QUrl url() const = 0;
    virtual bool isOpen() const = 0;
    virtual QByteArray read(qint64 maxSize) = 0;
    virtual QByteArray readAll() = 0;
    // What has arrived and not been read yet.
    virtual qint64 bytesAvailable() const = 0;
    // Appends at most maxSize bytes of what has arrived to `to`, without a copy of its own; how many.
    virtual qint64 readInto(QByteArray& to, qint64 maxSize) = 0;

Q_SIGNALS:
    void metaDataChanged();
    void readyRead();
    void uploadProgress(qint64 sent, qint64 total);
    void downloadProgress(qint64 received, qint64 total);
    void finished();
};

// Sends WireRequests, as one QNetworkAccessManager: its replies are its children.
class WireManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual WireReply* send(WireRequest request) = 0;
};

// The network plug-in's manager. Without the plug-in, every reply finishes (after a return to the
// event loop) with a connection failure that says so.
WireManager* createWireManager(QObject* parent);
