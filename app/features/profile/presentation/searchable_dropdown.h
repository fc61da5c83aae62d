#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QFrame;
class QLineEdit;
class QListWidget;
class ElidedButton;
class QPushButton;
class QToolButton;

// A drop-down whose menu has a search box; items are (id, text) and count as equal by id.
// The menu is at most 350 logical pixels high; a clear button empties the choice.
// A long choice is cut with "…" to the width the button gets (whole in its tooltip), so a
// long branch or category name never widens the form that holds it.
class SearchableDropdown : public QWidget {
    Q_OBJECT
public:
    SearchableDropdown(const QString& label, const QString& searchLabel, QWidget* parent = nullptr);
    ~SearchableDropdown() override;

    void setItems(QList<std::pair<qint64, QString>> items);
    const QList<std::pair<qint64, QString>>& items() const { return m_items; }
    std::optional<qint64> currentId() const { return m_current; }
    QString currentText() const;

    // Opens the menu; the search box takes the focus.
    void openMenu();
    bool isMenuOpen() const;
    QLineEdit* searchBox() const { return m_search; }
    QListWidget* menuList() const { return m_list; }
    QToolButton* clearButton() const { return m_clear; }

    // Picks an item as the user would; an unknown id does nothing.
    void choose(qint64 id);
    void clear();
    // Shows `id` as the choice without telling anyone (the owner's state set it); an id that is
    // not among the items shows `text`.
    void setCurrent(std::optional<qint64> id, const QString& text = {});

Q_SIGNALS:
    // A pick or a clear by the user.
    void selectionChanged(std::optional<qint64> id);
    // The menu is about to open: owners that load their items on opening do it now.
    void aboutToOpen();

private:
    void refreshButton();
    void filter(const QString& text);

    QString m_label;
    QList<std::pair<qint64, QString>> m_items;
    std::optional<qint64> m_current;
    QString m_currentText;
    ElidedButton* m_button = nullptr;
    QToolButton* m_clear = nullptr;
    QFrame* m_menu = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
};
