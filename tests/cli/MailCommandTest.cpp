#include "StringTable.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "MailStandIn.h"
#include "PdfFiles.h"
#include "ToolRun.h"

#include <sys/stat.h>

namespace
{
// The tool's environment with PATH as given.
SProcessPlace OnPath(const QByteArray& path)
{
    SProcessPlace place;
    place.env.insert(QStringLiteral("PATH"), QString::fromLocal8Bit(path));
    return place;
}

QJsonObject DumpCompany(const QString& strPath)
{
    const SProcessResult run = RunTool({"dump", "company", strPath});
    EXPECT_EQ(run.nExit, 0) << run.strErr.toStdString();
    return QJsonDocument::fromJson(run.strOut.toUtf8()).object();
}
} // namespace

// The report goes to the mail program as the attachment of a new mail: the same PDF as
// render writes, named as the PDF save proposes, in a folder only the user may enter,
// with the title and the customer in the subject.
TEST(MailCommand, HandsTheReportsPdfToTheMailProgramWithInstalledFonts)
{
    const CMailStandIn mail(0, false, "mail program: a new mail is open");
    const SProcessResult run = RunTool(
        QStringList{"mail"} + SampleArgs() + QStringList{"--to", "kunde@example.jp"}, OnPath(mail.Path()));
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    ASSERT_TRUE(mail.WasRun());
    const QStringList arrArgs = mail.Args();
    ASSERT_EQ(arrArgs.size(), 5) << arrArgs.join(u'|').toStdString();
    EXPECT_EQ(arrArgs[0], "--subject");
    EXPECT_EQ(arrArgs[1], LoadString(StringId::ReportTitle) + QStringLiteral(" 山田 太郎"));
    EXPECT_EQ(arrArgs[2], "--attach");
    EXPECT_EQ(arrArgs[4], "kunde@example.jp");

    const QString strAttachment = arrArgs[3];
    EXPECT_EQ(QFileInfo(strAttachment).fileName(), "sample-diagnosis.pdf");
    // Only the path on stdout, for a script to take; the mail program's own words go to stderr.
    EXPECT_EQ(run.strOut.trimmed(), strAttachment);
    EXPECT_TRUE(run.strErr.contains(QStringLiteral("a new mail is open"))) << run.strErr.toStdString();
    // The file stays for the mail program, in private folders.
    ASSERT_TRUE(QFileInfo::exists(strAttachment));
    for (QString strDir = QFileInfo(strAttachment).absolutePath(); strDir.contains(u"karvello-mail-");
         strDir = QFileInfo(strDir).absolutePath())
    {
        struct stat st
        {
        };
        ASSERT_EQ(stat(QFile::encodeName(strDir).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << strDir.toStdString();
    }
    EXPECT_EQ(PdfPages(mail.Attached()), 3);
    const QString strText = PdfText(mail.Attached());
    EXPECT_TRUE(strText.contains(QStringLiteral("山田 太郎")));
    EXPECT_TRUE(strText.contains(QStringLiteral("P0101")));
    EXPECT_TRUE(strText.contains(QStringLiteral("1 / 3")));

    // The same report as render's.
    QTemporaryDir dir;
    const QString strRendered = dir.filePath(QStringLiteral("r.pdf"));
    ASSERT_EQ(RunTool(QStringList{"render"} + SampleArgs() + QStringList{"-o", strRendered}).nExit, 0);
    EXPECT_EQ(PdfText(strRendered), strText);
    QDir(QFileInfo(QFileInfo(strAttachment).absolutePath()).absolutePath()).removeRecursively();
}

struct SMailFailure
{
    const char* pszName;
    bool bInstalled; // a mail program is on PATH
    int nExit;       // what it exits with
};

void PrintTo(const SMailFailure& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class MailCommandFailure : public testing::TestWithParam<SMailFailure>
{
};

// A missing mail program, or one that fails, is told with the program's message and
// exit status 1; the PDF no mail program took is not left behind.
TEST_P(MailCommandFailure, SaysSoAndExitsWithOne)
{
    const CMailStandIn mail(GetParam().nExit);
    const QTemporaryDir empty;
    const QByteArray path = GetParam().bInstalled ? mail.Path() : QFile::encodeName(empty.path());
    const SProcessResult run = RunTool(QStringList{"mail"} + SampleArgs(), OnPath(path));
    EXPECT_EQ(run.nExit, 1);
    EXPECT_EQ(run.strErr, QStringLiteral("karvello-report: ") + LoadString(StringId::MsgMailFailed) + u'\n');
    EXPECT_TRUE(run.strOut.isEmpty());
    if (GetParam().bInstalled)
    {
        const QStringList arrArgs = mail.Args();
        ASSERT_EQ(arrArgs.size(), 4);
        EXPECT_FALSE(QFileInfo::exists(arrArgs[3]));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MailCommandFailure,
                         testing::Values(SMailFailure{"missing", false, 0}, SMailFailure{"failing", true, 3}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });

// The print button's checks come first; wrong usage is told as usage.
TEST(MailCommand, ChecksAndUsage)
{
    const CMailStandIn mail;
    QTemporaryDir dir;
    SProcessResult run = RunTool({"mail", dir.filePath("missing.xml")}, OnPath(mail.Path()));
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(run.strErr.contains(LoadString(StringId::MsgDiagOpenFailed))) << run.strErr.toStdString();
    EXPECT_FALSE(mail.WasRun());

    run = RunTool(QStringList{"mail"} + SampleArgs() + QStringList{"--to", "--cc=x@example.jp"},
                  OnPath(mail.Path()));
    EXPECT_EQ(run.nExit, 2);
    EXPECT_FALSE(mail.WasRun());
}

// set company FILE Logo=@IMAGE reads a PNG or JPEG, scaled down to 1024 on its longer
// side; Logo= removes it; dump shows its size. An image that cannot be read changes
// nothing.
TEST(LogoCommand, SetsShowsAndRemovesTheLogo)
{
    QTemporaryDir dir;
    const QString strCix = dir.filePath(QStringLiteral("CompanyInfo.cix"));
    const QString strJpeg = dir.filePath(QStringLiteral("logo.jpg"));
    const QString strPng = dir.filePath(QStringLiteral("logo.png"));
    QImage image(2048, 512, QImage::Format_RGB32);
    image.fill(qRgb(200, 20, 30));
    ASSERT_TRUE(image.save(strJpeg, "JPEG"));
    ASSERT_TRUE(image.copy(0, 0, 300, 200).save(strPng, "PNG"));

    SProcessResult run = RunTool({"set", "company", strCix, "Name=さくら", "Logo=@" + strJpeg});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    QJsonObject json = DumpCompany(strCix);
    EXPECT_EQ(json["Name"].toString(), "さくら");
    EXPECT_EQ(json["Logo"].toObject(), (QJsonObject{{"width", 1024}, {"height", 256}}));

    run = RunTool({"set", "company", strCix, "Logo=@" + strPng});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    json = DumpCompany(strCix);
    EXPECT_EQ(json["Logo"].toObject(), (QJsonObject{{"width", 300}, {"height", 200}}));
    EXPECT_EQ(json["Name"].toString(), "さくら");

    QFile file(strCix);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const QString strNotImage = dir.filePath(QStringLiteral("not.png"));
    QFile notImage(strNotImage);
    ASSERT_TRUE(notImage.open(QIODevice::WriteOnly));
    notImage.write("no picture");
    notImage.close();
    const QString strFifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(strFifo).constData(), 0600), 0);
    for (const QString& strValue :
         {"@" + strNotImage, "@" + dir.filePath("missing.png"), "@" + strFifo, "@" + dir.path()})
    {
        run = RunTool({"set", "company", strCix, "Name=other", "Logo=" + strValue});
        EXPECT_EQ(run.nExit, 1) << strValue.toStdString();
        EXPECT_FALSE(run.strErr.isEmpty());
    }
    for (const QString& strValue : {strPng, QStringLiteral("@")}) // the @ or the file forgotten
    {
        run = RunTool({"set", "company", strCix, "Logo=" + strValue});
        EXPECT_EQ(run.nExit, 2) << strValue.toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    run = RunTool({"set", "company", strCix, "Logo="});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    json = DumpCompany(strCix);
    EXPECT_FALSE(json.contains("Logo"));
    EXPECT_EQ(json["Name"].toString(), "さくら");
}
