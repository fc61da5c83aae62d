#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

// Reading the gateway's transaction objects.
namespace xendit_tx {
// "PAYMENT" and "INVOICE_PAYMENT" are money coming in; every other type goes out.
bool isIncoming(const QJsonObject& tx);
QString type(const QJsonObject& tx);   // "TRANSACTION" when missing
QString status(const QJsonObject& tx); // "UNKNOWN" when missing
double amount(const QJsonObject& tx);
double xenditFee(const QJsonObject& tx);
double vat(const QJsonObject& tx);
double feeTotal(const QJsonObject& tx);
QDateTime created(const QJsonObject& tx);
// "Rp " and the amount rounded to whole rupiah, grouped with "." ("Rp 1.250.000", "-Rp 500"), the app's one money format.
QString rupiah(double amount);
QColor statusColour(const QString& status);
// Newest first by "created".
void sortNewestFirst(QList<QJsonObject>& list);
// Day groups, newest day first: the local date ("yyyy-MM-dd" in `zone`) and its transactions in
// list order.
QList<std::pair<QString, QList<QJsonObject>>> groupByDay(const QList<QJsonObject>& list, const QTimeZone& zone);
// "Hari Ini", "Kemarin", else "5 Januari 2026".
QString headerText(const QString& dayKey, const QDate& today);
} // namespace xendit_tx

// The day headers and transactions as one list: header rows carry HeaderRole true.
class XenditTransactionsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { HeaderRole = Qt::UserRole + 1, TransactionRole };

    using QAbstractListModel::QAbstractListModel;
    void setTransactions(const QList<QJsonObject>& list, const QTimeZone& zone, const QDate& today);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        bool header = false;
        QString text;
        QJsonObject tx;
    };
    QList<Row> m_rows;
};

// The gateway account's transactions, newest first, ten at a time, grouped by local day; a row
// opens its detail sheet. Texts are Indonesian in both languages.
class XenditTransactionsScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Empty, List };

    explicit XenditTransactionsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~XenditTransactionsScreen() override;

    // Grouping and headers use this zone (the system's by default).
    void setDisplayZone(const QTimeZone& zone);

    View view() const;
    const std::optional<QList<QJsonObject>>& transactions() const { return m_transactions; }
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_busy; }
    const QString& errorText() const { return m_error; }
    XenditTransactionsModel* model() const { return m_model; }
    QListView* listView() const { return m_list; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* loadMoreButton() const { return m_more; }
    QString footerText() const;

    QCoro::Task<> _loadTransactions(bool refresh = false);
    // The detail sheet of one transaction (its content, for tests: the widget shown).
    QCoro::Task<> _showTransactionDetail(QJsonObject tx);
    static QWidget* buildDetail(const QJsonObject& tx, const QTimeZone& zone);

private:
    void rebuild();
    bool mayView() const;

    ProviderContainer& m_container;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QList<QJsonObject>> m_transactions;
    QString m_error;
    bool m_hasMore = true;
    QString m_footer;

    XenditTransactionsModel* m_model = nullptr;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_more = nullptr;
    QLabel* m_footerLabel = nullptr;
};
