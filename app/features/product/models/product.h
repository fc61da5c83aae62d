#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"

namespace database {
class Product;
}

namespace product {

struct ProductFields {
    qint64 id = 0;
    qint64 storeId = 0;
    std::optional<qint64> branchId{};
    QString name{};
    QString sku{};
    double price = 0;
    std::optional<QString> imageUrl{};
    qint64 categoryId = 0;
    std::optional<QString> description{};
    std::optional<QString> branchName{};
    std::optional<QString> categoryName{};
    bool trackStock = true;
    std::optional<double> stockQuantity{};
    QString productType = QStringLiteral("finished_good");
    bool hasSerialNumber = false;
    bool hasBatchNumber = false;
    bool isWeighable = false;
    // Why the server turned down the upload of this device's change (local reads only).
    std::optional<QString> uploadError{};
    // Made when the product was created on this device (local reads only); it outlives the move
    // to the server's id.
    std::optional<QString> clientId{};

    bool operator==(const ProductFields&) const = default;
};

// A sellable item as the server sends it, the local reads return it and a cart line carries it.
// Immutable. A negative id marks a product that exists only on this device.
class Product {
public:
    Product() = default;
    explicit Product(ProductFields fields) : f_(std::move(fields)) {}

    // Fails (with the key's name) when a key holds a value of the wrong kind.
    static Result<Product> fromJson(const QJsonObject& json);
    // The 13 keys a cart line carries; no stock, no branch or category names.
    QJsonObject toJson() const;

    // The local row, without joined names and without stock.
    static Product fromRow(const database::Product& row, std::optional<QString> branchName = std::nullopt,
                           std::optional<QString> categoryName = std::nullopt);

    const ProductFields& fields() const { return f_; }

    qint64 id() const { return f_.id; }
    qint64 storeId() const { return f_.storeId; }
    const std::optional<qint64>& branchId() const { return f_.branchId; }
    const QString& name() const { return f_.name; }
    const QString& sku() const { return f_.sku; }
    double price() const { return f_.price; }
    const std::optional<QString>& imageUrl() const { return f_.imageUrl; }
    qint64 categoryId() const { return f_.categoryId; }
    const std::optional<QString>& description() const { return f_.description; }
    const std::optional<QString>& branchName() const { return f_.branchName; }
    const std::optional<QString>& categoryName() const { return f_.categoryName; }
    bool trackStock() const { return f_.trackStock; }
    const std::optional<double>& stockQuantity() const { return f_.stockQuantity; }
    const QString& productType() const { return f_.productType; }
    bool hasSerialNumber() const { return f_.hasSerialNumber; }
    bool hasBatchNumber() const { return f_.hasBatchNumber; }
    bool isWeighable() const { return f_.isWeighable; }
    // Set while the server refuses this device's change; the catalogue lists mark such a row.
    const std::optional<QString>& uploadError() const { return f_.uploadError; }
    const std::optional<QString>& clientId() const { return f_.clientId; }

    // The price is typed in at the till.
    bool isOpenPrice() const { return f_.productType == QLatin1String("open_price"); }
    bool isFinishedGood() const { return f_.productType == QLatin1String("finished_good"); }

    bool operator==(const Product&) const = default;

private:
    ProductFields f_;
};

struct SerialBatchInfoFields {
    qint64 id = 0;
    std::optional<QString> serialNumber{};
    std::optional<QString> batchNumber{};
    std::optional<QDateTime> expiryDate{};
    double quantity = 0;

    bool operator==(const SerialBatchInfoFields&) const = default;
};

// One available serial number or batch of a tracked product.
class SerialBatchInfo {
public:
    SerialBatchInfo() = default;
    explicit SerialBatchInfo(SerialBatchInfoFields fields) : f_(std::move(fields)) {}

    static Result<SerialBatchInfo> fromJson(const QJsonObject& json);

    qint64 id() const { return f_.id; }
    const std::optional<QString>& serialNumber() const { return f_.serialNumber; }
    const std::optional<QString>& batchNumber() const { return f_.batchNumber; }
    const std::optional<QDateTime>& expiryDate() const { return f_.expiryDate; }
    double quantity() const { return f_.quantity; }
    const SerialBatchInfoFields& fields() const { return f_; }

    bool operator==(const SerialBatchInfo&) const = default;

private:
    SerialBatchInfoFields f_;
};

} // namespace product
