#pragma once

// Pieces shared by the sign-in, password and gate screens.

#include <QColor>
#include <QDialog>
#include <QEasingCurve>
#include <QFrame>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/widgets/app_icons.h"
#include "core/widgets/snack_bar.h"

class QBoxLayout;
class QCheckBox;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class ResponsiveLayout;
class TimerHandle;

namespace auth {

// Runs an animation from 0 to 1 on the app clock (tests advance a fake clock to finish it).
class ClockAnimation : public QObject {
    Q_OBJECT
public:
    explicit ClockAnimation(QObject* parent = nullptr);
    ~ClockAnimation() override;
    void start(int durationMs, QEasingCurve curve, std::function<void(double)> apply);
    void finish();
    bool isRunning() const;

private:
    void tick();

    std::shared_ptr<TimerHandle> m_timer;
    std::function<void(double)> m_apply;
    QEasingCurve m_curve;
    qint64 m_startMs = 0;
    int m_durationMs = 0;
};

// A small turning arc; turns on the app clock while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(const QColor& color, int size = 20, QWidget* parent = nullptr);
    ~Spinner() override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    int m_size;
    int m_angle = 0;
    std::shared_ptr<TimerHandle> m_timer;
};

// A full-width action button that, while busy, is disabled and shows a spinner in place of its
// label (or the spinner and a busy text in place of its icon and label).
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString& text, QWidget* parent = nullptr);
    void setBusy(bool busy, const QString& busyText = QString());
    bool isBusy() const { return m_busy; }
    // Keeps the enabled state it should have once not busy.
    void setReady(bool ready);
    void setLabelColor(const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshEnabled();

    QString m_text;       // as the button shows it ("&" doubled)
    QString m_plainText;
    QIcon m_icon;
    QWidget* m_busyRow = nullptr;
    QLabel* m_busyLabel = nullptr;
    Spinner* m_spinner = nullptr;
    bool m_busy = false;
    bool m_ready = true;
};

// A filled main action of the given height and colour (the brand colour by default).
BusyButton* makeActionButton(const QString& text, int height, QWidget* parent, QRgb color = 0);
// A flat link-like button in the brand colour.
QPushButton* makeLinkButton(const QString& text, QWidget* parent);
// Eye button at the end of a password field; flips between hidden and shown text.
void addPasswordToggle(QLineEdit* edit, const std::function<void(bool shown)>& onToggle = {});

// Shows a message bar over the window of `context`.
void showAuthSnackBar(const QWidget* context, const QString& text, SnackBarKind kind, QColor background = QColor(),
                      int durationMs = 4000);

// The sign-in and registration page frame: on wide windows a brand panel beside a centred
// column, on narrow ones a header band with a card that rises over it. One form widget moves
// between the two, so typed values survive a resize.
struct AuthPageTexts {
    AppIcon icon = AppIcon::Till;
    bool panelGradient = false;
    QString panelTitle;
    QString panelTagline;
    QString bandTitle;
    int bandTitleSize = 36;
    bool bandTitleSpaced = false;
    QString bandTagline;
    QString heading;        // desktop column, above the form
    QString subheading;
    QString cardHeading;    // mobile card, above the form (either may be empty)
    QString cardSubheading;
};

class AuthPage : public QWidget {
    Q_OBJECT
public:
    AuthPage(const AuthPageTexts& texts, QWidget* form, QWidget* parent = nullptr);
    ResponsiveLayout* responsive() const { return m_responsive; }
    QWidget* form() const { return m_form; }
    // The narrow layout's card entrance; finish() jumps to its end.
    ClockAnimation* cardAnimation() const { return m_cardAnimation; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeForm(bool desktop);
    QWidget* buildDesktop(const AuthPageTexts& texts);
    QWidget* buildMobile(const AuthPageTexts& texts);
    void showCardProgress();

    QWidget* m_form;
    ResponsiveLayout* m_responsive = nullptr;
    QVBoxLayout* m_desktopSlot = nullptr;
    QVBoxLayout* m_mobileSlot = nullptr;
    QPointer<QWidget> m_mobileView;
    QPointer<QFrame> m_card;
    double m_cardProgress = 0;
    ClockAnimation* m_cardAnimation = nullptr;
};

// The centred card of the gate screens: an icon (in a tinted circle when `tint` is valid), a
// title, an explanation, then the buttons the screen adds to buttons().
class GatePage : public QWidget {
    Q_OBJECT
public:
    GatePage(AppIcon icon, QColor iconColor, QColor tint, const QString& title, const QString& text,
             QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_body; }
    QLabel* titleLabel() const { return m_title; }

private:
    QVBoxLayout* m_body = nullptr;
    QLabel* m_title = nullptr;
};

// The modal result dialog of the password screens: a green check, a title, the message and one
// full-width button, its only way out (no Escape, no closing from outside).
class SuccessDialog : public QDialog {
    Q_OBJECT
public:
    SuccessDialog(const QString& title, const QString& message, const QString& buttonText, QWidget* parent);
    QPushButton* button() const { return m_button; }
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* m_button = nullptr;
};


// Fills `screen` with a light grey page: the bar on top, below it a scrolling column at most
// `maxWidth` wide, centred; returns the column's layout.
QVBoxLayout* makeColumnPage(QWidget* screen, QWidget* titleBar, int maxWidth = 400);

// The consent to the terms of use and the privacy policy: a check box, then the sentence with
// the two documents as links. Clicking the sentence does not tick the box. `onLink` gets the
// document's path ("/terms" or "/privacy").
QWidget* makeConsentRow(QCheckBox** box, QColor linkColor, bool boldLinks, std::function<void(const QString&)> onLink,
                        QWidget* parent);
// Opens webBaseUrl + `path` with the system's handler, or tells the user it could not.
void launchDocument(ProviderContainer& container, const QString& path, QWidget* context);

// A rounded white card with a thin border.
QFrame* makeCard(QWidget* parent, int radius = 16);
// A label of the given size, weight and colour.
QLabel* makeText(const QString& text, int pixelSize, int weight, QColor color, QWidget* parent);

} // namespace auth
