#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

// Where a cashier opens a shift with the counted starting cash, sees the open shift, and closes
// it by counting the drawer. While the back office is out of reach the cashier's open shift known
// on this device is shown, as the main screen already lets the cashier sell with it.
class ShiftManagementScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShiftManagementScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ShiftManagementScreen() override;

    // Counted minus expected for a typed amount (the shared amount reading), rounded half away from zero.
    static double calculateDifference(const QString& counted, double expected);
    enum class Verdict { Shortage, Match, Surplus };
    static Verdict verdictOf(double difference);
    // "-Rp 1.000" for a shortage, "+Rp 0" / "+Rp 1.000" otherwise.
    static QString signedDifference(double difference);

    // Quiet after a failed write: its own message stays in the bar.
    enum class LoadErrors { Shown, Quiet };
    QCoro::Task<> _loadCurrentShift(LoadErrors errors = LoadErrors::Shown);
    QCoro::Task<> _startShift();
    QCoro::Task<> _endShift();

    bool isLoading() const { return m_loading; }
    const std::optional<QJsonObject>& currentAnswer() const { return m_answer; }
    QLineEdit* startCashField() const { return m_startCash; }
    QPlainTextEdit* noteField() const { return m_note; }
    // 0 loading, 1 start form, 2 active shift.
    int shownView() const;

private:
    void refreshView();
    void fillActiveView();
    QWidget* _buildStartShiftForm();
    QWidget* _buildActiveShiftView();
    QWidget* _buildSummaryItem(const QString& label, const QString& amount, const QString& objectName, bool isBold = false);
    bool hasShift() const;
    // This user's sales of the open shift stored here and not yet uploaded (m_unsent*), added to
    // the back office's figures of the answer when it has them.
    QCoro::Task<> countUnsentOfShift();
    // Uploads them (after a synchronisation already under way) and counts again.
    QCoro::Task<> uploadUnsentOfShift();

    ProviderContainer& m_container;
    bool m_loading = true;
    std::optional<QJsonObject> m_answer;
    int m_unsentSales = 0;
    double m_unsentTotal = 0;
    double m_unsentCash = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QStackedWidget* m_stack = nullptr;
    QLineEdit* m_startCash = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QWidget* m_active = nullptr;
    QVBoxLayout* m_activeLayout = nullptr;
};
