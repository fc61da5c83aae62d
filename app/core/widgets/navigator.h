#pragma once

#include <QStackedWidget>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// A page stack. Pushing returns a task that resolves with the value the page is popped with;
// a page removed without a pop (replaced, removed below a new page) resolves with an empty value.
// The navigator owns its pages and deletes them later once they leave the stack.
class QKeyEvent;

// Every page pushed over another gets the app's header (see PageHeader: its title is the page's
// windowTitle) and leaves with Escape, Alt+Left or the mouse's back button.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    // Builds the page of a named route, or nullptr when the name has no route.
    using RouteGenerator = std::function<QWidget*(const QString& name, const QVariant& arguments)>;
    using RoutePredicate = std::function<bool(QWidget* page)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    QCoro::Task<QVariant> push(QWidget* page);
    // Replaces the top page; the replaced page's push resolves with `result`.
    QCoro::Task<QVariant> pushReplacement(QWidget* page, QVariant result = {});
    // Pushes, then removes the pages below it until `predicate` holds for one (all when never).
    QCoro::Task<QVariant> pushAndRemoveUntil(QWidget* page, RoutePredicate predicate);
    QCoro::Task<QVariant> pushAndRemoveAll(QWidget* page);
    // Pushes the generator's page; resolves at once with nothing when the name has no route.
    QCoro::Task<std::optional<QVariant>> pushNamed(QString name, QVariant arguments = {});

    // Pops the top page with a result; false when only the home page is left.
    bool pop(QVariant result = {});
    // Pops until `predicate` holds for the top page (never below the home page).
    void popUntil(RoutePredicate predicate);
    bool canPop() const { return depth() > 1; }
    int depth() const;
    QWidget* top() const;
    QWidget* pageAt(int index) const;

    // The bottom page. Replacing it leaves the pages above as they are.
    void setHome(QWidget* page);
    QWidget* home() const;

    void setRouteGenerator(RouteGenerator generator);
    // The name a page was pushed by (empty for pages pushed directly).
    QString routeName(QWidget* page) const;
    static RoutePredicate withName(const QString& name);

    // The navigator around `widget`, else the root navigator (may be null).
    static Navigator* of(const QWidget* widget);
    // The app's root navigator, set by the root view.
    static Navigator* root();
    static void setRoot(Navigator* navigator);

    // The back action of the top page (its header's back control, Escape, Alt+Left, the mouse's
    // back button): false when only the home page is left or the page may not be left.
    bool goBack();

Q_SIGNALS:
    void stackChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Every page above the first gets the app's header; the top page holds the focus.
    void syncPageChrome();
    static void focusPage(QWidget* page);
    static bool isBackKey(const QKeyEvent* event);

    struct Impl;
    std::unique_ptr<Impl> d;
};

// The navigator whose stack holds the page around `widget` (none when that page has left its
// stack, or `widget` is in no navigator).
Navigator* navigatorHolding(const QWidget* widget);
// Whether an async step may still act for `widget`: the page holding it is still on its
// navigator's stack (a replaced or popped page lingers until it is deleted later), or it is in no
// navigator at all (a screen shown on its own).
bool isPageStillShown(const QWidget* widget);
