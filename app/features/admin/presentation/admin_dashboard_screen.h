#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "features/admin/providers/admin_providers.h"
#include "features/auth/models/store.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QStackedWidget;

// The platform administrator's home: the platform's figures, the revenue trend and every store,
// searched and paged, with a switch that suspends or activates a store. Its header opens the tax
// reports, the blog studio and the maintenance page.
class AdminDashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdminDashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~AdminDashboardScreen() override;

    int page() const { return m_page; }
    const QString& search() const { return m_search; }
    AdminStoresKey storesKey() const { return {m_page, m_search}; }

    QLineEdit* searchField() const { return m_searchField; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* pageLabel() const { return m_pageLabel; }

    // The pull-down refresh: the statistics and the shown page again; returns at once.
    void _refresh();
    // The switch of a store card: asks first, then sets the store's flag to `isActive`.
    QCoro::Task<> _toggleStore(auth::Store store, bool isActive);
    void openStore(const auth::Store& store);
    void _goToPage(int page);

    void openTaxReports();
    void openBlogStudio();
    void openSystemSettings();

Q_SIGNALS:
    // A status change has ended (ok or not); for observers of the running screen.
    void storeToggleFinished(qint64 storeId, bool ok);

private:
    void watchStores();
    void rebuildStats();
    void rebuildStores();
    QWidget* _buildHeaderAction(int icon, const QString& label, QRgb color, const char* name);

    ProviderContainer& m_container;
    int m_page = 1;
    QString m_search;
    std::optional<AdminStoresKey> m_watchedKey;
    int m_storesListener = 0;

    QWidget* m_statsBox = nullptr;
    QWidget* m_statsBusy = nullptr;
    QLabel* m_statsMessage = nullptr;
    QWidget* m_statsGrid = nullptr;
    QWidget* m_chartHost = nullptr;
    QLineEdit* m_searchField = nullptr;
    QWidget* m_storesHost = nullptr;
    QVBoxLayout* m_storesLayout = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_pageLabel = nullptr;
};
