#include "features/sync/data/sync_repository.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QScopeGuard>
#include <QSet>
#include <QUrlQuery>
#include <QUuid>

#include <QFuture>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/utils/background_pool.h"
#include "core/database/app_database.h"
#include "core/database/migration.h"
#include "core/network/http_client.h"
#include "core/network/http_error_text.h"
#include "core/network/json_text.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/utils/clock.h"
#include "core/utils/freed_memory.h"
#include "core/utils/thread_priority.h"
#include "features/auth/providers/auth_providers.h"
#include "features/reservation/data/reservation_repository.h"
#include "features/order/data/unsent_sales.h"
#include "features/sync/data/sync_json_reader.h"

using database::Transaction;
using syncjson::firstError;

const Provider<std::shared_ptr<SyncRepository>> syncRepositoryProvider(
    QStringLiteral("syncRepositoryProvider"), [](Ref& ref) {
        return std::make_shared<SyncRepository>(ref.read(dioProvider), ref.read(databaseProvider),
                                                ref.read(preferencesProvider), sessionMakerSource(ref.container()),
                                                ref.read(unsentSalesProvider));
    });

namespace {

template <class T>
const T& tableOf()
{
    return database::detail::tableOf<T>();
}

VoidResult done(const Result<qint64>& r)
{
    if (!r)
        return Err(r.error());
    return {};
}

// ---- Pull: the answer is read, checked and turned into a plan of writes off the database's
// worker; the write transaction then only runs the plan.

// Texts of the plan as UTF-8, in blocks that never move, so the writes bind them without a copy.
class TextArena {
public:
    // (data, size); size -1 stands for null.
    std::pair<const char*, qint32> add(QStringView text)
    {
        const qsizetype worst = text.size() * 3;
        if (m_blocks.empty() || m_used + worst > m_size) {
            m_size = std::max<qsizetype>(kBlock, worst);
            m_blocks.push_back(std::make_unique<char[]>(size_t(m_size)));
            m_used = 0;
        }
        char* out = m_blocks.back().get() + m_used;
        char* p = out;
        bool ascii = true;
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
            *p++ = char(c.unicode());
        }
        if (!ascii) {
            const QByteArray utf8 = text.toUtf8();
            std::memcpy(out, utf8.constData(), size_t(utf8.size()));
            p = out + utf8.size();
        }
        m_used += p - out;
        return {out, qint32(p - out)};
    }

private:
    static constexpr qsizetype kBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    qsizetype m_size = 0;
    qsizetype m_used = 0;
};

// One bound value of a planned statement.
struct Cell {
    enum Kind : qint32 { Null = -3, Real = -2, Integer = -1 }; // 0 and above: a text of that size
    union {
        qint64 integer;
        double real;
        const char* text;
    };
    qint32 kind;
};

// One planned statement: an insert-or-update of the present columns in mask, or a delete of the
// rows whose column (the one bit of mask) equals the next cell.
struct PlannedOp {
    const database::TableInfo* table;
    quint64 mask;
    qint32 cells;
    bool remove;
    qint64 firstCell; // where its values start in the part's cells
};

// Takes a companion's present values, in column order, as cells.
class CellBinder final : public database::ParamBinder {
public:
    CellBinder(std::deque<Cell>& cells, TextArena& texts) : m_cells(cells), m_texts(texts) {}
    void bindNull() override { m_cells.push_back(cell(Cell::Null)); }
    void bindInt(qint64 v) override
    {
        Cell c = cell(Cell::Integer);
        c.integer = v;
        m_cells.push_back(c);
    }
    void bindDouble(double v) override
    {
        Cell c = cell(Cell::Real);
        c.real = v;
        m_cells.push_back(c);
    }
    void bindText(const QString& v) override
    {
        const auto [data, size] = m_texts.add(v);
        Cell c = cell(size);
        c.text = data;
        m_cells.push_back(c);
    }

private:
    static Cell cell(qint32 kind)
    {
        Cell c;
        c.integer = 0;
        c.kind = kind;
        return c;
    }
    std::deque<Cell>& m_cells;
    TextArena& m_texts;
};

class PlannedPull;

// The elements of one entity's list: a parsed array, or where they lie in the answer's text, each
// parsed on its own when read (so the whole answer is never one tree). An element of the text that
// is not an object, or does not parse, reads as undefined.
class ListSource {
public:
    explicit ListSource(QJsonArray list) : m_list(std::move(list)) {}
    ListSource(const QByteArray& text, QList<JsonSpan> spans) : m_text(&text), m_spans(std::move(spans)) {}

    qsizetype size() const { return m_text ? m_spans.size() : m_list.size(); }
    QJsonValue at(qsizetype i) const
    {
        if (!m_text)
            return m_list.at(i);
        if (auto element = parseObjectIn(*m_text, m_spans.at(i)))
            return *element;
        return QJsonValue(QJsonValue::Undefined);
    }

private:
    QJsonArray m_list;
    const QByteArray* m_text = nullptr;
    QList<JsonSpan> m_spans;
};

// One part of the plan: statements and their values, in answer order.
class PullPlan {
    friend class PlannedPull;
    friend class StagedPull;

public:
    PullPlan(QDateTime now, qint64 copyMark) : m_now(std::move(now)), m_copyMark(copyMark) {}

    using Reader = VoidResult (PullPlan::*)(const QJsonObject&, const syncjson::Place&);

    // Plans the elements [from, to) of one entity's list, in order.
    VoidResult readRange(const char* key, Reader read, const ListSource& list, qsizetype from, qsizetype to)
    {
        for (qsizetype i = from; i < to; ++i) {
            const syncjson::Place where{nullptr, key, i};
            const QJsonValue element = list.at(i);
            if (!element.isObject())
                return Err(QStringLiteral("Invalid sync data: %1 must be an object").arg(where.text()));
            if (auto r = (this->*read)(element.toObject(), where); !r)
                return r;
        }
        return {};
    }

private:
    template <class T>
    void remove(const database::Column<qint64>& column, qint64 value)
    {
        const database::TableInfo& table = tableOf<T>().info();
        const int index = table.indexOf(column.name());
        m_ops.push_back({&table, quint64(1) << index, 1, true, qint64(m_cells.size())});
        Cell c;
        c.integer = value;
        c.kind = Cell::Integer;
        m_cells.push_back(c);
    }
    template <class T>
    VoidResult upsert(const typename T::Companion& values)
    {
        const database::CompanionRef ref = database::CompanionRef::of(values);
        // The write check, done here: the transaction then has nothing left to refuse.
        const database::VerificationResult check = database::verifyColumns(*ref.table, ref.present, ref.nulls, true);
        if (!check.isValid())
            return Err(check.errorText(values.toString()));
        const size_t before = m_cells.size();
        CellBinder binder(m_cells, m_texts);
        values.bindPresent(binder);
        m_ops.push_back({ref.table, ref.present, qint32(m_cells.size() - before), false, qint64(before)});
        return {};
    }

    VoidResult category(const QJsonObject& json, const syncjson::Place& where)
    {
        using database::CategoriesTable;
        const syncjson::JsonReader r(json, where, m_now);
        const auto id = r.integer(QStringLiteral("id"));
        if (!id)
            return Err(id.error());
        if (r.isPresentAndNotNull(QStringLiteral("deleted_at"))) {
            remove<CategoriesTable>(tableOf<CategoriesTable>().id, *id);
            return {};
        }
        const auto storeId = r.integer(QStringLiteral("store_id"));
        const auto branchId = r.optionalInteger(QStringLiteral("branch_id"));
        const auto name = r.text(QStringLiteral("name"), QString());
        const auto description = r.optionalText(QStringLiteral("description"));
        if (auto error = firstError(storeId, branchId, name, description))
            return Err(*error);
        database::CategoriesCompanion c;
        c.id = *id;
        c.storeId = *storeId;
        c.branchId = *branchId;
        c.name = *name;
        c.description = *description;
        c.isSynced = true;
        c.uploadError = std::nullopt;
        c.createdAt = r.date(QStringLiteral("created_at"));
        c.updatedAt = r.optionalDate(QStringLiteral("updated_at"));
        // Left out, the parent is not known: the stored one stays.
        if (json.contains(QLatin1String("parent_id"))) {
            const auto parentId = r.optionalInteger(QStringLiteral("parent_id"));
            if (!parentId)
                return Err(parentId.error());
            c.parentId = *parentId;
        }
        return upsert<CategoriesTable>(c);
    }

    VoidResult product(const QJsonObject& json, const syncjson::Place& where)
    {
        using database::ProductsTable;
        using database::ProductUnitsTable;
        using database::WholesalePricesTable;
        const syncjson::JsonReader r(json, where, m_now);
        const auto id = r.integer(QStringLiteral("id"));
        if (!id)
            return Err(id.error());
        if (r.isPresentAndNotNull(QStringLiteral("deleted_at"))) {
            remove<ProductsTable>(tableOf<ProductsTable>().id, *id);
            remove<ProductUnitsTable>(tableOf<ProductUnitsTable>().productId, *id);
            remove<WholesalePricesTable>(tableOf<WholesalePricesTable>().productId, *id);
            return {};
        }
        const auto storeId = r.integer(QStringLiteral("store_id"));
        const auto branchId = r.optionalInteger(QStringLiteral("branch_id"));
        const auto name = r.text(QStringLiteral("name"), QString());
        const auto sku = r.text(QStringLiteral("sku"), QString());
        const auto price = r.decimal(QStringLiteral("price"));
        const auto imageUrl = r.optionalText(QStringLiteral("image_url"));
        const auto categoryId = r.integer(QStringLiteral("category_id"));
        const auto description = r.optionalText(QStringLiteral("description"));
        const auto trackStock = r.boolean(QStringLiteral("track_stock"), true);
        const auto productType = r.text(QStringLiteral("product_type"), QStringLiteral("finished_good"));
        const auto hasSerial = r.boolean(QStringLiteral("has_serial_number"), false);
        const auto hasBatch = r.boolean(QStringLiteral("has_batch_number"), false);
        if (auto error = firstError(storeId, branchId, name, sku, price, imageUrl, categoryId, description,
                                    trackStock, productType, hasSerial, hasBatch))
            return Err(*error);
        // stock_quantity and is_weighable are not the pull's: a new row takes the defaults.
        database::ProductsCompanion c;
        c.id = *id;
        c.storeId = *storeId;
        c.branchId = *branchId;
        c.name = *name;
        c.sku = *sku;
        c.price = *price;
        c.imageUrl = *imageUrl;
        c.categoryId = *categoryId;
        c.description = *description;
        c.isSynced = true;
        c.trackStock = *trackStock;
        c.productType = *productType;
        c.hasSerialNumber = *hasSerial;
        c.hasBatchNumber = *hasBatch;
        c.uploadError = std::nullopt;
        c.createdAt = r.date(QStringLiteral("created_at"));
        c.updatedAt = r.optionalDate(QStringLiteral("updated_at"));
        if (auto r2 = upsert<ProductsTable>(c); !r2)
            return r2;

        const QJsonValue units = json.value(QStringLiteral("units"));
        if (!units.isNull() && !units.isUndefined()) {
            if (!units.isArray())
                return Err(QStringLiteral("Invalid sync data: %1.units must be a list").arg(where.text()));
            remove<ProductUnitsTable>(tableOf<ProductUnitsTable>().productId, *id);
            const QJsonArray list = units.toArray();
            for (qsizetype i = 0; i < list.size(); ++i) {
                const syncjson::Place at{&where, "units", i};
                const QJsonValue element = list.at(i);
                if (!element.isObject())
                    return Err(QStringLiteral("Invalid sync data: %1 must be an object").arg(at.text()));
                const syncjson::JsonReader u(element.toObject(), at, m_now);
                const auto unitId = u.integer(QStringLiteral("id"));
                const auto unitName = u.text(QStringLiteral("unit_name"), QString());
                const auto factor = u.decimal(QStringLiteral("conversion_factor"));
                const auto unitPrice = u.optionalDecimal(QStringLiteral("price"));
                const auto barcode = u.optionalText(QStringLiteral("barcode"));
                if (auto error = firstError(unitId, unitName, factor, unitPrice, barcode))
                    return Err(*error);
                database::ProductUnitsCompanion unit;
                unit.id = *unitId;
                unit.productId = *id;
                unit.unitName = *unitName;
                unit.conversionFactor = *factor;
                unit.barcode = *barcode;
                unit.price = *unitPrice;
                // By id: a unit the server moved from another product follows it here.
                if (auto r2 = upsert<ProductUnitsTable>(unit); !r2)
                    return r2;
            }
        }

        const QJsonValue tiers = json.value(QStringLiteral("wholesale_prices"));
        if (!tiers.isNull() && !tiers.isUndefined()) {
            if (!tiers.isArray())
                return Err(QStringLiteral("Invalid sync data: %1.wholesale_prices must be a list").arg(where.text()));
            remove<WholesalePricesTable>(tableOf<WholesalePricesTable>().productId, *id);
            const QJsonArray list = tiers.toArray();
            for (qsizetype i = 0; i < list.size(); ++i) {
                const syncjson::Place at{&where, "wholesale_prices", i};
                const QJsonValue element = list.at(i);
                if (!element.isObject())
                    return Err(QStringLiteral("Invalid sync data: %1 must be an object").arg(at.text()));
                const syncjson::JsonReader t(element.toObject(), at, m_now);
                const auto tierId = t.integer(QStringLiteral("id"));
                const auto minQuantity = t.decimal(QStringLiteral("min_quantity"));
                const auto tierPrice = t.decimal(QStringLiteral("price"));
                if (auto error = firstError(tierId, minQuantity, tierPrice))
                    return Err(*error);
                database::WholesalePricesCompanion tier;
                tier.id = *tierId;
                tier.productId = *id;
                tier.minQuantity = *minQuantity;
                tier.price = *tierPrice;
                if (auto r2 = upsert<WholesalePricesTable>(tier); !r2)
                    return r2;
            }
        }
        return {};
    }

    VoidResult inventory(const QJsonObject& json, const syncjson::Place& where)
    {
        using database::InventoryTable;
        const syncjson::JsonReader r(json, where, m_now);
        const auto id = r.integer(QStringLiteral("id"));
        if (!id)
            return Err(id.error());
        if (r.isPresentAndNotNull(QStringLiteral("deleted_at"))) {
            remove<InventoryTable>(tableOf<InventoryTable>().id, *id);
            return {};
        }
        const auto branchId = r.integer(QStringLiteral("branch_id"));
        const auto productId = r.integer(QStringLiteral("product_id"));
        const auto quantity = r.decimal(QStringLiteral("quantity"));
        if (auto error = firstError(branchId, productId, quantity))
            return Err(*error);
        database::InventoryCompanion c;
        c.id = *id;
        c.branchId = *branchId;
        c.productId = *productId;
        c.quantity = *quantity;
        c.createdAt = r.date(QStringLiteral("created_at"));
        c.updatedAt = r.optionalDate(QStringLiteral("updated_at"));
        c.copyMark = m_copyMark;
        return upsert<InventoryTable>(c);
    }

    VoidResult reservation(const QJsonObject& json, const syncjson::Place& where)
    {
        // No deletion rule; is_synced is left as the local row has it.
        auto c = reservationFromJson(json, where.text(), m_now);
        if (!c)
            return Err(c.error());
        return upsert<database::ReservationsTable>(*c);
    }

    VoidResult tracking(const QJsonObject& json, const syncjson::Place& where)
    {
        using database::SerialBatchTrackingTable;
        const syncjson::JsonReader r(json, where, m_now);
        const auto id = r.integer(QStringLiteral("id"));
        if (!id)
            return Err(id.error());
        if (r.isPresentAndNotNull(QStringLiteral("deleted_at"))) {
            remove<SerialBatchTrackingTable>(tableOf<SerialBatchTrackingTable>().id, *id);
            return {};
        }
        const auto productId = r.integer(QStringLiteral("product_id"));
        const auto branchId = r.integer(QStringLiteral("branch_id"));
        const auto serial = r.optionalText(QStringLiteral("serial_number"));
        const auto batch = r.optionalText(QStringLiteral("batch_number"));
        const auto quantity = r.decimal(QStringLiteral("quantity"));
        if (auto error = firstError(productId, branchId, serial, batch, quantity))
            return Err(*error);
        database::SerialBatchTrackingCompanion c;
        c.id = *id;
        c.productId = *productId;
        c.branchId = *branchId;
        c.serialNumber = *serial;
        c.batchNumber = *batch;
        c.expiryDate = r.optionalDate(QStringLiteral("expiry_date"));
        c.quantity = *quantity;
        c.isSynced = true;
        c.createdAt = r.date(QStringLiteral("created_at"));
        c.updatedAt = r.optionalDate(QStringLiteral("updated_at"));
        c.copyMark = m_copyMark;
        return upsert<SerialBatchTrackingTable>(c);
    }

    QDateTime m_now;
    qint64 m_copyMark = 0; // taken as the pull's request left
    std::deque<PlannedOp> m_ops;

    std::deque<Cell> m_cells;
    TextArena m_texts;
};

// The answer's writes in order, in parts: a long list is planned in slices on several threads.
class PlannedPull {
    friend class StagedPull;

public:
    explicit PlannedPull(qint64 copyMark) : m_copyMark(copyMark) {}

    // From the whole answer parsed into one tree.
    VoidResult read(const QJsonObject& body, const QDateTime& now)
    {
        for (const Entity& entity : kEntities) {
            const QString key = QLatin1String(entity.key);
            const QJsonValue value = body.value(key);
            if (value.isNull() || value.isUndefined())
                continue;
            if (!value.isArray())
                return Err(QStringLiteral("Invalid sync data: %1 must be a list").arg(key));
            if (auto r = readList(entity, ListSource(value.toArray()), now); !r)
                return r;
        }
        return {};
    }

    // From the answer's outline, element by element. False on anything but a clean read (a value
    // that does not parse, a wrong type, a name given twice): the caller then reads the whole
    // answer the other way, which says what is wrong exactly as it always has.
    bool read(const QByteArray& text, const QList<JsonMember>& members, const QDateTime& now)
    {
        QSet<QByteArray> names;
        for (const JsonMember& member : members) {
            if (names.contains(member.name))
                return false;
            names.insert(member.name);
            const bool listed = std::any_of(std::begin(kEntities), std::end(kEntities),
                                            [&](const Entity& e) { return member.name == e.key; });
            // Any other member must still be valid JSON, as the whole parse would require.
            if (!listed && QJsonDocument::fromJson("[" + member.value.in(text) + "]").isNull())
                return false;
        }
        for (const Entity& entity : kEntities) {
            const auto member = std::find_if(members.begin(), members.end(),
                                             [&](const JsonMember& m) { return m.name == entity.key; });
            if (member == members.end() || member->value.in(text) == "null")
                continue;
            if (text.at(member->value.offset) != '[')
                return false;
            auto spans = outlineArray(text, member->value);
            if (!spans || !readList(entity, ListSource(text, std::move(*spans)), now))
                return false;
        }
        return true;
    }

private:
    struct Entity {
        const char* key;
        PullPlan::Reader read;
    };
    static constexpr Entity kEntities[] = {
        {"categories", &PullPlan::category},
        {"products", &PullPlan::product},
        {"inventory", &PullPlan::inventory},
        {"reservations", &PullPlan::reservation},
        {"serial_batch_trackings", &PullPlan::tracking},
    };

    // Each slice on a thread of its own, below the interface's and the database's priority.
    VoidResult readList(const Entity& entity, const ListSource& list, const QDateTime& now)
    {
        const qsizetype size = list.size();
        const int threads = size < kSlice ? 1 : int(std::clamp<qsizetype>(size / kSlice, 1, kMaxThreads));
        std::vector<std::unique_ptr<PullPlan>> parts;
        std::vector<VoidResult> results;
        results.resize(size_t(threads));
        for (int t = 0; t < threads; ++t)
            parts.push_back(std::make_unique<PullPlan>(now, m_copyMark));
        auto planSlice = [&](int t) {
            lowerThisThreadsPriority();
            results[size_t(t)] = parts[size_t(t)]->readRange(entity.key, entity.read, list, size * t / threads,
                                                             size * (t + 1) / threads);
        };
        // Reading shared JSON or text from several threads at once is safe: nothing changes it.
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(planSlice, t);
        for (std::thread& worker : workers)
            worker.join();
        // The first failure in answer order, as a single reader would have met it.
        for (const VoidResult& result : results) {
            if (!result)
                return result;
        }
        for (auto& part : parts)
            m_parts.push_back(std::move(part));
        return {};
    }

private:
    static constexpr qsizetype kSlice = 5000;
    static constexpr qsizetype kMaxThreads = 4;
    qint64 m_copyMark;
    std::vector<std::unique_ptr<PullPlan>> m_parts;
};

// ---- Pull, staged: the plan's net effect on each table is written into temporary tables in
// slices, each a short job of its own so that other statements (a sale) run in between; one short
// transaction then moves it into the real tables with set statements. The temporary tables belong
// to this connection alone: a crash at any point leaves the stored rows as they were.

// One planned statement, by where it stands in the plan.
struct OpRef {
    quint32 part;
    quint32 op;
};

class StagedPull {
public:
    explicit StagedPull(std::shared_ptr<const PlannedPull> plan);

    // Rows to stage, over all tables.
    qsizetype size() const { return m_size; }

    // Drops what an interrupted pull left and creates the temporary tables.
    VoidResult begin(Transaction& tx) const
    {
        if (auto r = discard(tx); !r)
            return r;
        for (const Outcome& t : m_tables) {
            QStringList columns;
            for (const database::ColumnInfo& column : *t.table)
                columns << quoted(column.sqlName);
            columns.first() += QStringLiteral(" INTEGER PRIMARY KEY");
            columns << QStringLiteral("\"sync_mask\"") << QStringLiteral("\"sync_first\"") << QStringLiteral("\"sync_keep\"");
            const QString name = t.table->name();
            for (const QString& sql :
                 {QStringLiteral("CREATE TEMP TABLE \"%1\" (%2)").arg(stageName(name), columns.join(QStringLiteral(", "))),
                  QStringLiteral("CREATE TEMP TABLE \"%1\" (\"id\" INTEGER PRIMARY KEY)").arg(goneName(name)),
                  QStringLiteral("CREATE TEMP TABLE \"%1\" (\"parent\" INTEGER PRIMARY KEY, \"seq\")").arg(dropName(name))}) {
                if (auto r = tx.execute(sql); !r)
                    return Err(r.error());
            }
        }
        return {};
    }

    // Stages the rows [from, from + count).
    VoidResult stage(Transaction& tx, qsizetype from, qsizetype count) const
    {
        const qsizetype to = from + count;
        qsizetype at = 0;
        // The part of [at, at + n) that falls into [from, to), relative to at.
        auto window = [&](qsizetype n) {
            const qsizetype begin = std::clamp<qsizetype>(from - at, 0, n);
            const qsizetype end = std::clamp<qsizetype>(to - at, 0, n);
            at += n;
            return std::pair<qsizetype, qsizetype>(begin, end);
        };
        for (const Outcome& t : m_tables) {
            const QString name = t.table->name();
            if (auto [begin, end] = window(qsizetype(t.rows.size())); begin < end) {
                QStringList marks;
                for (int i = 0; i < t.table->columnCount + 2; ++i)
                    marks << QStringLiteral("?");
                auto statement = tx.prepareBulk(
                    QStringLiteral("INSERT INTO temp.\"%1\" VALUES (%2, 0)").arg(stageName(name), marks.join(QLatin1Char(','))));
                if (!statement)
                    return Err(statement.error());
                for (qsizetype i = begin; i < end; ++i) {
                    bindRow(*statement, t, t.rows[size_t(i)]);
                    if (auto r = statement->run(); !r)
                        return Err(r.error());
                }
            }
            if (auto [begin, end] = window(qsizetype(t.gone.size())); begin < end) {
                auto statement = tx.prepareBulk(QStringLiteral("INSERT INTO temp.\"%1\" VALUES (?)").arg(goneName(name)));
                if (!statement)
                    return Err(statement.error());
                for (qsizetype i = begin; i < end; ++i) {
                    statement->bindInt(t.gone[size_t(i)]);
                    if (auto r = statement->run(); !r)
                        return Err(r.error());
                }
            }
            if (auto [begin, end] = window(qsizetype(t.drops.size())); begin < end) {
                auto statement = tx.prepareBulk(QStringLiteral("INSERT INTO temp.\"%1\" VALUES (?, ?)").arg(dropName(name)));
                if (!statement)
                    return Err(statement.error());
                for (qsizetype i = begin; i < end; ++i) {
                    statement->bindInt(t.drops[size_t(i)].first);
                    statement->bindInt(t.drops[size_t(i)].second);
                    if (auto r = statement->run(); !r)
                        return Err(r.error());
                }
            }
        }
        return {};
    }

    // Staged rows the file already holds exactly are marked to be left alone, a slice at a time in
    // jobs of their own: a repeated pull of a large catalogue then leaves its last transaction
    // almost nothing to write. Slices are counted over all tables, `slice` rows each.
    qsizetype compareSlices(qsizetype slice) const
    {
        qsizetype n = 0;
        for (const Outcome& t : m_tables)
            n += (qsizetype(t.rows.size()) + slice - 1) / slice;
        return n;
    }
    VoidResult compare(Transaction& tx, qsizetype index, qsizetype slice) const
    {
        for (const Outcome& t : m_tables) {
            const qsizetype count = (qsizetype(t.rows.size()) + slice - 1) / slice;
            if (index >= count) {
                index -= count;
                continue;
            }
            // Rows are in id order: the slice is an id range.
            const qint64 low = t.rows[size_t(index * slice)].id;
            const qint64 high = t.rows[size_t(std::min<qsizetype>((index + 1) * slice, qsizetype(t.rows.size())) - 1)].id;
            const QString name = t.table->name();
            // A row whose stored one goes first is written afresh; one of a listed parent also
            // needs its other columns as a fresh insert leaves them.
            const QString sql = QStringLiteral("UPDATE temp.\"%1\" AS s SET \"sync_keep\" = 1 WHERE s.\"id\" BETWEEN ? AND ? "
                                               "AND s.\"id\" NOT IN (SELECT \"id\" FROM temp.\"%2\") "
                                               "AND EXISTS (SELECT 1 FROM main.\"%3\" WHERE main.\"%3\".\"id\" = s.\"id\" AND %4)")
                                    .arg(stageName(name), goneName(name), name,
                                         t.drops.empty() ? writtenColumnsSameSql(t) : repeatedRowSql(t));
            if (auto r = tx.execute(sql, {low, high}); !r)
                return Err(r.error());
            return {};
        }
        return {};
    }

    // Moves the staged rows into the real tables in steps of at most `slice` rows, each a job of its
    // own so that a sale waits for one step, not for the whole write: per table, the deletions of
    // whole lists, then those by id, then one insert-or-update per set of written columns, each in
    // slices of the staged rows (they are in key order, so a slice is a key range). Every table's
    // deletions come before its writes, as in a single pass.
    qsizetype applySteps(qsizetype slice) const
    {
        qsizetype n = 0;
        for (const Outcome& t : m_tables)
            n += slices(t.drops.size(), slice) + slices(t.gone.size(), slice) + slices(t.rows.size(), slice);
        return n;
    }
    VoidResult applyStep(Transaction& tx, qsizetype index, qsizetype slice) const
    {
        for (const Outcome& t : m_tables) {
            const QString name = t.table->name();
            const qsizetype drops = slices(t.drops.size(), slice);
            if (index < drops) {
                const qint64 low = t.drops[size_t(index * slice)].first;
                const qint64 high = t.drops[lastOf(index, slice, t.drops.size())].first;
                if (auto r = keepUnsyncedLists(tx, t, low, high); !r)
                    return r;
                // A stored row goes with its parent's list when the list came before anything
                // else the answer says about that row. A row the new list repeats exactly (marked
                // when compared) stays as it is, keeping the time it was first stored.
                const QString parent = quoted(t.table->columns[t.parentColumn].sqlName);
                const QString sql = QStringLiteral(
                                        "DELETE FROM main.\"%1\" WHERE %2 IN (SELECT \"parent\" FROM temp.\"%3\" WHERE \"parent\" BETWEEN ? AND ?) "
                                        "AND ifnull((SELECT s.\"sync_first\" FROM temp.\"%4\" AS s WHERE s.\"id\" = \"%1\".\"id\"), "
                                        "9223372036854775807) > (SELECT d.\"seq\" FROM temp.\"%3\" AS d WHERE d.\"parent\" = \"%1\".%2) "
                                        "AND NOT EXISTS (SELECT 1 FROM temp.\"%4\" AS s WHERE s.\"id\" = \"%1\".\"id\" AND s.\"sync_keep\" = 1)")
                                        .arg(name, parent, dropName(name), stageName(name));
                if (auto r = tx.execute(sql, {low, high}); !r)
                    return Err(r.error());
                return {};
            }
            index -= drops;
            const qsizetype gone = slices(t.gone.size(), slice);
            if (index < gone) {
                const qint64 low = t.gone[size_t(index * slice)];
                const qint64 high = t.gone[lastOf(index, slice, t.gone.size())];
                const QString sql = QStringLiteral("DELETE FROM main.\"%1\" WHERE \"id\" IN (SELECT \"id\" FROM temp.\"%2\" "
                                                   "WHERE \"id\" BETWEEN ? AND ?)")
                                        .arg(name, goneName(name));
                if (auto r = tx.execute(sql, {low, high}); !r)
                    return Err(r.error());
                return {};
            }
            index -= gone;
            const qsizetype rows = slices(t.rows.size(), slice);
            if (index >= rows) {
                index -= rows;
                continue;
            }
            const qint64 low = t.rows[size_t(index * slice)].id;
            const qint64 high = t.rows[lastOf(index, slice, t.rows.size())].id;
            // Read in each step: an edit may be saved between two of them.
            if (auto r = keepUnsyncedRows(tx, t, low, high); !r)
                return r;
            for (const quint64 mask : t.masks) {
                QStringList columns;
                QStringList updates;
                QStringList differs;
                for (int i = 0; i < t.table->columnCount; ++i) {
                    if (!(mask & (quint64(1) << i)))
                        continue;
                    const QString c = quoted(t.table->columns[i].sqlName);
                    columns << c;
                    if (i > 0) {
                        updates << c + QStringLiteral(" = excluded.") + c;
                        differs << QStringLiteral("main.\"%1\".").arg(name) + c + QStringLiteral(" IS NOT excluded.") + c;
                    }
                }
                const QString list = columns.join(QStringLiteral(", "));
                QString sql = QStringLiteral("INSERT INTO main.\"%1\" (%2) SELECT %2 FROM temp.\"%3\" WHERE \"sync_mask\" = ? "
                                             "AND \"sync_keep\" = 0 AND \"id\" BETWEEN ? AND ?")
                                  .arg(name, list, stageName(name));
                // A row the answer repeats unchanged is left as it is: a repeated pull then writes
                // only what changed.
                sql += updates.isEmpty() ? QStringLiteral(" ON CONFLICT(\"id\") DO NOTHING")
                                         : QStringLiteral(" ON CONFLICT(\"id\") DO UPDATE SET ") + updates.join(QStringLiteral(", "))
                                               + QStringLiteral(" WHERE ") + differs.join(QStringLiteral(" OR "));
                if (auto r = tx.execute(sql, {qint64(mask), low, high}); !r)
                    return Err(r.error());
            }
            return {};
        }
        return {};
    }

    // Drops every temporary table of a pull.
    static VoidResult discard(Transaction& tx)
    {
        for (const database::TableInfo* table : database::allTableInfos()) {
            if (auto r = discard(tx, table->name()); !r)
                return r;
        }
        return {};
    }
    // Drops the temporary tables of one table (a large one takes a moment: one job each).
    static VoidResult discard(Transaction& tx, const QString& name)
    {
        for (const QString& temp : {stageName(name), goneName(name), dropName(name)}) {
            if (auto r = tx.execute(QStringLiteral("DROP TABLE IF EXISTS temp.\"%1\"").arg(temp)); !r)
                return Err(r.error());
        }
        return {};
    }
    // The tables this pull stages.
    QStringList tableNames() const
    {
        QStringList names;
        for (const Outcome& t : m_tables)
            names << t.table->name();
        return names;
    }

private:
    // One row as the pull leaves it: the statements since its last deletion, merged.
    struct Row {
        qint64 id;
        quint64 mask;  // columns written
        qint64 first;  // the first statement on this id, in answer order
        quint32 refs;  // its statements in Outcome::refs
        quint32 refCount;
    };
    struct Outcome {
        const database::TableInfo* table = nullptr;
        int parentColumn = -1; // the column whole lists are deleted by (product_id of units and tiers)
        std::vector<Row> rows;
        std::vector<OpRef> refs;
        std::vector<qint64> gone;                      // ids whose stored row goes first
        std::vector<std::pair<qint64, qint64>> drops;  // parent id, first deletion of its list
        std::vector<quint64> masks;
    };

    static qsizetype slices(size_t size, qsizetype slice) { return (qsizetype(size) + slice - 1) / slice; }
    static size_t lastOf(qsizetype index, qsizetype slice, size_t size)
    {
        return size_t(std::min<qsizetype>((index + 1) * slice, qsizetype(size)) - 1);
    }
    static bool isChildOfProducts(const QString& name)
    {
        return name == QLatin1String("product_units") || name == QLatin1String("wholesale_prices");
    }

    // A reservation, product or category changed here and not uploaded yet keeps its values until
    // the upload has sent them: its staged row is dropped (a deletion still applies). So do the
    // units and tiers of such a product. Rows with ids in [low, high].
    static VoidResult keepUnsyncedRows(Transaction& tx, const Outcome& t, qint64 low, qint64 high)
    {
        const QString name = t.table->name();
        QString sql;
        if (name == QLatin1String("reservations") || name == QLatin1String("products") || name == QLatin1String("categories"))
            sql = QStringLiteral("DELETE FROM temp.\"%1\" WHERE \"id\" BETWEEN ?1 AND ?2 AND \"id\" IN "
                                 "(SELECT \"id\" FROM main.\"%2\" WHERE \"id\" BETWEEN ?1 AND ?2 AND \"is_synced\" = 0)")
                      .arg(stageName(name), name);
        else if (isChildOfProducts(name))
            sql = QStringLiteral("DELETE FROM temp.\"%1\" WHERE \"id\" BETWEEN ?1 AND ?2 AND \"product_id\" IN "
                                 "(SELECT \"id\" FROM main.\"products\" WHERE \"is_synced\" = 0)")
                      .arg(stageName(name));
        else
            return {};
        if (auto r = tx.execute(sql, {low, high}); !r)
            return Err(r.error());
        return {};
    }

    // The stored units and tiers of such a product stay too: the deletion of its list does not
    // apply. Parents in [low, high]; run after the products are written, so a product deleted by
    // this pull is no longer among them.
    static VoidResult keepUnsyncedLists(Transaction& tx, const Outcome& t, qint64 low, qint64 high)
    {
        if (!isChildOfProducts(t.table->name()))
            return {};
        const QString sql = QStringLiteral("DELETE FROM temp.\"%1\" WHERE \"parent\" BETWEEN ?1 AND ?2 AND \"parent\" IN "
                                           "(SELECT \"id\" FROM main.\"products\" WHERE \"id\" BETWEEN ?1 AND ?2 AND \"is_synced\" = 0)")
                                .arg(dropName(t.table->name()));
        if (auto r = tx.execute(sql, {low, high}); !r)
            return Err(r.error());
        return {};
    }

    // True for a stored row whose every written column equals the staged row's.
    static QString writtenColumnsSameSql(const Outcome& t)
    {
        const QString name = t.table->name();
        QStringList same;
        for (int i = 1; i < t.table->columnCount; ++i) {
            const database::ColumnInfo& column = t.table->columns[i];
            same << QStringLiteral("((s.\"sync_mask\" & %1) = 0 OR s.%2 IS main.\"%3\".%2)")
                        .arg(quint64(1) << i)
                        .arg(quoted(column.sqlName), name);
        }
        return same.isEmpty() ? QStringLiteral("1") : same.join(QStringLiteral(" AND "));
    }
    // True for a stored row of a listed parent that its staged row repeats: every written column
    // equal, every other one at its default as a fresh insert would leave it. A time-of-storing
    // default is not compared.
    static QString repeatedRowSql(const Outcome& t)
    {
        const QString name = t.table->name();
        QStringList same;
        for (int i = 1; i < t.table->columnCount; ++i) {
            const database::ColumnInfo& column = t.table->columns[i];
            const QString stored = QStringLiteral("main.\"%1\".").arg(name) + quoted(column.sqlName);
            const QString written = QStringLiteral("(s.\"sync_mask\" & %1) != 0").arg(quint64(1) << i);
            same << QStringLiteral("(NOT %1 OR s.%2 IS %3)").arg(written, quoted(column.sqlName), stored);
            const QString fallback = column.hasDefault() ? QString::fromLatin1(column.defaultSql) : QStringLiteral("NULL");
            if (fallback != QLatin1String(QV_NOW))
                same << QStringLiteral("(%1 OR %2 IS %3)").arg(written, stored, fallback);
        }
        return same.isEmpty() ? QStringLiteral("1") : same.join(QStringLiteral(" AND "));
    }

    static QString quoted(const char* name) { return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"'); }
    static QString stageName(const QString& table) { return QStringLiteral("sync_stage_") + table; }
    static QString goneName(const QString& table) { return QStringLiteral("sync_gone_") + table; }
    static QString dropName(const QString& table) { return QStringLiteral("sync_drop_") + table; }

    const PlannedOp& opOf(OpRef ref) const { return m_plan->m_parts[ref.part]->m_ops[ref.op]; }
    // The value of column in a planned statement that writes it.
    const Cell& cellOf(OpRef ref, int column) const
    {
        const PlannedOp& op = opOf(ref);
        const int index = std::popcount(op.mask & ((quint64(1) << column) - 1));
        return m_plan->m_parts[ref.part]->m_cells[size_t(op.firstCell + index)];
    }

    void bindRow(database::BulkStatement& statement, const Outcome& t, const Row& row) const
    {
        for (int column = 0; column < t.table->columnCount; ++column) {
            if (!(row.mask & (quint64(1) << column))) {
                statement.bindNull();
                continue;
            }
            // The latest statement that wrote the column.
            OpRef ref = t.refs[row.refs + row.refCount - 1];
            for (quint32 k = row.refCount; k-- > 0;) {
                ref = t.refs[row.refs + k];
                if (opOf(ref).mask & (quint64(1) << column))
                    break;
            }
            const Cell& cell = cellOf(ref, column);
            switch (cell.kind) {
            case Cell::Null: statement.bindNull(); break;
            case Cell::Integer: statement.bindInt(cell.integer); break;
            case Cell::Real: statement.bindDouble(cell.real); break;
            default: statement.bindText(cell.text, cell.kind); break;
            }
        }
        statement.bindInt(qint64(row.mask));
        statement.bindInt(row.first);
    }

    std::shared_ptr<const PlannedPull> m_plan;
    std::vector<Outcome> m_tables;
    qsizetype m_size = 0;
};

// Works out what the plan's statements, run one after the other in answer order, leave in each
// table: per id, whether its stored row is deleted and the statements written after that; per
// parent, when its list of rows is first deleted. The result is the same as running them in turn.
StagedPull::StagedPull(std::shared_ptr<const PlannedPull> plan) : m_plan(std::move(plan))
{
    struct Event {
        qint64 id;
        qint64 seq;
        OpRef ref;
        qint64 parent;
        bool remove;
    };
    struct Table {
        std::vector<Event> events;
        std::unordered_map<qint64, std::vector<qint64>> drops; // parent -> its list deletions, in order
        int parentColumn = -1;
    };
    // Known before the first statement is taken in; the tables themselves are listed in the order
    // the answer first names them, so a parent's table is written before its children's.
    std::unordered_map<const database::TableInfo*, int> parentColumns;
    const auto& parts = m_plan->m_parts;
    for (const auto& part : parts) {
        for (const PlannedOp& op : part->m_ops) {
            if (op.remove && op.mask != 1)
                parentColumns[op.table] = std::countr_zero(op.mask);
        }
    }
    std::unordered_map<const database::TableInfo*, Table> byTable;
    std::vector<const database::TableInfo*> order;
    auto tableFor = [&](const database::TableInfo* info) -> Table& {
        auto [it, added] = byTable.try_emplace(info);
        if (added) {
            order.push_back(info);
            const auto column = parentColumns.find(info);
            if (column != parentColumns.end())
                it->second.parentColumn = column->second;
        }
        return it->second;
    };

    qint64 seq = 0;
    for (quint32 p = 0; p < parts.size(); ++p) {
        const PullPlan& part = *parts[p];
        for (quint32 i = 0; i < part.m_ops.size(); ++i, ++seq) {
            const PlannedOp& op = part.m_ops[i];
            Table& t = tableFor(op.table);
            // A deletion's one value is its key; an insert-or-update always writes the id first.
            Q_ASSERT((op.mask & 1) || op.remove);
            const qint64 key = part.m_cells[size_t(op.firstCell)].integer;
            if (op.remove && op.mask != 1) {
                t.drops[key].push_back(seq);
                continue;
            }
            qint64 parent = 0;
            if (!op.remove && t.parentColumn >= 0 && (op.mask >> t.parentColumn) & 1) {
                const Cell& cell = cellOf({p, i}, t.parentColumn);
                parent = cell.kind == Cell::Integer ? cell.integer : 0;
            }
            t.events.push_back({key, seq, {p, i}, parent, op.remove});
        }
    }

    std::vector<OpRef> live;
    for (const database::TableInfo* info : order) {
        Table& t = byTable[info];
        Outcome out;
        out.table = info;
        out.parentColumn = t.parentColumn;
        for (const auto& [parent, seqs] : t.drops)
            out.drops.emplace_back(parent, seqs.front());
        std::sort(out.drops.begin(), out.drops.end());
        std::stable_sort(t.events.begin(), t.events.end(), [](const Event& a, const Event& b) { return a.id < b.id; });
        for (size_t i = 0; i < t.events.size();) {
            size_t end = i;
            while (end < t.events.size() && t.events[end].id == t.events[i].id)
                ++end;
            bool gone = false;
            live.clear();
            for (size_t k = i; k < end; ++k) {
                const Event& e = t.events[k];
                if (e.remove) {
                    gone = true;
                    live.clear();
                    continue;
                }
                live.push_back(e.ref);
                // Deleted with its parent's list before the next statement on it?
                const auto found = t.drops.find(e.parent);
                if (t.parentColumn < 0 || found == t.drops.end())
                    continue;
                const qint64 next = k + 1 < end ? t.events[k + 1].seq : std::numeric_limits<qint64>::max();
                const auto later = std::upper_bound(found->second.begin(), found->second.end(), e.seq);
                if (later != found->second.end() && *later < next) {
                    gone = true;
                    live.clear();
                }
            }
            const qint64 id = t.events[i].id;
            if (gone)
                out.gone.push_back(id);
            if (!live.empty()) {
                quint64 mask = 0;
                for (const OpRef ref : live)
                    mask |= opOf(ref).mask;
                out.rows.push_back({id, mask, t.events[i].seq, quint32(out.refs.size()), quint32(live.size())});
                out.refs.insert(out.refs.end(), live.begin(), live.end());
                if (std::find(out.masks.begin(), out.masks.end(), mask) == out.masks.end())
                    out.masks.push_back(mask);
            }
            i = end;
        }
        std::vector<Event>().swap(t.events);
        m_size += qsizetype(out.rows.size() + out.gone.size() + out.drops.size());
        m_tables.push_back(std::move(out));
    }
}

// Reads the body, checks every value and plans the writes; run on a pool thread. The body and the
// parsed document are let go as soon as they are no longer needed, so that at most two of body,
// document and plan are held at once.
Result<std::shared_ptr<const StagedPull>> planPull(QByteArray body, QDateTime now, qint64 copyMark,
                                                   const std::function<void()>& hook)
{
    if (hook)
        hook();
    // Element by element where the text allows it: no tree of the whole answer, on fresh memory,
    // is ever built. Anything unsure goes the whole-parse way below.
    if (const auto members = outlineObject(body)) {
        auto plan = std::make_shared<PlannedPull>(copyMark);
        if (plan->read(body, *members, now)) {
            body = QByteArray();
            return std::make_shared<const StagedPull>(std::move(plan));
        }
    }
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return Err(QStringLiteral("Invalid sync data: ") + describeJsonProblem(body, error));
    body = QByteArray();
    if (!document.isObject())
        return Err(QStringLiteral("Invalid sync data: the answer is not a JSON object"));
    auto plan = std::make_shared<PlannedPull>(copyMark);
    {
        const QJsonObject object = document.object();
        document = QJsonDocument();
        if (auto read = plan->read(object, now); !read)
            return Err(read.error());
    }
    return std::make_shared<const StagedPull>(std::move(plan));
}

// ---- Push

struct PendingSales {
    QList<database::Order> orders;
    QHash<qint64, QList<database::OrderItem>> items;
    QHash<qint64, QList<database::OrderPayment>> payments;
    QHash<qint64, QString> localProducts; // products the server has not accepted yet: id -> name
};

// Three reads, whatever the number of pending sales: the orders of `maker`'s session, then all
// their lines and all their payments, grouped here.
// A sale whose order request is still in flight (`held`, read here on the database's thread, after
// any write queued before) is not among them.
Result<PendingSales> readPendingSales(Transaction& tx, const SaleMaker& maker, const UnsentSales* held)
{
    const auto& orders = tableOf<database::OrdersTable>();
    auto statement = tx.select(orders);
    // A sale the back office turned down is set aside: sending it again would be turned down again.
    database::Expr which = database::Expr::raw(SyncRepository::salesOfSql(), SyncRepository::salesOfParams(maker))
                           && orders.uploadError.isNull();
    // A sale whose answer was never read goes again through POST /orders, which judges it; the
    // upload would book one the back office refused.
    which = which && database::Expr::raw(QStringLiteral("\"status\" <> 'outcome_unknown'"), {});
    if (held)
        which = which && database::Expr::raw(QStringLiteral("\"id\" NOT IN (SELECT value FROM json_each(?))"),
                                             {held->heldJson()});
    statement.where(which).orderBy(orders.id.asc());
    auto rows = tx.get(statement);
    if (!rows)
        return Err(rows.error());
    PendingSales out;
    out.orders = *rows;
    if (out.orders.isEmpty())
        return out;
    QStringList ids;
    for (const auto& order : std::as_const(out.orders))
        ids.append(QString::number(order.id()));
    const database::Expr pendingOrder =
        database::Expr::raw(QStringLiteral("\"order_id\" IN (SELECT value FROM json_each(?))"),
                            {QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']')});
    const auto& items = tableOf<database::OrderItemsTable>();
    auto itemQuery = tx.select(items);
    itemQuery.where(pendingOrder).orderBy(items.orderId.asc()).orderBy(items.id.asc());
    auto itemRows = tx.get(itemQuery);
    if (!itemRows)
        return Err(itemRows.error());
    for (const auto& item : std::as_const(*itemRows))
        out.items[item.orderId()].append(item);
    const auto& payments = tableOf<database::OrderPaymentsTable>();
    auto paymentQuery = tx.select(payments);
    paymentQuery.where(pendingOrder).orderBy(payments.orderId.asc()).orderBy(payments.id.asc());
    auto paymentRows = tx.get(paymentQuery);
    if (!paymentRows)
        return Err(paymentRows.error());
    for (const auto& payment : std::as_const(*paymentRows))
        out.payments[payment.orderId()].append(payment);
    auto local = tx.select(QStringLiteral("SELECT \"id\", \"name\" FROM \"products\" WHERE \"id\" < 0"));
    if (!local)
        return Err(local.error());
    for (const auto& row : std::as_const(*local))
        out.localProducts.insert(row.value(0).toInt(), row.value(1).toText());
    return out;
}

template <class T>
QJsonValue orNull(const std::optional<T>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// One offline sale as it goes up.
struct Upload {
    qint64 id = 0;
    QString clientId;
    QJsonObject json;
};

// The sales an answer to POST /sync names as turned down ("rejected": [{"client_order_id",
// "error"}]), by client order id, with the back office's reason.
QHash<QString, QString> refusedSales(const QJsonValue& data)
{
    QHash<QString, QString> out;
    for (const QJsonValue& v : data.toObject().value(QString::fromLatin1("rejected")).toArray()) {
        const QJsonObject entry = v.toObject();
        const QString id = entry.value(QString::fromLatin1("client_order_id")).toString();
        if (id.isEmpty())
            continue;
        QString reason = entry.value(QString::fromLatin1("error")).toString();
        if (reason.isEmpty())
            reason = entry.value(QString::fromLatin1("message")).toString();
        out.insert(id, reason);
    }
    return out;
}

// Namespaces of the sale and reservation ids (fixed random UUIDs of this app).
const QUuid kClientOrderNamespace(QStringLiteral("{6b0f3c2e-8f44-4d7a-9a51-2d6e0c9b7f13}"));
const QUuid kClientReservationNamespace(QStringLiteral("{c41d7e52-0a9b-4f36-b8e2-5f1a93d6c870}"));

// PUT /reservations/{id} with the fields a row's change set, over what the back office holds;
// marked synced when the row still holds them (its change count is sentChanges). A failure leaves
// it for the next run; a refusal drops the change (the next fetch brings the server's values back).
QCoro::Task<> putReservationChange(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db, qint64 id,
                                   ReservationsCompanion values, qint64 sentChanges)
{
    const QJsonObject changes = reservationChangeBody(values);
    HttpResult answer = HttpResponse{};
    // Changed back to what the back office held: nothing to send.
    if (!changes.isEmpty()) {
        const QJsonValue payload(changes);
        const QString path = QString::fromLatin1("/reservations/") + QString::number(id);
        QCoro::Task<HttpResult> request = client->put(path, payload);
        answer = co_await std::move(request);
    }
    if (!answer && !isReservationRefusal(answer.error()))
        co_return;
    if (!answer)
        qWarning().noquote() << QStringLiteral("Reservation change refused (%1): %2")
                                    .arg(id)
                                    .arg(http_error_text::reason(answer.error()));
    QCoro::Task<Result<qint64>> marking = markReservationSynced(db, id, sentChanges);
    const auto marked = co_await std::move(marking);
    if (!marked)
        qDebug().noquote() << "Reservation mark failed: " + marked.error();
}

} // namespace

SyncRepository::SyncRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db,
                               std::shared_ptr<Preferences> preferences, MakerSource signedIn,
                               std::shared_ptr<UnsentSales> unsent)
    : m_client(std::move(client)), m_db(std::move(db)), m_preferences(std::move(preferences)),
      m_signedIn(std::move(signedIn)), m_unsent(std::move(unsent))
{
}

QString SyncRepository::madeBySql()
{
    return QStringLiteral("((\"user_id\" = ? AND \"store_id\" IS ?) OR (\"user_id\" IS NULL AND \"branch_id\" = ?))");
}

QString SyncRepository::salesOfSql()
{
    return QStringLiteral("\"synced_at\" IS NULL AND ") + madeBySql();
}

database::SqlParams SyncRepository::salesOfParams(const SaleMaker& maker)
{
    // Signed out: nobody's sales (no row has user_id -1 or branch_id -1).
    const auto orNull = [](const std::optional<qint64>& v) { return v ? database::SqlValue(*v) : database::SqlValue(); };
    return {maker.userId ? database::SqlValue(*maker.userId) : database::SqlValue(qint64(-1)), orNull(maker.storeId),
            maker.branchId ? database::SqlValue(*maker.branchId) : database::SqlValue(qint64(-1))};
}

QString SyncRepository::clientOrderId(const QString& installationId, qint64 orderId, qint64 createdAtSecs)
{
    const QString name = QStringLiteral("%1:%2:%3").arg(installationId).arg(orderId).arg(createdAtSecs);
    return QUuid::createUuidV5(kClientOrderNamespace, name).toString(QUuid::WithoutBraces);
}

QString SyncRepository::clientReservationId(const QString& installationId, qint64 localId, qint64 createdAtSecs)
{
    const QString name = QStringLiteral("%1:%2:%3").arg(installationId).arg(localId).arg(createdAtSecs);
    return QUuid::createUuidV5(kClientReservationNamespace, name).toString(QUuid::WithoutBraces);
}

QString SyncRepository::installationId()
{
    return installationIdOf(m_preferences.get());
}

QString SyncRepository::installationIdOf(Preferences* preferences)
{
    const QString key = QLatin1String(kClientIdKey);
    QString id = preferences ? preferences->string(key) : QString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (preferences)
            preferences->setValue(key, id);
    }
    return id;
}

struct SyncRepository::Planning {
    QFuture<void> future;
    bool waiting = false;   // a pull is suspended until the future's end is delivered
    bool cancelled = false; // the container went meanwhile: the pull stops when it resumes
};

bool SyncRepository::endWorkInFlight()
{
    const std::shared_ptr<Planning> planning = m_planning.lock();
    if (!planning || !planning->waiting)
        return false;
    planning->cancelled = true;
    planning->future.waitForFinished();
    // The pull resumes on the future's posted end event: delivered now, not at some later turn
    // of the event loop that may never come.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
    return true;
}

QCoro::Task<Result<QString>> SyncRepository::pullData(QDateTime since)
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;
    std::shared_ptr<UnsentSales> unsent = m_unsent;
    const SaleMaker maker = m_signedIn ? m_signedIn() : SaleMaker{};
    // The staging tables have fixed names: one pull at a time.
    std::shared_ptr<bool> running = m_pullRunning;
    if (*running)
        co_return Err(QString::fromLatin1("A synchronisation pull is already running"));
    *running = true;
    auto notRunning = qScopeGuard([running] { *running = false; });
    const std::function<void()> hook = m_planningHook;
    const std::function<void(int)> stagingHook = m_stagingHook;
    const std::function<void(int)> indexingHook = m_indexingHook;
    const qsizetype slice = std::max<qsizetype>(1, m_stagingSlice);

    QUrlQuery query;
    query.addQueryItem(QString::fromLatin1("last_sync_time"), syncjson::isoUtc(since));
    // Every awaited call is made into a local task first: g++ 12 mishandles temporaries that
    // live across a co_await (lambdas with captures, strings built in place).
    const QString path = QString::fromLatin1("/sync");
    RequestOptions options;
    // The answer can be large: it is read off the UI thread below, not by the client.
    options.decodeAnswer = false;
    options.bounds = ExchangeBounds::Bulk;
    // The copies this pull writes are the back office's as of no earlier than now.
    const qint64 copyMark = UnsentSales::mark();
    QCoro::Task<HttpResult> request = client->get(path, query, options);
    HttpResult answer = co_await std::move(request);
    if (!answer)
        co_return Err(http_error_text::reason(answer.error()));
    QByteArray body = std::move(answer->body);
    answer = HttpResult(std::unexpect);

    // Reading, checking and planning hold neither the UI thread nor the database's worker, so a
    // sale is saved while a large answer is being read.
    QFuture<Result<std::shared_ptr<const StagedPull>>> planning =
        QtConcurrent::run(backgroundPool(), planPull, std::move(body), appClock().now(), copyMark, hook);
    auto waiting = std::make_shared<Planning>();
    waiting->future = QFuture<void>(planning);
    waiting->waiting = true;
    m_planning = waiting;
    Result<std::shared_ptr<const StagedPull>> plan = co_await std::move(planning);
    planning = {}; // else its copy of the plan is the last, freed on this thread at the end
    waiting->waiting = false;
    waiting->future = QFuture<void>();
    if (waiting->cancelled)
        co_return Err(QString::fromLatin1("Cancelled"));
    if (!plan)
        co_return Err(plan.error());
    std::shared_ptr<const StagedPull> staged = std::move(*plan);
    plan = std::shared_ptr<const StagedPull>();

    // Staging: short jobs, so statements issued meanwhile (a sale) run between them.
    std::function<VoidResult(Transaction&)> opening = [staged](Transaction& tx) { return staged->begin(tx); };
    QCoro::Task<VoidResult> openingTask = db->transaction(std::move(opening));
    VoidResult result = co_await std::move(openingTask);
    int slices = 0;
    for (qsizetype from = 0; result && from < staged->size(); from += slice) {
        std::function<VoidResult(Transaction&)> filling = [staged, from, slice](Transaction& tx) {
            return staged->stage(tx, from, slice);
        };
        QCoro::Task<VoidResult> fillingTask = db->sliceTransaction(std::move(filling));
        result = co_await std::move(fillingTask);
        if (result && stagingHook)
            stagingHook(slices);
        ++slices;
    }
    // Then what the file already holds is marked, in the same short jobs.
    const qsizetype comparisons = result ? staged->compareSlices(slice) : 0;
    for (qsizetype index = 0; result && index < comparisons; ++index) {
        std::function<VoidResult(Transaction&)> comparing = [staged, index, slice](Transaction& tx) {
            return staged->compare(tx, index, slice);
        };
        QCoro::Task<VoidResult> comparingTask = db->sliceTransaction(std::move(comparing));
        result = co_await std::move(comparingTask);
        if (result && stagingHook)
            stagingHook(slices);
        ++slices;
    }
    // Then the rows go into the real tables in steps of a slice each, a sale passing between them.
    // Mostly new products (a new till's first pull): the search index is filled once at the end
    // rather than row by row, which costs several times the writes themselves; until then a
    // search misses some new rows, and if the till stops in between, opening the file fills it
    // again. A pull of rows already stored keeps the triggers, which skip unchanged texts.
    bool refill = false;
    if (result && staged->tableNames().contains(QStringLiteral("products"))) {
        std::function<Result<bool>(Transaction&)> deciding = [](Transaction& tx) -> Result<bool> {
            constexpr qint64 kBulkProducts = 1000;
            auto counts = tx.select(QStringLiteral("SELECT (SELECT count(*) FROM temp.\"%1\"), "
                                                   "(SELECT count(*) FROM main.\"products\")")
                                        .arg(QStringLiteral("sync_stage_products")));
            if (!counts)
                return Err(counts.error());
            const qint64 upserts = counts->first().value(0).toInt();
            if (upserts < kBulkProducts || counts->first().value(1).toInt() * 2 >= upserts)
                return false;
            if (auto r = database::beginProductSearchFill(tx); !r)
                return Err(r.error());
            return true;
        };
        QCoro::Task<Result<bool>> decidingTask = db->transaction(std::move(deciding));
        const Result<bool> decided = co_await std::move(decidingTask);
        if (decided)
            refill = *decided;
        else
            result = Err(decided.error());
    }
    const qsizetype steps = result ? staged->applySteps(slice) : 0;
    for (qsizetype index = 0; result && index < steps; ++index) {
        std::function<VoidResult(Transaction&)> applying = [staged, index, slice](Transaction& tx) {
            return staged->applyStep(tx, index, slice);
        };
        QCoro::Task<VoidResult> applyingTask = db->sliceTransaction(std::move(applying));
        result = co_await std::move(applyingTask);
        if (result && stagingHook)
            stagingHook(slices);
        ++slices;
    }
    // The index is filled in short jobs of its own, so a sale waits for one of them, not for the
    // whole index. Also after a failed write: the index was emptied for it.
    if (refill) {
        // A product costs the index several times what its row costs: a quarter slice per job.
        const qsizetype indexSlice = std::max<qsizetype>(1, slice / 4);
        // A search typed meanwhile found only what was filled then: the lists read again once,
        // when the index is whole (or abandoned).
        auto indexChanges = std::make_shared<QStringList>();
        VoidResult indexed;
        for (int chunk = 0; indexed; ++chunk) {
            std::function<Result<bool>(Transaction&)> filling = [indexSlice](Transaction& tx) {
                return database::fillProductSearch(tx, indexSlice);
            };
            QCoro::Task<Result<bool>> fillingTask = db->sliceTransaction(std::move(filling), indexChanges);
            const Result<bool> filled = co_await std::move(fillingTask);
            if (!filled) {
                indexed = Err(filled.error());
                std::function<VoidResult(Transaction&)> abandoning = [](Transaction& tx) {
                    return database::abandonProductSearchFill(tx);
                };
                QCoro::Task<VoidResult> abandoningTask = db->transaction(std::move(abandoning));
                co_await std::move(abandoningTask);
                break;
            }
            if (*filled)
                break;
            if (indexingHook)
                indexingHook(chunk);
        }
        db->reportChanges(*indexChanges);
        if (result && !indexed)
            result = indexed;
    }
    const QStringList staging = staged->tableNames();
    for (const QString& name : staging) {
        std::function<VoidResult(Transaction&)> discarding = [name](Transaction& tx) { return StagedPull::discard(tx, name); };
        QCoro::Task<VoidResult> discardingTask = db->transaction(std::move(discarding));
        const VoidResult discarded = co_await std::move(discardingTask);
        if (!discarded)
            qDebug().noquote() << "Sync pull: dropping the staging tables failed:" << discarded.error();
    }
    // The plan's memory goes back to the system once it is gone.
    const bool large = staged->size() >= kLargeWork;
    releaseOffThread(std::move(staged), large);
    if (!result)
        co_return Err(result.error());
    // The stock the selling screen shows: the new copy less this till's sales it does not include.
    if (unsent && maker.branchId) {
        QCoro::Task<VoidResult> refreshing = unsent->refreshStock(*maker.branchId);
        const VoidResult refreshed = co_await std::move(refreshing);
        if (!refreshed)
            co_return Err(refreshed.error());
    }
    co_return QString::fromLatin1("Sync Pull Successful");
}

QCoro::Task<Result<QString>> SyncRepository::pushData()
{
    std::shared_ptr<HttpClient> client = m_client;
    std::shared_ptr<AppDatabase> db = m_db;
    m_heldBack.clear();

    // The sales of the session signed in now; they leave only while it still is (a sign-out and
    // another user's sign-in while they are read must not send them under that user).
    const SaleMaker maker = m_signedIn ? m_signedIn() : SaleMaker{};
    // Every awaited call is made into a local task first (see pullData).
    std::function<Result<PendingSales>(Transaction&)> readSales = [maker, unsent = m_unsent](Transaction& tx) {
        return readPendingSales(tx, maker, unsent.get());
    };
    QCoro::Task<Result<PendingSales>> reading = db->run<PendingSales>(std::move(readSales));
    const Result<PendingSales> pending = co_await std::move(reading);
    if (!pending)
        co_return Err(pending.error());

    // A sale of a product that exists only here would reach the server under a temporary id: it
    // waits until that product has been uploaded (and its id moved), the others go now.
    const QString installation = installationId();
    QList<Upload> uploads;
    for (const auto& order : pending->orders) {
        const QList<database::OrderItem> items = pending->items.value(order.id());
        HeldBackSale held{order.id(), {}, {}};
        for (const auto& item : items) {
            if (item.productId() < 0) {
                const QString name = pending->localProducts.value(item.productId(), QString::number(item.productId()));
                if (!held.productNames.contains(name))
                    held.productNames.append(name);
            }
        }
        if (!held.productNames.isEmpty()) {
            m_heldBack.append(held);
            continue;
        }
        const SettledSale sale = SettledSale::fromLocalRows(order, items, pending->payments.value(order.id()));
        const QString clientId = clientOrderId(installation, order.id(), order.createdAt().toSecsSinceEpoch());
        uploads.append(Upload{order.id(), clientId, sale.uploadJson(order.createdAt(), clientId)});
    }

    // One request for them all. A sale the back office turns down is set aside with its reason and
    // the others go on: by name when the answer names it, else one by one to find it. A failure
    // of the road keeps what is left for the next run.
    qsizetype pushed = 0;
    QList<QList<Upload>> batches;
    if (!uploads.isEmpty())
        batches.append(uploads);
    while (!batches.isEmpty()) {
        const QList<Upload> batch = batches.takeFirst();
        QJsonArray orders;
        for (const Upload& upload : batch)
            orders.append(upload.json);
        QJsonObject body;
        body.insert(QString::fromLatin1("orders"), orders);
        const QJsonValue payload(body);
        const QString path = QString::fromLatin1("/sync");
        // The request takes the token of the session signed in as it leaves (synchronously here).
        if ((m_signedIn ? m_signedIn() : SaleMaker{}) != maker)
            co_return Err(QString::fromLatin1("The signed-in user changed; the sales wait for the next run"));
        QCoro::Task<HttpResult> request = client->post(path, payload);
        const HttpResult answer = co_await std::move(request);
        const qint64 booked = UnsentSales::mark();
        QList<qint64> taken;
        QList<std::pair<qint64, QString>> refused;
        if (answer) {
            const QHash<QString, QString> named = refusedSales(answer->data);
            for (const Upload& upload : batch) {
                if (named.contains(upload.clientId))
                    refused.append({upload.id, named.value(upload.clientId)});
                else
                    taken.append(upload.id);
            }
        } else if (isReservationRefusal(answer.error())) {
            const HttpResponse& response = *answer.error().response;
            const QHash<QString, QString> named = refusedSales(response.data);
            QList<Upload> rest;
            for (const Upload& upload : batch) {
                if (named.contains(upload.clientId))
                    refused.append({upload.id, named.value(upload.clientId)});
                else
                    rest.append(upload);
            }
            if (refused.isEmpty() && batch.size() == 1) {
                refused.append({batch.first().id, http_error_text::reason(answer.error())});
            } else if (refused.isEmpty()) {
                for (qsizetype i = batch.size(); i-- > 0;)
                    batches.prepend(QList<Upload>{batch.at(i)});
            } else if (!rest.isEmpty()) {
                batches.prepend(rest);
            }
        } else {
            co_return Err(http_error_text::reason(answer.error()));
        }

        // The back office holds them now: kept as copies of sales it took, never sent again, and
        // counted against the copies taken before this answer.
        const QDateTime now = appClock().now();
        std::function<VoidResult(Transaction&)> marking = [taken, refused, booked, now](Transaction& tx) -> VoidResult {
            const QString done = QStringLiteral(
                "UPDATE \"orders\" SET \"synced_at\" = ?, \"updated_at\" = ?, \"booked_mark\" = ?, "
                "\"status\" = CASE \"status\" WHEN 'pending_sync' THEN 'paid' ELSE \"status\" END "
                "WHERE \"id\" = ? AND \"synced_at\" IS NULL");
            for (const qint64 id : taken) {
                if (auto r = tx.execute(done, {now.toSecsSinceEpoch(), now.toSecsSinceEpoch(), booked, id}); !r)
                    return Err(r.error());
            }
            const QString aside = QStringLiteral("UPDATE \"orders\" SET \"upload_error\" = ? WHERE \"id\" = ?");
            for (const auto& [id, reason] : refused) {
                if (auto r = tx.execute(aside, {reason, id}); !r)
                    return Err(r.error());
            }
            return {};
        };
        QCoro::Task<VoidResult> writing = db->transaction(std::move(marking));
        const VoidResult written = co_await std::move(writing);
        if (!written)
            co_return Err(written.error());
        pushed += taken.size();
        for (const auto& [id, reason] : refused)
            m_heldBack.append(HeldBackSale{id, {}, reason});
    }

    // The reservations made or changed here by the same session's user, by the sales' rule: the
    // back office books a reservation to whoever sends it.
    const auto& reservations = db->reservations();
    auto unsyncedQuery = db->select(reservations);
    unsyncedQuery.where(reservations.isSynced.eq(false) && database::Expr::raw(madeBySql(), salesOfParams(maker)))
        .orderBy(reservations.id.asc());
    QCoro::Task<Result<QList<Reservation>>> unsyncedRead = unsyncedQuery.get();
    const auto unsynced = co_await std::move(unsyncedRead);
    if (!unsynced)
        co_return Err(unsynced.error());

    for (const auto& row : *unsynced) {
        if ((m_signedIn ? m_signedIn() : SaleMaker{}) != maker)
            break;
        const ReservationsCompanion values = ReservationsCompanion::fromRow(row);
        const qint64 id = row.id();
        // A row changed while its request is under way keeps its mark: the change goes next time.
        const qint64 sentChanges = row.changeCount();
        if (id < 0) {
            QJsonObject body = reservationRequestBody(values, true);
            // The client id stored at creation, on every attempt: a repeat after a lost answer is
            // dropped by the server. A row from before client ids were stored keeps the id its
            // earlier attempts carried.
            const QString clientId = row.clientId().value_or(QString());
            body.insert(QString::fromLatin1("client_reservation_id"),
                        clientId.isEmpty() ? clientReservationId(installation, id, row.createdAt().toSecsSinceEpoch())
                                           : clientId);
            const QJsonValue payload(body);
            const QString path = QString::fromLatin1("/reservations");
            QCoro::Task<HttpResult> request = client->post(path, payload);
            const HttpResult answer = co_await std::move(request);
            if (!answer) {
                if (isReservationRefusal(answer.error())) {
                    // Turned down for good: sending it at every run would only be turned down again.
                    qWarning().noquote() << QStringLiteral("Reservation upload refused (%1, %2): %3")
                                                .arg(row.customerName(), row.reservationTime().toString(Qt::ISODate),
                                                     http_error_text::reason(answer.error()));
                    const QString dropSql = QString::fromLatin1(
                        "DELETE FROM \"reservations\" WHERE \"id\" = ? AND \"change_count\" = ?");
                    QCoro::Task<Result<qint64>> dropping = db->execute(dropSql, {id, sentChanges});
                    const auto dropped = co_await std::move(dropping);
                    if (!dropped)
                        qDebug().noquote() << "Refused reservation removal failed: " + dropped.error();
                }
                continue;
            }
            const std::optional<qint64> serverId = reservationIdFromAnswer(answer->data);
            if (!serverId) {
                qDebug().noquote() << "Reservation upload: the answer holds no usable id";
                continue;
            }
            QCoro::Task<VoidResult> moving = moveReservationToServerId(db, id, clientId, *serverId);
            const VoidResult moved = co_await std::move(moving);
            if (!moved) {
                qDebug().noquote() << "Reservation move failed: " + moved.error();
                continue;
            }
            // Changed here after its creation: the server may have answered with the values it
            // booked first, so the changed values follow at once.
            if (sentChanges > 0) {
                QCoro::Task<> changing = putReservationChange(client, db, *serverId, values, sentChanges);
                co_await std::move(changing);
            }
        } else {
            QCoro::Task<> changing = putReservationChange(client, db, id, values, sentChanges);
            co_await std::move(changing);
        }
    }

    if (uploads.isEmpty())
        co_return QString::fromLatin1("Nothing to push");
    co_return QString::fromLatin1("Synced and cleaned up %1 orders").arg(pushed);
}
