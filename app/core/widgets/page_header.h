#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;
enum class AppIcon;

// The app's one page header: a back control, the page's title and its actions on the right.
//
// The navigator gives every page pushed over another one this header, so a page needs no code
// of its own for it:
//  - title: the page's windowTitle (else its accessibleName); setWindowTitle() later updates it;
//  - actions: PageHeader::of(page)->addAction(button), any time before or after the push;
//  - a gate page that must not be left (terms, setup) calls PageHeader::setLeavable(page, false):
//    no header, and Escape, Alt+Left and the mouse's back button do nothing on it;
//  - PageHeader::setBackHandler(page, fn) runs fn instead of popping (e.g. to confirm first).
// The header sits above the page's layout (the page's top contents margin makes room), so it
// works with whatever layout the page has.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    // The header of `page`, created (hidden until the navigator shows it) on first use.
    static PageHeader* of(QWidget* page);
    // The header of `page` when it has one.
    static PageHeader* find(const QWidget* page);

    static void setLeavable(QWidget* page, bool leavable);
    static bool isLeavable(const QWidget* page);
    static void setBackHandler(QWidget* page, std::function<void()> handler);
    // Runs the page's back action: its handler, else pops it when it is its navigator's top page.
    // False when the page may not be left.
    static bool goBack(QWidget* page);

    // Shows or hides the header of `page`: shown while the page has a page below it.
    static void sync(QWidget* page, bool hasPageBelow);

    QString title() const;
    void setTitle(const QString& title);
    void addAction(QWidget* action);
    QHBoxLayout* actions() const { return m_actions; }
    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PageHeader(QWidget* page);
    void attach(bool shown);
    void place();
    void refreshTitle();

    QPointer<QWidget> m_page;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_actions = nullptr;
    QString m_explicitTitle;
    bool m_shown = false;
    int m_reservedTop = 0;
};

// A header action: a flat icon button with a tooltip and accessible name.
QToolButton* makeHeaderIconButton(AppIcon icon, const QString& name, QWidget* parent = nullptr);
