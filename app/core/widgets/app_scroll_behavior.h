#pragma once

class QAbstractScrollArea;
class QObject;
class QWidget;

// Lists of the signed-in app can be dragged with the mouse as well as scrolled.
class AppScrollBehavior {
public:
    static void apply(QAbstractScrollArea* area);
    // Whether a scroll area takes mouse dragging: lists and pages do; text editors (drag selects
    // text), graphics views (drag moves items) and pop-up lists do not.
    static bool suits(const QAbstractScrollArea* area);
    // From now on every suitable scroll area shown inside `root` (its pages and dialogs included)
    // takes mouse dragging, while the root is active.
    static void install(QWidget* root);
    static void setActive(QWidget* root, bool active);
    static bool isApplied(const QAbstractScrollArea* area);
};
