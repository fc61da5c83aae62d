#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/platform/connectivity.h"
#include "core/providers/provider_container.h"
#include "features/branch/data/branch.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The store's branches (tenants in food courts) as cards; leads to the branch form and to each
// branch's table management. Owners add branches; managers open only their own.
class BranchListScreen : public QWidget {
    Q_OBJECT
public:
    // What the body shows, first match wins.
    enum class View { Offline, Loading, Error, Empty, List };

    explicit BranchListScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~BranchListScreen() override;

    View view() const;
    bool isOffline() const { return m_offline; }
    bool isBusy() const { return m_busy; }
    const std::optional<QList<Branch>>& branches() const { return m_branches; }
    const QString& errorText() const { return m_error; }

    // A quiet reload (the list stays on screen), as pulling the list down runs it.
    QCoro::Task<> _refresh();
    // Opens the form for `branch`, or for a new one; nothing while offline. A quiet reload follows.
    QCoro::Task<> _navigateToBranchForm(std::optional<Branch> branch);

private:
    QCoro::Task<> _checkConnectivity();
    QCoro::Task<> _loadBranches(bool quiet);
    void onConnectivity(const QList<ConnectionKind>& kinds);
    void openTables(const Branch& branch);
    void rebuild();
    void rebuildCards();
    bool mayOpen(const Branch& branch) const;
    bool mayManageTables(const Branch& branch) const;
    QString label() const;
    QString labels() const;

    ProviderContainer& m_container;
    std::optional<QList<Branch>> m_branches;
    bool m_busy = true;
    QString m_error;
    bool m_offline = false;
    bool m_lastLoadFresh = false;
    std::optional<QList<ConnectionKind>> m_lastKinds;
    QString m_refreshStatus;

    QToolButton* m_refreshButton = nullptr;
    QLabel* m_refreshLabel = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorTitle = nullptr;
    QLabel* m_errorDetail = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyLine = nullptr;
    QWidget* m_cardsHost = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QPushButton* m_addButton = nullptr;
};
