#include "features/product/presentation/models/product_list_model.h"

#include <QMetaObject>

#include <algorithm>

#include "core/database/app_database.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "features/product/data/product_search.h"

bool sameProductFilter(const ProductFilter& a, const ProductFilter& b)
{
    return a.branchId == b.branchId && a.categoryId == b.categoryId && a.productType == b.productType
           && a.search.value_or(QString()) == b.search.value_or(QString())
           && a.nameOrSku.value_or(QString()) == b.nameOrSku.value_or(QString()) && a.minPrice == b.minPrice
           && a.maxPrice == b.maxPrice && a.selfOrderOnly == b.selfOrderOnly && a.sellableOnly == b.sellableOnly
           && a.trackedOnly == b.trackedOnly;
}

ProductListModel::ProductListModel(std::shared_ptr<ProductListQuery> query, QObject* parent)
    : QAbstractListModel(parent), m_query(std::move(query))
{
    static const QStringList watched{QStringLiteral("products"), QStringLiteral("product_units"),
                                     QStringLiteral("wholesale_prices"), QStringLiteral("inventory"),
                                     QStringLiteral("categories"),
                                     // A search reads these: a first pull fills them after the products.
                                     QLatin1String(product::detail::kProductSearchTable),
                                     QLatin1String(product::detail::kProductTextTable)};
    connect(&m_query->database(), &AppDatabase::tableChanged, this, [this](const QString& table) {
        if (!watched.contains(table) || m_changeQueued)
            return;
        // One transaction reports several tables: they share one reading.
        m_changeQueued = true;
        QMetaObject::invokeMethod(this, [this] { onCatalogueChanged(); }, Qt::QueuedConnection);
    });
}

void ProductListModel::onCatalogueChanged()
{
    m_changeQueued = false;
    if (!m_loaded || m_pendingFirst || m_delay || m_nextFilter) {
        // A query is on its way or none has run: the next one reads the new rows anyway, unless it
        // had started before the write.
        if (m_loaded)
            reload();
        return;
    }
    rereadShown();
}

void ProductListModel::rereadShown()
{
    ++m_generation;
    m_pendingFirst = true;
    m_quietPending = true;
    m_fetching = false;
    // The rows as far as they are shown, and room for rows that came among them: a list scrolled
    // past its first page keeps its place.
    loadFirst(m_generation, m_filter, true, int(m_rows.size()) + kPageSize);
}

ProductListModel::~ProductListModel()
{
    *m_alive = false;
    if (m_delay)
        m_delay->cancel();
}

void ProductListModel::setFilter(const ProductFilter& filter, int delayMs, bool force)
{
    if (!force && !m_nextFilter && m_loaded && sameProductFilter(filter, m_filter) && !m_pendingFirst)
        return;
    m_nextFilter = filter;
    if (m_delay)
        m_delay->cancel();
    m_delay.reset();
    if (delayMs <= 0) {
        startQuery();
        return;
    }
    m_delay = appClock().singleShot(delayMs, this, [this] {
        m_delay.reset();
        startQuery();
    });
}

void ProductListModel::reload()
{
    if (m_loaded && !m_nextFilter && !m_delay && m_status == Status::Ready && (!m_pendingFirst || m_quietPending)) {
        // The shown filter after a save, a deletion or a refresh: its rows are read again in place,
        // so the list keeps its scroll position and selection.
        rereadShown();
        return;
    }
    setFilter(m_nextFilter.value_or(m_filter), 0, true);
}

void ProductListModel::startQuery()
{
    if (m_nextFilter) {
        m_filter = *m_nextFilter;
        m_nextFilter.reset();
    }
    ++m_generation;
    m_pendingFirst = true;
    m_quietPending = false;
    m_fetching = false;
    if (m_status != Status::Loading) {
        m_status = Status::Loading;
        Q_EMIT statusChanged();
    }
    loadFirst(m_generation, m_filter);
}

QCoro::Task<> ProductListModel::loadFirst(int generation, ProductFilter filter, bool quiet, int limit)
{
    std::weak_ptr<bool> alive = m_alive;
    auto query = m_query;
    auto task = query->page(filter, std::nullopt, limit);
    auto page = co_await std::move(task);
    if (alive.expired() || generation != m_generation)
        co_return;  // a newer query has started: this answer is stale
    m_pendingFirst = false;
    m_quietPending = false;
    if (quiet && page && m_status == Status::Ready) {
        // Only the rows that changed are touched: the scroll position and the view's selection stay.
        // Rows beyond the last one shown are left to the next page, as they were.
        bool complete = page->complete;
        if (!m_complete && !m_rows.isEmpty()) {
            const qint64 lastShown = m_rows.last().id;
            // (At least one row stays, so that the next page has a row to follow.)
            while (page->rows.size() > 1 && page->rows.last().id > lastShown) {
                page->rows.removeLast();
                complete = false;
            }
        }
        const bool wasEmpty = m_rows.isEmpty();
        mergeRows(std::move(page->rows), complete);
        if (wasEmpty != m_rows.isEmpty())
            Q_EMIT statusChanged();  // the screens swap their empty state and the list
        co_return;
    }
    m_loaded = true;
    beginResetModel();
    if (page) {
        m_rows = std::move(page->rows);
        m_complete = page->complete;
        m_status = Status::Ready;
        m_error.clear();
    } else {
        m_rows.clear();
        m_complete = true;
        m_status = Status::Error;
        m_error = page.error();
    }
    endResetModel();
    Q_EMIT statusChanged();
    Q_EMIT firstPageLoaded();
}

bool ProductListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_loaded && !m_complete && !m_fetching && !m_pendingFirst && !m_rows.isEmpty();
}

void ProductListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    m_fetching = true;
    loadMore(m_generation, m_filter, m_rows.last().id);
}

QCoro::Task<> ProductListModel::loadMore(int generation, ProductFilter filter, qint64 afterId)
{
    std::weak_ptr<bool> alive = m_alive;
    auto query = m_query;
    auto task = query->page(filter, afterId, kPageSize);
    auto page = co_await std::move(task);
    if (alive.expired() || generation != m_generation)
        co_return;
    if (!page) {
        // The rows shown stay; the next scroll asks again.
        m_fetching = false;
        co_return;
    }
    // Views ask for more from inside the insertion signals: the state is final before them, and
    // the fetch counts as running until they are done.
    const bool complete = page->complete;
    if (!page->rows.isEmpty()) {
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page->rows.size() - 1));
        m_rows.append(std::move(page->rows));
        m_complete = complete;
        endInsertRows();
    } else {
        m_complete = complete;
    }
    m_fetching = false;
    if (m_complete && !m_rows.isEmpty()) {
        // The last card gets its free space below it.
        const QModelIndex last = index(int(m_rows.size()) - 1);
        Q_EMIT dataChanged(last, last);
    }
}

void ProductListModel::mergeRows(QList<ProductListRow> fresh, bool complete)
{
    // Both lists run in ascending id order, so one walk finds the rows that went, came or changed.
    // A view asking for more from inside these signals waits until the rows are final.
    m_fetching = true;
    qsizetype i = 0;
    qsizetype j = 0;
    while (j < fresh.size()) {
        if (i < m_rows.size() && m_rows[i].id < fresh[j].id) {
            qsizetype end = i;
            while (end < m_rows.size() && m_rows[end].id < fresh[j].id)
                ++end;
            beginRemoveRows({}, int(i), int(end - 1));
            m_rows.remove(i, end - i);
            endRemoveRows();
        } else if (i < m_rows.size() && m_rows[i].id == fresh[j].id) {
            if (!(m_rows[i] == fresh[j])) {
                m_rows[i] = std::move(fresh[j]);
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
            ++i;
            ++j;
        } else {
            qsizetype end = j;
            while (end < fresh.size() && (i >= m_rows.size() || fresh[end].id < m_rows[i].id))
                ++end;
            beginInsertRows({}, int(i), int(i + (end - j) - 1));
            for (qsizetype k = j; k < end; ++k)
                m_rows.insert(i + (k - j), std::move(fresh[k]));
            endInsertRows();
            i += end - j;
            j = end;
        }
    }
    if (i < m_rows.size()) {
        // Beyond the rows read again: gone, or the next page brings them back.
        beginRemoveRows({}, int(i), int(m_rows.size() - 1));
        m_rows.remove(i, m_rows.size() - i);
        endRemoveRows();
    }
    const bool wasComplete = m_complete;
    m_complete = complete;
    m_fetching = false;
    if (m_complete != wasComplete && !m_rows.isEmpty()) {
        // The last card's free space below it follows whether more rows come.
        const QModelIndex last = index(int(m_rows.size()) - 1);
        Q_EMIT dataChanged(last, last);
    }
}

int ProductListModel::indexOfId(qint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return i;
    return -1;
}

void ProductListModel::setSelectedIds(const QSet<qint64>& ids)
{
    if (ids == m_selected)
        return;
    m_selected = ids;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}

void ProductListModel::setRefusals(const QHash<qint64, QString>& refusals)
{
    if (refusals == m_refusals)
        return;
    m_refusals = refusals;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {RefusalRole});
}

void ProductListModel::pictureReady(const QString& url)
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].imageUrl && *m_rows[i].imageUrl == url)
            Q_EMIT dataChanged(index(i), index(i), {ImageUrlRole});
}

int ProductListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ProductListRow& r = m_rows[index.row()];
    auto orNull = [](const auto& v) { return v ? QVariant::fromValue(*v) : QVariant(); };
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return r.name;
    case Qt::AccessibleTextRole:
        return r.name + QStringLiteral(", ") + CurrencyFormatter::format(r.price) + QStringLiteral(", SKU: ") + r.sku;
    case IdRole: return r.id;
    case SkuRole: return r.sku;
    case PriceRole: return r.price;
    case ImageUrlRole: return orNull(r.imageUrl);
    case BranchIdRole: return orNull(r.branchId);
    case BranchNameRole: return orNull(r.branchName);
    case CategoryNameRole: return orNull(r.categoryName);
    case ProductTypeRole: return r.productType;
    case SelectedRole: return m_selected.contains(r.id);
    case RefusalRole: return m_refusals.value(r.id);
    case TrackStockRole: return r.trackStock;
    case StockQuantityRole: return orNull(r.stockQuantity);
    default: return {};
    }
}

QHash<int, QByteArray> ProductListModel::roleNames() const
{
    return {{IdRole, "id"},           {NameRole, "name"},         {SkuRole, "sku"},
            {PriceRole, "price"},     {ImageUrlRole, "imageUrl"}, {BranchIdRole, "branchId"},
            {BranchNameRole, "branchName"}, {CategoryNameRole, "categoryName"}, {ProductTypeRole, "productType"},
            {SelectedRole, "selected"}, {RefusalRole, "refusal"},
            {TrackStockRole, "trackStock"}, {StockQuantityRole, "stockQuantity"}};
}
