#pragma once

class QAbstractScrollArea;

// Lists of the signed-in app can be dragged with the mouse as well as scrolled.
class AppScrollBehavior {
public:
    static void apply(QAbstractScrollArea* area);
};
