#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/utils/record_list.h"
#include "features/order/data/transaction_model.h"

class AppLocalizations;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The loaded transactions, pages appended, for the history list.
class TransactionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setTransactions(QList<TransactionModel> list);
    void append(const QList<TransactionModel>& list);
    const TransactionModel& at(int row) const { return m_list.at(row); }
    const QList<TransactionModel>& transactions() const { return m_list; }
    void setLaundry(bool laundry) { m_laundry = laundry; }
    bool isLaundry() const { return m_laundry; }

private:
    QList<TransactionModel> m_list;
    bool m_laundry = false;
};

// The store's transactions newest first, 20 a page with load-more, searched by transaction id
// and limited to a date range; each card opens the details; the loaded list exports to CSV.
class OrderHistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderHistoryScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~OrderHistoryScreen() override;

    // The CSV rows (header first) of a list, labelled in the given language.
    static QList<QStringList> csvRows(const QList<TransactionModel>& list, bool laundry, const AppLocalizations& l10n);
    // The first day at 00:00 and the whole of the last day (to 23:59:59.999), in local time.
    static std::pair<QDateTime, QDateTime> rangeOfDays(QDate first, QDate last);

    QCoro::Task<> _fetchOrders(bool isRefresh = false);
    QCoro::Task<> _loadMore();
    QCoro::Task<> _pickDateRange();
    QCoro::Task<> _exportToCsv();
    // Sets the range as the picker does and reloads.
    void setDateRange(QDate first, QDate last);

    TransactionListModel* model() const { return m_model; }
    int page() const { return m_page; }
    bool isLoading() const { return m_loading; }
    bool canLoadMore() const { return m_canLoadMore; }
    const QString& errorText() const { return m_error; }
    const std::optional<QDateTime>& rangeStart() const { return m_start; }
    const std::optional<QDateTime>& rangeEnd() const { return m_end; }
    const QString& lastExportPath() const { return m_lastExportPath; }
    QListView* listView() const { return m_list; }

private:
    void refreshView();
    void refreshSubtitle();
    void openDetails(int row);
    QCoro::Task<> openDetailsAsync(TransactionModel transaction);
    bool isLaundry() const;

    ProviderContainer& m_container;
    TransactionListModel* m_model = nullptr;
    bool m_loading = true;
    QString m_error;
    UnreadableRecords m_unreadable;  // orders of the loaded pages that could not be read
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_end;
    QString m_search;
    int m_page = 1;
    bool m_canLoadMore = true;
    bool m_loadingMore = false;
    bool m_loadMoreFailed = false;
    int m_generation = 0;   // a newer first-page load makes older answers stale
    QString m_lastExportPath;
    bool m_detailsOpen = false;

    QLabel* m_subtitle = nullptr;
    QLineEdit* m_searchField = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_unreadableLabel = nullptr;
    QListView* m_list = nullptr;
    QPushButton* m_loadMoreButton = nullptr;
};
