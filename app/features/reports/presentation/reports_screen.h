#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "features/auth/providers/auth_providers.h"
#include "features/reports/data/reports_repository.h"

class QLabel;
class TimerHandle;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
struct WorkbookSheet;

namespace reports {

// The period the four report tabs share: none means the current month.
extern const StateProvider<std::optional<std::pair<QDate, QDate>>> reportDateRangeProvider;
// The date chip's text for a chosen period.
extern const StateProvider<QString> reportDateLabelProvider;
// The sales recap page, from 1.
extern const StateProvider<int> reportPageProvider;

// How fresh the figures on the report tabs must be: a count moved on by the screen's reload, by
// every write to this till's sales (a sale, a void, an upload), by the branch's order socket and,
// while the screen is shown, every minute (sales at other branches and tills the socket does not
// carry); and the count each answer was asked at. The tab on screen asks again at once, the
// others when they are next shown, so the tabs of one screen show one moment.
class ReportsFreshness : public QObject {
    Q_OBJECT
public:
    void moveOn()
    {
        ++m_now;
        Q_EMIT movedOn();
    }
    void asked(const ProviderBase* answer) { m_askedAt.insert(answer, m_now); }
    // An answer never asked through a tab counts as older.
    bool isOlder(const ProviderBase* answer) const { return m_askedAt.value(answer, -1) < m_now; }

Q_SIGNALS:
    void movedOn();

private:
    int m_now = 0;
    QHash<const ProviderBase*, int> m_askedAt;
};
extern const Provider<std::shared_ptr<ReportsFreshness>> reportsFreshnessProvider;

// The range every tab asks for, from the clock at every build: the chosen days, else the 1st to
// the last day of the current month; both at 00:00 local time.
struct EffectiveRange {
    QDateTime start;
    QDateTime end;
};
EffectiveRange effectiveReportRange(ProviderContainer& container);

// Writes a workbook into the exports folder of the documents folder, opens it and says where it
// went, or why it failed, in the window's message bar. The path written, or none.
std::optional<QString> exportWorkbook(QWidget* context, ProviderContainer& container, const QString& fileName,
                                      const QList<WorkbookSheet>& sheets);

// What the report tabs share: one report answer by its key, shown as loading, error, empty or
// content. A failed answer or local figures are asked for again whenever the tab is looked at
// again; a good answer stays until reloaded.
class ReportTab : public QWidget {
    Q_OBJECT
public:
    ReportTab(ProviderContainer& container, QWidget* parent);
    ~ReportTab() override;

    // Asks for the report again (the screen's reload control).
    void reload() { ask(true); }
    // Whether the figures shown are older than the last reload or sale (asked again when shown).
    bool isBehind() const;
    const QString& currentKeyText() const { return m_key; }
    // The period of the shown answer: after midnight at a month's end the default period moves
    // on, but the rows on screen (and so a file or e-mail made of them) still belong to the old one.
    EffectiveRange shownRange() const;

protected:
    virtual QString currentKey() const = 0;
    virtual const ProviderBase& providerFor(const QString& key) const = 0;
    // Whether the member's present answer should be asked for again.
    virtual bool isStale(const QString& key) const = 0;
    virtual void renderState() = 0;

    void ask(bool reloading = false);
    // Asks once the current change has settled (a period change also resets the page).
    void scheduleAsk();
    void showLoading();
    void showMessage(const QString& objectName, const QString& text);
    void showContent(QWidget* content);
    void showEvent(QShowEvent* event) override;
    // Shows the answer's loading or failure; true once it holds a value to draw.
    template <class T>
    bool showsValue(const AsyncValue<T>& answer)
    {
        m_showsValue = false;
        if (answer.isLoading()) {
            showLoading();
            return false;
        }
        if (answer.hasError()) {
            m_pendingExport = {};  // the failure shows; nothing is written
            showFailure(answer.error());
            return false;
        }
        m_showsValue = true;
        return true;
    }
    // Runs `write` on figures read no earlier than the last reload or sale: at once when the shown
    // ones are, else once the tab has read them again (a failure drops it and shows why).
    void exportFresh(std::function<void()> write);
    void showFailure(const QString& error);

    ProviderContainer& m_container;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

private:
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_contentHolder = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_content = nullptr;
    QString m_key;
    const ProviderBase* m_watched = nullptr;
    int m_listenId = 0;
    bool m_askPending = false;
    bool m_showsValue = false;
    std::function<void()> m_pendingExport;

    void runPendingExport();
};

// Whether the member's present answer failed or holds local figures, so it is asked for again.
template <class T>
bool isStaleReport(ProviderContainer& container, const FutureProvider<T>& provider)
{
    if (!container.exists(provider))
        return false;
    const AsyncValue<T>& value = container.elementFor(provider).get();
    return value.hasError() || (value.hasValue() && isOfflineAnswer(value.value()));
}

// A tab whose report is keyed by the report period alone: asked again when the period changes,
// redrawn when the signed-in user changes.
template <class T>
class PeriodReportTab : public ReportTab {
public:
    using ReportFamily = Family<FutureProvider<T>, QString>;

    PeriodReportTab(ProviderContainer& container, const ReportFamily& family, QWidget* parent)
        : ReportTab(container, parent), m_family(family)
    {
    }

protected:
    QString currentKey() const override
    {
        const EffectiveRange range = effectiveReportRange(m_container);
        return reportKey(range.start, range.end);
    }
    const ProviderBase& providerFor(const QString& key) const override { return m_family(key); }
    bool isStale(const QString& key) const override { return isStaleReport(m_container, m_family(key)); }
    // Called last in a tab's constructor. `userNamesRows`: the signed-in user's branch shows in
    // the rows, so a change of user redraws them.
    void followPeriod(bool userNamesRows)
    {
        m_container.listen(reportDateRangeProvider, this, [this] { scheduleAsk(); });
        if (userNamesRows)
            m_container.listen(currentUserProvider, this, [this] { renderState(); });
        ask();
    }
    // The period's answer once it is there; until then the tab shows its loading or failure.
    const T* periodAnswer()
    {
        const AsyncValue<T>& answer = m_container.read(m_family(currentKeyText()));
        return showsValue(answer) ? &answer.value() : nullptr;
    }

    const ReportFamily& m_family;
};

class SalesRecapTab : public ReportTab {
    Q_OBJECT
public:
    SalesRecapTab(ProviderContainer& container, QWidget* parent = nullptr);

    static QString rangeText(int currentPage, int pageSize, int rowsOnPage, int total);

protected:
    QString currentKey() const override;
    const ProviderBase& providerFor(const QString& key) const override;
    bool isStale(const QString& key) const override;
    void renderState() override;
};

class TaxReportTab : public PeriodReportTab<QJsonObject> {
    Q_OBJECT
public:
    TaxReportTab(ProviderContainer& container, QWidget* parent = nullptr);

    // The two sheets of the export.
    static QList<WorkbookSheet> workbookSheets(const QJsonArray& details, const QJsonArray& transactions,
                                              const QString& branchLabel);
    static QString fileName(const QDateTime& start, const QDateTime& end);
    void _exportToExcel();

protected:
    void renderState() override;
};

class CommissionReportTab : public PeriodReportTab<QJsonArray> {
    Q_OBJECT
public:
    CommissionReportTab(ProviderContainer& container, QWidget* parent = nullptr);

    static QString periodText(const QDateTime& start, const QDateTime& end);
    QCoro::Task<> _confirmAndSendEmail(qint64 branchId, QString branchName, QString branchEmail, double amount);
    bool isSending(qint64 branchId) const { return m_sending.contains(branchId); }

protected:
    void renderState() override;

private:
    QCoro::Task<> send(qint64 branchId, QString branchName, QString email, QString period, double amount);
    void refreshEmailButtons();

    QSet<qint64> m_sending;
    // Per branch: a repeat of the same e-mail after a lost answer goes under the same key, so the
    // branch is not told twice.
    QHash<qint64, RepeatKey> m_emailKeys;
};

class ProductSalesTab : public PeriodReportTab<QJsonObject> {
    Q_OBJECT
public:
    ProductSalesTab(ProviderContainer& container, QWidget* parent = nullptr);

    static QList<WorkbookSheet> workbookSheets(const QJsonArray& products);
    // The text of a quantity as received: 2 reads "2", 2.5 reads "2.5".
    static QString quantityText(const QJsonValue& quantity);
    void _exportToExcel(const QJsonArray& products);

protected:
    void renderState() override;
};

// The finance and tax reports: a date chip all tabs share, a reload control and the tabs of the
// sales recap, product sales, tax and (when the store pays commission) commission reports.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ReportsScreen() override;

    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* dateChip() const { return m_dateChip; }
    QCoro::Task<> pickDateRange();
    void reloadCurrent();
    // How often the figures on screen are read again while it is shown.
    static constexpr int kRereadMs = 60 * 1000;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* _buildDateFilter();
    void buildTabs();
    void refreshChip();

    ProviderContainer& m_container;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_dateChip = nullptr;
    std::optional<bool> m_withCommission;
    bool m_picking = false;
    std::shared_ptr<TimerHandle> m_reread;
};

} // namespace reports
