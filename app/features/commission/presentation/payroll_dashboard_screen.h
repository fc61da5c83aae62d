#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/utils/record_list.h"
#include "core/network/repeat_key.h"
#include "features/commission/models/payroll.h"

class ProviderContainer;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// Texts of a payroll card that depend on its figures (shared with the tests).
namespace payroll_text {
// "Komisi" / "Komisi (Gold 5.0%)".
QString commissionLabel(const Payroll& record);
// "Termasuk denda: 2x Telat, 1x Absen"; empty when the record has neither.
QString penaltyLine(const Payroll& record);
// "01 Jan - 31 Jan 2025", English month abbreviations in both languages.
QString period(const Payroll& record);
// "Januari 2025" for "2025-01".
QString monthTitle(const QString& month);
} // namespace payroll_text

// The month's payroll records as cards: choose the month, generate, pay or delete drafts.
class PayrollDashboardScreen : public QWidget {
    Q_OBJECT
public:
    // What the end of the list offers.
    enum class Footer { Idle, Loading, Failed, NoMore };
    enum class View { Spinner, Empty, List };

    explicit PayrollDashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~PayrollDashboardScreen() override;

    QCoro::Task<> _loadPayroll(bool refresh);
    QCoro::Task<> _generate();
    QCoro::Task<> _chooseMonth();
    QCoro::Task<> _pay(Payroll record);
    QCoro::Task<> _delete(Payroll record);

    const QString& selectedMonth() const { return m_selectedMonth; }
    const QList<Payroll>& records() const { return m_records; }
    bool isLoading() const { return m_isLoading; }
    int page() const { return m_page; }
    Footer footer() const { return m_footer; }
    View view() const;
    QList<QWidget*> cards() const;
    QToolButton* tierButton() const { return m_tierButton; }
    QPushButton* generateButton() const { return m_generateButton; }
    QPushButton* loadMoreButton() const { return m_loadMoreButton; }

private:
    void _buildHeader(QVBoxLayout* layout);
    QWidget* _buildEmptyState();
    QWidget* _buildPayrollCard(const Payroll& record, QWidget* parent);
    QWidget* _buildInfoRow(const QString& label, const QString& value, QWidget* parent, bool isNegative = false,
                           bool isTotal = false);
    QWidget* _buildStatItem(const QString& label, qint64 value, QRgb color, QWidget* parent);
    void rebuildCards();
    void refreshView();
    void refreshButtons();
    void openTierSettings();
    bool canOpenTierSettings() const;
    void showError(const QString& text);

    ProviderContainer& m_container;
    QString m_selectedMonth;
    QList<Payroll> m_records;
    UnreadableRecords m_unreadable;  // records of the loaded pages that could not be read
    bool m_isLoading = true;
    int m_page = 1;
    Footer m_footer = Footer::Idle;
    // Newest refresh; an older load's answer is dropped.
    int m_loadGeneration = 0;
    bool m_refreshing = false;  // a first-page load runs: no next page until it has answered
    bool m_generating = false;
    bool m_choosingMonth = false;
    // Records with a pay or delete between its press and its answer: one press, one request.
    QSet<qint64> m_busyRecords;
    QHash<qint64, RepeatKey> m_payKeys;
    RepeatKey m_generateKey;

    QPushButton* m_monthButton = nullptr;
    QLabel* m_monthLabel = nullptr;
    QToolButton* m_tierButton = nullptr;
    QPushButton* m_generateButton = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_cardsHost = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QPushButton* m_loadMoreButton = nullptr;
    QLabel* m_unreadableLabel = nullptr;
};
