#pragma once

// Categories, server first: every operation calls the server and mirrors the answer into the
// local table; when the server cannot be reached it works on the local table alone. Categories
// created or changed offline are uploaded by syncPendingCategories (run by the product upload).

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/session/store_scope.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/product/models/category.h"

class AppDatabase;
class HttpClient;

class CategoryRepository : public QObject {
    Q_OBJECT
public:
    CategoryRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<AppDatabase> db, QObject* parent = nullptr);
    ~CategoryRepository() override;

    // The store whose categories the local reads return and whose offline changes are uploaded;
    // without one, every store's.
    void setStoreScope(StoreScope scope);

    // The server's list (stored locally); the local rows when the server cannot be reached.
    QCoro::Task<Result<RecordList<product::Category>>> getCategories(std::optional<qint64> branchId = std::nullopt);
    // Offline: a local category with a negative id, uploaded later. A refusal by the server
    // fails with "Create failed: " and the server's text.
    QCoro::Task<Result<product::Category>> createCategory(QString name, std::optional<QString> description,
                                                          std::optional<qint64> branchId = std::nullopt,
                                                          std::optional<qint64> parentId = std::nullopt);
    // `startedFrom`: the category as the editor opened it. Given, a field still as it was there
    // takes the value head office (or, offline, the local row) holds now: only the user's
    // changes go.
    QCoro::Task<Result<product::Category>> updateCategory(qint64 id, QString name, std::optional<QString> description,
                                                          std::optional<qint64> branchId = std::nullopt,
                                                          std::optional<qint64> parentId = std::nullopt,
                                                          std::optional<product::Category> startedFrom = std::nullopt);
    QCoro::Task<Result<bool>> deleteCategory(qint64 id);

    // Uploads every category created or changed offline; a created one moves to the server's id
    // (and its products and sub-categories with it). A parent not known here is left out of the
    // request, so the server keeps its own. A refusal is kept with the row (upload_error) and the
    // row is not sent again until it is edited. Fails only when the pending rows cannot be read.
    QCoro::Task<VoidResult> syncPendingCategories();

Q_SIGNALS:
    // The server refused the upload of a category changed here (a 4xx answer); also kept locally.
    void uploadRefused(qint64 categoryId, const QString& name, const QString& error);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

extern const Provider<std::shared_ptr<CategoryRepository>> categoryRepositoryProvider;
