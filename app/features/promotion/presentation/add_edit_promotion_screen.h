#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "features/promotion/models/promotion.h"
#include "features/promotion/models/promotion_input.h"

class FormField;
class ProviderContainer;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The form that creates a promotion or changes one. It leaves with the promotion the server
// saved (the navigator's result is true and savedPromotion() holds it), or with nothing.
class AddEditPromotionScreen : public QWidget {
    Q_OBJECT
public:
    AddEditPromotionScreen(ProviderContainer& container, std::optional<promotion::Promotion> promotion,
                           QWidget* parent = nullptr);
    ~AddEditPromotionScreen() override;

    const std::optional<promotion::Promotion>& promotion() const { return m_promotion; }
    const std::optional<promotion::Promotion>& savedPromotion() const { return m_saved; }
    const QList<PromotionRuleInput>& rules() const { return m_rules; }
    QString type() const { return m_type; }
    bool isSaving() const { return m_saving; }
    QDateTime startDate() const { return m_startDate; }
    QDateTime endDate() const { return m_endDate; }
    // A day picked in a date box: its local midnight.
    void setStartDay(const QDate& day);
    void setEndDay(const QDate& day);

    // The request the form stands for now.
    PromotionInput buildInput() const;
    // Checks the form, then creates or updates the promotion; closes the page when saved.
    QCoro::Task<> _savePromotion();
    // Opens the rule dialog; a rule it delivers is appended to the list.
    QCoro::Task<> _showAddRuleDialog();
    // The reward of a rule in words ("10% Discount", "Rp 5.000 Discount", "Free 2 unit(s) of …").
    static QString _getRewardLabel(const PromotionRuleInput& rule);
    void appendRule(const PromotionRuleInput& rule);

private:
    void build();
    void fill(const promotion::Promotion& p);
    void applyType();
    void rebuildRules();
    void refreshDates();
    QCoro::Task<> pickDate(bool start);
    bool usesRupiahValue() const;
    // The field (JSON key) as the form names it, and one of its values as the user reads it.
    QString fieldLabel(const QString& key) const;
    QString fieldValue(const QString& key, const QJsonValue& value) const;
    // The amount a rupiah field stands for: the loaded one while the field still shows it as
    // loaded (the field has no decimals), else what it reads now.
    double rupiahAmount(const FormField* field, double loaded) const;

    ProviderContainer& m_container;
    std::shared_ptr<const bool> m_containerAlive;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<promotion::Promotion> m_promotion;
    std::optional<promotion::Promotion> m_saved;
    QString m_type = QStringLiteral("percentage");
    QDateTime m_startDate;
    QDateTime m_endDate;
    qint64 m_priority = 0;
    QStringList m_daysOfWeek;
    QList<PromotionRuleInput> m_rules;
    bool m_saving = false;
    // An edited promotion's rupiah fields as loaded: their texts and the amounts behind them.
    struct LoadedRupiah {
        QString value, minPurchase, maxDiscount;
    };
    std::optional<LoadedRupiah> m_loadedRupiah;
    // The form as it opened on an edited promotion: a save sends only what differs from it.
    std::optional<PromotionInput> m_startedFrom;
    // One key for this opened editor: a repeat of the same promotion goes under it.
    RepeatKey m_key;

    FormField* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QComboBox* m_typeBox = nullptr;
    QWidget* m_detailsCard = nullptr;
    FormField* m_value = nullptr;
    QLabel* m_valuePrefix = nullptr;
    QLabel* m_valueSuffix = nullptr;
    FormField* m_maxDiscount = nullptr;
    FormField* m_minPurchase = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_endButton = nullptr;
    QWidget* m_times = nullptr;
    FormField* m_startTime = nullptr;
    FormField* m_endTime = nullptr;
    QWidget* m_rulesCard = nullptr;
    QVBoxLayout* m_rulesList = nullptr;
    QLabel* m_noRulesNote = nullptr;
    QLabel* m_rulesRequiredNote = nullptr;
    FormField* m_code = nullptr;
    FormField* m_usageLimit = nullptr;
    QCheckBox* m_memberOnly = nullptr;
    QCheckBox* m_active = nullptr;
    FormField* m_limitPerTransaction = nullptr;
    QPushButton* m_save = nullptr;
};
