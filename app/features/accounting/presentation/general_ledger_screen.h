/*
 * Declares a screen whose content depends on two inputs, the chosen account and the journal: a
 * change in either leads to a rebuild that settles the View. The widget pointers refer to children
 * made once in the constructor, while the cards under the ledger host are replaced on rebuilds.
 */
#pragma once

#include <QWidget>

#include <optional>

#include "features/accounting/models/accounting_models.h"

class AccountPicker;
class ProviderContainer;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QVBoxLayout;

// The movements of one chosen account, newest month first, computed from the chart and the journal.
class GeneralLedgerScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { NoSelection, Loading, Error, NoActivity, Ledger };
    explicit GeneralLedgerScreen(ProviderContainer& container, QWidget* parent = nullptr);

    void selectAccount(qint64 accountId);
    View view() const { return m_view; }
    AccountPicker* picker() const { return m_picker; }
    // Month labels as shown ("MARCH 2025").
    QStringList monthLabels() const;
    QList<QWidget*> itemCards() const;
    QString summaryText(const char* name) const;
    QString errorText() const;

private:
    void rebuildSelector();
    void _buildLedgerContent();

    ProviderContainer& m_container;
    // Empty until an account is chosen. It is a copy, so it does not point into the chart's list.
    std::optional<accounting::Account> m_selected;
    View m_view = View::NoSelection;
    AccountPicker* m_picker = nullptr;
    QProgressBar* m_chartLoading = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_unreadableLabel = nullptr;
    QWidget* m_ledgerHost = nullptr;
    QVBoxLayout* m_ledgerLayout = nullptr;
};
