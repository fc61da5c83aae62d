#pragma once

// The product lists' model: rows come from the local catalogue a page at a time (key-set pages on
// the database worker) as the view scrolls; a new filter starts a new query, and the answers of
// earlier queries are dropped when they arrive late. Rows of the previous query stay on screen
// until the first page of the new one is there. A write to the catalogue's tables reads the shown
// filter again; rows that did not change stay as they are (scroll position and selection too).

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "features/product/data/product_list_query.h"
#include "features/product/data/product_repository.h"

class TimerHandle;

class ProductListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        SkuRole,
        PriceRole,
        ImageUrlRole,
        BranchIdRole,
        BranchNameRole,
        CategoryNameRole,
        ProductTypeRole,
        SelectedRole,
        // The server's refusal of this product's last upload, when one is known (empty otherwise).
        RefusalRole,
        TrackStockRole,
        StockQuantityRole,  // null while the stock is not known
    };
    enum class Status { Loading, Ready, Error };

    static constexpr int kFirstPageSize = 50;  // more than a tall window shows
    static constexpr int kPageSize = 200;

    explicit ProductListModel(std::shared_ptr<ProductListQuery> query, QObject* parent = nullptr);
    ~ProductListModel() override;

    // Starts a query for `filter` after `delayMs` (a debounce: a newer call replaces a waiting
    // one). The same filter as the one shown starts nothing unless `force`.
    void setFilter(const ProductFilter& filter, int delayMs = 0, bool force = false);
    // The shown filter again (after a refresh, a save or a deletion): its rows as far as they are
    // shown, changed in place; a filter still on its way starts again from its first page.
    void reload();

    const ProductFilter& filter() const { return m_filter; }
    Status status() const { return m_status; }
    QString errorText() const { return m_error; }
    // True once a first page has arrived (the list may be empty).
    bool hasLoaded() const { return m_loaded; }
    // True while a query for a new filter waits for its first page (its delay included).
    bool isQueryPending() const { return m_pendingFirst || bool(m_delay); }
    bool isComplete() const { return m_complete; }

    const ProductListRow& rowAt(int row) const { return m_rows.at(row); }
    int indexOfId(qint64 id) const;

    void setSelectedIds(const QSet<qint64>& ids);
    // The rows' refusal marks (product id -> the server's text); replaces the earlier ones.
    void setRefusals(const QHash<qint64, QString>& refusals);
    // The picture behind an address has changed (loaded): its rows are drawn again.
    void pictureReady(const QString& url);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    void statusChanged();
    // The first page of a query has replaced the rows.
    void firstPageLoaded();

private:
    void startQuery();
    // The catalogue's tables changed (a synchronisation, an import, another screen's save).
    void onCatalogueChanged();
    // Reads the shown filter's rows again as far as they are shown, merging them in place.
    void rereadShown();
    QCoro::Task<> loadFirst(int generation, ProductFilter filter, bool quiet = false, int limit = kFirstPageSize);
    // Brings the shown rows in line with a fresh reading of them (both in id order).
    void mergeRows(QList<ProductListRow> fresh, bool complete);
    QCoro::Task<> loadMore(int generation, ProductFilter filter, qint64 afterId);

    std::shared_ptr<ProductListQuery> m_query;
    ProductFilter m_filter;
    std::optional<ProductFilter> m_nextFilter;
    QList<ProductListRow> m_rows;
    QSet<qint64> m_selected;
    QHash<qint64, QString> m_refusals;
    std::shared_ptr<TimerHandle> m_delay;
    int m_generation = 0;
    bool m_pendingFirst = false;
    bool m_quietPending = false;  // the pending reading is a re-read of the shown rows
    bool m_fetching = false;
    bool m_complete = false;
    bool m_loaded = false;
    bool m_changeQueued = false;
    Status m_status = Status::Loading;
    QString m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

bool sameProductFilter(const ProductFilter& a, const ProductFilter& b);
