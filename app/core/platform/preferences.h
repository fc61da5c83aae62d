/*
 * Reads and writes settings through one abstract interface, so callers need not know where the
 * values live. One implementation hides its storage behind a private struct, the other keeps a
 * hash that goes with the object.
 */
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

// The key-value preferences store of this device.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual QVariant value(const QString& key, const QVariant& fallback = {}) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;

    // An absent key falls back to an invalid QVariant, whose text is empty, so it looks the same
    // as a stored empty string; contains() tells the two apart.
    QString string(const QString& key) const { return value(key).toString(); }
};

// QSettings in the platform's usual place, or in the given file (tests, demo).
class SettingsPreferences final : public Preferences {
public:
    explicit SettingsPreferences(const QString& iniFile = {});
    // Must be defined where Impl is complete, since unique_ptr cannot delete a type that is merely
    // declared here.
    ~SettingsPreferences() override;
    QVariant value(const QString& key, const QVariant& fallback = {}) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class MemoryPreferences final : public Preferences {
public:
    QVariant value(const QString& key, const QVariant& fallback = {}) const override
    {
        return m_values.value(key, fallback);
    }
    void setValue(const QString& key, const QVariant& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }
    bool contains(const QString& key) const override { return m_values.contains(key); }

private:
    QHash<QString, QVariant> m_values;
};
