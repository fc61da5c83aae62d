#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <QStyledItemDelegate>

#include "features/crm/models/customer.h"

class ProviderContainer;

// The app's accent colour, which the customer screens draw avatars and tier badges in.
inline const QColor kCrmAccent = QColor(0x2B, 0xB3, 0x90);

// The amount in the app's one money format, whole rupiah grouped ("Rp 1.500.000"; cards and the picker).
QString crmPlainRupiah(double amount);
// The amount the Indonesian way: "." between groups, "," before at most three decimals.
QString crmIdDecimal(double amount);
// The shortest text that reads back as the number, always with a decimal part ("150000.0").
QString crmDecimalText(double value);
// A whole number in plain digits ("13" for 12.5).
QString crmWholeNumber(double value);
// Points as typed: a whole count read as a rupiah amount reads ("1.500" and "1,500" are fifteen
// hundred). None for a fraction, a sign, a currency or a count beyond the amount bound.
std::optional<double> crmReadPoints(const QString& text);
// The first character of a name, upper-cased; "?" for an empty name.
QString crmInitial(const QString& name);

// The rows of the shared customer list (customerListProvider) for a list view. Pages are
// appended as rows are inserted, so the view keeps its place; when the view scrolls to the end,
// fetchMore asks the list for its next page (when allowed).
class CustomerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Mode { Picker, Cards };
    enum Role {
        IdRole = Qt::UserRole + 1,
        SubtitleRole,   // the phone, or the mode's text for none
        BalanceTextRole,
        PointsTextRole,
        LevelNameRole,  // empty without a level
        InitialRole,
    };

    CustomerListModel(ProviderContainer& container, Mode mode, QObject* parent = nullptr);

    void setLoadMoreEnabled(bool enabled) { m_loadMore = enabled; }
    const Customer& customerAt(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void sync();

    ProviderContainer& m_container;
    Mode m_mode;
    bool m_loadMore = false;
    QList<Customer> m_rows;
};

// Draws one customer row: a card (avatar, name with tier badge, phone, balance and points,
// chevron) or the picker's plain row (name, phone, balance).
class CustomerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CustomerRowDelegate(CustomerListModel::Mode mode, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A card's first line in `width` pixels: the name and the level badge, each cut with "…"
    // where they do not fit; the badge is `badgeWidth` wide (0 without a level).
    struct NameLine {
        QString name;
        QString level;
        int badgeWidth = 0;
    };
    static NameLine nameLine(const QString& name, const QString& level, const QFont& nameFont, const QFont& levelFont,
                             int width);

private:
    CustomerListModel::Mode m_mode;
};
