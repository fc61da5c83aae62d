#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/utils/record_list.h"
#include "features/product/models/price_change.h"

class ProviderContainer;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

// Pending and past price changes; pending ones can be cancelled. The list is the server's and
// stays on screen while it is loaded again; an error ends the visit (leave and open again).
class PriceChangeHistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit PriceChangeHistoryScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~PriceChangeHistoryScreen() override;

    QTabWidget* tabs() const { return m_tabs; }
    const QList<product::PriceChange>& changes() const { return m_changes; }
    bool isLoading() const { return m_loading; }
    bool isFetching() const { return m_fetching; }
    const std::optional<QString>& error() const { return m_error; }
    // The cards of a tab (0 Pending, 1 History), in the server's order.
    QList<QWidget*> cards(int tab) const;

    // Also the refresh action (button, F5), the desktop's pull-to-refresh.
    QCoro::Task<> _fetchData();
    QCoro::Task<> _cancelChange(qint64 id);

private:
    void refreshView();
    QWidget* buildCard(const product::PriceChange& change, bool pendingTab);
    void fillTab(int tab);

    ProviderContainer& m_container;
    std::shared_ptr<const bool> m_containerAlive;
    QList<product::PriceChange> m_changes;
    UnreadableRecords m_unreadable;
    bool m_loading = true;
    bool m_fetching = false;
    std::optional<QString> m_error;
    QStackedWidget* m_stack = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_errorView = nullptr;
    QLabel* m_unreadableLabel = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QVBoxLayout* m_lists[2] = {nullptr, nullptr};
};
