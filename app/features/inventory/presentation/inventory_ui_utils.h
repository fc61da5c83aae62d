#pragma once

// The small screen elements that the stock and purchasing screens share, so their cards, sheet
// tops, headings and status labels look alike.

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
enum class AppIcon;

// A small rounded label: the icon and the label in upper case, both in the colour, on a 10 % tint
// of it with a 20 % edge. The colour carries the meaning; callers choose it.
class StatusPill : public QFrame {
    Q_OBJECT
public:
    StatusPill(const QString& label, const QColor& color, AppIcon icon, QWidget* parent = nullptr);
    // For glyphs outside the app's set: the icon is drawn as given (pass it in the colour).
    StatusPill(const QString& label, const QColor& color, const QIcon& icon, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    // What is shown: the label in upper case.
    QString text() const;
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(const QIcon& icon);

    QString m_label;
    QColor m_color;
    QLabel* m_text = nullptr;
};

// A rounded card (radius 20) around `content`: white unless a background is given, a light grey
// edge and a faint shadow. With a tap action the whole card is one button (mouse, Enter, Space)
// and shades while pressed; without one it does not react.
class InventoryCard : public QFrame {
    Q_OBJECT
public:
    InventoryCard(QWidget* content, QMargins padding, std::function<void()> onTap = {},
                  std::optional<QColor> background = std::nullopt, QWidget* parent = nullptr);
    InventoryCard(QWidget* content, int padding = 16, std::function<void()> onTap = {},
                  std::optional<QColor> background = std::nullopt, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    bool isTappable() const { return bool(m_onTap); }
    QColor background() const { return m_background; }
    void setOnTap(std::function<void()> onTap);
    // Runs the tap action, as a click does.
    void tap();

    static constexpr int kRadius = 20;
    static constexpr int kShadowSpace = 5;  // below the card, for its shadow

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QWidget* m_content = nullptr;
    std::function<void()> m_onTap;
    QColor m_background;
    bool m_pressed = false;
    bool m_hovered = false;
};

// One row: the title (18 px bold) with an optional grey subtitle under it, and an optional
// trailing element (as a rule a close button) at the far end; 8 px above and below.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(const QString& title, const QString& subtitle = {}, QWidget* trailing = nullptr,
                           QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }  // null without a subtitle
    QWidget* trailing() const { return m_trailing; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_trailing = nullptr;
};

// The drag handle at the top of every bottom sheet: a light grey bar of 40 x 4 px with rounded
// ends, centred, with 12 px above and below.
class StandardSheetHandle : public QWidget {
    Q_OBJECT
public:
    explicit StandardSheetHandle(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QRect barRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The close control of sheets and dialogs: a small grey rounded square with a cross.
QToolButton* makeSheetCloseButton(QWidget* parent, const QString& accessibleName = {});

// A checkable choice chip: when chosen a bold label in the primary colour on a 10 % tint of it,
// edged in it, with a check mark; otherwise a medium dark grey label on white with a light grey edge.
QPushButton* makeInventoryChip(const QString& label, const QString& objectName, QWidget* parent, int radius = 12,
                               int pixelSize = 13);

// Colours the stock screens give their states.
namespace InventoryColors {
inline constexpr QRgb green = 0xFF10B981;
inline constexpr QRgb red = 0xFFEF4444;
inline constexpr QRgb brand = 0xFF2BB390;
inline constexpr QRgb blue = 0xFF2196F3;
inline constexpr QRgb orange = 0xFFFF9800;
inline constexpr QRgb purple = 0xFF9C27B0;
inline constexpr QRgb teal = 0xFF009688;
inline constexpr QRgb blueGrey = 0xFF607D8B;
inline constexpr QRgb indigo = 0xFF3F51B5;
inline constexpr QRgb lightGrey = 0xFFE5E7EB;
inline constexpr QRgb midGrey = 0xFF6B7280;
inline constexpr QRgb darkGrey = 0xFF374151;
} // namespace InventoryColors
