#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

// The four-step help sheet on how stock moves through the system: procurement, distribution,
// manufacturing, sales and auditing. Fixed text; opened with showInventoryFlowGuide.
class InventoryFlowGuide : public QWidget {
    Q_OBJECT
public:
    explicit InventoryFlowGuide(QWidget* parent = nullptr);

    // The step rows, top to bottom; each has a "hasLine" property (the line down to the next step).
    QList<QWidget*> steps() const { return m_steps; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QWidget*> m_steps;
};

// Opens the guide as a bottom sheet over the window of `parent`; resolves when it closes.
QCoro::Task<void> showInventoryFlowGuide(QWidget* parent);
