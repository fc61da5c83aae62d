#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QKeyEvent;
class QWidget;
class TimerHandle;

// A keyboard-wedge scanner types a code as fast keys closed by Enter. This listener watches every
// key press that reaches a widget inside `scope` (the scope itself or any control in it, such as
// the search field), without taking it: each key keeps its normal effect as well. Characters
// gather in a buffer that empties 500 ms after the last one (the app clock's timer); Enter with
// a non-empty buffer hands the buffer over as a scanned code.
class BarcodeWedge : public QObject {
    Q_OBJECT
public:
    static constexpr int kBufferMs = 500;

    explicit BarcodeWedge(QWidget* scope);
    ~BarcodeWedge() override;

    QString buffer() const { return m_buffer; }

    // Feeds one key press as if it reached the scope (the filter calls it).
    void handleKeyPress(const QKeyEvent* event);

Q_SIGNALS:
    void scanned(const QString& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restartTimer();

    QPointer<QWidget> m_scope;
    QString m_buffer;
    std::shared_ptr<TimerHandle> m_timer;
    const QKeyEvent* m_lastEvent = nullptr;  // compared only, never read
    quint64 m_lastTimestamp = 0;
    int m_lastKey = 0;
};
