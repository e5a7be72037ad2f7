#pragma once

#include <QHash>
#include <QString>

#include <gtest/gtest.h>

// The servers that ctest starts for the tests that need them (a private PostgreSQL, a
// CUPS scheduler) leave NAME=VALUE lines in an environment file. Read from strFile; where
// it is missing, the one entry UNAVAILABLE holds strWhenMissing.
QHash<QString, QString> ReadTestServerEnv(const QString& strFile, const QString& strWhenMissing);

// Skips the test when the server's environment says UNAVAILABLE, or fails it where the
// environment variable pszRequired is set (as on a CI machine, where the server must run).
#define KARVELLO_REQUIRE_TEST_SERVER(env, pszWhat, pszRequired)                                              \
    do                                                                                                       \
    {                                                                                                        \
        const QHash<QString, QString> env_ = (env);                                                          \
        if (env_.contains(QStringLiteral("UNAVAILABLE")))                                                    \
        {                                                                                                    \
            const std::string strWhy_ = env_.value(QStringLiteral("UNAVAILABLE")).toStdString();             \
            if (!qEnvironmentVariableIsEmpty(pszRequired))                                                   \
                FAIL() << pszWhat << " unavailable: " << strWhy_;                                            \
            GTEST_SKIP() << pszWhat << " unavailable: " << strWhy_;                                          \
        }                                                                                                    \
    } while (0)
