#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/providers/provider_container.h"
#include "features/admin/models/admin_models.h"

class QComboBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The platform company's own taxes: the annual summary of a chosen year, the current period's
// estimated liability, the monthly history; exports the annual report as a PDF into the
// Downloads folder and opens the company expenses.
class AdminTaxReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdminTaxReportScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The pull-down refresh: every figure and the expenses again; returns at once.
    void _refresh();
    QCoro::Task<> _exportPDF();
    QCoro::Task<> _showExpensesSheet();

    // "Est. Pajak Final (0.5%)": the rate the server gives, as a percentage; none when it gave none.
    static QString finalTaxLabel(double rate);

    QComboBox* yearBox() const { return m_yearBox; }
    QToolButton* expensesButton() const { return m_expensesButton; }
    QToolButton* exportButton() const { return m_exportButton; }
    QWidget* annualCard() const { return m_annualHost; }
    QWidget* liabilityCard() const { return m_liabilityHost; }
    QWidget* historyCard() const { return m_historyHost; }

Q_SIGNALS:
    // The export has ended: the written file, or empty with the error shown.
    void exportFinished(const QString& path);

private:
    void rebuildAnnual();
    void rebuildLiability();
    void rebuildHistory();

    ProviderContainer& m_container;
    QToolButton* m_expensesButton = nullptr;
    QToolButton* m_exportButton = nullptr;
    QWidget* m_annualHost = nullptr;
    QWidget* m_liabilityHost = nullptr;
    QWidget* m_historyHost = nullptr;
    QLabel* m_liabilitySubtitle = nullptr;
    QComboBox* m_yearBox = nullptr;
    // During a refresh a card keeps what it shows until its new answer arrives.
    bool m_keepAnnual = false;
    bool m_keepLiability = false;
    bool m_keepHistory = false;
};
