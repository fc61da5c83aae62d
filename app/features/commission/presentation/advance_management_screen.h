#pragma once

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/utils/record_list.h"
#include "features/auth/models/user.h"
#include "features/commission/models/salary_advance.h"

class ProviderContainer;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// What the confirmation of one decision answers.
struct AdvanceDecision {
    bool confirmed = false;
    std::optional<QString> rejectionReason;
};

// Asks before an advance is approved or rejected; a rejection needs a reason.
class AdvanceConfirmDialog : public QDialog {
    Q_OBJECT
public:
    AdvanceConfirmDialog(const SalaryAdvance& advance, const QString& action, QWidget* parent = nullptr);

    void _handleConfirm();
    AdvanceDecision decision() const { return m_decision; }
    bool showsReasonError() const { return m_showReasonError; }
    QPlainTextEdit* reasonField() const { return m_reasonField; }
    QPushButton* actionButton() const { return m_actionButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

private:
    void setReasonError(bool shown);

    QString m_action;
    QPlainTextEdit* m_reasonField = nullptr;
    QLabel* m_reasonError = nullptr;
    QPushButton* m_actionButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_showReasonError = false;
    AdvanceDecision m_decision;
};

// Owners, HR and finance review the staff's advance requests by status and decide pending ones.
class AdvanceManagementScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Denied, Spinner, Empty, List };

    explicit AdvanceManagementScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QCoro::Task<> _loadAdvances(bool showLoading = true);
    QCoro::Task<> _loadAllStats();
    QCoro::Task<> _refresh();
    QCoro::Task<> _handleAdvance(SalaryAdvance advance, QString action);
    void selectTab(int index);

    View view() const;
    const QString& selectedStatus() const { return m_selectedStatus; }
    const QList<SalaryAdvance>& advances() const { return m_advances; }
    int pendingCount() const { return m_pendingCount; }
    int approvedCount() const { return m_approvedCount; }
    int rejectedCount() const { return m_rejectedCount; }
    double totalPendingAmount() const { return m_totalPendingAmount; }
    QString subtitle() const;
    QList<QWidget*> cards() const;
    QTabBar* tabBar() const { return m_tabs; }

private:
    static bool allowed(const std::optional<User>& user);
    void applyUser();
    QWidget* buildPage();
    QWidget* buildDenied();
    QWidget* buildEmptyView();
    QWidget* buildCard(const SalaryAdvance& advance, int index, QWidget* parent);
    void rebuildCards();
    void refreshView();
    void refreshHeader();
    void showError(const QString& text);

    ProviderContainer& m_container;
    const QStringList _statuses{QStringLiteral("pending"), QStringLiteral("approved"), QStringLiteral("rejected")};
    QString m_selectedStatus = QStringLiteral("pending");
    QList<SalaryAdvance> m_advances;
    UnreadableRecords m_unreadable;
    bool m_isLoading = true;
    int m_pendingCount = 0;
    int m_approvedCount = 0;
    int m_rejectedCount = 0;
    double m_totalPendingAmount = 0;
    bool m_started = false;
    bool m_allowed = false;
    // Only the newest list load is applied; the spinner ends with it.
    int m_loadGeneration = 0;
    // Likewise only the newest reading of the header's figures.
    int m_statsGeneration = 0;
    // Advances between the press of a decision and its answer, and those decided but not yet gone
    // from the list by a reload: one press, one request.
    QSet<qint64> m_busy;
    QSet<qint64> m_decided;

    QStackedWidget* m_root = nullptr;
    QStackedWidget* m_body = nullptr;
    QTabBar* m_tabs = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_unreadableLabel = nullptr;
    QLabel* m_pendingTile = nullptr;
    QLabel* m_approvedTile = nullptr;
    QLabel* m_rejectedTile = nullptr;
    QLabel* m_pendingPill = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyMessage = nullptr;
    QWidget* m_cardsHost = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
};
