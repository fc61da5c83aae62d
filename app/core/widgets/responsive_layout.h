#pragma once

#include <QWidget>

// Shows its narrow (mobile) child below 1,100 logical pixels of its own width and its wide
// (desktop) child from there on, re-deciding on every resize. Takes ownership of both children.
class ResponsiveLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int desktopBreakpoint = 1100;

    ResponsiveLayout(QWidget* mobile, QWidget* desktop, QWidget* parent = nullptr);

    // For code outside a ResponsiveLayout: decided by the width of the widget's window.
    static bool isDesktop(const QWidget* context);

    bool showsDesktop() const { return showsDesktop_; }
    QWidget* mobile() const { return mobile_; }
    QWidget* desktop() const { return desktop_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void layoutSwitched(bool desktop);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();

    QWidget* mobile_;
    QWidget* desktop_;
    bool showsDesktop_ = false;
    bool decided_ = false;
};
