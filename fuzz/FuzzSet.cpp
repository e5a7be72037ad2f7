// libFuzzer entry point for the arguments of "karvello-report set". The input is split on
// NUL bytes: the first part is what the record file holds beforehand (none when empty),
// the others are the arguments after "set". They go through RunSet as the command line
// gives them, with every file they name kept inside a folder of the fuzzer's own: the
// FILE argument becomes a path under it (or stays --user / --site, which the
// XDG variables point there too), and Logo=@IMAGE names one of a few prepared images.
// Afterwards: the exit status is the documented one; a save holds exactly the assigned
// values over what the file held; a failure leaves the file byte for byte as it was.
#include "Commands.h"

#include "CompanyInfoPlace.h"
#include "CompanyLogo.h"
#include "FileSave.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocVehicleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>

// The program's main makes the application object; here LLVMFuzzerInitialize has.
void StartApplication(bool) {}

namespace
{
constexpr qsizetype kMaxArgs = 16;
constexpr qsizetype kMaxArgBytes = 4096;

QTemporaryDir* s_pDir = nullptr;
QString s_strRun;        // the working folder, emptied before each input
QStringList s_arrImages; // what Logo=@IMAGE may name

// Run the input again without -close_fd_mask to see which check it was.
[[noreturn]] void Fail(int nLine)
{
    std::fprintf(stderr, "fuzz_set: the check of line %d failed\n", nLine);
    __builtin_trap();
}
#define FAIL() Fail(__LINE__)

bool WriteFile(const QString& strPath, const QByteArray& data)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

std::optional<QByteArray> ReadFile(const QString& strPath)
{
    QFile file(strPath);
    if (!QFileInfo(strPath).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A path of the input that stays inside the working folder.
bool StaysInside(const QString& strPath)
{
    if (strPath.isEmpty() || strPath.startsWith(u'/'))
        return false;
    for (const QString& strPart : strPath.split(u'/'))
    {
        if (strPart == u"..")
            return false;
    }
    return true;
}

// The fields of both records, under their element names, as the harness checks them.
struct SField
{
    const char16_t* pszKey;
    QString CXmlDocVehicleInfo::*pVehicle;
    QString CXmlDocCompanyInfo::*pCompany;
};
const SField s_arrFields[] = {
    {u"CustomerName", &CXmlDocVehicleInfo::m_strCustomerName, nullptr},
    {u"VehicleMaker", &CXmlDocVehicleInfo::m_strVehicleMaker, nullptr},
    {u"VehicleName", &CXmlDocVehicleInfo::m_strVehicleName, nullptr},
    {u"VehicleRegistrationNumber", &CXmlDocVehicleInfo::m_strRegistrationNumber, nullptr},
    {u"VehicleChasisNumber", &CXmlDocVehicleInfo::m_strChassisNumber, nullptr},
    {u"VehicleModel", &CXmlDocVehicleInfo::m_strVehicleModel, nullptr},
    {u"Name", nullptr, &CXmlDocCompanyInfo::m_strName},
    {u"Person", nullptr, &CXmlDocCompanyInfo::m_strPerson},
    {u"ZipCode", nullptr, &CXmlDocCompanyInfo::m_strZipCode},
    {u"Address", nullptr, &CXmlDocCompanyInfo::m_strAddress},
    {u"Tel", nullptr, &CXmlDocCompanyInfo::m_strTel},
    {u"Fax", nullptr, &CXmlDocCompanyInfo::m_strFax},
    {u"EMail", nullptr, &CXmlDocCompanyInfo::m_strEMail},
    {u"Tester", nullptr, &CXmlDocCompanyInfo::m_strTester},
};

// A record as loaded: its fields in the order of s_arrFields (the other kind's empty).
struct SRecord
{
    bool bLoaded = false;
    bool bLosesData = false; // reading stopped early, or something would not be written back
    QStringList arrValues;
    QByteArray logoPng;
};

template <typename TDoc>
void LoadInto(SRecord& record, TDoc& doc, const QByteArray& data, QString TDoc::*SField::*pMember)
{
    record.bLoaded = doc.LoadData(data);
    record.bLosesData = !doc.m_readEnd.bReachedEnd || !doc.m_arrNotKept.isEmpty();
    for (qsizetype i = 0; i < record.arrValues.size(); ++i)
    {
        if (s_arrFields[i].*pMember)
            record.arrValues[i] = doc.*(s_arrFields[i].*pMember);
    }
}

SRecord LoadRecord(bool bVehicle, const std::optional<QByteArray>& data)
{
    SRecord record;
    for (qsizetype i = 0; i < qsizetype(std::size(s_arrFields)); ++i)
        record.arrValues.append(QString());
    if (!data)
        return record;
    if (bVehicle)
    {
        CXmlDocVehicleInfo doc;
        LoadInto(record, doc, *data, &SField::pVehicle);
        return record;
    }
    CXmlDocCompanyInfo doc;
    LoadInto(record, doc, *data, &SField::pCompany);
    record.logoPng = doc.LogoPng();
    return record;
}

void EmptyRunFolder()
{
    QDir dir(s_strRun);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
    {
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
    if (!dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        std::abort();
}

void MakeImages(const QString& strFolder)
{
    QDir().mkpath(strFolder);
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString strPng = strFolder + QStringLiteral("/logo.png");
    const QString strJpeg = strFolder + QStringLiteral("/logo.jpg");
    const QString strWide = strFolder + QStringLiteral("/wide.png");
    QImage wide(1500, 30, QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    if (!image.save(strPng, "PNG") || !image.save(strJpeg, "JPEG") || !wide.save(strWide, "PNG"))
        std::abort();
    const std::optional<QByteArray> png = ReadFile(strPng);
    if (!WriteFile(strFolder + QStringLiteral("/cut.png"), png->left(png->size() / 2)) ||
        !WriteFile(strFolder + QStringLiteral("/text.txt"), "not an image\n"))
        std::abort();
    QDir().mkpath(strFolder + QStringLiteral("/folder.png"));
    s_arrImages = {strPng,
                   strJpeg,
                   strWide,
                   strFolder + QStringLiteral("/cut.png"),
                   strFolder + QStringLiteral("/text.txt"),
                   strFolder + QStringLiteral("/folder.png"),
                   strFolder + QStringLiteral("/missing.png")};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pppArgv)
{
    static QCoreApplication app(*pArgc, *pppArgv);
    // Qt's complaints about damaged input would be most of the run's time.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QTemporaryDir dir; // gone with the process
    s_pDir = &dir;
    if (!s_pDir->isValid())
        std::abort();
    s_strRun = s_pDir->filePath(QStringLiteral("run"));
    QDir().mkpath(s_strRun);
    MakeImages(s_pDir->filePath(QStringLiteral("images")));
    // --user and --site, and the copies of damaged files, stay in the working folder;
    // nothing of the machine's own is read or written.
    qputenv("HOME", s_strRun.toUtf8());
    qputenv("XDG_CONFIG_HOME", (s_strRun + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (s_strRun + QStringLiteral("/site")).toUtf8());
    qputenv("XDG_DATA_HOME", (s_strRun + QStringLiteral("/data")).toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const QList<QByteArray> arrParts =
        QByteArray(reinterpret_cast<const char*>(pData), qsizetype(nSize)).split('\0');
    if (arrParts.size() - 1 > kMaxArgs)
        return -1;
    // The command refuses an argument that is not UTF-8 before set sees it.
    QStringList arrArgs;
    for (qsizetype i = 1; i < arrParts.size(); ++i)
    {
        if (arrParts[i].size() > kMaxArgBytes)
            return -1;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        arrArgs.append(decoder.decode(arrParts[i]));
        if (decoder.hasError())
            return -1;
    }

    // The kind and the target are the first two arguments that are not --force.
    bool bForce = false;
    bool bHelp = false;
    QList<qsizetype> arrWords; // indexes of the arguments that are not --force
    for (qsizetype i = 0; i < arrArgs.size(); ++i)
    {
        bHelp = bHelp || arrArgs[i] == u"--help" || arrArgs[i] == u"-h";
        if (arrArgs[i] == u"--force")
            bForce = true;
        else
            arrWords.append(i);
    }
    // The file that set changes, always inside the working folder. Help is answered before
    // anything is read, so no file is there for it.
    QString strTarget;
    if (arrWords.size() >= 2)
    {
        QString& strFile = arrArgs[arrWords[1]];
        if (strFile == u"--user")
            strTarget = UserCompanyInfoFile();
        else if (strFile == u"--site")
            strTarget = SiteCompanyInfoFile();
        else if (strFile != u"--help" && strFile != u"-h")
            strTarget = strFile =
                s_strRun + u'/' + (StaysInside(strFile) ? strFile : QStringLiteral("record"));
        if (!strTarget.isEmpty() && !strTarget.startsWith(s_strRun + u'/'))
            std::abort();
        if (bHelp)
            strTarget.clear();
    }
    for (QString& strArg : arrArgs)
    {
        if (strArg.startsWith(u"Logo=@") && strArg.size() > 6)
            strArg = QStringLiteral("Logo=@") + s_arrImages[strArg[6].unicode() % s_arrImages.size()];
    }

    EmptyRunFolder();
    const QString strKind = arrWords.isEmpty() ? QString() : arrArgs[arrWords[0]];
    const bool bVehicle = strKind == u"vehicle";
    if (!strTarget.isEmpty())
    {
        // A name that cannot be a file ("a/.", a folder) starts without one; the command
        // then finds what is there.
        if (!arrParts[0].isEmpty() && QDir().mkpath(QFileInfo(strTarget).absolutePath()))
            (void)WriteFile(strTarget, arrParts[0]);
    }

    // What the command must make of it: the assignments in order, the last one standing.
    bool bUsageOk = arrWords.size() >= 3 && (bVehicle || strKind == u"company") &&
                    !(bVehicle && (arrArgs[arrWords[1]] == u"--user" || arrArgs[arrWords[1]] == u"--site"));
    std::optional<qsizetype> logoImage; // -1: no logo
    QList<std::pair<qsizetype, QString>> arrAssigned;
    for (qsizetype w = 2; bUsageOk && w < arrWords.size(); ++w)
    {
        const QString& strArg = arrArgs[arrWords[w]];
        const qsizetype nEquals = strArg.indexOf(u'=');
        const QString strKey = strArg.left(nEquals);
        if (!bVehicle && strKey == u"Logo" && nEquals == 4)
        {
            const QString strValue = strArg.mid(5);
            if (strValue.isEmpty())
                logoImage = -1;
            else if (strValue.startsWith(u'@') && s_arrImages.contains(strValue.mid(1)))
                logoImage = s_arrImages.indexOf(strValue.mid(1));
            else
                bUsageOk = false;
            continue;
        }
        qsizetype nField = -1;
        for (qsizetype i = 0; nEquals > 0 && i < qsizetype(std::size(s_arrFields)); ++i)
        {
            if (strKey == s_arrFields[i].pszKey &&
                (bVehicle ? !!s_arrFields[i].pVehicle : !!s_arrFields[i].pCompany))
                nField = i;
        }
        if (nField < 0)
            bUsageOk = false;
        else
            arrAssigned.append({nField, strArg.mid(nEquals + 1)});
    }

    const std::optional<QByteArray> before = strTarget.isEmpty() ? std::nullopt : ReadFile(strTarget);
    const int nExit = RunSet(arrArgs);
    const std::optional<QByteArray> after = strTarget.isEmpty() ? std::nullopt : ReadFile(strTarget);

    if (nExit < 0 || nExit > 2)
        FAIL();
    if (bHelp)
    {
        if (nExit != 0 || after != before)
            FAIL();
        return 0;
    }
    if (!bUsageOk && nExit != 2)
        FAIL();
    if (nExit != 0)
    {
        if (after != before || (bUsageOk && nExit == 2))
            FAIL();
        return 0;
    }

    // Saved: a file that did not load whole was not taken over unless forced, and then
    // its old bytes were kept.
    const SRecord old = LoadRecord(bVehicle, before);
    if (before && (!old.bLoaded || (old.bLosesData && !bForce)))
        FAIL();
    if (before && old.bLosesData && ReadFile(LastSaveReport().strKeptCopy) != before)
        FAIL();
    const SRecord saved = LoadRecord(bVehicle, after);
    if (!saved.bLoaded || saved.bLosesData)
        FAIL();
    SRecord expected = old;
    // A value of literal white space alone reads back empty, as the loaders take it; a CR
    // is saved as a reference and so is text.
    const auto fnReadBack = [](const QString& strValue)
    {
        for (const QChar ch : strValue)
        {
            if (ch != u' ' && ch != u'\t' && ch != u'\n')
                return strValue;
        }
        return QString();
    };
    for (const auto& [nField, strValue] : arrAssigned)
        expected.arrValues[nField] = fnReadBack(strValue);
    if (saved.arrValues != expected.arrValues)
        FAIL();
    if (logoImage)
    {
        CXmlDocCompanyInfo image;
        if (*logoImage >= 0 && !SetLogoFile(image, s_arrImages[*logoImage]))
            FAIL(); // an image that cannot be read is refused before the file is touched
        expected.logoPng = image.LogoPng();
    }
    if (!bVehicle && saved.logoPng != expected.logoPng)
        FAIL();
    // A new site default is for every user to read.
    struct stat info;
    if (arrArgs[arrWords[1]] == u"--site" && !before &&
        (::stat(QFile::encodeName(strTarget).constData(), &info) != 0 || (info.st_mode & 0444) != 0444))
        FAIL();
    return 0;
}
