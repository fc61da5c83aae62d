#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// The heavy Qt modules (web engine, charts, camera and sound, Bluetooth) and the libraries of .xlsx
// files and barcode decoding live in plug-ins of their own, loaded the first time a screen needs
// one, so the app starts without them. A plug-in that is missing or cannot load leaves the
// caller's plain fallback in place.
namespace app_modules {

// Where plug-ins are looked for: QUORVEL_PLUGIN_DIR alone when it is set, else beside the program
// and in the installed ../lib/quorvel.
QStringList searchDirs();

// The root object of the plug-in `baseName` (e.g. "quorvel_charts"), loaded once and kept loaded
// until exit; null when it is absent or fails to load (said once in the log).
QObject* load(const QString& baseName);

template <class Interface>
Interface* module(const QString& baseName)
{
    return qobject_cast<Interface*>(load(baseName));
}

// An object a plug-in makes (held by `Pointer`, a smart pointer), made at the first get() and
// kept: the plug-in is loaded only when its object is first needed. Null when `make` found no
// plug-in.
template <class Pointer>
class MadeOnFirstUse {
public:
    explicit MadeOnFirstUse(std::function<Pointer()> make) : m_make(std::move(make)) {}
    auto* get()
    {
        if (m_make)
            m_made = std::exchange(m_make, nullptr)();
        return m_made.get();
    }
    // What was made so far, without making it.
    auto* made() const { return m_made.get(); }

private:
    std::function<Pointer()> m_make;
    Pointer m_made;
};

} // namespace app_modules
