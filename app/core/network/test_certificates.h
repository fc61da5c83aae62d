#pragma once

// Builds for tests and benchmarks only (QUORVEL_TRUST_TEST_CA, off by default and never on in a
// build that ships): when QUORVEL_TEST_CA_FILE names a PEM file, its certificates are the only
// ones trusted, so a stand-in back office can serve https with a test certificate. Verification
// itself stays on; a shipped build has neither the variable nor any other way to change trust.
// Used by the plug-ins that link Qt Network, before their first connection.

#if defined(QUORVEL_TRUST_TEST_CA)
#include <QDebug>
#include <QSslCertificate>
#include <QSslConfiguration>
#endif

inline void trustTestCertificates()
{
#if defined(QUORVEL_TRUST_TEST_CA)
    // Read at each new manager or channel (a few in a run), so a test can set it after start.
    const QString file = qEnvironmentVariable("QUORVEL_TEST_CA_FILE");
    if (file.isEmpty())
        return;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(file, QSsl::Pem);
    if (certificates.isEmpty()) {
        qWarning().noquote() << "QUORVEL_TEST_CA_FILE holds no certificate:" << file;
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
#endif
}
