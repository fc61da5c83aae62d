/*
 * Turns refused catalogue uploads into records and sentences for the user, along two routes.
 * stored() queries the local tables through readUploadRefusals(), while the watcher's constructor
 * listens to both repositories and passes new refusals on as signals. Both routes put the raw
 * error through refusalErrorText(), which unfolds a lost edit into one phrase per field by way of
 * editFieldLabel() and editFieldValue(). The wording comes from one table in two languages, looked
 * up at the moment of the call.
 */
#include "features/product/providers/upload_refusal_provider.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "core/database/app_database.h"
#include "core/network/network_providers.h"
#include "core/utils/currency_formatter.h"
#include "core/session/session_access.h"
#include "features/product/data/catalogue_support.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is a key, the English text and the Indonesian one. Both texts need the same numbered
// places, since the callers fill them by number: in lostField %1 is the field, %2 head office's
// value and %3 this device's. The intros end and uploadRefusedMore begins with a space because the
// parts are joined without one.
const L10nTable refusalTexts({
    {"uploadRefusedIntro", "The server refused changes made on this device; correct them and save again. ",
     "Server menolak perubahan yang dibuat di perangkat ini; perbaiki lalu simpan lagi. "},
    {"uploadRefusedProduct", "Product", "Produk"},
    {"uploadRefusedCategory", "Category", "Kategori"},
    {"uploadRefusedMore", " and %1 more", " dan %1 lainnya"},
    {"notSentIntro", "Product \u201C%1\u201D: these changes of this device were not sent: ",
     "Produk \u201C%1\u201D: perubahan dari perangkat ini berikut tidak dikirim: "},
    {"notSentField", "%1 was changed at head office since this change", "%1 diubah di kantor pusat sejak perubahan ini"},
    {"lostField", "%1 not sent: head office changed it later to %2 (this device: %3)",
     "%1 tidak dikirim: kantor pusat mengubahnya lebih baru menjadi %2 (perangkat ini: %3)"},
    {"valueNone", "(none)", "(kosong)"},
    {"valueYes", "yes", "ya"},
    {"valueNo", "no", "tidak"},
    {"fieldName", "Name", "Nama"},
    {"fieldSku", "SKU", "SKU"},
    {"fieldPrice", "Price", "Harga"},
    {"fieldCategory", "Category", "Kategori"},
    {"fieldBranch", "Branch", "Cabang"},
    {"fieldImage", "Picture", "Gambar"},
    {"fieldDescription", "Description", "Deskripsi"},
    {"fieldTrackStock", "Stock tracking", "Lacak stok"},
    {"fieldType", "Type", "Tipe"},
    {"fieldSerial", "Serial numbers", "Nomor seri"},
    {"fieldBatch", "Batch numbers", "Nomor batch"},
    {"fieldWeighable", "Weighing", "Timbangan"},
    {"fieldUnits", "Units", "Satuan"},
    {"fieldWholesale", "Wholesale prices", "Harga grosir"},
    {"fieldParent", "Parent category", "Induk kategori"},
});

QString refusalText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// How many rows the message names; the rest are counted.
constexpr int kNamed = 3;

} // namespace

const Provider<std::shared_ptr<UploadRefusalWatcher>> uploadRefusalWatcherProvider(
    QStringLiteral("uploadRefusalWatcherProvider"),
    [](Ref& ref) { return std::make_shared<UploadRefusalWatcher>(ref.container()); });

// Runs the two queries one after the other and gives up at the first error, so the caller gets the
// whole list or an error, never categories alone.
QCoro::Task<Result<QList<UploadRefusal>>> readUploadRefusals(std::shared_ptr<AppDatabase> db,
                                                             std::optional<qint64> storeId)
{
    QList<UploadRefusal> out;
    const auto& categories = db->categories();
    database::Expr refusedCategory = categories.uploadError.isNotNull();
    // Categories with store id 0 are taken along with the store's own, products are not: for store
    // 7 this selects categories of 7 and 0, and further down products of 7.
    if (storeId)
        refusedCategory = refusedCategory && (categories.storeId.eq(*storeId) || categories.storeId.eq(0));
    auto refusedCategories = co_await db->select(categories).where(refusedCategory).orderBy(categories.name.asc()).get();
    if (!refusedCategories)
        co_return Err(refusedCategories.error());
    for (const auto& row : *refusedCategories)
        out.append({UploadRefusal::Kind::Category, row.id(), row.name(), refusalErrorText(row.uploadError().value_or(QString()))});
    const auto& products = db->products();
    database::Expr refusedProduct = products.uploadError.isNotNull();
    if (storeId)
        refusedProduct = refusedProduct && products.storeId.eq(*storeId);
    auto refusedProducts = co_await db->select(products).where(refusedProduct).orderBy(products.name.asc()).get();
    if (!refusedProducts)
        co_return Err(refusedProducts.error());
    for (const auto& row : *refusedProducts)
        out.append({UploadRefusal::Kind::Product, row.id(), row.name(), refusalErrorText(row.uploadError().value_or(QString())),
                    row.refusedValues()});
    co_return out;
}

QString uploadRefusalMessage(const QList<UploadRefusal>& refusals)
{
    QStringList named;
    // Five refusals give three named ones, then " and 2 more"; three or fewer get no such ending.
    // An empty list would give the bare intro.
    for (qsizetype i = 0; i < refusals.size() && i < kNamed; ++i) {
        const UploadRefusal& r = refusals.at(i);
        // One arg() call with three values fills the places in a single pass, so a %1 inside a
        // product name or an error is left as it is; chained calls would replace it.
        named << QStringLiteral("%1 \u201C%2\u201D: %3")
                     .arg(refusalText(r.kind == UploadRefusal::Kind::Product ? "uploadRefusedProduct" : "uploadRefusedCategory"),
                          r.name, r.error);
    }
    QString text = refusalText("uploadRefusedIntro") + named.join(QStringLiteral("; "));
    if (refusals.size() > kNamed)
        text += refusalText("uploadRefusedMore").arg(refusals.size() - kNamed);
    return text;
}

namespace {

// Maps body keys to keys of refusalTexts, not to finished texts, so that this static table does
// not fix the language of the first call. A label key added here needs a row there.
const QHash<QString, const char*>& fieldLabels()
{
    static const QHash<QString, const char*> labels{
        {QStringLiteral("name"), "fieldName"},
        {QStringLiteral("sku"), "fieldSku"},
        {QStringLiteral("price"), "fieldPrice"},
        {QStringLiteral("category_id"), "fieldCategory"},
        {QStringLiteral("branch_id"), "fieldBranch"},
        {QStringLiteral("image_url"), "fieldImage"},
        {QStringLiteral("description"), "fieldDescription"},
        {QStringLiteral("track_stock"), "fieldTrackStock"},
        {QStringLiteral("product_type"), "fieldType"},
        {QStringLiteral("has_serial_number"), "fieldSerial"},
        {QStringLiteral("has_batch_number"), "fieldBatch"},
        {QStringLiteral("is_weighable"), "fieldWeighable"},
        {QStringLiteral("units"), "fieldUnits"},
        {QStringLiteral("wholesale_prices"), "fieldWholesale"},
        {QStringLiteral("parent_id"), "fieldParent"},
    };
    return labels;
}

// Fifteen significant digits keep 1000000 from turning into 1e+06, as the default six would, while
// 0.1 still prints as 0.1.
QString quantityText(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

QString editFieldLabel(const QString& key)
{
    const char* label = fieldLabels().value(key, nullptr);
    return label ? refusalText(label) : key;
}

// The order of the tests matters: emptiness comes first so that a missing price reads as none and
// not as a formatted zero, and price and the id keys come before the plain number case, which
// would otherwise take them.
QString editFieldValue(const QString& key, const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty()))
        return refusalText("valueNone");
    if (value.isBool())
        return refusalText(value.toBool() ? "valueYes" : "valueNo");
    if (key == QLatin1String("price"))
        return CurrencyFormatter::format(value.toDouble());
    if (key == QLatin1String("category_id") || key == QLatin1String("branch_id") || key == QLatin1String("parent_id"))
        return QStringLiteral("#") + QString::number(value.toInteger());
    // Units read like "box ×12 (price)". An array under a key other than units is taken as price
    // tiers, so a minimum of 10 reads as "≥10 @ price".
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue& item : value.toArray()) {
            const QJsonObject o = item.toObject();
            if (key == QLatin1String("units")) {
                QString text = o.value(QLatin1String("unit_name")).toString() + QStringLiteral(" \u00D7")
                               + quantityText(o.value(QLatin1String("conversion_factor")).toDouble());
                if (o.value(QLatin1String("price")).isDouble())
                    text += QStringLiteral(" (%1)").arg(CurrencyFormatter::format(o.value(QLatin1String("price")).toDouble()));
                items << text;
            } else {
                items << QStringLiteral("\u2265%1 @ %2")
                             .arg(quantityText(o.value(QLatin1String("min_quantity")).toDouble()),
                                  CurrencyFormatter::format(o.value(QLatin1String("price")).toDouble()));
            }
        }
        return items.isEmpty() ? refusalText("valueNone") : items.join(QStringLiteral(", "));
    }
    if (value.isDouble())
        return quantityText(value.toDouble());
    return value.toString();
}

QString refusalErrorText(const QString& uploadError)
{
    if (!uploadError.startsWith(kLostEditPrefix))
        return uploadError;
    // After the prefix comes a JSON object that maps each field key to its theirs and mine values.
    // Text that does not parse gives an empty object and so an empty result.
    const QJsonObject lost = QJsonDocument::fromJson(uploadError.mid(kLostEditPrefix.size()).toUtf8()).object();
    QStringList parts;
    // In the product body's order, as the editor shows the fields.
    for (const QString& key : {QStringLiteral("name"), QStringLiteral("sku"), QStringLiteral("price"),
                               QStringLiteral("category_id"), QStringLiteral("branch_id"), QStringLiteral("image_url"),
                               QStringLiteral("description"), QStringLiteral("track_stock"), QStringLiteral("product_type"),
                               QStringLiteral("has_serial_number"), QStringLiteral("has_batch_number"),
                               QStringLiteral("is_weighable"), QStringLiteral("units"), QStringLiteral("wholesale_prices"),
                               QStringLiteral("parent_id")}) {
        if (!lost.contains(key))
            continue;
        const QJsonObject both = lost.value(key).toObject();
        // A side missing from the object is an undefined value, which editFieldValue() shows as
        // none.
        parts << refusalText("lostField").arg(editFieldLabel(key), editFieldValue(key, both.value(QLatin1String("theirs"))),
                                              editFieldValue(key, both.value(QLatin1String("mine"))));
    }
    return parts.join(QStringLiteral("; "));
}

QString changesNotSentMessage(const QString& name, const QStringList& keys)
{
    QStringList parts;
    for (const QString& key : keys)
        parts << refusalText("notSentField").arg(editFieldLabel(key));
    // The name is filled in before the field parts are appended, so percent signs in those parts
    // are not taken for places.
    return refusalText("notSentIntro").arg(name) + parts.join(QStringLiteral("; "));
}

// Each connection has this object as its context, so Qt drops it when the watcher is destroyed and
// the lambdas do not run with a dead this.
UploadRefusalWatcher::UploadRefusalWatcher(ProviderContainer& container, QObject* parent)
    : QObject(parent), m_container(container)
{
    auto products = m_container.read(productRepositoryProvider);
    connect(products.get(), &ProductRepository::uploadRefused, this,
            [this](qint64 id, const QString& name, const QString& error) {
                // A refusal sent from here leaves refusedValues unset, so it can differ under
                // operator== from the same product's refusal read by stored().
                Q_EMIT refused({UploadRefusal::Kind::Product, id, name, refusalErrorText(error)});
            });
    connect(products.get(), &ProductRepository::changesNotSent, this,
            [this](qint64, const QString& name, const QStringList& keys) { Q_EMIT notSent(changesNotSentMessage(name, keys)); });
    auto categories = m_container.read(categoryRepositoryProvider);
    connect(categories.get(), &CategoryRepository::uploadRefused, this,
            [this](qint64 id, const QString& name, const QString& error) {
                Q_EMIT refused({UploadRefusal::Kind::Category, id, name, refusalErrorText(error)});
            });
}

UploadRefusalWatcher::~UploadRefusalWatcher() = default;

QCoro::Task<QList<UploadRefusal>> UploadRefusalWatcher::stored()
{
    // Database and store are read before the wait; nothing after co_await touches the members, and
    // a change of store during the read does not alter its filter.
    auto task = readUploadRefusals(m_container.read(databaseProvider), m_container.read(sessionAccessProvider)->currentStoreId());
    auto read = co_await std::move(task);
    if (!read) {
        qCDebug(lcCatalogue).noquote() << "Reading the refused uploads failed:" << read.error();
        co_return QList<UploadRefusal>();
    }
    co_return *read;
}
