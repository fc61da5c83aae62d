#pragma once

// What the server turned down of the catalogue changes made on this device. The refusals are
// kept with their rows (upload_error), so they outlive the run; the watcher reads them at start
// and passes on the ones a synchronisation run meets, for the main screen to tell the user.

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"

class AppDatabase;

struct UploadRefusal {
    enum class Kind { Product, Category };
    Kind kind = Kind::Product;
    qint64 id = 0;
    QString name;
    QString error;
    // A product's values the server refused, kept aside while the row holds the server's copy.
    std::optional<QString> refusedValues{};

    bool operator==(const UploadRefusal&) const = default;
};

// The refusals kept in the local tables: categories first, then products, each by name; with a
// store, that store's only (another store's refusals wait for its own users).
QCoro::Task<Result<QList<UploadRefusal>>> readUploadRefusals(std::shared_ptr<AppDatabase> db,
                                                             std::optional<qint64> storeId = std::nullopt);

// The main screen's message naming the refused rows and the server's reasons (current language).
QString uploadRefusalMessage(const QList<UploadRefusal>& refusals);

// The message for an edit sent without some of its changes (product body keys) because head
// office had changed them since: "Harga diubah di kantor pusat sejak perubahan ini" per field.
QString changesNotSentMessage(const QString& name, const QStringList& keys);

// A product body key as the user reads it ("Harga"), and one of its values ("Rp 23.000").
QString editFieldLabel(const QString& key);
QString editFieldValue(const QString& key, const QJsonValue& value);
// The words for an upload_error of kLostEditPrefix: each field that was not sent, with head
// office's value and this device's; other errors as they are.
QString refusalErrorText(const QString& uploadError);

class UploadRefusalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UploadRefusalWatcher(ProviderContainer& container, QObject* parent = nullptr);
    ~UploadRefusalWatcher() override;

    // The refusals stored now (empty when the database cannot be read).
    QCoro::Task<QList<UploadRefusal>> stored();

Q_SIGNALS:
    // An upload of this run was refused.
    void refused(const UploadRefusal& refusal);
    // An edit was sent without the changes this message names (changesNotSentMessage).
    void notSent(const QString& message);

private:
    ProviderContainer& m_container;
};

extern const Provider<std::shared_ptr<UploadRefusalWatcher>> uploadRefusalWatcherProvider;
