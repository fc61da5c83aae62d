#pragma once

#include <QColor>
#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class TimerHandle;

enum class SnackBarKind {
    Info,    // dark bar
    Success, // brand green
    Error,   // the error red of failed requests
};

struct SnackBarOptions {
    QString text;
    SnackBarKind kind = SnackBarKind::Info;
    QColor background;             // overrides the kind's colour when valid
    int durationMs = 4000;
    QString actionLabel;           // an action button when not empty
    std::function<void()> onAction;
};

QColor snackBarColor(SnackBarKind kind);

// The message bar itself, shown by a ScaffoldMessenger at the bottom of its window.
class SnackBar : public QFrame {
    Q_OBJECT
public:
    explicit SnackBar(const SnackBarOptions& options, QWidget* parent = nullptr);
    QString text() const;
    QPushButton* actionButton() const { return m_action; }
    SnackBarKind kind() const { return m_kind; }
    QColor background() const { return m_background; }

Q_SIGNALS:
    void actionTriggered();

private:
    QLabel* m_label = nullptr;
    QPushButton* m_action = nullptr;
    SnackBarKind m_kind;
    QColor m_background;
};

// Shows snack bars over a host window: one at a time, the newest replacing the current one,
// each hidden after its duration (appClock timers). The root messenger is the one code outside
// screens reaches; while it exists the message bar counts as mounted.
class ScaffoldMessenger : public QObject {
    Q_OBJECT
public:
    explicit ScaffoldMessenger(QWidget* host);
    ~ScaffoldMessenger() override;

    SnackBar* showSnackBar(const SnackBarOptions& options);
    SnackBar* showSnackBar(const QString& text, SnackBarKind kind = SnackBarKind::Info);
    void hideCurrentSnackBar();

    SnackBar* currentSnackBar() const { return m_current; }
    // The text of the bar on screen, empty when none.
    QString currentText() const;
    QWidget* host() const { return m_host; }

    // The messenger of the window around `widget`, else the root messenger (may be null).
    static ScaffoldMessenger* of(const QWidget* widget);
    static ScaffoldMessenger* root();
    // Makes `messenger` the root one (null unmounts); keeps isMessageBarMounted() in step.
    static void setRoot(ScaffoldMessenger* messenger);

Q_SIGNALS:
    void snackBarShown(const QString& text);
    void snackBarHidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_host;
    QPointer<SnackBar> m_current;
    std::shared_ptr<TimerHandle> m_timer;
};

// Shows a snack bar on the root messenger; does nothing when none is mounted. Safe from any
// thread (the bar is shown on the messenger's thread).
void showSnackBar(const QString& text, SnackBarKind kind = SnackBarKind::Info);
void showSnackBar(const SnackBarOptions& options);
