#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets an environment variable (a null value unsets it) for one scope and puts the old
// state back.
class CScopedEnv
{
public:
    CScopedEnv(const char* pszName, const QByteArray& value)
        : m_pszName(pszName), m_bHad(qEnvironmentVariableIsSet(pszName)), m_old(qgetenv(pszName))
    {
        if (value.isNull())
            qunsetenv(pszName);
        else
            qputenv(pszName, value);
    }
    ~CScopedEnv()
    {
        if (m_bHad)
            qputenv(m_pszName, m_old);
        else
            qunsetenv(m_pszName);
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    const char* m_pszName;
    bool m_bHad;
    QByteArray m_old;
};
