#pragma once

#include <QWidget>

#include <functional>

// Shows its narrow (mobile) child below 1,100 logical pixels of its own width and its wide
// (desktop) child from there on, re-deciding on every resize. Takes ownership of both children.
class ResponsiveLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int desktopBreakpoint = 1100;

    ResponsiveLayout(QWidget* mobile, QWidget* desktop, QWidget* parent = nullptr);
    // Builds each child the first time it is to be shown: a screen that opens wide never pays
    // for its narrow arrangement, and the other way round. layoutSwitched also follows a build.
    using Builder = std::function<QWidget*()>;
    ResponsiveLayout(Builder mobile, Builder desktop, QWidget* parent = nullptr);

    // For code outside a ResponsiveLayout: decided by the width of the widget's window.
    static bool isDesktop(const QWidget* context);

    bool showsDesktop() const { return showsDesktop_; }
    // Null while a built-on-demand child has not been needed yet.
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
    void adopt(QWidget* child);

    QWidget* mobile_ = nullptr;
    QWidget* desktop_ = nullptr;
    Builder buildMobile_;
    Builder buildDesktop_;
    bool showsDesktop_ = false;
    bool decided_ = false;
};
