#pragma once

#include <QList>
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
//
// A burst at scanner speed (each key within kScanKeyGapMs of the one before, Enter as fast) is a
// scan wherever the keys land in the scope's window or in a dialog over it: its Enter is taken
// (no dialog confirms, no search runs) and the field it was typed into gets its text back, so a
// code never becomes typed cash or a customer search.
class BarcodeWedge : public QObject {
    Q_OBJECT
public:
    static constexpr int kBufferMs = 500;
    // Hands do not type two keys this close; scanners send theirs a few milliseconds apart.
    static constexpr int kScanKeyGapMs = 50;
    static constexpr int kMinScanLength = 3;

    explicit BarcodeWedge(QWidget* scope);
    ~BarcodeWedge() override;

    // Another widget whose keys are heard as the scope's (a page of the same sale).
    void addScope(QWidget* scope);

    QString buffer() const { return m_buffer; }

Q_SIGNALS:
    void scanned(const QString& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The shown scope whose window or dialogs the key reached (null: not ours).
    QWidget* scopeOf(const QWidget* target) const;
    // Returns true when the key is taken (the Enter closing a burst).
    bool handleKeyPress(QWidget* target, bool inScope, const QKeyEvent* event);
    void startBurst(QWidget* target);
    void undoBurst();
    void restartTimer();

    QPointer<QWidget> m_scope;
    QList<QPointer<QWidget>> m_scopes;
    QString m_buffer;
    std::shared_ptr<TimerHandle> m_timer;
    // The burst in progress: its characters, the widget they went to and that widget's text before.
    QString m_burst;
    qint64 m_lastCharAt = 0;
    QPointer<QWidget> m_burstTarget;
    QString m_textBefore;
    int m_cursorBefore = 0;
    const QKeyEvent* m_lastEvent = nullptr;  // compared only, never read
    quint64 m_lastTimestamp = 0;
    int m_lastKey = 0;
};
