#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <utility>

class ProviderContainer;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

// Downloads the business report PDF for a period and saves it in the documents folder.
class BusinessReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit BusinessReportDialog(ProviderContainer& container, QWidget* parent = nullptr);

    // "This Month", "Last Month" or "Custom".
    void choosePeriod(const QString& period);
    void _updateDateRange();
    void setCustomRange(QDate first, QDate last);
    QCoro::Task<> pickCustomRange();
    QCoro::Task<> _generateReport();

    const QString& period() const { return m_period; }
    QDateTime start() const { return m_start; }
    QDateTime end() const { return m_end; }
    QString rangeText() const;
    bool isBusy() const { return m_busy; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* rangeBox() const { return m_rangeBox; }
    QComboBox* periodField() const { return m_periodField; }

    // Business_Report_20250301.pdf for a start on 1 March 2025.
    static QString fileNameFor(const QDateTime& start);
    // The query text of a bound: UTC, milliseconds, "Z".
    static QString serverTime(const QDateTime& local);
    // Whether bytes are a PDF document (its header).
    static bool looksLikePdf(const QByteArray& bytes);

private:
    void refresh();

    ProviderContainer& m_container;
    QString m_period = QStringLiteral("This Month");
    QDateTime m_start;
    QDateTime m_end;
    bool m_busy = false;
    QComboBox* m_periodField = nullptr;
    QPushButton* m_rangeBox = nullptr;
    QPushButton* m_download = nullptr;
};

namespace accounting {

// The "Laporan" tab: the business report and the statement pages.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    // Performs a card's action by its title ("Neraca", "Buku Besar", ...).
    void openCard(const QString& title);

private:
    ProviderContainer& m_container;
};

} // namespace accounting
