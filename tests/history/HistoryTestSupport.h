#pragma once

#include "HistoryStore.h"
#include "TestServerEnv.h"

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

// A small diagnosis file; the tag makes its bytes (and so its record) its own.
inline QByteArray MakeDiagnosisXml(const QString& strTag,
                                   const QString& strDate = QStringLiteral("2024-05-01T10:00:00"),
                                   const QString& strVin = QStringLiteral("JT123"), int nCodes = 2)
{
    // The arguments go in unescaped: the date and VIN must not hold < or &, and the tag, which
    // sits inside an XML comment, must not hold two hyphens in a row.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Report>\n  <CreationDate>" +
                     strDate.toUtf8() + "</CreationDate>\n  <Vehicle><Manufacturer name=\"Maker\"/><VIN>" +
                     strVin.toUtf8() + "</VIN></Vehicle>\n  <!-- " + strTag.toUtf8() +
                     " -->\n  <System name=\"Engine\">\n    <Diagnosis no=\"1\" count=\"" +
                     QByteArray::number(nCodes) + "\">\n";
    // Two codes come out as no 1, P0110 and no 2, P0111; zero leaves an empty Diagnosis with count
    // 0. Up to 90 codes keep the four-digit form, the last being P0199.
    for (int i = 0; i < nCodes; ++i)
        xml += "      <DTC no=\"" + QByteArray::number(i + 1) + "\" type=\"current\"><Code>P01" +
               QByteArray::number(10 + i) + "</Code><Description>Mass air flow circuit " +
               QByteArray::number(i) + "</Description></DTC>\n";
    xml += "    </Diagnosis>\n  </System>\n</Report>\n";
    return xml;
}

// Nothing is parsed from the data: a test that gives the report another VIN or date passes the
// same one here.
inline SHistoryIssue MakeIssueFor(const QByteArray& data,
                                  const QString& strPlate = QStringLiteral("品川 300 あ 12-34"),
                                  const QString& strVin = QStringLiteral("JT123"),
                                  const QString& strDate = QStringLiteral("2024-05-01T10:00:00"))
{
    SHistoryIssue issue;
    issue.data = data;
    issue.strCustomerName = QStringLiteral("山田 太郎");
    issue.strVehicleMaker = QStringLiteral("カルヴェロ");
    issue.strVehicleName = QStringLiteral("Sedan");
    issue.strRegistrationNumber = strPlate;
    issue.strChassisNumber = QStringLiteral("CH-1");
    issue.strVehicleModel = QStringLiteral("ABC-1");
    issue.strCreationDate = strDate;
    issue.strVIN = strVin;
    issue.strManufacturer = QStringLiteral("Maker");
    // These match a default report, with its one System and two codes; for another nCodes the
    // caller sets the count on the returned issue.
    issue.nSystems = 1;
    issue.nCodes = 2;
    issue.strIssuedAs = QStringLiteral("print");
    issue.strTarget = QStringLiteral("queue-1");
    issue.strFileName = QStringLiteral("scan.xml");
    issue.strLogin = QStringLiteral("clerk");
    issue.strHost = QStringLiteral("seat-1");
    issue.strCompany = QStringLiteral("カルヴェロ自動車");
    issue.issuedAt = QDateTime::currentDateTimeUtc();
    // Each call gets its own id, even for equal data; to repeat an event, copy the issue.
    issue.strEventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return issue;
}

// The private PostgreSQL server the test set-up started (scripts/pg-test-server.sh): its
// environment file, or the reason it is not there.
inline QHash<QString, QString> PostgresEnv()
{
    return ReadTestServerEnv(QStringLiteral(KARVELLO_PG_DIR "/env"),
                             QStringLiteral("the test server was not started (run through ctest)"));
}

// Skips (or, with KARVELLO_REQUIRE_PG set, fails) a test when the server is not there.
#define KARVELLO_REQUIRE_POSTGRES()                                                                          \
    KARVELLO_REQUIRE_TEST_SERVER(PostgresEnv(), "PostgreSQL test server", "KARVELLO_REQUIRE_PG")

// A new, empty database on the test server; its address for the store.
inline QString MakePostgresDatabase()
{
    const auto env = PostgresEnv();
    // Id128 gives 32 hex digits without hyphens or braces, and the prefix puts a letter first, so
    // the name needs no quotes in the SQL below.
    const QString strName = QStringLiteral("h_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The handle lives in this inner block because Qt wants no copy of a connection left when
        // removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        db.setHostName(env.value(QStringLiteral("PGHOST")));
        db.setPort(env.value(QStringLiteral("PGPORT")).toInt());
        db.setUserName(env.value(QStringLiteral("PGUSER")));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE ") + strName);
        db.close();
    }
    // Frees the fixed connection name for the next call.
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    return QStringLiteral("postgresql://%1@%2:%3/%4?sslmode=disable")
        .arg(env.value(QStringLiteral("PGUSER")), env.value(QStringLiteral("PGHOST")),
             env.value(QStringLiteral("PGPORT")), strName);
}

// Stops or starts the test server (a server that went away and came back).
inline bool ControlPostgres(const char* pszCommand)
{
    // Waits for the script to end; a script that cannot start or crashes gives a negative code, so
    // it counts as false too.
    return QProcess::execute(QStringLiteral(KARVELLO_PG_SCRIPT),
                             {QString::fromLatin1(pszCommand), QStringLiteral(KARVELLO_PG_DIR)}) == 0;
}

// A test body for both databases (the parameter "sqlite" or "postgresql"): an SQLite file
// in a temporary folder, or a new database on the test server.
class CHistoryDatabaseTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (IsPostgres())
        {
            KARVELLO_REQUIRE_POSTGRES();
            m_strAddress = MakePostgresDatabase();
        }
        else
            m_strAddress = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("history.sqlite"));
    }
    bool IsPostgres() const { return QByteArray(GetParam()) == "postgresql"; }

    QTemporaryDir m_dir;
    QString m_strAddress;
};
