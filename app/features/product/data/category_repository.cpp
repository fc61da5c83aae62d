#include "features/product/data/category_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QSet>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

#include "core/database/app_database.h"
#include "core/database/local_ids.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"
#include "features/product/data/catalogue_support.h"
#include "features/product/models/json_values.h"

using product::Category;
using product::detail::isRefusal;
using product::detail::serverErrorText;

const Provider<std::shared_ptr<CategoryRepository>> categoryRepositoryProvider(
    QStringLiteral("categoryRepositoryProvider"), [](Ref& ref) {
        auto repository = std::make_shared<CategoryRepository>(ref.read(dioProvider), ref.read(databaseProvider));
        repository->setStoreScope(sessionStoreScope(ref.container()));
        return repository;
    });

struct CategoryRepository::Private {
    StoreScope storeScope;
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<AppDatabase> db;
};

namespace {

QString pathOf(qint64 id)
{
    return QStringLiteral("/categories/") + QString::number(id);
}

QJsonObject requestBody(const QString& name, const std::optional<QString>& description,
                        const std::optional<qint64>& branchId, const std::optional<qint64>& parentId)
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), product::json::orNull(description)},
        {QStringLiteral("branch_id"), product::json::orNull(branchId)},
        {QStringLiteral("parent_id"), product::json::orNull(parentId)},
    };
}

// Whether a field of the form holds what it opened with. The form shows no description as an
// empty field, so an empty text and none are the same there.
bool leftAsOpened(const QJsonValue& now, const QJsonValue& opened)
{
    const auto blank = [](const QJsonValue& v) { return v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty()); };
    return now == opened || (blank(now) && blank(opened));
}

// The fields an edit of a category can change, as the request body names them.
const QStringList& categoryKeys()
{
    static const QStringList keys{QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("branch_id"),
                                  QStringLiteral("parent_id")};
    return keys;
}

// What a stored category holds, as a request body: the start of an offline edit.
QString contentOf(const database::Category& row)
{
    return QString::fromUtf8(
        QJsonDocument(requestBody(row.name(), row.description(), row.branchId(), row.parentId())).toJson(QJsonDocument::Compact));
}

// The key under which every create carries the category's client id.
const QString kClientCategoryId = QStringLiteral("client_category_id");

QString newCategoryClientId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

Result<Category> categoryFromAnswer(const HttpResponse& response)
{
    if (!response.data.isObject())
        return Err(QStringLiteral("unexpected answer: not an object"));
    return Category::fromJson(response.data.toObject());
}

// An answer that leaves "parent_id" out says nothing about the parent: the stored one stays.
bool namesItsParent(const QJsonValue& answer)
{
    return answer.isObject() && answer.toObject().contains(QLatin1String("parent_id"));
}

// The server's copy of a category as a local row (mirrored).
CategoriesCompanion mirrored(const Category& c, const QDateTime& now, bool withCreatedAt, bool parentKnown)
{
    CategoriesCompanion row{
        .id = c.id(),
        .storeId = c.storeId(),
        .branchId = c.branchId(),
        .name = c.name(),
        .description = c.description(),
        .isSynced = true,
        .updatedAt = now,
        .uploadError = std::nullopt,
    };
    if (withCreatedAt)
        row.createdAt = now;
    if (parentKnown)
        row.parentId = c.parentId();
    return row;
}

// The category as stored now, when it still holds what an upload of `sent` carried (its parent
// either as read or as moved to the server's id meanwhile): an edit made while the request was
// under way goes with the next run instead of being marked sent or overwritten.
Result<bool> stillAsSent(database::Transaction& tx, const database::CategoriesTable& table, const database::Category& sent,
                         const std::optional<qint64>& sentParent)
{
    auto now = tx.getSingleOrNull(tx.select(table).where(table.id.eq(sent.id())));
    if (!now)
        return Err(now.error());
    if (!*now)
        return false;
    const database::Category& c = **now;
    return c.name() == sent.name() && c.description() == sent.description() && c.branchId() == sent.branchId()
           && (c.parentId() == sent.parentId() || c.parentId() == sentParent);
}

Category localCategory(qint64 id, qint64 storeId, const QString& name, const std::optional<QString>& description,
                       const std::optional<qint64>& branchId, const std::optional<qint64>& parentId)
{
    return Category(product::CategoryFields{
        .id = id, .storeId = storeId, .branchId = branchId, .parentId = parentId, .name = name, .description = description});
}

// The store's rows, and those made here before the store was recorded with them (store 0): their
// store cannot be known, so they stay with whoever signs in, as they always did.
database::Expr ofStoreOrUnknown(const database::CategoriesTable& table, qint64 store)
{
    return table.storeId.eq(store) || table.storeId.eq(0);
}

// A branch record from its local row; what the row lacks keeps the values of a branch made in code.
Branch branchFromRow(const Branche& row)
{
    return Branch(BranchFields{
        .id = row.id(), .storeId = row.storeId(), .name = row.name(), .address = row.address(), .phone = row.phone()});
}

} // namespace

CategoryRepository::CategoryRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db,
                                       QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->client = std::move(client);
    d->db = std::move(db);
}

CategoryRepository::~CategoryRepository() = default;

void CategoryRepository::setStoreScope(StoreScope scope)
{
    d->storeScope = std::move(scope);
}

QCoro::Task<Result<RecordList<Category>>> CategoryRepository::getCategories(std::optional<qint64> branchId)
{
    auto db = d->db;
    auto client = d->client;
    QUrlQuery query;
    if (branchId)
        query.addQueryItem(QStringLiteral("branch_id"), QString::number(*branchId));

    QString failure;
    RecordList<Category> fromServer;
    QList<bool> parentKnown;
    auto answer = co_await client->get(QStringLiteral("/categories"), query);
    if (!answer) {
        failure = serverErrorText(answer.error());
    } else {
        // A category that does not read is named; its local copy stays, as a list read removes no row.
        Result<RecordList<Category>> read =
            readRecordAnswer<Category>(answer->data, QStringLiteral("Categories"), [&parentKnown](const QJsonObject& o) {
                Result<Category> category = Category::fromJson(o);
                if (category)
                    parentKnown.append(namesItsParent(o));
                return category;
            });
        if (read)
            fromServer = std::move(*read);
        else
            failure = read.error();
    }

    if (failure.isEmpty()) {
        const QDateTime now = appClock().now();
        const auto* table = &db->categories();
        auto storedBody = [fromServer, parentKnown, now, table](database::Transaction& tx) -> Result<QHash<qint64, QString>> {
            // Rows changed on this device and not uploaded yet keep their change.
            auto pending = tx.get(tx.select(*table).where(table->isSynced.eq(false)));
            if (!pending)
                return Err(pending.error());
            QSet<qint64> keep;
            QHash<qint64, QString> refused;
            for (const auto& row : *pending) {
                keep.insert(row.id());
                if (row.uploadError())
                    refused.insert(row.id(), *row.uploadError());
            }
            for (qsizetype i = 0; i < fromServer.size(); ++i) {
                const Category& c = fromServer.at(i);
                if (keep.contains(c.id()))
                    continue;
                if (auto r = tx.insertOnConflictUpdate(*table, mirrored(c, now, false, parentKnown.at(i))); !r)
                    return Err(r.error());
            }
            return refused;
        };
        auto storedTask = db->transaction(std::move(storedBody));
        auto stored = co_await std::move(storedTask);
        if (stored) {
            // A change of this device that the server refused stays marked in the list.
            for (Category& c : fromServer) {
                if (stored->contains(c.id())) {
                    product::CategoryFields f = c.fields();
                    f.uploadError = stored->value(c.id());
                    c = Category(std::move(f));
                }
            }
            co_return fromServer;
        }
        failure = stored.error();
    }

    qCDebug(lcCatalogue).noquote() << "getCategories: reading the local table:" << failure;
    const auto& c = db->categories();
    const auto& b = db->branches();
    auto select = db->select(c).leftOuterJoin(b, b.id.eqColumn(c.branchId));
    database::Expr where;
    if (branchId)
        where = c.branchId.isNull() || c.branchId.eq(*branchId);
    if (const std::optional<qint64> store = scopedStore(d->storeScope)) {
        const database::Expr ofStore = ofStoreOrUnknown(c, *store);
        where = where.isEmpty() ? ofStore : where && ofStore;
    }
    if (!where.isEmpty())
        select.where(where);
    auto rows = co_await select.getJoined();
    if (!rows)
        co_return Err(QStringLiteral("Offline load failed: ") + rows.error());
    RecordList<Category> local;
    for (const auto& joined : *rows) {
        auto category = joined.read(c);
        auto branch = joined.read(b);
        if (!category || !*category)
            co_return Err(QStringLiteral("Offline load failed: ") + (category ? QStringLiteral("no row") : category.error()));
        if (!branch)
            co_return Err(QStringLiteral("Offline load failed: ") + branch.error());
        const auto& row = **category;
        product::CategoryFields f{
            .id = row.id(),
            .storeId = row.storeId(),
            .branchId = row.branchId(),
            .parentId = row.parentId(),
            .name = row.name(),
            .description = row.description(),
            .uploadError = row.uploadError(),
        };
        if (*branch)
            f.branch = branchFromRow(**branch);
        local.append(Category(std::move(f)));
    }
    co_return local;
}

QCoro::Task<Result<Category>> CategoryRepository::createCategory(QString name, std::optional<QString> description,
                                                                 std::optional<qint64> branchId,
                                                                 std::optional<qint64> parentId)
{
    auto db = d->db;
    // Made once: the offline row keeps it, so an upload after a lost answer is the same create.
    const QString clientId = newCategoryClientId();
    QJsonObject body = requestBody(name, description, branchId, parentId);
    body.insert(kClientCategoryId, clientId);
    auto answer = co_await d->client->post(QStringLiteral("/categories"), body);
    if (answer) {
        auto category = categoryFromAnswer(*answer);
        if (category) {
            auto stored = co_await db->insertOnConflictUpdate(
                db->categories(), mirrored(*category, appClock().now(), true, namesItsParent(answer->data)));
            if (stored)
                co_return *category;
            qCDebug(lcCatalogue).noquote() << "createCategory: storing the answer failed:" << stored.error();
        } else {
            qCDebug(lcCatalogue).noquote() << "createCategory: unreadable answer:" << category.error();
        }
    } else if (isRefusal(answer.error())) {
        co_return Err(QStringLiteral("Create failed: ") + serverErrorText(answer.error()));
    }

    // The server could not be reached (or its answer could not be kept): a local category that the
    // next synchronisation uploads.
    const QDateTime now = appClock().now();
    const auto* table = &db->categories();
    // Made for the signed-in store: it stays that store's until the server has it.
    const qint64 storeId = scopedStore(d->storeScope).value_or(0);
    auto createdBody = [=](database::Transaction& tx) -> Result<qint64> {
        auto id = product::detail::unusedNegativeId(tx, -now.toMSecsSinceEpoch(), QStringList(QStringLiteral("categories.id")));
        if (!id)
            return Err(id.error());
        CategoriesCompanion row{
            .id = *id,
            .storeId = storeId,
            .branchId = branchId,
            .name = name,
            .description = description,
            .isSynced = false,
            .createdAt = now,
            .updatedAt = now,
            .parentId = parentId,
            .clientId = clientId,
        };
        if (auto r = tx.insertOnConflictUpdate(*table, row); !r)
            return Err(r.error());
        return *id;
    };
    auto createdTask = db->transaction(std::move(createdBody));
    auto created = co_await std::move(createdTask);
    if (!created)
        co_return Err(QStringLiteral("Offline save failed: ") + created.error());
    co_return localCategory(*created, storeId, name, description, branchId, parentId);
}

QCoro::Task<Result<Category>> CategoryRepository::updateCategory(qint64 id, QString name,
                                                                 std::optional<QString> description,
                                                                 std::optional<qint64> branchId,
                                                                 std::optional<qint64> parentId,
                                                                 std::optional<Category> startedFrom)
{
    auto db = d->db;
    const QJsonObject opened = startedFrom ? requestBody(startedFrom->name(), startedFrom->description(),
                                                         startedFrom->branchId(), startedFrom->parentId())
                                           : QJsonObject();
    // A category that exists only here has nothing to update on the server yet; its upload sends
    // the latest values.
    if (id >= 0) {
        QJsonObject body = requestBody(name, description, branchId, parentId);
        // Without head office's record the edit is held here and goes with the next upload,
        // laid over the record then: the form is never sent whole.
        bool readThere = !startedFrom;
        if (startedFrom) {
            // What the user left as it was takes head office's value now.
            auto found = co_await d->client->get(QStringLiteral("/categories"));
            readThere = found && found->data.isArray();
            for (const QJsonValue& item : readThere ? found->data.toArray() : QJsonArray()) {
                const QJsonObject theirs = item.toObject();
                if (theirs.value(QLatin1String("id")).toDouble(-1) != double(id))
                    continue;
                for (const QString& key : categoryKeys())
                    if (theirs.contains(key) && leftAsOpened(body.value(key), opened.value(key)))
                        body.insert(key, theirs.value(key));
                break;
            }
        }
        HttpResult answer = std::unexpected(HttpError{});
        if (readThere)
            answer = co_await d->client->put(pathOf(id), body);
        if (answer) {
            auto category = categoryFromAnswer(*answer);
            if (category) {
                auto stored = co_await db->insertOnConflictUpdate(
                    db->categories(), mirrored(*category, appClock().now(), false, namesItsParent(answer->data)));
                if (stored)
                    co_return *category;
            }
        } else if (isRefusal(answer.error())) {
            co_return Err(QStringLiteral("Update failed: ") + serverErrorText(answer.error()));
        }
    }

    const auto& table = db->categories();
    // A new edit: what the server said of the last one no longer applies.
    CategoriesCompanion change{
        .branchId = branchId,
        .name = name,
        .description = description,
        .isSynced = false,
        .updatedAt = appClock().now(),
        .parentId = parentId,
        .uploadError = std::nullopt,
    };
    auto rowTask = db->select(table).where(table.id.eq(id)).getSingleOrNull();
    const auto row = co_await std::move(rowTask);
    if (row && *row) {
        const database::Category& stored = **row;
        // The first change made here of a category the server holds keeps what it began from, so
        // the upload sends only what this device changed.
        if (id > 0 && stored.isSynced())
            change.baseValues = std::optional<QString>(contentOf(stored));
        // What the user left as it was keeps what the row holds now.
        if (startedFrom) {
            const QJsonObject mine = requestBody(name, description, branchId, parentId);
            const auto untouched = [&](const char* key) {
                return leftAsOpened(mine.value(QLatin1String(key)), opened.value(QLatin1String(key)));
            };
            if (untouched("name"))
                name = stored.name();
            if (untouched("description"))
                description = stored.description();
            if (untouched("branch_id"))
                branchId = stored.branchId();
            if (untouched("parent_id"))
                parentId = stored.parentId();
            change.name = name;
            change.description = description;
            change.branchId = branchId;
            change.parentId = parentId;
        }
    }
    auto updated = co_await db->update(table, change, table.id.eq(id));
    if (!updated)
        co_return Err(QStringLiteral("Offline update failed: ") + updated.error());
    co_return localCategory(id, scopedStore(d->storeScope).value_or(0), name, description, branchId, parentId);
}

QCoro::Task<Result<bool>> CategoryRepository::deleteCategory(qint64 id)
{
    auto db = d->db;
    if (id >= 0) {
        auto answer = co_await d->client->del(pathOf(id));
        // Only a category the server no longer holds may go here too: one removed only here
        // would come back with the next list, after "deleted" was said.
        const bool gone = answer || (answer.error().kind == HttpError::Kind::BadResponse && answer.error().statusCode() == 404);
        if (!gone)
            co_return Err(QStringLiteral("Delete failed: ") + serverErrorText(answer.error()));
    }
    const auto& table = db->categories();
    auto removed = co_await db->deleteWhere(table, table.id.eq(id));
    if (!removed) {
        // once more, as the fallback of a failed first attempt
        removed = co_await db->deleteWhere(table, table.id.eq(id));
        if (!removed)
            co_return Err(QStringLiteral("Offline delete failed: ") + removed.error());
    }
    co_return true;
}

QCoro::Task<VoidResult> CategoryRepository::syncPendingCategories()
{
    auto db = d->db;
    auto client = d->client;
    QPointer<CategoryRepository> self(this);
    const auto* table = &db->categories();
    // A change the server refused waits for the next edit: sending it again would only be refused again.
    // Another store's changes wait for a user of that store: sent now, they would land in this one.
    database::Expr waiting = table->isSynced.eq(false) && table->uploadError.isNull();
    if (const std::optional<qint64> store = scopedStore(d->storeScope))
        waiting = waiting && ofStoreOrUnknown(*table, *store);
    auto pending = co_await db->select(*table)
                       .where(waiting)
                       .orderBy(table->createdAt.asc())
                       .get();
    if (!pending)
        co_return Err(pending.error());

    // Parents before their children (otherwise in the order they were made): a parent created
    // here moves to the server's id in this loop, and its children are sent with that id.
    QList<database::Category> rows = *pending;
    QHash<qint64, std::optional<qint64>> parentOf;
    for (const auto& row : rows)
        parentOf.insert(row.id(), row.parentId());
    auto depth = [&parentOf](qint64 id) {
        int d = 0;
        std::optional<qint64> p = parentOf.value(id);
        while (p && parentOf.contains(*p) && d <= parentOf.size()) {
            ++d;
            p = parentOf.value(*p);
        }
        return d;
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&depth](const database::Category& a, const database::Category& b) { return depth(a.id()) < depth(b.id()); });
    QHash<qint64, qint64> movedTo;
    for (const auto& row : rows) {
        if (!self)
            co_return VoidResult();
        std::optional<qint64> parentId = row.parentId();
        if (parentId && movedTo.contains(*parentId))
            parentId = movedTo.value(*parentId);
        if (parentId && *parentId < 0) {
            qCDebug(lcCatalogue).noquote() << "Category upload waits for its parent:" << row.name();
            continue;
        }
        QJsonObject body = requestBody(row.name(), row.description(), row.branchId(), parentId);
        // A parent not known here is not cleared on the server.
        if (!parentId)
            body.remove(QStringLiteral("parent_id"));
        const qint64 oldId = row.id();
        const std::optional<QDateTime> version = row.updatedAt();

        std::optional<HttpResult> answer;
        bool created = oldId < 0;
        QStringList fromServer;  // fields sent with the server's own value
        QJsonObject lost;        // fields both sides changed: the server's newer value stays
        if (!created && row.baseValues()) {
            // Only what this device changed goes, over the server's record as it is now.
            auto found = co_await client->get(QStringLiteral("/categories"));
            if (!self)
                co_return VoidResult();
            // Unread (no answer, a refusal, a 5xx, not a list): the change waits for the next run.
            if (!found || !found->data.isArray()) {
                qCDebug(lcCatalogue).noquote() << "Category upload: reading the server's copy failed:" << row.name();
                continue;
            }
            const QJsonObject base = QJsonDocument::fromJson(row.baseValues()->toUtf8()).object();
            const QJsonObject mine = requestBody(row.name(), row.description(), row.branchId(), parentId);
            for (const QJsonValue& item : found && found->data.isArray() ? found->data.toArray() : QJsonArray()) {
                const QJsonObject theirs = item.toObject();
                if (theirs.value(QLatin1String("id")).toDouble(-1) != double(oldId))
                    continue;
                for (const QString& key : categoryKeys()) {
                    if (!theirs.contains(key))
                        continue;
                    const QJsonValue now = theirs.value(key).isUndefined() ? QJsonValue(QJsonValue::Null) : theirs.value(key);
                    if (leftAsOpened(mine.value(key), base.value(key))) {
                        body.insert(key, now);
                        fromServer.append(key);
                    } else if (now != base.value(key) && now != mine.value(key)) {
                        body.insert(key, now);
                        fromServer.append(key);
                        lost.insert(key, QJsonObject{{QStringLiteral("theirs"), now}, {QStringLiteral("mine"), mine.value(key)}});
                    }
                }
                break;
            }
        }
        if (!created) {
            answer = co_await client->put(pathOf(oldId), body);
            if (!*answer && answer->error().kind == HttpError::Kind::BadResponse && answer->error().statusCode() == 404)
                created = true;  // the server no longer knows it: upload it as new
        }
        std::optional<Category> adopted;
        QString sentClientId;
        if (created) {
            // An earlier create of this row may have arrived without its answer: a back office
            // that keys creates by the client id drops the repeat; for one that does not, the
            // category it holds under this name, parent and branch is adopted instead.
            QString clientId = row.clientId().value_or(QString());
            if (clientId.isEmpty()) {
                clientId = newCategoryClientId();
                CategoriesCompanion withId;
                withId.clientId = clientId;
                auto stored = co_await db->update(*table, withId, table->id.eq(oldId));
                if (!stored) {
                    qCDebug(lcCatalogue).noquote() << "Category upload: storing the client id failed:" << stored.error();
                    continue;
                }
            }
            auto found = co_await client->get(QStringLiteral("/categories"));
            if (!self)
                co_return VoidResult();
            // No answer at all: nothing is sent now. An answer that is not a list tells nothing:
            // the client id is all there is.
            if (!found && found.error().kind != HttpError::Kind::BadResponse) {
                qCDebug(lcCatalogue).noquote() << "Category upload: looking the name up failed:" << row.name();
                continue;
            }
            const QJsonArray listed = found && found->data.isArray() ? found->data.toArray() : QJsonArray();
            for (const QJsonValue& item : listed) {
                const QJsonObject o = item.toObject();
                const QString other = o.value(kClientCategoryId).toString();
                if (!other.isEmpty() && other != clientId)
                    continue;
                auto candidate = Category::fromJson(o);
                if (!candidate || candidate->id() <= 0)
                    continue;
                // Its own client id names it whatever was edited since; otherwise name, parent and branch.
                const bool same = other == clientId
                                  || (candidate->name().trimmed().compare(row.name().trimmed(), Qt::CaseInsensitive) == 0
                                      && candidate->parentId() == parentId && candidate->branchId() == row.branchId());
                if (!same)
                    continue;
                adopted = *candidate;
                if (other == clientId)
                    break;
            }
            sentClientId = clientId;
            if (adopted) {
                const QString path = pathOf(adopted->id());
                answer = co_await client->put(path, body);
            } else {
                QJsonObject postBody = body;
                postBody.insert(kClientCategoryId, clientId);
                answer = co_await client->post(QStringLiteral("/categories"), postBody);
            }
        }
        if (!self)
            co_return VoidResult();

        if (!*answer) {
            const HttpError& error = answer->error();
            if (isRefusal(error)) {
                const QString text = serverErrorText(error);
                qCDebug(lcCatalogue).noquote() << "Category upload refused:" << row.name() << "-" << text;
                // Kept with the row, unless it was edited meanwhile (that edit gets its own try).
                const CategoriesCompanion refused{.uploadError = text};
                auto sameVersion = version ? table->updatedAt.eq(*version) : table->updatedAt.isNull();
                auto kept = co_await db->update(*table, refused, table->id.eq(oldId) && sameVersion);
                if (!kept)
                    qCDebug(lcCatalogue).noquote() << "Category upload: keeping the refusal failed:" << kept.error();
                if (self)
                    Q_EMIT uploadRefused(oldId, row.name(), text);
            } else {
                qCDebug(lcCatalogue).noquote() << "Category upload failed:" << row.name() << "-" << error.toString();
            }
            continue;
        }

        const QDateTime now = appClock().now();
        if (!created) {
            CategoriesCompanion synced{.isSynced = true};
            synced.baseValues = std::nullopt;
            if (parentId)
                synced.parentId = parentId;
            // The server's values where they were kept.
            for (const QString& key : fromServer) {
                const QJsonValue v = body.value(key);
                if (key == QLatin1String("name"))
                    synced.name = v.toString();
                else if (key == QLatin1String("description"))
                    synced.description = v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
                else if (key == QLatin1String("branch_id"))
                    synced.branchId = v.isDouble() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
                else if (key == QLatin1String("parent_id"))
                    synced.parentId = v.isDouble() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
            }
            if (!lost.isEmpty() && self)
                Q_EMIT uploadRefused(oldId, row.name(),
                                     kLostEditPrefix + QString::fromUtf8(QJsonDocument(lost).toJson(QJsonDocument::Compact)));
            auto markedBody = [table, row, parentId, synced, oldId](database::Transaction& tx) -> VoidResult {
                auto same = stillAsSent(tx, *table, row, parentId);
                if (!same)
                    return Err(same.error());
                if (!*same)
                    return {};
                if (auto r = tx.update(*table, synced, table->id.eq(oldId)); !r)
                    return Err(r.error());
                return {};
            };
            auto marked = co_await db->transaction(std::move(markedBody));
            if (!marked)
                qCDebug(lcCatalogue).noquote() << "Category upload: marking synced failed:" << marked.error();
            continue;
        }

        auto category = categoryFromAnswer(**answer);
        if (adopted && (!category || category->id() != adopted->id()))
            category = *adopted;
        if (!category || category->id() <= 0) {
            qCDebug(lcCatalogue).noquote() << "Category upload: unreadable answer for" << row.name();
            continue;
        }
        // The category and the products that name it move to the server's id in one step; those
        // products are sent again so that the server learns their real category.
        const Category server = *category;
        const bool parentInAnswer = namesItsParent((*answer)->data);
        const std::optional<qint64> sentParent = parentId;
        const auto* products = &db->products();
        auto movedBody = [=](database::Transaction& tx) -> VoidResult {
            auto same = stillAsSent(tx, *table, row, sentParent);
            if (!same)
                return Err(same.error());
            auto current = tx.getSingleOrNull(tx.select(*table).where(table->id.eq(oldId)));
            if (!current)
                return Err(current.error());
            CategoriesCompanion stored = mirrored(server, now, false, parentInAnswer);
            stored.createdAt = row.createdAt();
            // The client id stays with the category it made.
            if (!sentClientId.isEmpty())
                stored.clientId = sentClientId;
            if (!parentInAnswer && sentParent)
                stored.parentId = sentParent;
            if (!*same && *current) {
                // Edited while its create was under way: the edit stays, for the next run to send.
                const database::Category& edited = **current;
                stored.name = edited.name();
                stored.description = edited.description();
                stored.branchId = edited.branchId();
                stored.parentId = edited.parentId();
                stored.isSynced = false;
                stored.updatedAt = edited.updatedAt();
            }
            if (auto r = tx.insertOnConflictUpdate(*table, stored); !r)
                return Err(r.error());
            ProductsCompanion repoint{.categoryId = server.id(), .isSynced = false, .uploadError = std::nullopt};
            if (auto r = tx.update(*products, repoint, products->categoryId.eq(oldId)); !r)
                return Err(r.error());
            if (server.id() != oldId) {
                // Every other local reference follows too: child categories, promotion rules.
                if (auto r = database::repointReferences(tx, database::CategoriesTable::tableInfo(), oldId, server.id()); !r)
                    return r;
                if (auto r = tx.deleteWhere(*table, table->id.eq(oldId)); !r)
                    return Err(r.error());
            }
            return {};
        };
        auto movedTask = db->transaction(std::move(movedBody));
        auto moved = co_await std::move(movedTask);
        if (!moved)
            qCDebug(lcCatalogue).noquote() << "Category upload: moving to the server's id failed:" << moved.error();
        else
            movedTo.insert(oldId, server.id());
    }
    co_return VoidResult();
}
