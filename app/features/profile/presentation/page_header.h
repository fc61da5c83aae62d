#pragma once

#include <QString>

#include <functional>

class QHBoxLayout;
class QToolButton;
class QWidget;

// The title bar of a pushed page: a back arrow, the title, and room for actions on the right.
struct PageHeader {
    QWidget* bar = nullptr;
    QToolButton* backButton = nullptr;
    QHBoxLayout* actions = nullptr;
};

// `onBack` empty: the back arrow pops the page from its navigator.
PageHeader buildPageHeader(QWidget* page, const QString& title, bool centredTitle = false,
                           std::function<void()> onBack = {});
