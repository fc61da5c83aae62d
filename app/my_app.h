#pragma once

#include <QWidget>

#include "features/auth/presentation/app_gate.h"

class Navigator;
class ProviderContainer;
class ScaffoldMessenger;

// The root view: picks the home screen from the customer-display mode, the two gate flags and
// the token, and swaps it whenever one of them changes.
class MyApp : public QWidget {
    Q_OBJECT
public:
    using Gate = AppGate;

    // Later: the window starts empty and builds its first page in start(), so it can be shown
    // (and its first frame drawn) before the page's fonts and widgets are made.
    enum class Start { Now, Later };

    explicit MyApp(ProviderContainer& container, QWidget* parent = nullptr, Start start = Start::Now);
    ~MyApp() override;

    // Builds the first page of a window made with Start::Later; does nothing after the first call.
    void start();
    bool started() const { return m_started; }
    Gate gate() const { return m_gate; }
    QString appTitle() const;
    Navigator* navigator() const { return m_navigator; }
    ScaffoldMessenger* messenger() const { return m_messenger; }
    // The first-matching row of the gate table.
    static Gate chooseGate(bool cfdMode, bool storeDisabled, bool offlineLimitExceeded, bool hasToken);

private:
    void rebuild();
    Gate currentGate() const;
    QWidget* buildHome(Gate gate);

    ProviderContainer& m_container;
    Navigator* m_navigator = nullptr;
    ScaffoldMessenger* m_messenger = nullptr;
    Gate m_gate = Gate::Login;
    bool m_built = false;
    bool m_started = false;
};
