#pragma once

#include <QPushButton>
#include <QString>

class QVariantAnimation;

// A push button that, while busy, is disabled and shows a turning ring in place of its label.
// Screen readers keep hearing the label (the accessible name stays).
class SpinnerButton : public QPushButton {
    Q_OBJECT
public:
    explicit SpinnerButton(const QString& text, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The label shown while not busy.
    void setLabel(const QString& text);
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_busy = false;
    QVariantAnimation* m_spin = nullptr;
    int m_angle = 0;
};
